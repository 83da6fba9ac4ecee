// Where every field of every command and back-message lies, as the records' own encoders put it,
// compared with the test peer's tables (peer/quor_frames.py), which are written apart from them:
// a field that moves on one side and not the other, changes its width, or is added on one side
// only, fails here.

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/message_records.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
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
// the link read from a marked frame, or a text longer than any field.
template <class T> T Marked() {
    if constexpr (std::is_arithmetic_v<T>) {
        std::array<unsigned char, sizeof(T)> bytes;
        bytes.fill(kMark);
        return std::bit_cast<T>(bytes);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return std::string(4 * kMsgPayloadSize, static_cast<char>(kMark));
    } else if constexpr (std::is_same_v<T, BoundsOptionRecord>) {
        return BoundsOptionRecord::Read(MarkedFrame(0), 0);
    } else if constexpr (std::is_same_v<T, SliceRequest>) {
        return SliceRequest::Read(MarkedFrame(0));
    } else if constexpr (std::is_same_v<T, ScaleTable>) {
        return ReadScaleTable(MarkedFrame(0), 0);
    } else if constexpr (std::is_same_v<T, ColorTable>) {
        return ReadColorTable(MarkedFrame(0), 0);
    } else {
        static_assert(IsArray<T>::value, "a field of a kind the layouts do not know");
        T values;
        values.fill(Marked<typename T::value_type>());
        return values;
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

// One member of a record by name, and the record it is looked at in when the record writes it only
// for some values of another field (a sub-kind, a flag).
template <class Record, class Member> struct Field {
    const char* name;
    Member Record::*member;
    std::optional<Record> base;
};
template <class Record, class Member>
Field<Record, Member> F(const char* name, Member Record::*member,
                        std::optional<std::type_identity_t<Record>> base = std::nullopt) {
    return {name, member, std::move(base)};
}

class LayoutDump {
public:
    // Writes a line per field: direction, type, name, kind, offset, width (the bytes the encoder
    // writes; for a text the most characters it packs), count (arrays of numbers), and for a text
    // the size its decoder reads. First a line with the record's payload size.
    template <class Record, class... Members>
    void Describe(const char* direction, const Record& base,
                  const Field<Record, Members>&... fields) {
        lines_ += std::string(direction) + " " + std::to_string(Record::kType) + " payload " +
                  std::to_string(Record::kPayloadSize) + "\n";
        (DescribeField(direction, base, fields), ...);
        // A member left out of the list is found by its bytes: every member marked, as the decoder
        // gives them from a marked frame, against the listed ones marked.
        Record listed = base;
        ((listed.*fields.member = Marked<Members>()), ...);
        const MsgFrame_c all = Record::From(MarkedFrame(Record::kType)).ToFrame();
        const MsgFrame_c some = listed.ToFrame();
        EXPECT_EQ(std::memcmp(all.payload, some.payload, Record::kPayloadSize), 0)
            << direction << " " << Record::kType << ": a member is not in the list";
    }

    const std::string& Lines() const { return lines_; }

private:
    template <class Record, class Member>
    void DescribeField(const char* direction, const Record& recordBase,
                       const Field<Record, Member>& field) {
        const Record& base = field.base ? *field.base : recordBase;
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

void DescribeCommands(LayoutDump& d) {
    const char* c = "command";
    d.Describe(c, AnimationStateCmd{}, F("state", &AnimationStateCmd::state));
    d.Describe(c, AnimationIntervalCmd{}, F("interval", &AnimationIntervalCmd::interval));
    d.Describe(c, AnnotationCmd{}, F("subKind", &AnnotationCmd::subKind),
               F("id", &AnnotationCmd::id), F("x", &AnnotationCmd::x), F("y", &AnnotationCmd::y),
               F("size", &AnnotationCmd::size), F("text", &AnnotationCmd::text));
    d.Describe(c, AutoRotationCmd{}, F("x", &AutoRotationCmd::x), F("y", &AutoRotationCmd::y),
               F("z", &AutoRotationCmd::z));
    d.Describe(c, BoundsOptionsCmd{}, F("options", &BoundsOptionsCmd::options),
               F("dataSetId", &BoundsOptionsCmd::dataSetId));
    d.Describe(c, OpenWindowCmd{}, F("kind", &OpenWindowCmd::kind), F("x", &OpenWindowCmd::x),
               F("y", &OpenWindowCmd::y), F("width", &OpenWindowCmd::width),
               F("height", &OpenWindowCmd::height), F("parent", &OpenWindowCmd::parent));
    d.Describe(c, StoredWordCmd{}, F("value", &StoredWordCmd::value));
    d.Describe(c, ColorBarCmd{}, F("operatorId", &ColorBarCmd::operatorId),
               F("x0", &ColorBarCmd::x0), F("y0", &ColorBarCmd::y0), F("x1", &ColorBarCmd::x1),
               F("y1", &ColorBarCmd::y1));
    d.Describe(c, ColorBlockCmd{}, F("subKind", &ColorBlockCmd::subKind),
               F("blockId", &ColorBlockCmd::blockId), F("operatorId", &ColorBlockCmd::operatorId));
    d.Describe(c, ScaleRequestCmd{}, F("name", &ScaleRequestCmd::name));
    d.Describe(c, SetScaleCmd{}, F("name", &SetScaleCmd::name), F("table", &SetScaleCmd::table));
    d.Describe(c, CurrentDataClassCmd{}, F("classId", &CurrentDataClassCmd::classId));
    d.Describe(c, SelectScalarCmd{}, F("name", &SelectScalarCmd::name));
    d.Describe(c, SelectDataSetCmd{}, F("dataSetId", &SelectDataSetCmd::dataSetId));
    d.Describe(c, DerivedRequestCmd{}, F("programPath", &DerivedRequestCmd::programPath),
               F("programName", &DerivedRequestCmd::programName),
               F("outputPath", &DerivedRequestCmd::outputPath),
               F("fileId", &DerivedRequestCmd::fileId), F("classId", &DerivedRequestCmd::classId),
               F("dataSetId", &DerivedRequestCmd::dataSetId));
    d.Describe(c, CloseWindowCmd{}, F("windowId", &CloseWindowCmd::windowId));
    d.Describe(c, DisplaySwitchOnCmd{}, F("index", &DisplaySwitchOnCmd::index));
    d.Describe(c, TimeRangeRequestCmd{});
    d.Describe(c, AcknowledgeRequestCmd{});
    d.Describe(c, LoadFileCmd{}, F("kind", &LoadFileCmd::kind), F("path", &LoadFileCmd::path),
               F("fileId", &LoadFileCmd::fileId));
    d.Describe(c, UnloadFileCmd{}, F("kind", &UnloadFileCmd::kind),
               F("fileId", &UnloadFileCmd::fileId));
    d.Describe(c, SaveFileCmd{}, F("kind", &SaveFileCmd::kind), F("path", &SaveFileCmd::path),
               F("fileId", &SaveFileCmd::fileId));
    // Only the kinds that go to a time carry one.
    d.Describe(c, FrameStepCmd{.kind = 5}, F("kind", &FrameStepCmd::kind),
               F("time", &FrameStepCmd::time));
    // The records travel only with the flag set.
    d.Describe(c, ColorTableCmd{.present = 1}, F("present", &ColorTableCmd::present),
               F("records", &ColorTableCmd::records), F("first", &ColorTableCmd::first),
               F("last", &ColorTableCmd::last), F("blockId", &ColorTableCmd::blockId));
    d.Describe(c, UnplaceIconCmd{}, F("point", &UnplaceIconCmd::point),
               F("iconId", &UnplaceIconCmd::iconId));
    d.Describe(c, AddIconCmd{}, F("name", &AddIconCmd::name), F("image", &AddIconCmd::image),
               F("words", &AddIconCmd::words));
    d.Describe(c, PlaceIconCmd{}, F("point", &PlaceIconCmd::point),
               F("iconId", &PlaceIconCmd::iconId));
    d.Describe(c, AddLineCmd{}, F("start", &AddLineCmd::start), F("end", &AddLineCmd::end));
    d.Describe(c, RemoveLineCmd{}, F("start", &RemoveLineCmd::start),
               F("end", &RemoveLineCmd::end));
    d.Describe(c, DisplaySwitchOffCmd{}, F("index", &DisplaySwitchOffCmd::index));
    d.Describe(c, HomeViewCmd{});
    d.Describe(c, ModeFlagCmd{}, F("flag", &ModeFlagCmd::flag));
    d.Describe(c, LineWidthCmd{}, F("width", &LineWidthCmd::width));
    d.Describe(c, ModelSyncCmd{}, F("on", &ModelSyncCmd::on));
    d.Describe(c, ReservedPairCmd<38>{}, F("first", &ReservedPairCmd<38>::first),
               F("second", &ReservedPairCmd<38>::second));
    d.Describe(c, ResetSceneCmd{});
    d.Describe(c, CreateObjectCmd{}, F("name", &CreateObjectCmd::name),
               F("objectClass", &CreateObjectCmd::objectClass),
               F("dataClassId", &CreateObjectCmd::dataClassId),
               F("dataSetId", &CreateObjectCmd::dataSetId),
               F("request", &CreateObjectCmd::request));
    d.Describe(c, ObjectListRedrawCmd{}, F("words", &ObjectListRedrawCmd::words));
    d.Describe(c, QueryOptionsCmd{}, F("objectClass", &QueryOptionsCmd::objectClass),
               F("objectId", &QueryOptionsCmd::objectId),
               F("operatorId", &QueryOptionsCmd::operatorId),
               F("requestNumber", &QueryOptionsCmd::requestNumber));
    d.Describe(c, SetOptionsCmd{}, F("objectClass", &SetOptionsCmd::objectClass),
               F("objectId", &SetOptionsCmd::objectId), F("operatorId", &SetOptionsCmd::operatorId),
               F("words", &SetOptionsCmd::words));
    d.Describe(c, MacroCmd{}, F("subKind", &MacroCmd::subKind), F("name", &MacroCmd::name));
    d.Describe(c, NameCheckCmd{}, F("name", &NameCheckCmd::name),
               F("requestWord", &NameCheckCmd::requestWord));
    d.Describe(c, OperatorScalarCmd{}, F("objectClass", &OperatorScalarCmd::objectClass),
               F("objectId", &OperatorScalarCmd::objectId),
               F("operatorId", &OperatorScalarCmd::operatorId));
    d.Describe(c, SelectionCmd{}, F("key", &SelectionCmd::key),
               F("objectId", &SelectionCmd::objectId), F("clear", &SelectionCmd::clear));
    d.Describe(c, OperatorStateCmd{}, F("objectClass", &OperatorStateCmd::objectClass),
               F("objectId", &OperatorStateCmd::objectId),
               F("operatorId", &OperatorStateCmd::operatorId),
               F("state", &OperatorStateCmd::state));
    d.Describe(c, RemoveObjectCmd{}, F("objectClass", &RemoveObjectCmd::objectClass),
               F("objectId", &RemoveObjectCmd::objectId));
    d.Describe(c, OperatorVectorCmd{}, F("objectClass", &OperatorVectorCmd::objectClass),
               F("objectId", &OperatorVectorCmd::objectId),
               F("operatorId", &OperatorVectorCmd::operatorId));
    d.Describe(c, ObjectOperatorCmd{}, F("subKind", &ObjectOperatorCmd::subKind),
               F("objectClass", &ObjectOperatorCmd::objectClass),
               F("objectId", &ObjectOperatorCmd::objectId),
               F("operatorKind", &ObjectOperatorCmd::operatorKind),
               F("operatorId", &ObjectOperatorCmd::operatorId));
    d.Describe(c, InitialSettingsCmd{}, F("memoryMaximum", &InitialSettingsCmd::memoryMaximum),
               F("coordinateKind", &InitialSettingsCmd::coordinateKind),
               F("ranges", &InitialSettingsCmd::ranges), F("clipTop", &InitialSettingsCmd::clipTop),
               F("clipBottom", &InitialSettingsCmd::clipBottom),
               F("reserved", &InitialSettingsCmd::reserved),
               F("debugFlags", &InitialSettingsCmd::debugFlags));
    d.Describe(c, PrintDoneCmd{});
    d.Describe(c, SelectPrinterCmd{});
    d.Describe(c, DumpImageCmd{}, F("kind", &DumpImageCmd::kind),
               F("fileName", &DumpImageCmd::fileName));
    d.Describe(c, PrintCmd{}, F("first", &PrintCmd::first), F("second", &PrintCmd::second));
    d.Describe(c, QuitCmd{});
    d.Describe(c, RedrawCmd{});
    d.Describe(c, ReservedPairCmd<59>{}, F("first", &ReservedPairCmd<59>::first),
               F("second", &ReservedPairCmd<59>::second));
    d.Describe(c, AxisValueCmd{}, F("value", &AxisValueCmd::value), F("axis", &AxisValueCmd::axis),
               F("objectKind", &AxisValueCmd::objectKind));
    d.Describe(c, RotateCmd{}, F("angle", &RotateCmd::angle), F("axis", &RotateCmd::axis));
    d.Describe(c, ObjectScalingCmd{}, F("scaling", &ObjectScalingCmd::scaling));
    d.Describe(c, ThreeValues63Cmd{}, F("values", &ThreeValues63Cmd::values));
    d.Describe(c, ThreeValues64Cmd{}, F("values", &ThreeValues64Cmd::values));
    d.Describe(c, SignificantDigitsCmd{}, F("digits", &SignificantDigitsCmd::digits),
               F("query", &SignificantDigitsCmd::query));
    d.Describe(c, SwapColorsCmd{});
    d.Describe(
        c, SoundingRequestCmd{}, F("frameIndex", &SoundingRequestCmd::frameIndex),
        F("objectId", &SoundingRequestCmd::objectId), F("element", &SoundingRequestCmd::element),
        F("pressureId", &SoundingRequestCmd::pressureId),
        F("temperatureId", &SoundingRequestCmd::temperatureId),
        F("moistureId", &SoundingRequestCmd::moistureId),
        F("heightId", &SoundingRequestCmd::heightId), F("windId", &SoundingRequestCmd::windId));
    d.Describe(c, TimeZoneCmd{}, F("mode", &TimeZoneCmd::mode), F("zone", &TimeZoneCmd::zone));
    d.Describe(c, CreateToolCmd{}, F("name", &CreateToolCmd::name), F("kind", &CreateToolCmd::kind),
               F("cursorName", &CreateToolCmd::cursorName));
    d.Describe(c, DeleteToolCmd{}, F("toolId", &DeleteToolCmd::toolId));
    d.Describe(c, SelectToolCmd{}, F("toolId", &SelectToolCmd::toolId));
    d.Describe(c, FlaggedValuesCmd{}, F("values", &FlaggedValuesCmd::values),
               F("flags", &FlaggedValuesCmd::flags),
               F("objectKind", &FlaggedValuesCmd::objectKind));
    d.Describe(c, TranslateCmd{}, F("translation", &TranslateCmd::translation),
               F("flags", &TranslateCmd::flags));
    d.Describe(c, TwoPassCmd{}, F("on", &TwoPassCmd::on));
    d.Describe(c, SelectVectorCmd{}, F("name", &SelectVectorCmd::name));
    d.Describe(c, VerticalStretchCmd{}, F("stretch", &VerticalStretchCmd::stretch));
    d.Describe(c, DialogClosedCmd{}, F("handle", &DialogClosedCmd::handle));
}

void DescribeBackMessages(LayoutDump& d) {
    const char* b = "back";
    d.Describe(b, AnnotationItemMsg{}, F("subKind", &AnnotationItemMsg::subKind),
               F("id", &AnnotationItemMsg::id), F("x", &AnnotationItemMsg::x),
               F("y", &AnnotationItemMsg::y), F("size", &AnnotationItemMsg::size),
               F("text", &AnnotationItemMsg::text));
    d.Describe(b, BoundsBoxMsg{}, F("subKind", &BoundsBoxMsg::subKind),
               F("dataSetId", &BoundsBoxMsg::dataSetId), F("name", &BoundsBoxMsg::name),
               F("options", &BoundsBoxMsg::options), F("range", &BoundsBoxMsg::range));
    d.Describe(b, ColorBarRequestMsg{}, F("objectId", &ColorBarRequestMsg::objectId),
               F("x0", &ColorBarRequestMsg::x0), F("y0", &ColorBarRequestMsg::y0),
               F("x1", &ColorBarRequestMsg::x1), F("y1", &ColorBarRequestMsg::y1));
    // Only the fields of the sub-kind travel.
    d.Describe(b, ColorBlockMsg{}, F("subKind", &ColorBlockMsg::subKind),
               F("blockId", &ColorBlockMsg::blockId),
               F("kind", &ColorBlockMsg::kind, ColorBlockMsg{.subKind = 1}),
               F("first", &ColorBlockMsg::first, ColorBlockMsg{.subKind = 3}),
               F("last", &ColorBlockMsg::last, ColorBlockMsg{.subKind = 3}),
               F("operatorId", &ColorBlockMsg::operatorId, ColorBlockMsg{.subKind = 7}),
               F("objectId", &ColorBlockMsg::objectId, ColorBlockMsg{.subKind = 6}));
    d.Describe(b, ParameterScalingMsg{}, F("name", &ParameterScalingMsg::name),
               F("secondValue", &ParameterScalingMsg::secondValue),
               F("firstValue", &ParameterScalingMsg::firstValue),
               F("table", &ParameterScalingMsg::table));
    d.Describe(b, TimeRangeMsg{}, F("current", &TimeRangeMsg::current),
               F("first", &TimeRangeMsg::first), F("last", &TimeRangeMsg::last));
    d.Describe(b, NewDataClassMsg{}, F("name", &NewDataClassMsg::name),
               F("fileId", &NewDataClassMsg::fileId), F("classId", &NewDataClassMsg::classId));
    d.Describe(b, InspectionMsg{}, F("subKind", &InspectionMsg::subKind),
               F("name", &InspectionMsg::name), F("description", &InspectionMsg::description),
               F("value", &InspectionMsg::value), F("units", &InspectionMsg::units));
    d.Describe(b, NewDataSetMsg{}, F("name", &NewDataSetMsg::name),
               F("classId", &NewDataSetMsg::classId), F("dataSetId", &NewDataSetMsg::dataSetId),
               F("kind", &NewDataSetMsg::kind));
    d.Describe(b, ConfigurationReadMsg{});
    d.Describe(b, FileLoadedMsg{}, F("fileId", &FileLoadedMsg::fileId),
               F("loaded", &FileLoadedMsg::loaded), F("popupShown", &FileLoadedMsg::popupShown),
               F("reason", &FileLoadedMsg::reason));
    d.Describe(b, FileListedMsg{}, F("fileId", &FileListedMsg::fileId),
               F("path", &FileListedMsg::path));
    d.Describe(b, IconMadeMsg{}, F("name", &IconMadeMsg::name), F("iconId", &IconMadeMsg::iconId));
    d.Describe(b, ColorTableMsg{.present = 1}, F("present", &ColorTableMsg::present),
               F("records", &ColorTableMsg::records), F("first", &ColorTableMsg::first),
               F("last", &ColorTableMsg::last), F("blockId", &ColorTableMsg::blockId));
    // The animation speed and the vertical stretch carry a float, the others an int.
    d.Describe(
        b, SettingMsg{}, F("settingId", &SettingMsg::settingId),
        F("intValue", &SettingMsg::intValue, SettingMsg{.settingId = kSettingLineWidth}),
        F("floatValue", &SettingMsg::floatValue, SettingMsg{.settingId = kSettingVerticalStretch}));
    d.Describe(b, Unused16Msg{}, F("values", &Unused16Msg::values), F("first", &Unused16Msg::first),
               F("second", &Unused16Msg::second));
    d.Describe(b, MessageTextMsg{}, F("text", &MessageTextMsg::text));
    d.Describe(b, Unused18Msg{}, F("value", &Unused18Msg::value));
    d.Describe(b, NewObjectMsg{}, F("name", &NewObjectMsg::name),
               F("objectClass", &NewObjectMsg::objectClass), F("objectId", &NewObjectMsg::objectId),
               F("dataSetId", &NewObjectMsg::dataSetId), F("fourth", &NewObjectMsg::fourth));
    d.Describe(
        b, OptionsCopyMsg{}, F("objectClass", &OptionsCopyMsg::objectClass),
        F("objectId", &OptionsCopyMsg::objectId), F("operatorId", &OptionsCopyMsg::operatorId),
        F("requestNumber", &OptionsCopyMsg::requestNumber), F("words", &OptionsCopyMsg::words));
    d.Describe(
        b, OptionsReplyMsg{}, F("objectClass", &OptionsReplyMsg::objectClass),
        F("objectId", &OptionsReplyMsg::objectId), F("operatorId", &OptionsReplyMsg::operatorId),
        F("requestNumber", &OptionsReplyMsg::requestNumber), F("words", &OptionsReplyMsg::words));
    d.Describe(b, MacroItemMsg{}, F("code", &MacroItemMsg::code), F("name", &MacroItemMsg::name));
    d.Describe(b, NameCheckReplyMsg{}, F("name", &NameCheckReplyMsg::name),
               F("unique", &NameCheckReplyMsg::unique),
               F("requestWord", &NameCheckReplyMsg::requestWord));
    d.Describe(b, RemoveObjectMsg{}, F("objectClass", &RemoveObjectMsg::objectClass),
               F("objectId", &RemoveObjectMsg::objectId), F("third", &RemoveObjectMsg::third));
    d.Describe(b, ObjectDataMsg{}, F("first", &ObjectDataMsg::first),
               F("objectClass", &ObjectDataMsg::objectClass),
               F("objectId", &ObjectDataMsg::objectId), F("words", &ObjectDataMsg::words));
    d.Describe(b, OperatorStateMsg{}, F("objectClass", &OperatorStateMsg::objectClass),
               F("objectId", &OperatorStateMsg::objectId),
               F("operatorKind", &OperatorStateMsg::operatorKind),
               F("operatorId", &OperatorStateMsg::operatorId), F("shown", &OperatorStateMsg::shown),
               F("dataSetId", &OperatorStateMsg::dataSetId),
               F("variableId", &OperatorStateMsg::variableId));
    d.Describe(b, OperatorListMsg{}, F("subKind", &OperatorListMsg::subKind),
               F("objectClass", &OperatorListMsg::objectClass),
               F("objectId", &OperatorListMsg::objectId),
               F("operatorKind", &OperatorListMsg::operatorKind),
               F("operatorId", &OperatorListMsg::operatorId), F("name", &OperatorListMsg::name));
    d.Describe(b, PrinterMsg{}, F("deviceName", &PrinterMsg::deviceName),
               F("portName", &PrinterMsg::portName));
    d.Describe(b, PrintFinishedMsg{}, F("windowHandle", &PrintFinishedMsg::windowHandle));
    d.Describe(b, PopupMsg{}, F("kind", &PopupMsg::kind), F("text", &PopupMsg::text));
    d.Describe(b, Unused31Msg{}, F("first", &Unused31Msg::first), F("words", &Unused31Msg::words));
    d.Describe(b, AcknowledgeMsg{});
    d.Describe(
        b, NewScalarMsg{}, F("comment", &NewScalarMsg::comment), F("name", &NewScalarMsg::name),
        F("units", &NewScalarMsg::units), F("dataSetId", &NewScalarMsg::dataSetId),
        F("elementCode", &NewScalarMsg::elementCode), F("recordId", &NewScalarMsg::recordId));
    d.Describe(b, ViewStateMsg{}, F("translation", &ViewStateMsg::translation),
               F("rotation", &ViewStateMsg::rotation));
    d.Describe(b, ServerReadyMsg{});
    d.Describe(b, SignificantDigitsMsg{}, F("digits", &SignificantDigitsMsg::digits));
    d.Describe(b, SoundingColumnMsg{}, F("phase", &SoundingColumnMsg::phase),
               F("quantity", &SoundingColumnMsg::quantity), F("count", &SoundingColumnMsg::count),
               F("values", &SoundingColumnMsg::values));
    // A slider position for sub-kind 1, a value for sub-kind 2, in the same word.
    d.Describe(
        b, SlicerPositionMsg{}, F("subKind", &SlicerPositionMsg::subKind),
        F("axis", &SlicerPositionMsg::axis),
        F("sliderPosition", &SlicerPositionMsg::sliderPosition, SlicerPositionMsg{.subKind = 1}),
        F("value", &SlicerPositionMsg::value, SlicerPositionMsg{.subKind = 2}));
    d.Describe(b, SliceKindsMsg{}, F("coordinate", &SliceKindsMsg::coordinate),
               F("index", &SliceKindsMsg::index), F("rotated", &SliceKindsMsg::rotated));
    d.Describe(b, TimeZoneMsg{}, F("mode", &TimeZoneMsg::mode), F("zone", &TimeZoneMsg::zone));
    d.Describe(b, ToolCreatedMsg{}, F("name", &ToolCreatedMsg::name),
               F("toolId", &ToolCreatedMsg::toolId));
    d.Describe(b, ToolExecutedMsg{}, F("toolId", &ToolExecutedMsg::toolId),
               F("body", &ToolExecutedMsg::body));
    d.Describe(b, TransparencyMsg{}, F("mode", &TransparencyMsg::mode));
    d.Describe(b, NewVectorMsg{}, F("name", &NewVectorMsg::name),
               F("dataSetId", &NewVectorMsg::dataSetId), F("recordId", &NewVectorMsg::recordId));
    d.Describe(b, WindowHandleMsg{}, F("windowHandle", &WindowHandleMsg::windowHandle));
    d.Describe(b, StatusTextMsg{}, F("text", &StatusTextMsg::text));
    d.Describe(b, FrameTimeMsg{}, F("time", &FrameTimeMsg::time));
}

template <class... Records> std::set<int32_t> TypesOf(std::tuple<Records...>*) {
    return {Records::kType...};
}

TEST(FrameLayouts, ThePeersTablesPutEveryFieldWhereTheRecordsDo) {
    LayoutDump dump;
    DescribeCommands(dump);
    DescribeBackMessages(dump);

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
