#pragma once

#include "server/memory_manager.h"
#include "server/model_sync.h"

#include <deque>
#include <memory>
#include <vector>

// Every loaded data set has its own list of frame times. A FrameList_c holds
// it: the frames in time order, each with a FrameId that stays the same while
// the frame exists (per-frame caches are keyed by it), the data set's time
// chart, and the number of users that currently show the data set. Each chart
// of several times registers its times with the one time line; the frame list
// answers which of its frames belongs to the time line's current time, and
// which FrameId that frame has. Main thread only.

// Names one frame of a data set: -1 no frame, 0 the frame of a time-invariant
// data set, 1 and more a frame record's id, unique for the whole run.
using FrameId = int;

class FrameList_c;

// The times of one data set, in one of three forms.
class TimeChart_c : public MLAllocated {
public:
    enum Kind { Regular = 0, Single = 1, List = 2 };

    virtual ~TimeChart_c() = default;
    TimeChart_c(const TimeChart_c&) = delete;
    TimeChart_c& operator=(const TimeChart_c&) = delete;

    int GetKind() const { return kind_; }
    int GetCount() const { return count_; }
    double GetFirst() const { return first_; }
    double GetLast() const { return last_; }

protected:
    TimeChart_c(int* users, int kind, double first, double last)
        : users_(users), kind_(kind), first_(first), last_(last) {}

    int* users_;
    int kind_;
    int count_ = 0;
    double first_;
    double last_;
};

// first, first + step, first + step + step, ... (repeated addition) while not
// greater than last.
class RegularTimeChart_c : public TimeChart_c {
public:
    RegularTimeChart_c(FrameList_c* frames, int* users, double first, double last, double step);
    ~RegularTimeChart_c() override;

private:
    void RemoveTimes(int count);
    double step_;
};

// A copy of the caller's times. They are kept in blocks rather than one
// array, so that a new time never moves the ones before it: an arrival costs
// the same at every length of the chart, not only on average.
class ListTimeChart_c : public TimeChart_c {
public:
    ListTimeChart_c(FrameList_c* frames, int* users, int count, const double* times);
    ~ListTimeChart_c() override;
    // A copy of the chart's times.
    std::vector<double> GetTimes() const { return {times_.begin(), times_.end()}; }
    // True when the chart's times are the first of the given ones, bit for bit.
    bool BeginsWith(int count, const double* times) const;
    // Adds the times after the chart's own to the chart, the time line and
    // the frame list; the chart's times must be the first of the given ones.
    void Extend(FrameList_c* frames, int count, const double* times);
    // Adds count times after the chart's own, as Extend does; the cost is
    // that of the new times alone.
    void Append(FrameList_c* frames, int count, const double* times);

private:
    void RemoveTimes(size_t count);
    std::deque<double> times_;
};

// One time; it takes no part in the time line.
class SingleTimeChart_c : public TimeChart_c {
public:
    SingleTimeChart_c(FrameList_c* frames, int* users, double time);
};

// One frame of a frame list.
struct FrameRecord_c {
    FrameId id = -1;
    int generation = 0;
    double time = 0.0;
};

class FrameList_c : public ModelSyncFrameList, public MLAllocated {
public:
    // A list chart of count strictly ascending times. No times (count <= 0 or
    // no array) raise ErrFrame_NoFrames; an unset time (NaN, or not above the
    // lowest finite double) or a time not above the one before raises
    // ErrData_BadTimeChart with the name. Nothing is built then.
    FrameList_c(int count, const double* times, const char* name = nullptr);
    // A regular chart. A step that is not positive, or too small to advance
    // the times, raises ErrData_BadTimeChart; a first time after the last
    // (or one not a number) ErrFrame_NoFrames.
    FrameList_c(const double* first, const double* last, const double* step,
                const char* name = nullptr);
    // A single-time chart.
    explicit FrameList_c(const double* time);
    // A list without frames yet, as a data set has whose model has not written its first: no
    // chart, and no time on the time line, until SetTimes gives it times.
    FrameList_c();
    ~FrameList_c() override;
    FrameList_c(const FrameList_c&) = delete;
    FrameList_c& operator=(const FrameList_c&) = delete;

    // New times, checked as by the constructor; the list is unchanged when
    // they are refused. Frames whose times remain keep their FrameIds, frames
    // whose times went are dropped, new times get new ids. Times that only
    // extend the chart's own are added without rebuilding it.
    void SetTimes(int count, const double* times, const char* name = nullptr);
    // Adds count times after the list chart's own, as a running model gives
    // its new frames: each must be set and above the one before, the first
    // above the chart's last, else ErrData_BadTimeChart with the name leaves
    // the list unchanged. Costs the same however many frames the list has.
    // False, with nothing done, when the list has no list chart.
    bool AppendTimes(int count, const double* times, const char* name = nullptr);
    // New times, checked as by the constructor, whose frames all get new
    // ids: nothing kept under the ids the list had is found again. No times
    // (count <= 0) renews the ids of the list's own. The list is unchanged
    // when the times are refused.
    void Renew(int count, const double* times, const char* name = nullptr);
    void SetRegular(const double* first, const double* last, const double* step,
                    const char* name = nullptr);
    // Makes the time line when there is none; releases the chart (its times
    // leave the time line) and clears both caches.
    void Reset();

    int GetNumFrames() const;
    // Position of this data set's frame at the time line's current time; -1
    // when the current time lies outside its first..last.
    int GetCurrentIndex();
    void GetFrameId(FrameId* out, int position);
    FrameId FrameIdAt(int position) const;
    // Where the current time stands: 6 no chart, 2 the only time, 0 the
    // first, 4 before it, 1 the last, 3 between, 5 after the last.
    int GetTimeState() override;
    // 1 when the current time lies within first..last and the list has users.
    int IsInUseNow() override;

    void AttachUser();
    void DetachUser();
    void ClearUsers();
    int GetUsers() const { return users_; }

    // The chart's calls while it is built.
    void AddFrame(double t);
    void PurgeStale();
    // Drops the frame records from the position on (a failed extension).
    void DropFramesFrom(int position);

    const TimeChart_c* GetChart() const { return chart_.get(); }
    int GetFrameRecordCount() const { return static_cast<int>(frames_.size()); }
    const FrameRecord_c& GetFrameRecord(int position) const { return frames_[position]; }

private:
    void ClearCaches();

    // In blocks, as the chart's times are: appending never moves the records.
    std::deque<FrameRecord_c> frames_;
    std::unique_ptr<TimeChart_c> chart_;
    int indexCacheValid_ = 0;
    double indexCacheTime_ = 0.0;
    int indexCache_ = -1;
    int idCacheValid_ = 0;
    int idCachePosition_ = -1;
    FrameId idCache_ = -1;
    int users_ = 0;
};

// The FrameId the next new frame record takes; nothing is taken.
FrameId PeekNextFrameId();
