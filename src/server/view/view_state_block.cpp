// The view-state block (kViewStateBlock) of configuration and macro files: animation,
// display switches, time, scaling, line width, model synchronisation,
// significant digits, time zone, the view and its matrix, swapped colours and
// the vertical stretch.
#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/model_sync.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "link/animation_interval.h"
#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"
#include "ssclib/significant_digits.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

using namespace scene_tags;

namespace {

// A record that the front end hears of as it is read (back-message 15) has the setting's id for
// its tag.
static_assert(view_state::AnimationInterval == kSettingAnimationSpeed);
static_assert(view_state::BoundsSwitch == kSettingBoundsSwitch);
static_assert(view_state::ObjectScaling == kSettingObjectScaling);
static_assert(view_state::LineWidth == kSettingLineWidth);
static_assert(view_state::ModelSync == kSettingModelSync);
static_assert(view_state::SignificantDigits == kSettingSignificantDigits);
static_assert(view_state::ReversedColors == kSettingReversedColors);
static_assert(view_state::VerticalStretch == kSettingVerticalStretch);
static_assert(view_state::AnimationState == kSettingAnimationState);
static_assert(view_state::InvertSwitch == kSettingInvertSwitch);

constexpr int kZoneTextLength = 255;
constexpr const char* kBlockName = "view state";

// The numbers of the block and the values each takes; the switches take any value (0 is off).
// An animation interval above the longest is taken as the longest, and more significant digits
// than a double shows as those it shows, as the settings' own rules take them.
constexpr ConfigField kViewStateFields[] = {
    {view_state::AnimationInterval, "animationInterval",
     field_range::Between(0, kLongestAnimationInterval).HeldAtHigh()},
    {view_state::AnimationState, "animationState",
     field_range::Between(kAnimateBackward, kAnimationStopped)},
    {view_state::BoundsSwitch, "boundsSwitch", field_range::Any()},
    {view_state::Time, "time", field_range::Any()},
    {view_state::ObjectScaling, "objectScaling", field_range::Any()},
    // A width of 0 leaves the drawing layer's width as it is.
    {view_state::LineWidth, "lineWidth", field_range::Between(0, field_range::kWidestLine)},
    {view_state::ModelSync, "modelSync", field_range::Any()},
    {view_state::SignificantDigits, "significantDigits",
     field_range::Between(1, SignificantDigits_c::MostDigits).HeldAtHigh()},
    {view_state::TimeZoneMode, "timeZoneMode", field_range::Any()},
    // The translation, in the graphics cube's units, and the turns in degrees.
    {view_state::View, "view",
     field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor)},
    {view_state::ModelMatrix, "modelMatrix",
     field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor)},
    {view_state::ReversedColors, "reversedColors", field_range::Any()},
    {view_state::VerticalStretch, "verticalStretch",
     field_range::Above(0, field_range::kLargestFactor)},
    {view_state::InvertSwitch, "invertSwitch", field_range::Any()},
};

void SendSetting(int32_t id, int32_t value) {
    SettingMsg message;
    message.settingId = id;
    message.intValue = value;
    SndBackMsg(message);
}

void SendFloatSetting(int32_t id, float value) {
    SettingMsg message;
    message.settingId = id;
    message.floatValue = value;
    SndBackMsg(message);
}

// Two neighbouring display switches as one 32-bit word, the first in its low
// half: the block stores them so.
int32_t SwitchPair(int first) {
    const auto& switches = ViewSettings::Current().displaySwitches;
    const uint32_t low = static_cast<uint16_t>(switches[static_cast<size_t>(first)]);
    const uint32_t high = static_cast<uint16_t>(switches[static_cast<size_t>(first) + 1]);
    return static_cast<int32_t>(low | high << 16);
}

void SetSwitchPair(int first, int32_t word) {
    auto& switches = ViewSettings::Current().displaySwitches;
    const auto bits = static_cast<uint32_t>(word);
    switches[static_cast<size_t>(first)] = static_cast<int16_t>(bits & 0xFFFF);
    switches[static_cast<size_t>(first) + 1] = static_cast<int16_t>(bits >> 16);
}

int32_t ObjectScaling() {
    const SceneServices& services = InstalledSceneServices();
    return services.objectScaling ? services.objectScaling() : 1;
}

double TimeLineTime() {
    const SceneServices& services = InstalledSceneServices();
    return services.timeLineTime ? services.timeLineTime() : 0.0;
}

// One record of the block while it is read.
struct Record {
    RecordFile_c& file;
    int tag;
    int type;
    int length;
    const void* data;

    // Copies count elements of the type when the record holds them, otherwise reports it as
    // damaged; true when its field's range takes every one of them (a number it refuses refuses
    // the file).
    template <class T> bool Take(int wantType, T* dest, int count) const {
        if (!RecordTake(type, length, data, wantType, dest, count)) {
            ReportBadRecord(file, kBlockName, tag, type, length);
            return false;
        }
        const ConfigField* field = FindConfigField(kViewStateFields, tag);
        for (int i = 0; field != nullptr && i < count; ++i)
            if (!TakeConfigNumber(file, "the view state block", *field, dest[i],
                                  count > 1 ? i : -1))
                return false;
        return true;
    }
    bool Int(int32_t& value) const { return Take(RecordInt32, &value, 1); }
    bool Float(float& value) const { return Take(RecordFloat, &value, 1); }
};

// What the block said of the view, for the front end at its end.
struct ViewRead {
    int32_t zoneMode = 0;
    bool view = false;
    bool matrix = false;
};

void Apply(const Record& record, ViewRead& read) {
    int32_t& zoneMode = read.zoneMode;
    ViewSettings& settings = ViewSettings::Current();
    int32_t value = 0;
    float number = 0.0f;
    switch (record.tag) {
    case view_state::AnimationInterval:
        if (record.Float(number)) {
            SetAnimationSpeed(number);
            // The front end hears the rate of the interval in force.
            const float interval = settings.animationInterval;
            SendFloatSetting(kSettingAnimationSpeed, interval != 0.0f
                                                         ? 1.0f / interval
                                                         : std::numeric_limits<float>::infinity());
        }
        break;
    case view_state::AnimationState: {
        int16_t state = 0;
        if (record.Take(RecordInt16, &state, 1)) {
            settings.animationState = state;
            SendSetting(kSettingAnimationState, state);
        }
        break;
    }
    case view_state::BoundsSwitch:
        if (record.Int(value)) {
            SetSwitchPair(kSwitchBoundsBoxes, value);
            SendSetting(kSettingBoundsSwitch, static_cast<int16_t>(value & 0xFFFF));
        }
        break;
    case view_state::InvertSwitch:
        if (record.Int(value)) {
            SetSwitchPair(kSwitchInvert, value);
            SendSetting(kSettingInvertSwitch, static_cast<int16_t>(value & 0xFFFF));
        }
        break;
    case view_state::Time: {
        double time = 0.0;
        if (record.Take(RecordDouble, &time, 1)) {
            const SceneServices& services = InstalledSceneServices();
            if (services.timeLineSetTime)
                services.timeLineSetTime(time);
        }
        break;
    }
    case view_state::ObjectScaling:
        if (record.Int(value)) {
            const SceneServices& services = InstalledSceneServices();
            if (services.setObjectScaling)
                services.setObjectScaling(value);
            SendSetting(kSettingObjectScaling, value);
        }
        break;
    case view_state::LineWidth:
        if (record.Int(value)) {
            SGLSetLineWidth(value);
            SendSetting(kSettingLineWidth, value);
        }
        break;
    case view_state::ModelSync:
        if (record.Int(value)) {
            SetModelSync(value);
            SendSetting(kSettingModelSync, value);
        }
        break;
    case view_state::SignificantDigits:
        if (record.Int(value)) {
            // The front end hears the digits in force: more than a double shows are held.
            ServerNumberFormat().Significance(value);
            SendSetting(kSettingSignificantDigits, static_cast<int>(ServerNumberFormat()));
        }
        break;
    case view_state::TimeZoneMode: {
        // Kept until the zone's text is read.
        int32_t mode = 0;
        if (record.Int(mode))
            zoneMode = mode;
        break;
    }
    case view_state::TimeZoneText: {
        char zone[kZoneTextLength + 1];
        if (!RecordCopyText(record.type, record.length, record.data, zone, sizeof zone)) {
            ReportBadRecord(record.file, kBlockName, record.tag, record.type, record.length);
            break;
        }
        SetTimeZone(zoneMode, zone);
        TimeZoneMsg message;
        message.mode = zoneMode;
        message.zone = zone;
        SndBackMsg(message);
        break;
    }
    case view_state::View: {
        float view[6];
        if (!record.Take(RecordFloat, view, 6))
            break;
        for (size_t i = 0; i < 3; ++i) {
            settings.translation[i] = view[i];
            settings.rotation[i] = view[i + 3];
        }
        read.view = true;
        SendViewToFrontEnd();
        break;
    }
    case view_state::ModelMatrix: {
        float matrix[16];
        if (!record.Take(RecordFloat, matrix, 16))
            break;
        SGLSetModelMatrix(matrix);
        read.matrix = true;
        break;
    }
    case view_state::ReversedColors:
        if (record.Int(value)) {
            if (settings.reversedColors != value)
                SwapDrawColors();
            SendSetting(kSettingReversedColors, settings.reversedColors);
        }
        break;
    case view_state::VerticalStretch:
        if (record.Float(number)) {
            SendFloatSetting(kSettingVerticalStretch, number);
            SetVerticalStretch(number);
        }
        break;
    default:
        record.file.SetUnknownCode();
        break;
    }
}

} // namespace

int ReadViewState(RecordFile_c& file) {
    // A zone text without its mode record takes the mode in force.
    ViewRead read;
    read.zoneMode = ViewSettings::Current().timeZoneMode;
    BlockRecords records(file);
    for (const auto& [tag, type, length, data] : records)
        Apply(Record{file, tag, type, length, data}, read);
    // A matrix stored without its view values: the front end's dials and
    // sliders still show the view it gives, so that the next turn starts
    // from it.
    if (read.matrix && !read.view) {
        float matrix[16];
        SGLGetModelMatrix(matrix);
        ViewSettings& settings = ViewSettings::Current();
        ViewFromModelMatrix(matrix, settings.translation, settings.rotation);
        SendViewToFrontEnd();
    }
    if (read.matrix || read.view)
        UpdateClipPlanes();
    return records.End();
}

void LoadViewStateBlock(RecordFile_c& file, int, int) {
    ReadViewState(file);
}

void WriteViewState(RecordFile_c& file) {
    const ViewSettings& settings = ViewSettings::Current();
    const int counter = file.WriteBlockStart(kViewStateBlock, 0);

    const float interval = settings.animationInterval;
    file.WriteRecord(view_state::AnimationInterval, RecordFloat, 4, &interval);
    const int16_t state = settings.animationState;
    file.WriteRecord(view_state::AnimationState, RecordInt16, 2, &state);
    const int32_t bounds = SwitchPair(kSwitchBoundsBoxes);
    file.WriteRecord(view_state::BoundsSwitch, RecordInt32, 4, &bounds);
    const double time = TimeLineTime();
    file.WriteRecord(view_state::Time, RecordDouble, 8, &time);
    const int32_t scaling = ObjectScaling();
    file.WriteRecord(view_state::ObjectScaling, RecordInt32, 4, &scaling);
    const int32_t invert = SwitchPair(kSwitchInvert);
    file.WriteRecord(view_state::InvertSwitch, RecordInt32, 4, &invert);
    const int32_t lineWidth = SGLGetLineWidth();
    file.WriteRecord(view_state::LineWidth, RecordInt32, 4, &lineWidth);
    const int32_t sync = GetModelSync();
    file.WriteRecord(view_state::ModelSync, RecordInt32, 4, &sync);
    const int32_t digits = static_cast<int>(ServerNumberFormat());
    file.WriteRecord(view_state::SignificantDigits, RecordInt32, 4, &digits);
    if (settings.hasTimeZone) {
        const int32_t mode = settings.timeZoneMode;
        file.WriteRecord(view_state::TimeZoneMode, RecordInt32, 4, &mode);
        // A zone text longer than a record holds is cut to what it holds.
        const size_t length = std::min<size_t>(settings.timeZone.size(), 0xFFFE);
        std::string zone = settings.timeZone.substr(0, length);
        file.WriteRecord(view_state::TimeZoneText, RecordBytes, static_cast<int>(length + 1),
                         zone.c_str());
    }
    float view[6];
    for (size_t i = 0; i < 3; ++i) {
        view[i] = settings.translation[i];
        view[i + 3] = settings.rotation[i];
    }
    file.WriteRecord(view_state::View, RecordFloat, sizeof view, view);
    float matrix[16] = {};
    SGLGetModelMatrix(matrix);
    file.WriteRecord(view_state::ModelMatrix, RecordFloat, sizeof matrix, matrix);
    const int32_t reversed = settings.reversedColors;
    file.WriteRecord(view_state::ReversedColors, RecordInt32, 4, &reversed);
    const float stretch = settings.verticalStretch;
    file.WriteRecord(view_state::VerticalStretch, RecordFloat, 4, &stretch);

    file.WriteBlockEnd(kViewStateBlock, 0, counter);
}
