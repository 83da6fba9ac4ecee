/*
 * Keeps a list of points for each named parameter, tying values to fractions of a colour ramp, and
 * turns values into colour indexes through it. Lists travel as tables of fixed slots: loading
 * reads a table from a block's records and stores it as the parameter's list, while saving and
 * sending turn the list back into a table. ColorScale_c combines such a list with a lower and an
 * upper limit and interpolates between neighbouring points, from value to index and back. It also
 * hands out the value bands between points one at a time, for which ResetBands has to run before
 * the first NextBand.
 */
#include "server/parameter_scaling.h"

#include "record_reading.h"

#include "server/colour_model.h"
#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/message_output.h"
#include "server/scale_color_block.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "picture/palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace scene_tags;

namespace {

// Names travel in 64-byte fields.
constexpr size_t kNameLimit = 63;
// In previousTop_ this means that no band has been handed out since ResetBands.
constexpr float kNoTop = -kUnsetFloat;

// The parameter table of the colour state in use, in the order parameters
// were first scaled.
std::vector<std::pair<std::string, std::shared_ptr<ScaleList_c>>>& Parameters() {
    return ColourModel::Current().parameterScales;
}

// Null when no entry has exactly this name. The pointer leads into the vector, so it holds only
// until an entry is added.
std::shared_ptr<ScaleList_c>* Entry(const std::string& name) {
    for (auto& entry : Parameters()) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

// Skipping to the block's end lets the load go on with what follows; the error flag keeps the
// failure on record.
void LoadFailure(RecordFile_c& file, int sub, int counter) {
    file.SetErrorFlag();
    file.SkipToBlockEnd(kParameterScalingBlock, sub, counter);
}

} // namespace

// Slot 0 is the start of the ramp, slot 1 gives 0.04, slot 2 gives 0.06 and slot 49 gives 1.0, so
// 0.02 belongs to no slot.
float SlotFraction(int slot) {
    if (slot == 0)
        return 0.0f;
    return static_cast<float>((slot + 1) * 0.02);
}

int FractionSlot(float fraction) {
    if (fraction == 0.0f)
        return 0;
    return static_cast<int>(std::ceil(static_cast<double>(fraction) * 50 - 0.5) - 1);
}

// ---- Scale lists --------------------------------------------------------------------------

int ScaleList_c::SetPoint(float value, int slot) {
    // A slot yields the same float each time, so the exact comparison below finds the point set
    // earlier from that slot and changes its value in place.
    const float fraction = SlotFraction(slot);
    bool placed = false;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].fraction == fraction) {
            points_[i].value = value;
            placed = true;
            break;
        }
        // A new point goes in before the first larger value, because ColorIndex walks the points
        // expecting rising values. One equal to a stored value lands behind it.
        if (points_[i].value > value) {
            points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(i), {value, fraction});
            placed = true;
            break;
        }
    }
    if (!placed)
        points_.push_back({value, fraction});
    return ++changes_;
}

// The counter rises here as well and is not reset, so a reader that compares ScaleRevision notices
// that the points are gone.
void ScaleList_c::Clear() {
    points_.clear();
    ++changes_;
}

// Writes just the slots that have a point; clearing the rest beforehand is up to the caller.
void ScaleList_c::ToTable(ScaleTable& table) const {
    for (const ScalePoint& point : points_) {
        const int slot = FractionSlot(point.fraction);
        if (slot < 0 || slot >= kScaleSlots)
            continue;
        table[static_cast<size_t>(slot)] = {point.value, 1};
    }
}

// ---- The parameter table ------------------------------------------------------------------

std::shared_ptr<ScaleList_c> FindScaleList(const std::string& name) {
    std::shared_ptr<ScaleList_c>* entry = Entry(name);
    return entry ? *entry : nullptr;
}

// Without a list for the name the table stays untouched. Otherwise only the flags are cleared
// first, so a slot without a point keeps its old number and readers must look at `set` before the
// value.
bool GetScalingTable(const std::string& name, ScaleTable& table) {
    const std::shared_ptr<ScaleList_c> list = FindScaleList(name);
    if (!list)
        return false;
    for (ScaleEntry& entry : table)
        entry.set = 0;
    list->ToTable(table);
    return true;
}

void SendParameterScaling(const std::string& name) {
    ParameterScalingMsg message;
    message.name = name;
    message.secondValue = 12.0f;
    message.firstValue = 120.0f;
    // The result is not looked at: an unknown name still sends a message, with the table as the
    // message was built.
    GetScalingTable(name, message.table);
    SndBackMsg(message);
}

// An existing list is emptied and refilled in place, so holders of the shared pointer see the new
// points. Entries whose flag is anything but 1 are passed over.
void SetParameterScaling(const std::string& name, const ScaleTable& table) {
    std::shared_ptr<ScaleList_c>* entry = Entry(name);
    if (entry != nullptr) {
        (*entry)->Clear();
    } else {
        Parameters().emplace_back(name, std::make_shared<ScaleList_c>());
        // Fetched after emplace_back, which may move the entries when the vector grows.
        entry = &Parameters().back().second;
    }
    for (int slot = 0; slot < kScaleSlots; ++slot) {
        const ScaleEntry& item = table[static_cast<size_t>(slot)];
        if (item.set == 1)
            (*entry)->SetPoint(item.value, slot);
    }
}

// Reads name, values and flags in this fixed order, the name first because the later messages
// quote it. Nothing is stored until all values have been checked, so a failure leaves the
// parameter's earlier scaling as it was.
void LoadParameterScaling(RecordFile_c& file, int sub, int counter) {
    const void* data = nullptr;
    int length = 0;
    char name[kNameLimit + 1] = {};
    if (!colour_records::Expect(file, parameter_scaling::Name, RecordBytes, -1, &data, &length) ||
        RecordCopyText(RecordBytes, length, data, name, sizeof name) != 1) {
        LoadFailure(file, sub, counter);
        msgprintf(0, 0,
                  "Unable to get parameter name for scaling information, attempting to "
                  "continue.\n");
        return;
    }
    float values[kScaleSlots] = {};
    if (!colour_records::Expect(file, parameter_scaling::Values, RecordFloat, 4 * kScaleSlots,
                                &data) ||
        RecordTake(RecordFloat, 4 * kScaleSlots, data, RecordFloat, values, kScaleSlots) != 1) {
        LoadFailure(file, sub, counter);
        msgprintf(0, 0,
                  "Unable to load scaling values for parameter '%s', attempting to continue.\n",
                  name);
        return;
    }
    int32_t flags[kScaleSlots] = {};
    if (!colour_records::ReadInts(file, parameter_scaling::Flags, flags, kScaleSlots)) {
        LoadFailure(file, sub, counter);
        msgprintf(0, 0,
                  "Unable to load scaling autoflags for parameter '%s', attempting to "
                  "continue.\n",
                  name);
        return;
    }
    // The values of the slots are values of the parameter: any finite number (an empty slot's too).
    constexpr ConfigField kValues{parameter_scaling::Values, "values", field_range::Any()};
    const std::string block = std::string("the scaling block of parameter '") + name + "'";
    for (int slot = 0; slot < kScaleSlots; ++slot)
        if (!TakeConfigNumber(file, block, kValues, values[slot], slot))
            return;
    ScaleTable table{};
    for (int slot = 0; slot < kScaleSlots; ++slot)
        table[static_cast<size_t>(slot)] = {values[slot], flags[slot]};
    SetParameterScaling(name, table);
    file.SkipToBlockEnd(kParameterScalingBlock, sub, counter);
}

void SaveParameterScalings(RecordFile_c& file) {
    for (const auto& [name, list] : Parameters()) {
        // A fresh table for each parameter keeps one parameter's points out of the next one's
        // slots.
        ScaleTable table{};
        list->ToTable(table);
        float values[kScaleSlots];
        int32_t flags[kScaleSlots];
        for (int slot = 0; slot < kScaleSlots; ++slot) {
            values[slot] = table[static_cast<size_t>(slot)].value;
            flags[slot] = table[static_cast<size_t>(slot)].set;
        }
        const int counter = file.WriteBlockStart(kParameterScalingBlock, 0);
        // The length includes the terminating zero.
        file.WriteRecord(parameter_scaling::Name, RecordBytes, static_cast<int>(name.size() + 1),
                         name.c_str());
        file.WriteRecord(parameter_scaling::Values, RecordFloat, 4 * kScaleSlots, values);
        file.WriteRecord(parameter_scaling::Flags, RecordInt32, 4 * kScaleSlots, flags);
        file.WriteBlockEnd(kParameterScalingBlock, 0, counter);
    }
}

// ---- Colour scales ------------------------------------------------------------------------

int ColorScale_c::IndexOf(float fraction) const {
    return block_ ? block_->IndexOfFraction(fraction) : 0;
}

// Runs a straight line from the lower neighbour b to the upper one a: with b at value 10, fraction
// 0 and a at value 20, fraction 0.5, the value 15 gives 0.25. Without a lower neighbour the value
// takes a's colour.
int ColorScale_c::Interp(const ScalePoint& a, const Anchor& b, float value) const {
    if (!b.present)
        return IndexOf(a.fraction);
    long double dv = static_cast<long double>(a.value) - b.value;
    // Neighbours at the same value would otherwise divide by zero.
    if (dv == 0.0L)
        dv = 1.0L;
    const float fraction = static_cast<float>(
        b.fraction + (static_cast<long double>(value) - b.value) * (a.fraction - b.fraction) / dv);
    return IndexOf(fraction);
}

// Looks for the two points round the value, with the limits standing in as fractions 0 and 1
// beyond the ends of the list. With limits 0 and 100 and one point at value 40, fraction 0.5, the
// value 20 gives 0.25 and 70 gives 0.75.
int ColorScale_c::ColorIndex(float value) const {
    if (!HasPoints()) {
        if (value < lower_ || std::isnan(value))
            return IndexOf(0.0f);
        if (value > upper_)
            return IndexOf(1.0f);
        return Interp({upper_, 1.0f}, {lower_, 0.0f, true}, value);
    }
    const std::vector<ScalePoint>& points = list_->Points();
    Anchor previous{0.0f, 0.0f, false};
    // The lower limit serves as an anchor only when it lies under the first point. Otherwise
    // `previous` stays absent, and a value under the first point takes that point's colour.
    if (points.front().value > lower_) {
        if (value <= lower_)
            return IndexOf(0.0f);
        previous = {lower_, 0.0f, true};
    }
    for (const ScalePoint& point : points) {
        // A missing value takes the first point's colour.
        if (std::isnan(value) || point.value == value)
            return IndexOf(point.fraction);
        if (point.value > value)
            return Interp(point, previous, value);
        previous = {point.value, point.fraction, true};
    }
    if (!previous.present)
        throw ErrScale_EmptyList(__FILE__, __LINE__);
    // Values that get here lie above the last point, so this test also settles the case of a last
    // point above upper_.
    if (upper_ <= value)
        return IndexOf(1.0f);
    return Interp({upper_, 1.0f}, previous, value);
}

// Gives black when there is no colour table or the index falls outside its 256 entries.
void ColorScale_c::ColorRGB(float value, int* red, int* green, int* blue) const {
    const int index = ColorIndex(value);
    const ColorRecord* table = Server().colorTable;
    if (table == nullptr || index < 0 || index > 255) {
        *red = *green = *blue = 0;
        return;
    }
    *red = table[index].red;
    *green = table[index].green;
    *blue = table[index].blue;
}

// -1 stands for a scale without a list.
int ColorScale_c::ScaleRevision() const {
    return list_ ? list_->ChangeCounter() : -1;
}

// Inverse of ColorIndex: finds the points whose fractions enclose that of the index and solves the
// same line for the value. With limits 0 and 100 and a point at value 40, fraction 0.5, the
// fraction 0.75 gives 0.25 * 60 / 0.5 + 40 = 70.
float ColorScale_c::ValueOfIndex(int index) const {
    if (block_ == nullptr)
        return 0.0f;
    const float t = block_->FractionOfIndex(index);
    auto back = [t](const ScalePoint& a, const Anchor& b) {
        if (!b.present)
            return a.value;
        float df = a.fraction - b.fraction;
        if (df == 0.0f)
            df = 1.0f;
        return (t - b.fraction) * (a.value - b.value) / df + b.value;
    };
    if (!HasPoints())
        return back({upper_, 1.0f}, {lower_, 0.0f, true});
    const std::vector<ScalePoint>& points = list_->Points();
    Anchor previous{0.0f, 0.0f, false};
    if (points.front().value > lower_) {
        if (t <= 0.0f)
            return lower_;
        previous = {lower_, 0.0f, true};
    }
    for (const ScalePoint& point : points) {
        if (point.fraction == t)
            return point.value;
        if (point.fraction > t)
            return back(point, previous);
        previous = {point.value, point.fraction, true};
    }
    if (!previous.present)
        throw ErrScale_EmptyList(__FILE__, __LINE__);
    // With the last point above the upper limit, interpolating towards upper_ would make the
    // values fall again.
    if (previous.value > upper_)
        return previous.value;
    if (t >= 1.0f)
        return upper_;
    return back({upper_, 1.0f}, previous);
}

void ColorScale_c::ResetBands() {
    previousTop_ = kNoTop;
    bandsDone_ = 0;
    cursor_ = 0;
}

// Returns 1 with the next band from bottom to top, or 0 when none is left. With limits 0 and 100
// and one point at value 40, fraction 0.5, the calls give 0 to 40, then 40 to 100, then 0.
int ColorScale_c::NextBand(float* top, float* bottom) {
    if (bandsDone_)
        return 0;
    if (!HasPoints() || cursor_ >= list_->Points().size()) {
        if (previousTop_ == kNoTop) {
            *top = upper_;
            *bottom = lower_;
            previousTop_ = upper_;
            if (!HasPoints())
                bandsDone_ = 1;
            return 1;
        }
        if (previousTop_ < upper_) {
            *top = upper_;
            *bottom = previousTop_;
            previousTop_ = upper_;
            return 1;
        }
        return 0;
    }
    const std::vector<ScalePoint>& points = list_->Points();
    const ScalePoint* point = &points[cursor_++];
    if (previousTop_ == kNoTop) {
        // A first point at fraction 0 or below the lower limit opens the first band instead of
        // closing it, so this call uses up two points: value 10 at fraction 0 and value 60 at
        // fraction 1 give the single band 10 to 60.
        if (point->fraction != 0.0f && point->value >= lower_) {
            *top = point->value;
            *bottom = lower_;
        } else {
            *bottom = point->value;
            if (cursor_ < points.size()) {
                point = &points[cursor_++];
                *top = point->value;
            } else {
                *top = std::max(*bottom, upper_);
                previousTop_ = *top;
                bandsDone_ = 1;
                return 1;
            }
        }
    } else {
        *top = point->value;
        *bottom = previousTop_;
    }
    previousTop_ = *top;
    // The ramp is used up at fraction 1, so no band follows up to upper_.
    if (point->fraction == 1.0f)
        bandsDone_ = 1;
    return 1;
}
