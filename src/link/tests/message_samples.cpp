/*
 * Builds one filled-in example for each message type that the link's tests exchange, in two lists:
 * commands going to the server and back-messages coming from it. Each example is wrapped in an
 * entry that hides its struct type behind functions, so a test can loop over all of them, encode a
 * frame, and check that a received frame decodes to the same values. The helpers fill the larger
 * records with patterns in which neighbouring values mostly differ, so that a shifted or swapped
 * field is noticed. The peer test walks these lists in order, so their order is part of the
 * agreement with the other end.
 */
#include "message_samples.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <typeinfo>

namespace {

// Turns a typed message into an entry without a type. T has to offer kType, kPayloadSize, ToFrame,
// a static From and an equality operator, and must be default-constructible. A struct that lacks
// one of them fails to compile here.
template <class T> MessageSample Sample(const char* name, T sample) {
    MessageSample entry;
    entry.type = T::kType;
    entry.payloadSize = T::kPayloadSize;
    entry.name = name;
    // The lambdas copy the sample, because the parameter is gone by the time a test calls them.
    entry.encode = [sample] { return sample.ToFrame(); };
    // Compares decoded fields and not bytes, so it relies on the struct's equality covering each
    // field; the peer test compares the raw payload separately.
    entry.decodesToSample = [sample](const MsgFrame_c& frame) { return T::From(frame) == sample; };
    // True for a sample that equals a freshly made T, as those written with empty braces do.
    // Decoding such a sample says little about its fields, since a field that was never read would
    // match as well.
    entry.sampleIsDefault = [sample] { return sample == T{}; };
    return entry;
}

// The base keeps the integers of one message apart from those of another: base 600 gives 601, 602,
// 603, 605 and 606, while base 200 gives 201 and so on. Two messages carrying the same record can
// therefore not be mistaken for each other.
BoundsOptionRecord SampleBounds(int32_t base) {
    BoundsOptionRecord record;
    record.drawBounds = base + 1;
    record.drawTicks = base + 2;
    record.normal = base + 3;
    // Takes the place of base + 4, so the integer after it continues with base + 5. The floats in
    // this record are exact in binary, so comparing them with equality is sound.
    record.labelSize = 1.25f;
    record.fixedLabels = base + 5;
    record.showUnits = base + 6;
    record.high = {10.5f, 20.5f, 30.5f};
    record.low = {-10.5f, -20.5f, -30.5f};
    record.interval = {0.25f, 0.5f, 0.75f};
    record.labelEdge = {1, 2, 3};
    return record;
}

// Fills all 50 slots with a rising value and a flag that is 1 in each third slot. Slot 0 holds
// -20.0 and 1, slot 1 holds -18.5 and 0, and slot 49 holds 53.5 and 0, so a table that is off by
// one slot does not match.
ScaleTable SampleScale() {
    ScaleTable table;
    for (int slot = 0; slot < 50; ++slot)
        table[slot] = {1.5f * static_cast<float>(slot) - 20.0f, slot % 3 == 0 ? 1 : 0};
    return table;
}

// One template serves both directions, since the message type is a template parameter: the command
// list uses type 26 and the back-message list type 14. Entry 200 becomes 200, -200, 200, 55, 100
// and 7, which covers negative values as well as a rising and a falling series.
template <int32_t Type> ColorTableMessage<Type> SampleColors(int32_t blockId) {
    ColorTableMessage<Type> message;
    message.present = 1;
    for (int i = 0; i < 256; ++i) {
        // Arithmetic on int16_t yields int, so the results below need casts too; inside braces an
        // int variable would not convert to int16_t by itself.
        const auto v = static_cast<int16_t>(i);
        message.records[i] = {v,
                              static_cast<int16_t>(-v),
                              v,
                              static_cast<int16_t>(255 - v),
                              static_cast<int16_t>(v / 2),
                              7};
    }
    // Differs from the table's own bounds, 0 and 255, so a receiver that ignored the stored range
    // would not match.
    message.first = 32;
    message.last = 204;
    message.blockId = blockId;
    return message;
}

// Gives N consecutive words starting at base. CountingWords<183>(43000) runs from 43000 to 43182,
// so a wrong word tells by its value which index it came from. The array starts out uninitialised,
// and the loop sets each of its elements.
template <size_t N> std::array<int32_t, N> CountingWords(int32_t base) {
    std::array<int32_t, N> words;
    for (size_t i = 0; i < N; ++i)
        words[i] = base + static_cast<int32_t>(i);
    return words;
}

} // namespace

// The peer test expects the front end's commands in exactly this order and compares each received
// type with the entry at the same place. A new command must therefore be added at the matching
// position on both sides, or the comparison stops at the first entry that is out of step.
std::vector<MessageSample> CommandSamples() {
    // Set up field by field because it is nested inside the create_object sample, where a long row
    // of bare numbers would be hard to match to its fields.
    SliceRequest slice;
    slice.requestKind = 5;
    slice.axis = 2;
    slice.sliceKind = 3;
    slice.position = -123.5;
    slice.resetPlane = 1;
    slice.latticeX = 60;
    slice.latticeY = 61;
    slice.pitch = 1.5707963267948966;
    slice.yaw = -0.785;
    slice.reservedFirst = 62;
    slice.reservedLast = 63;

    // Many integers are the message's type times 100 plus a small step, as in
    // ReservedPairCmd<38>{3800, 3804} and ReservedPairCmd<59>{5900, 5904}. A value that lands in
    // the wrong field or message thus shows where it belongs. Keep to this pattern when adding an
    // entry, and give each field a value other than its default where its meaning allows.
    return {
        Sample("animation_state", AnimationStateCmd{-2}),
        Sample("animation_interval", AnimationIntervalCmd{0.25f}),
        Sample("annotation", AnnotationCmd{2, 401, 402, 403, 404, "Annotation text"}),
        Sample("auto_rotation", AutoRotationCmd{0, 1, 2}),
        Sample("bounds_options", BoundsOptionsCmd{SampleBounds(600), 672}),
        Sample("open_window", OpenWindowCmd{1, 177, 162, 923, 807, 70000}),
        Sample("stored_word", StoredWordCmd{-8}),
        Sample("color_bar", ColorBarCmd{904, 908, 912, 916, 920}),
        Sample("color_block", ColorBlockCmd{7, 1004, 1020}),
        Sample("scale_request", ScaleRequestCmd{"temperature"}),
        Sample("set_scale", SetScaleCmd{"pressure", SampleScale()}),
        Sample("current_data_class", CurrentDataClassCmd{1300}),
        Sample("select_scalar", SelectScalarCmd{"salinity"}),
        Sample("select_data_set", SelectDataSetCmd{1500}),
        Sample("derived_request", DerivedRequestCmd{"/opt/quor/bin/derived.exe", "derived.exe",
                                                    "/tmp/out.nc", 1772, 1776, 1780}),
        Sample("close_window", CloseWindowCmd{1800}),
        Sample("display_switch_on", DisplaySwitchOnCmd{4}),
        Sample("time_range_request", TimeRangeRequestCmd{}),
        Sample("acknowledge_request", AcknowledgeRequestCmd{}),
        Sample("load_file", LoadFileCmd{4, "/data/run 1/model.tlx", 2264}),
        Sample("unload_file", UnloadFileCmd{4, 2304}),
        Sample("save_file", SaveFileCmd{7, "/data/view.xfm", 2464}),
        Sample("frame_step", FrameStepCmd{5, 946684800.5}),
        Sample("color_table", SampleColors<26>(2684)),
        Sample("unplace_icon", UnplaceIconCmd{{28.25f, 28.5f, 28.75f}, 2812}),
        Sample("add_icon", AddIconCmd{"flag", "flag.bmp", {2996, 3000, 3004, 3008}}),
        Sample("place_icon", PlaceIconCmd{{30.25f, 30.5f, 30.75f}, 3012}),
        Sample("add_line", AddLineCmd{{31.25f, 31.5f, 31.75f}, {-31.25f, -31.5f, -31.75f}}),
        Sample("remove_line", RemoveLineCmd{{32.25f, 32.5f, 32.75f}, {-32.25f, -32.5f, -32.75f}}),
        Sample("display_switch_off", DisplaySwitchOffCmd{7}),
        Sample("home_view", HomeViewCmd{}),
        Sample("mode_flag", ModeFlagCmd{1}),
        Sample("line_width", LineWidthCmd{3}),
        Sample("model_sync", ModelSyncCmd{1}),
        Sample("reserved_pair_38", ReservedPairCmd<38>{3800, 3804}),
        Sample("reset_scene", ResetSceneCmd{}),
        Sample("create_object", CreateObjectCmd{"Slice-1", 4, 4260, 4264, slice}),
        Sample("object_list_redraw", ObjectListRedrawCmd{{4100, 4104, 4108}}),
        Sample("query_options", QueryOptionsCmd{4, 4204, 4208, 4212}),
        Sample("set_options", SetOptionsCmd{4, 4304, 4308, CountingWords<183>(43000)}),
        Sample("macro", MacroCmd{2, "my macro"}),
        Sample("name_check", NameCheckCmd{"Isosurface 3", 4556}),
        Sample("operator_scalar", OperatorScalarCmd{4, 4604, 4608}),
        Sample("selection", SelectionCmd{4700, 4704, 1}),
        Sample("operator_state", OperatorStateCmd{4, 4804, 4808, 1}),
        Sample("remove_object", RemoveObjectCmd{0, 4904}),
        Sample("operator_vector", OperatorVectorCmd{4, 5004, 5008}),
        Sample("object_operator", ObjectOperatorCmd{1, 4, 5108, 5112, 5116}),
        Sample("initial_settings",
               InitialSettingsCmd{256,
                                  2,
                                  {180.0f, -180.0f, 90.0f, -90.0f, 5000.5f, -10.25f},
                                  3.0e38f,
                                  -3.0e38f,
                                  5240,
                                  16}),
        Sample("print_done", PrintDoneCmd{}),
        Sample("select_printer", SelectPrinterCmd{}),
        Sample("dump_image", DumpImageCmd{1, "/tmp/picture.gif"}),
        Sample("print", PrintCmd{5604, 5600}),
        Sample("quit", QuitCmd{}),
        Sample("redraw", RedrawCmd{}),
        Sample("reserved_pair_59", ReservedPairCmd<59>{5900, 5904}),
        Sample("axis_value", AxisValueCmd{60.5f, 'y', 6008}),
        Sample("rotate", RotateCmd{-30.5f, 'z'}),
        Sample("object_scaling", ObjectScalingCmd{1}),
        Sample("three_values_63", ThreeValues63Cmd{{63.25f, 63.5f, 63.75f}}),
        Sample("three_values_64", ThreeValues64Cmd{{64.25f, 64.5f, 64.75f}}),
        Sample("significant_digits", SignificantDigitsCmd{6, 1}),
        Sample("swap_colors", SwapColorsCmd{}),
        Sample("sounding_request",
               SoundingRequestCmd{6700, 6704, 6708, 6712, 6716, 6720, 6724, 6728}),
        Sample("time_zone", TimeZoneCmd{0, "EST-5"}),
        Sample("create_tool", CreateToolCmd{"Location Tool", 4, "crosshair"}),
        Sample("delete_tool", DeleteToolCmd{7000}),
        Sample("select_tool", SelectToolCmd{7100}),
        Sample("flagged_values", FlaggedValuesCmd{{72.25f, 72.5f, 72.75f}, {1, 0, -1}, 7220}),
        Sample("translate", TranslateCmd{{73.25f, -73.5f, 73.75f}, {1, 0, 1}}),
        Sample("two_pass", TwoPassCmd{1}),
        Sample("select_vector", SelectVectorCmd{"wind"}),
        Sample("vertical_stretch", VerticalStretchCmd{2.5f}),
        Sample("dialog_closed", DialogClosedCmd{7700}),
    };
}

// Back-messages have type numbers of their own, and several names, such as color_table and
// time_zone, occur in both lists. A name therefore identifies a message only together with its
// direction.
std::vector<MessageSample> BackMessageSamples() {
    ToolExecutedMsg toolResult;
    toolResult.toolId = 4200;
    // The cast keeps the low 8 bits: bytes 0 and 1 become 1 and 8, byte 36 becomes 253 and byte 37
    // wraps from 260 to 4. As 7 is odd, the pattern repeats only after 256 bytes, so shifted data
    // does not match.
    for (size_t i = 0; i < toolResult.body.size(); ++i)
        toolResult.body[i] = static_cast<unsigned char>(i * 7 + 1);

    SoundingColumnMsg column;
    column.phase = 1;
    column.quantity = 2;
    // Goes together with the 200 values filled below, which fall from 1000.0 to 502.5 in steps of
    // 2.5; change both numbers together.
    column.count = 200;
    for (int i = 0; i < 200; ++i)
        column.values[i] = 1000.0f - 2.5f * static_cast<float>(i);

    // The server side sends these in list order, once per round, with the payload size taken from
    // the entry. The two option messages count from 20000 and 21000, and with 385 words each their
    // ranges do not overlap.
    return {
        Sample("annotation_item", AnnotationItemMsg{2, 104, 108, 112, 116, "Moved annotation"}),
        Sample("bounds_box", BoundsBoxMsg{3,
                                          204,
                                          "Global Bounds",
                                          SampleBounds(200),
                                          {2.5f, 3.5f, 4.5f, -2.5f, -3.5f, -4.5f}}),
        Sample("color_bar_request", ColorBarRequestMsg{300, 308, 312, 316, 320}),
        Sample("color_block", ColorBlockMsg{6, 404, 0, 0, 0, 420, 424}),
        Sample("parameter_scaling",
               ParameterScalingMsg{"temperature", 12.0f, 120.0f, SampleScale()}),
        Sample("time_range", TimeRangeMsg{946684800.25, 946684000.5, 946690000.75}),
        Sample("new_data_class", NewDataClassMsg{"Atmosphere", 756, 760}),
        Sample("inspection", InspectionMsg{1, "T", "air temperature", "273.15", "K"}),
        Sample("new_data_set", NewDataSetMsg{"grid 3d", 956, 960, 2}),
        Sample("configuration_read", ConfigurationReadMsg{}),
        Sample("file_loaded",
               FileLoadedMsg{1100, 0, 1, "quorWIN: Error in TOLIX file /data/run.tlx"}),
        Sample("file_listed", FileListedMsg{1200, "/data/run 2/model.tlx"}),
        Sample("icon_made", IconMadeMsg{"flag", 1356}),
        Sample("color_table", SampleColors<14>(-1)),
        Sample("setting", SettingMsg{12, 0, 2.5f}),
        Sample("unused_16", Unused16Msg{{16.25f, 16.5f, 16.75f}, "first text", "second text"}),
        Sample("message_text", MessageTextMsg{"quorWIN: Loading data file"}),
        Sample("unused_18", Unused18Msg{1800}),
        Sample("new_object", NewObjectMsg{"Slice-1", 4, 1960, 1964, -1}),
        Sample("options_copy", OptionsCopyMsg{4, 2004, 2008, 2012, CountingWords<385>(20000)}),
        Sample("options_reply", OptionsReplyMsg{4, 2104, 2108, 2112, CountingWords<385>(21000)}),
        Sample("macro_item", MacroItemMsg{6, "macro definition"}),
        Sample("name_check_reply", NameCheckReplyMsg{"Isosurface 3", 1, 2360}),
        Sample("remove_object", RemoveObjectMsg{4, 2404, 2408}),
        Sample("object_data", ObjectDataMsg{1, 4, 2508, CountingWords<10>(2512)}),
        Sample("operator_state", OperatorStateMsg{4, 2604, 2608, 2612, 1, 2620, 2624}),
        Sample("operator_list", OperatorListMsg{0, 4, 2708, 2712, 2716, "Contours"}),
        Sample("printer", PrinterMsg{"Office printer", "LPT1:"}),
        Sample("print_finished", PrintFinishedMsg{2900}),
        Sample("popup", PopupMsg{3, "quorWIN: Unable to open font file romancs.fnt"}),
        Sample("unused_31", Unused31Msg{3100, CountingWords<6>(3108)}),
        Sample("acknowledge", AcknowledgeMsg{}),
        Sample("new_scalar", NewScalarMsg{"air temperature", "T", "K", 3384, 3388, 3392}),
        Sample("view_state", ViewStateMsg{{1.5f, -2.5f, -1300.0f}, {90.0f, 0.5f, -45.25f}}),
        Sample("server_ready", ServerReadyMsg{}),
        Sample("significant_digits", SignificantDigitsMsg{5}),
        Sample("sounding_column", column),
        Sample("slicer_position", SlicerPositionMsg{2, 1, 0, 0.75f}),
        Sample("slice_kinds", SliceKindsMsg{1, 0, 1}),
        Sample("time_zone", TimeZoneMsg{1, "MST-7"}),
        Sample("tool_created", ToolCreatedMsg{"Skew Tool", 4128}),
        Sample("tool_executed", toolResult),
        Sample("transparency", TransparencyMsg{4300}),
        Sample("new_vector", NewVectorMsg{"wind", 4456, 4460}),
        Sample("window_handle", WindowHandleMsg{4500}),
        Sample("status_text", StatusTextMsg{"Rendering"}),
        Sample("frame_time", FrameTimeMsg{946684800.125}),
    };
}
