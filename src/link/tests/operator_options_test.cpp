// The operators' option records as command 43 carries them and as the answers to command 42
// (back-message 21) lay them out: every record goes through the words and back whole, leaves the
// words after it zero, and its fields sit where the dialogs and the server have always put them.

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/operator_options.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace {

// A record whose every byte is this one: each field differs from its default and from zero (a
// text as long as its field packs).
constexpr unsigned char kRecordMark = 0x5B;

// Builds the record in two passes. The first read takes the mark bytes as they come; the buffer is
// then zeroed, the record written into it and read again. The result is thus a value that has
// already been through Write once, and a later trip through the words can be compared with it by
// equality. Zeroing in between keeps bytes that Write does not store from passing as stored ones.
template <class Record> Record MarkedRecord() {
    std::array<unsigned char, kMsgPayloadSize> bytes;
    bytes.fill(kRecordMark);
    const Record read = record_layout::Read<Record>(std::span<const unsigned char>(bytes), 0);
    bytes.fill(0);
    record_layout::Write(read, std::span<unsigned char>(bytes), 0);
    return record_layout::Read<Record>(std::span<const unsigned char>(bytes), 0);
}

// Sends one marked record through the whole path of the command: WriteOptions into the words,
// ToFrame, From, ReadOptions. The three ids take different values, so that two of them swapped, or
// an id overwritten by the record, would show.
template <class Options> void CheckCarried() {
    SCOPED_TRACE(typeid(Options).name());
    const Options options = MarkedRecord<Options>();
    // A record equal to the default would compare equal even where a field was dropped on the way,
    // so the test stops here if the marking had no effect.
    ASSERT_NE(options, Options{});
    SetOptionsCmd sent{.objectClass = 4, .objectId = 17, .operatorId = 23};
    WriteOptions(sent.words, options);
    const MsgFrame_c frame = sent.ToFrame();
    const SetOptionsCmd command = SetOptionsCmd::From(frame);
    EXPECT_EQ(command.objectClass, 4);
    EXPECT_EQ(command.objectId, 17);
    EXPECT_EQ(command.operatorId, 23);
    EXPECT_EQ(ReadOptions<Options>(command.words), options);
    // The record's bytes follow the three ids; the rest of the payload stays zero.
    for (int32_t at = 12 + Options::kSize; at < SetOptionsCmd::kPayloadSize; ++at)
        ASSERT_EQ(frame.ByteAt(at), 0) << "byte " << at;
}

// The counterpart of CheckCarried for the answers: the record goes into the reply's words, through
// a frame and back. The request number is checked as well, because it travels beside the words and
// must not be disturbed by them.
template <class Reply> void CheckAnswered() {
    SCOPED_TRACE(typeid(Reply).name());
    const Reply answer = MarkedRecord<Reply>();
    OptionsReplyMsg reply{.objectClass = 1, .objectId = 2, .operatorId = 3, .requestNumber = 9};
    WriteOptions(reply.words, answer);
    const OptionsReplyMsg received = OptionsReplyMsg::From(reply.ToFrame());
    EXPECT_EQ(received.requestNumber, 9);
    EXPECT_EQ(ReadOptions<Reply>(received.words), answer);
    const std::span<const unsigned char> bytes = BytesOf(received.words);
    // Here the count starts at the words and not at the payload, so the first byte after the
    // record is Reply::kSize itself, with no 12 added for the ids as in CheckCarried.
    for (size_t at = static_cast<size_t>(Reply::kSize); at < bytes.size(); ++at)
        ASSERT_EQ(bytes[at], 0) << "byte " << at;
}

// The tuple pointer is there only so that the record types can be deduced; it is null and is not
// read. The fold then calls CheckCarried for each type in order, so a record added to
// OperatorOptionRecords is tested without a change here.
template <class... Records> void CheckAllCarried(std::tuple<Records...>*) {
    (CheckCarried<Records>(), ...);
}
template <class... Records> void CheckAllAnswered(std::tuple<Records...>*) {
    (CheckAnswered<Records>(), ...);
}

TEST(OperatorOptions, EveryRecordTravelsWholeInCommand43) {
    CheckAllCarried(static_cast<OperatorOptionRecords*>(nullptr));
}

TEST(OperatorOptions, EveryAnswerTravelsWholeInBackMessage21) {
    CheckAllAnswered(static_cast<OperatorOptionReplies*>(nullptr));
}

// The first byte that changes when one member of a default record is marked.
template <class Record, class Member> int32_t PlaceOf(Member Record::*member) {
    // Finds an offset by writing the default record twice, the second time with one member taken
    // from the marked record, and comparing the two images. It relies on the mark differing from
    // the default in the member's first byte; otherwise the place found would lie too far on.
    Record record{};
    const Record marked = MarkedRecord<Record>();
    // Both buffers start at zero, so bytes that Write leaves alone compare equal and cannot be
    // taken for the member's place.
    std::array<unsigned char, 1540> before{};
    std::array<unsigned char, 1540> after{};
    record_layout::Write(record, std::span<unsigned char>(before), 0);
    record.*member = marked.*member;
    record_layout::Write(record, std::span<unsigned char>(after), 0);
    for (size_t at = 0; at < before.size(); ++at)
        if (before[at] != after[at])
            return static_cast<int32_t>(at);
    // No byte changed, so the member is not written at all. An offset is zero or more, so -1 fails
    // against any expected place.
    return -1;
}

TEST(OperatorOptions, FieldsSitWhereTheDialogsAndTheServerPutThem) {
    // Each case holds a function and not a ready offset, because the members have different types;
    // the lambdas hide them behind one signature and let the cases share a table.
    struct Case {
        const char* field;
        std::function<int32_t()> place;
        int32_t expected; // bytes from the start of the option words
    };
    // Most places are written as 4 times a word index. The contour levels, for example, start at
    // word 10, byte 40, and their count sits at word 60, byte 240, which leaves 200 bytes between
    // the two starts. A member inserted or resized in a record moves the ones behind it and fails
    // here.
    const std::vector<Case> cases = {
        {"arrows style", [] { return PlaceOf(&ArrowOptions::style); }, 4 * 11},
        {"arrows spare", [] { return PlaceOf(&ArrowOptions::spare); }, 4 * 13},
        {"coloured fields transparency", [] { return PlaceOf(&ColorFieldOptions::transparency); },
         4 * 4},
        {"contour levels", [] { return PlaceOf(&ContourOptions::levels); }, 4 * 10},
        {"contour level count", [] { return PlaceOf(&ContourOptions::levelCount); }, 4 * 60},
        {"drape part", [] { return PlaceOf(&DrapeMapPart::part); }, 4 * 1},
        {"drape name", [] { return PlaceOf(&DrapeMapPart::name); }, 4 * 5},
        {"labels orientation", [] { return PlaceOf(&LabelOptions::orientation); }, 4 * 9},
        {"particles lower clip", [] { return PlaceOf(&ParticleOptions::lowerClip); }, 4 * 3},
        {"map line width", [] { return PlaceOf(&MapOptions::lineWidth); }, 4 * 1},
        {"isosurface settings", [] { return PlaceOf(&IsoRenderOptions::settings); }, 4 * 4},
        {"shape size name", [] { return PlaceOf(&ShapeOptions::sizeName); }, 4 * 25},
        {"shape height limits", [] { return PlaceOf(&ShapeOptions::heightLimits); }, 4 * 47},
        {"stream text", [] { return PlaceOf(&StreamOptions::text); }, 4 * 7},
        {"coloured lines upper", [] { return PlaceOf(&ColorLineOptions::upper); }, 4 * 1},
        // The answers to command 42.
        {"arrows answer options", [] { return PlaceOf(&ArrowOptionsReply::options); }, 4 * 6},
        {"coloured fields answer options", [] { return PlaceOf(&ColorFieldOptionsReply::options); },
         4 * 18},
        {"coloured lines answer name", [] { return PlaceOf(&ColorLineOptionsReply::variable); },
         4 * 2},
        {"contours answer options", [] { return PlaceOf(&ContourOptionsReply::options); }, 4 * 2},
        {"reference lines answer units", [] { return PlaceOf(&ReferenceLineOptionsReply::units); },
         24},
        {"reference lines answer axes applied",
         [] { return PlaceOf(&ReferenceLineOptionsReply::applies); }, 4 * 199},
        {"reference lines answer records",
         [] { return PlaceOf(&ReferenceLineOptionsReply::options); }, 4 * 202},
        {"isosurface answer block id", [] { return PlaceOf(&IsoRenderOptionsReply::colorBlockId); },
         4 * 3},
        {"isosurface answer settings", [] { return PlaceOf(&IsoRenderOptionsReply::settings); },
         4 * 4},
        {"streamlines answer options", [] { return PlaceOf(&StreamOptionsReply::options); }, 4 * 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.place(), c.expected) << c.field;
}

// Fixes the values that stand for "not set" in the contour options: FLT_MAX for floats and
// 2147483647, the largest int32, for the line width. Zero could not serve as the marker without
// being lost as a setting.
TEST(OperatorOptions, TheUnsetMarkerIsTheLargestFloat) {
    EXPECT_EQ(kUnsetFloat, FLT_MAX);
    const ContourOptions unset;
    EXPECT_EQ(unset.top, FLT_MAX);
    EXPECT_EQ(unset.lineWidth, 2147483647);
    for (float level : unset.levels)
        EXPECT_EQ(level, FLT_MAX);
    // A default record in words reads back equal to the default, as the server's test of an
    // unset record expects.
    OptionWords words{};
    // The words start at zero, so equality afterwards shows that the markers were really written:
    // a field left out would read back as 0 and not as FLT_MAX.
    WriteOptions(words, unset);
    EXPECT_EQ(ReadOptions<ContourOptions>(words), ContourOptions());
}

TEST(OperatorOptions, TheKindsMadeForTheKindsAskedFor) {
    // Both ends of the range count: each number from OperatorLabels up to and including the last
    // alias yields labels, and the next loop asks the same of shapes. The kinds in the last loop
    // have no aliases here and must come back unchanged.
    for (int32_t asked = OperatorLabels; asked <= kLastLabelsAlias; ++asked)
        EXPECT_EQ(OperatorTypeMade(asked), OperatorLabels) << asked;
    for (int32_t asked = OperatorShapes; asked <= kLastShapesAlias; ++asked)
        EXPECT_EQ(OperatorTypeMade(asked), OperatorShapes) << asked;
    for (int32_t asked : {OperatorArrows, OperatorParticles, OperatorStreamLines, OperatorShowTags})
        EXPECT_EQ(OperatorTypeMade(asked), asked);
}

} // namespace
