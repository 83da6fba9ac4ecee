// Where every field of every command and back-message lies, as the records' field lists name
// them and their encoders put them, compared with the test peer's tables (peer/quor_frames.py),
// which are written apart from them: a field that moves on one side and not the other, changes
// its width, or is added on one side only, fails here.

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/message_records.h"
#include "link/record_codec.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

// Every byte of a marked value is this one, and so is every character of a marked text.
constexpr unsigned char kMark = 0x7A;

MsgFrame_c MarkedFrame(int32_t type) {
    MsgFrame_c frame = msg::EmptyFrame(type);
    std::memset(frame.payload, kMark, sizeof frame.payload);
    return frame;
}

template <class T> struct IsArray : std::false_type {};
template <class E, size_t N> struct IsArray<std::array<E, N>> : std::true_type {};

// A value of a field's type whose every byte is marked: a number, an array of them, a record of
// the link read from marked bytes, or a text longer than any field.
template <class T> T Marked() {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::string(4 * kMsgPayloadSize, static_cast<char>(kMark));
    } else {
        const MsgFrame_c marked = MarkedFrame(0);
        T value{};
        record_layout::ReadValue(value, std::span<const unsigned char>(marked.payload), 0,
                                 record_layout::WidthOf<T>());
        return value;
    }
}

// The kind of a field as the peer's tables name it, and the count of an array of numbers.
template <class T> std::string KindOf(int& count) {
    count = 0;
    if constexpr (std::is_same_v<T, int32_t>)
        return "i32";
    else if constexpr (std::is_same_v<T, int16_t>)
        return "i16";
    else if constexpr (std::is_same_v<T, float>)
        return "f32";
    else if constexpr (std::is_same_v<T, double>)
        return "f64";
    else if constexpr (std::is_same_v<T, char>)
        return "char";
    else if constexpr (std::is_same_v<T, std::string>)
        return "text";
    else if constexpr (std::is_same_v<T, BoundsOptionRecord>)
        return "bounds";
    else if constexpr (std::is_same_v<T, SliceRequest>)
        return "slice";
    else if constexpr (std::is_same_v<T, ScaleTable>)
        return "scale";
    else if constexpr (std::is_same_v<T, ColorTable>)
        return "colors";
    else {
        static_assert(IsArray<T>::value, "a field of a kind the layouts do not know");
        using Element = typename T::value_type;
        count = static_cast<int>(std::tuple_size_v<T>);
        if constexpr (std::is_same_v<Element, unsigned char>) {
            count = 0;
            return "bytes";
        } else {
            int ignored = 0;
            return KindOf<Element>(ignored) + "s";
        }
    }
}

class LayoutDump {
public:
    // Writes a line per field of the record's list: direction, type, name, kind, offset, width
    // (the bytes the encoder writes; for a text the most characters it packs), count (arrays of
    // numbers), and for a text the size its decoder reads. First a line with the record's payload
    // size. Each field is found by its bytes: the record encoded with the field marked, against
    // the record without (with the fields it depends on set so that it travels).
    template <class Record> void Describe(const char* direction) {
        lines_ += std::string(direction) + " " + std::to_string(Record::kType) + " payload " +
                  std::to_string(Record::kPayloadSize) + "\n";
        std::apply([&](const auto&... field) { (DescribeField<Record>(direction, field), ...); },
                   record_layout::kFieldsOf<Record>);
    }

    template <class... Records> void DescribeAll(const char* direction, std::tuple<Records...>*) {
        (Describe<Records>(direction), ...);
    }

    const std::string& Lines() const { return lines_; }

private:
    template <class Record, class Field>
    void DescribeField(const char* direction, const Field& field) {
        using Member = typename Field::MemberType;
        const Record base = field.when.Satisfied(Record{});
        Record probe = base;
        probe.*field.member = Marked<Member>();
        const MsgFrame_c before = base.ToFrame();
        const MsgFrame_c after = probe.ToFrame();
        int first = -1;
        int last = -1;
        int changed = 0;
        for (int i = 0; i < kMsgPayloadSize; ++i)
            if (before.payload[i] != after.payload[i]) {
                if (first < 0)
                    first = i;
                last = i;
                ++changed;
            }
        const std::string where =
            std::string(direction) + " " + std::to_string(Record::kType) + " " + field.name;
        EXPECT_GE(first, 0) << where << ": no byte changes with it";
        EXPECT_EQ(changed, last - first + 1) << where << ": its bytes are not in one run";
        EXPECT_LT(last, Record::kPayloadSize) << where << ": it lies beyond the payload";
        int count = 0;
        const std::string kind = KindOf<Member>(count);
        int textSize = 0;
        if constexpr (std::is_same_v<Member, std::string>)
            textSize =
                static_cast<int>((Record::From(MarkedFrame(Record::kType)).*field.member).size());
        lines_ += std::string(direction) + " " + std::to_string(Record::kType) + " " + field.name +
                  " " + kind + " " + std::to_string(first) + " " +
                  std::to_string(last - first + 1) + " " + std::to_string(count) + " " +
                  std::to_string(textSize) + "\n";
    }

    std::string lines_;
};

template <class... Records> std::set<int32_t> TypesOf(std::tuple<Records...>*) {
    return {Records::kType...};
}

TEST(FrameLayouts, ThePeersTablesPutEveryFieldWhereTheRecordsDo) {
    LayoutDump dump;
    dump.DescribeAll("command", static_cast<CommandRecords*>(nullptr));
    dump.DescribeAll("back", static_cast<BackMessageLayouts*>(nullptr));

    // Every command record is described (the peer's side checks that every type it knows is).
    std::set<int32_t> described;
    std::istringstream lines(dump.Lines());
    for (std::string direction, type, rest;
         lines >> direction >> type && std::getline(lines, rest);)
        if (direction == "command")
            described.insert(std::stoi(type));
    EXPECT_EQ(described, TypesOf(static_cast<CommandRecords*>(nullptr)));

    quor_test::ScratchDir scratch;
    const std::string path = scratch.file("layouts.txt");
    std::ofstream(path) << dump.Lines();
    const quor_test::CommandResult result = quor_test::runCommand(
        "PYTHONPATH=" QUOR_SOURCE_DIR "/src/link/tests/peer " + quor_test::python() +
        " -B " QUOR_SOURCE_DIR "/src/link/tests/check_frame_layouts.py " + path + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(", 0 problems"), std::string::npos) << result.output;
}

} // namespace
