/*
 * Keeps the frames of a data source: a chart of its times, entered on the shared time line, and a
 * sorted list of records that gives each time a lasting id. FrameList_c owns both. While a regular
 * or list chart is built it enters its times on the line and calls back AddFrame for each, then
 * PurgeStale removes records the new chart did not touch. Times must be checked before a chart is
 * made, because the charts rely on them being in order. Lookups of the current index and of ids
 * are cached, and the caches are cleared when the chart changes.
 */
#include "server/frame_list.h"

#include "server/data_model.h"
#include "server/server_errors.h"
#include "server/time_line.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Ids of frame records: one counter for the scene, never reused.
FrameId& NextFrameId() {
    return DataModel::Current().nextFrameId;
}

// Incremented as every chart of several times starts to be built; records
// not touched by the newest build of their list are stale.
int& FrameGeneration() {
    return DataModel::Current().frameGeneration;
}

const char* Named(const char* name) {
    return name ? name : "";
}

// A frame time that was never set reads as NaN or as the lowest double.
bool IsUnsetTime(double t) {
    return std::isnan(t) || t <= -DBL_MAX;
}

// Accepts only a non-empty list of set times in strictly rising order: 0, 1, 2 passes, while 0, 1,
// 1 throws at the third.
void CheckListTimes(int count, const double* times, const char* name) {
    if (count <= 0 || times == nullptr)
        throw ErrFrame_NoFrames(__FILE__, __LINE__);
    for (int i = 0; i < count; ++i) {
        // Times out of order or repeated would make a chart position and a
        // frame record disagree.
        if (IsUnsetTime(times[i]) || (i > 0 && !(times[i] > times[i - 1])))
            throw ErrData_BadTimeChart(__FILE__, __LINE__, Named(name));
    }
}

// Makes sure that stepping from first to last ends and that the count fits an int. With first 1
// and step 1e-20 the sum is still 1, so it is refused; 0 to 1 by 0.25 gives a quotient of 4 and
// passes.
void CheckRegularTimes(const double* first, const double* last, const double* step,
                       const char* name) {
    if (first == nullptr || last == nullptr || step == nullptr)
        throw ErrFrame_NoFrames(__FILE__, __LINE__);
    // Written as a negation so that a NaN on either side is refused as well.
    if (!(*first <= *last))
        throw ErrFrame_NoFrames(__FILE__, __LINE__);
    // A step that cannot carry the times past the last one would never end.
    if (!(*step > 0.0) || !(*first + *step > *first) || !(*last + *step > *last) ||
        (*last - *first) / *step >= static_cast<double>(INT_MAX - 1))
        throw ErrData_BadTimeChart(__FILE__, __LINE__, Named(name));
}

} // namespace

// Shows the id the next new record will get without using it up, so records made afterwards have
// this id or a higher one.
FrameId PeekNextFrameId() {
    return NextFrameId();
}

// ---- Charts -------------------------------------------------------------------------------

RegularTimeChart_c::RegularTimeChart_c(FrameList_c* frames, int* users, double first, double last,
                                       double step)
    : TimeChart_c(users, Regular, first, last), step_(step) {
    TimeLine_c& line = EnsureTimeLine();
    // The new generation must start before the first AddFrame, which stamps it on each record.
    // Otherwise PurgeStale could not tell old records from those of this build.
    ++FrameGeneration();
    line.AddChart(this, users);
    try {
        int index = 0;
        // Times are made by repeated addition. With first 0, last 1 and step 0.3 they are about 0,
        // 0.3, 0.6 and 0.9, so count_ ends at 4 and last_ near 0.9, not 1.
        for (double t = first; t <= last; t = t + step, ++index) {
            line.AddTime(this, &t, index, users);
            // Counted as soon as the line has the time, so that if AddFrame throws, the cleanup
            // takes this time out too.
            ++count_;
            frames->AddFrame(t);
            last_ = t;
        }
        frames->PurgeStale();
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the times and the chart have
        // to be taken off the line here.
        RemoveTimes(count_);
        line.RemoveChart(this);
        throw;
    }
    // The last time is the largest sum not above the given last time.
}

RegularTimeChart_c::~RegularTimeChart_c() {
    RemoveTimes(count_);
    // The time line may already be gone when the chart is destroyed, and then there is nothing to
    // leave.
    if (TimeLine_c* line = GetTimeLine())
        line->RemoveChart(this);
}

void RegularTimeChart_c::RemoveTimes(int count) {
    TimeLine_c* line = GetTimeLine();
    if (line == nullptr)
        return;
    // Repeats the additions of the constructor, which gives exactly the same doubles. Computing
    // first_ + i * step_ could round differently and miss the times on the line.
    double t = first_;
    for (int i = 0; i < count; ++i, t = t + step_)
        line->RemoveTime(this, &t);
}

// The first and last elements are read before any check in here, so the caller must have ensured
// that count is at least 1. The chart works from its own copy of the times.
ListTimeChart_c::ListTimeChart_c(FrameList_c* frames, int* users, int count, const double* times)
    : TimeChart_c(users, List, times[0], times[count - 1]), times_(times, times + count) {
    TimeLine_c& line = EnsureTimeLine();
    ++FrameGeneration();
    line.AddChart(this, users);
    try {
        for (int i = 0; i < count; ++i) {
            line.AddTime(this, &times_[static_cast<size_t>(i)], i, users);
            ++count_;
            frames->AddFrame(times_[static_cast<size_t>(i)]);
        }
        frames->PurgeStale();
    } catch (...) {
        // count_ holds only the times the line has accepted, so a failure halfway removes just
        // those.
        RemoveTimes(static_cast<size_t>(count_));
        line.RemoveChart(this);
        throw;
    }
}

ListTimeChart_c::~ListTimeChart_c() {
    RemoveTimes(static_cast<size_t>(count_));
    if (TimeLine_c* line = GetTimeLine())
        line->RemoveChart(this);
}

void ListTimeChart_c::RemoveTimes(size_t count) {
    TimeLine_c* line = GetTimeLine();
    if (line == nullptr)
        return;
    for (size_t i = 0; i < count && i < times_.size(); ++i)
        line->RemoveTime(this, &times_[i]);
}

// True when the chart's times are the first of the given ones: 0, 1, 2 begins 0, 1, 2, 3 but not
// 0, 1. The size test comes first because the comparison reads as many given times as the chart
// has. Values must match bit for bit, so 0.0 and -0.0 count as different.
bool ListTimeChart_c::BeginsWith(int count, const double* times) const {
    if (times_.size() > static_cast<size_t>(std::max(count, 0)))
        return false;
    return std::equal(times_.begin(), times_.end(), times, [](double own, double given) {
        return std::bit_cast<std::uint64_t>(own) == std::bit_cast<std::uint64_t>(given);
    });
}

// Expects BeginsWith to have been true. With 3 times in the chart and 5 given, the last 2 are
// appended; with equal counts nothing happens.
void ListTimeChart_c::Extend(FrameList_c* frames, int count, const double* times) {
    if (count > count_)
        Append(frames, count - count_, times + count_);
}

// Adds times that the caller has checked to be after the chart's last. No generation is started
// and nothing is purged, so existing records keep their ids and new ones land at the end of the
// list.
void ListTimeChart_c::Append(FrameList_c* frames, int count, const double* times) {
    TimeLine_c& line = EnsureTimeLine();
    const int countBefore = count_;
    const double lastBefore = last_;
    // New frames go behind all existing records, so this count is also the position from which to
    // cut if something fails.
    const int framesBefore = frames->GetFrameRecordCount();
    try {
        for (int i = 0; i < count; ++i) {
            times_.push_back(times[i]);
            line.AddTime(this, &times_.back(), count_, users_);
            ++count_;
            last_ = times[i];
            frames->AddFrame(times[i]);
        }
    } catch (...) {
        // Back to the chart as it was: its added times leave the line, and
        // the frames appended for them go.
        for (size_t i = static_cast<size_t>(countBefore); i < static_cast<size_t>(count_); ++i)
            line.RemoveTime(this, &times_[i]);
        // Done after the loop above, which still needs the added values. It also drops a time that
        // was stored but that the line did not accept, which count_ does not include.
        times_.resize(static_cast<size_t>(countBefore));
        count_ = countBefore;
        last_ = lastBefore;
        frames->DropFramesFrom(framesBefore);
        throw;
    }
    line.ReseekUnlessOnEntry();
}

// A single time is neither entered on the time line nor given a frame record. GetCurrentIndex and
// GetFrameId therefore answer 0 for this kind without a lookup.
SingleTimeChart_c::SingleTimeChart_c(FrameList_c*, int* users, double time)
    : TimeChart_c(users, Single, time, time) {
    count_ = 1;
}

// ---- FrameList_c --------------------------------------------------------------------------

FrameList_c::FrameList_c(int count, const double* times, const char* name) {
    CheckListTimes(count, times, name);
    Reset();
    chart_.reset(new (ML_HERE) ListTimeChart_c(this, &users_, count, times));
}

FrameList_c::FrameList_c(const double* first, const double* last, const double* step,
                         const char* name) {
    CheckRegularTimes(first, last, step, name);
    Reset();
    chart_.reset(new (ML_HERE) RegularTimeChart_c(this, &users_, *first, *last, *step));
}

// Gives the list one time that holds as its frame whatever the current time is.
FrameList_c::FrameList_c(const double* time) {
    Reset();
    chart_.reset(new (ML_HERE) SingleTimeChart_c(this, &users_, *time));
}

FrameList_c::FrameList_c() {
    Reset();
}

FrameList_c::~FrameList_c() {
    // The chart's times leave the time line with it.
    chart_.reset();
}

// Drops the chart before a new one is built, so the old times are off the line before the new ones
// arrive. The frame records are kept on purpose: a rebuilt chart finds them by time and their ids
// survive.
void FrameList_c::Reset() {
    EnsureTimeLine();
    chart_.reset();
    ClearCaches();
}

// Both caches depend on the chart and its records, so this must follow every change to them. A
// stale entry would otherwise be returned for the same time or position.
void FrameList_c::ClearCaches() {
    indexCacheValid_ = 0;
    indexCache_ = -1;
    idCacheValid_ = 0;
    idCachePosition_ = -1;
    idCache_ = -1;
}

void FrameList_c::SetTimes(int count, const double* times, const char* name) {
    // Checked before anything is changed, so a bad list throws and leaves the present chart as it
    // was.
    CheckListTimes(count, times, name);
    // A running model only adds frames: when the chart's times are the first
    // of the new ones, the new ones are added to it. The result is the one a
    // rebuilt chart gives, without taking every time out and in again.
    if (chart_ && chart_->GetKind() == TimeChart_c::List) {
        auto* list = static_cast<ListTimeChart_c*>(chart_.get());
        if (list->BeginsWith(count, times)) {
            list->Extend(this, count, times);
            ClearCaches();
            return;
        }
    }
    Reset();
    chart_.reset(new (ML_HERE) ListTimeChart_c(this, &users_, count, times));
}

// Rebuilds the chart with new ids for all frames, even for times that stay the same. Without given
// times it reuses those of its own records.
void FrameList_c::Renew(int count, const double* times, const char* name) {
    std::vector<double> own;
    if (count <= 0 || times == nullptr) {
        // Copied out first because the records are cleared below, before the new chart reads the
        // times. With no records the count is 0 and the check throws.
        for (const FrameRecord_c& record : frames_)
            own.push_back(record.time);
        count = static_cast<int>(own.size());
        times = own.data();
    }
    CheckListTimes(count, times, name);
    Reset();
    frames_.clear();
    chart_.reset(new (ML_HERE) ListTimeChart_c(this, &users_, count, times));
}

// Returns false when there is no list chart to add to, so the caller has to set the times another
// way. An empty addition counts as done and returns true.
bool FrameList_c::AppendTimes(int count, const double* times, const char* name) {
    if (!chart_ || chart_->GetKind() != TimeChart_c::List)
        return false;
    if (count <= 0 || times == nullptr)
        return true;
    // Only the new times are looked at: the chart's own were checked when
    // they came.
    const double last = chart_->GetLast();
    // The first new time is compared with the chart's last, the others with the one before. After
    // a last time of 2, the times 3, 4 pass and 2, 3 throw.
    for (int i = 0; i < count; ++i) {
        const double before = i == 0 ? last : times[i - 1];
        if (IsUnsetTime(times[i]) || !(times[i] > before))
            throw ErrData_BadTimeChart(__FILE__, __LINE__, Named(name));
    }
    static_cast<ListTimeChart_c*>(chart_.get())->Append(this, count, times);
    ClearCaches();
    return true;
}

void FrameList_c::SetRegular(const double* first, const double* last, const double* step,
                             const char* name) {
    CheckRegularTimes(first, last, step, name);
    Reset();
    chart_.reset(new (ML_HERE) RegularTimeChart_c(this, &users_, *first, *last, *step));
}

// Gives a time its record. With records at 0, 1 and 2, time 1 only has its generation renewed and
// keeps its id, while 1.5 is inserted between 1 and 2 with a new id.
void FrameList_c::AddFrame(double t) {
    // Frames are kept in time order; a time after the last frame, as a growing
    // chart brings, is appended at once.
    if (frames_.empty() || t > frames_.back().time) {
        frames_.push_back({NextFrameId()++, FrameGeneration(), t});
        return;
    }
    auto at = std::lower_bound(frames_.begin(), frames_.end(), t,
                               [](const FrameRecord_c& r, double time) { return r.time < time; });
    if (at != frames_.end() && at->time == t) {
        at->generation = FrameGeneration();
        return;
    }
    frames_.insert(at, {NextFrameId()++, FrameGeneration(), t});
}

void FrameList_c::DropFramesFrom(int position) {
    if (position >= 0 && position < static_cast<int>(frames_.size()))
        frames_.resize(static_cast<size_t>(position));
}

// To be called once all times of a build are in. If 0, 1, 2 is replaced by 1, 2, 3, the record for
// 0 goes, 1 and 2 keep their ids and 3 has a new one.
void FrameList_c::PurgeStale() {
    const int generation = FrameGeneration();
    frames_.erase(
        std::remove_if(frames_.begin(), frames_.end(),
                       [generation](const FrameRecord_c& r) { return r.generation != generation; }),
        frames_.end());
}

// Counts the chart's times, not the records, so a single time gives 1 although it has no record.
int FrameList_c::GetNumFrames() const {
    return chart_ ? chart_->GetCount() : 0;
}

// Gives the chart position for the current time, or -1 without a chart or when the time lies
// outside it. The lookup on the line is repeated only when the time has changed.
int FrameList_c::GetCurrentIndex() {
    if (!chart_)
        return -1;
    if (chart_->GetKind() == TimeChart_c::Single)
        return 0;
    double t;
    TimeLineGetTime(&t);
    if (t < chart_->GetFirst() || t > chart_->GetLast())
        return -1;
    if (indexCacheValid_ && indexCacheTime_ == t)
        return indexCache_;
    indexCacheValid_ = 1;
    indexCacheTime_ = t;
    indexCache_ = GetTimeLine()->ChartIndex(chart_.get());
    return indexCache_;
}

// Gives 0 for a single time and -1 for a position that has no frame. A position past the end is
// cached as -1 as well, until the chart changes and the caches are cleared.
void FrameList_c::GetFrameId(FrameId* out, int position) {
    if (chart_ && chart_->GetKind() == TimeChart_c::Single) {
        *out = 0;
        return;
    }
    if (position < 0) {
        *out = -1;
        return;
    }
    if (idCacheValid_ && idCachePosition_ == position) {
        *out = idCache_;
        return;
    }
    idCacheValid_ = 1;
    idCachePosition_ = position;
    idCache_ = FrameIdAt(position);
    *out = idCache_;
}

FrameId FrameList_c::FrameIdAt(int position) const {
    if (position < 0 || position >= static_cast<int>(frames_.size()))
        return -1;
    return frames_[static_cast<size_t>(position)].id;
}

// Tells where the current time lies against the chart. For 0 to 10, time -1 gives 4, 0 gives 0, 5
// gives 3, 10 gives 1 and 12 gives 5. No chart gives 6.
int FrameList_c::GetTimeState() {
    if (!chart_)
        return 6;
    double t;
    TimeLineGetTime(&t);
    const double first = chart_->GetFirst();
    const double last = chart_->GetLast();
    // Tested before the plain first and last cases, which would otherwise answer 0 for a chart
    // whose two ends are the same time.
    if (first == last && t == first)
        return 2;
    if (t == first)
        return 0;
    if (t < first)
        return 4;
    if (t == last)
        return 1;
    if (t <= last)
        return 3;
    return 5;
}

// The current time must lie within the chart, both ends included, and somebody must be using the
// list.
int FrameList_c::IsInUseNow() {
    if (!chart_)
        return 0;
    double t;
    TimeLineGetTime(&t);
    return t >= chart_->GetFirst() && t <= chart_->GetLast() && users_ > 0 ? 1 : 0;
}

void FrameList_c::AttachUser() {
    // The chart was given the address of this count, so the count is changed first and the time
    // line is asked to look again afterwards.
    ++users_;
    if (TimeLine_c* line = GetTimeLine())
        line->EnsureInUse();
}

void FrameList_c::DetachUser() {
    // The count stops at 0, so a surplus detach cannot make it negative and cancel a later attach.
    if (users_ > 0)
        --users_;
    if (TimeLine_c* line = GetTimeLine())
        line->EnsureInUse();
}

void FrameList_c::ClearUsers() {
    users_ = 0;
}
