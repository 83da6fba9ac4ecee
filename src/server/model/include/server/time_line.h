#pragma once

#include "server/memory_manager.h"

#include <map>
#include <memory>
#include <vector>

// The one time line of the server. It merges the times of every data set's
// time chart into one ascending list of distinct times (entries), remembers
// which chart gives each time and at which position of that chart, and holds
// the current time: the time of the entry under its cursor. Animation steps
// the cursor forward and backward, skipping times at which no data set that
// is shown (whose frame list has users) has a frame.
//
// The first frame list made creates the time line; it lives until the
// process ends. Main thread only.

class TimeChart_c;

// A chart's share of one entry: the chart, the position of this time in the
// chart (from 0) and the user count of the chart's frame list.
struct ChartRef_c {
    TimeChart_c* chart = nullptr;
    int index = -1;
    int* users = nullptr;
};

// One time of the line with the charts that give it, in insertion order.
// Nearly every entry has one chart: that one is kept in place, the others
// beside it.
class TimeEntry_c {
public:
    int RefCount() const {
        return (first_.chart != nullptr ? 1 : 0) + (more_ ? static_cast<int>(more_->size()) : 0);
    }
    const ChartRef_c& Ref(int i) const {
        return i == 0 ? first_ : (*more_)[static_cast<size_t>(i - 1)];
    }
    void Append(const ChartRef_c& ref);
    // Removes the first reference of the chart; false when it has none.
    bool RemoveFirstOf(const TimeChart_c* chart);
    // True when a chart of the entry has users.
    bool InUse() const;

private:
    ChartRef_c first_;
    std::unique_ptr<std::vector<ChartRef_c>> more_;
};

class TimeLine_c : public MLAllocated {
public:
    TimeLine_c() = default;
    TimeLine_c(const TimeLine_c&) = delete;
    TimeLine_c& operator=(const TimeLine_c&) = delete;

    // Registration of a chart with the user count of its frame list.
    void AddChart(TimeChart_c* chart, int* users);
    void RemoveChart(TimeChart_c* chart);
    // Adds the chart's reference to the entry of time t, making the entry
    // when there is none. Times added after the last entry take a short way.
    void AddTime(TimeChart_c* chart, const double* t, int index, int* users);
    // Removes the chart's reference from the entry of time t; an entry left
    // without references goes, and the cursor is then sought again from the
    // current time before its next use.
    void RemoveTime(TimeChart_c* chart, const double* t);

    // The current entry's time (0.0 when there is none).
    void GetTime(double* out);
    // The position in the chart of its latest time at or before the current
    // entry; -1 when none.
    int ChartIndex(TimeChart_c* chart);
    // One step forward (direction 0) or backward (1) onto the next entry in
    // use, going round at the ends with wrap. 1 when it landed on an entry in
    // use, else 0.
    int Step(int direction, int wrap);
    // Moves the current time onto an entry in use when the current one is not.
    void EnsureInUse();
    // The first entry becomes the current one.
    void First();
    // The last entry at or before t becomes the current one (the first entry
    // when t lies before all).
    void SetTime(const double* t);
    // The cursor is sought again from the current time before its next use
    // when it does not stand on an entry.
    void ReseekUnlessOnEntry();

    // Inspection.
    int EntryCount() const { return static_cast<int>(entries_.size()); }
    int ChartCount() const { return static_cast<int>(charts_.size()); }
    // The first and last entry's times; false when there are no entries.
    bool FirstAndLast(double* first, double* last) const;
    // The entry of time t, or null.
    const TimeEntry_c* FindEntry(double t) const;
    // The entries' times in order.
    std::vector<double> Times() const;

private:
    using Entries = std::map<double, TimeEntry_c>;
    enum class Place { Unset, OnEntry, PastLast, BeforeFirst };
    struct Cursor {
        Place place = Place::Unset;
        Entries::iterator at{};
        int direction = 0; // 0 forward, 1 backward
    };
    struct ChartReg_c {
        TimeChart_c* chart;
        int* users;
    };

    Entries::iterator CurrentEntry(const Cursor& cursor);
    void Move(Cursor& cursor);
    bool Outside(const Cursor& cursor) const {
        return cursor.place == Place::PastLast || cursor.place == Place::BeforeFirst;
    }
    void SyncCurrent();
    void SyncCurrent(Entries::iterator entry);
    void ResyncIfNeeded();
    void Resync();
    bool AnyChartInUse() const;

    std::vector<ChartReg_c> charts_;
    Entries entries_;
    double current_ = 0.0;
    int hasCurrent_ = 0;
    Cursor cursor_;
    int cursorValid_ = 0;
};

// The time line, or null before the first frame list was made.
TimeLine_c* GetTimeLine();
// The time line, made when there is none yet.
TimeLine_c& EnsureTimeLine();
// Destroys the time line; every chart must be gone. For tests.
void DestroyTimeLine();

// The rest of the server steps and reads the time line through these; each
// does nothing and answers 0 (or 0.0) while there is no time line.
int TimeLineNext(int wrap);
int TimeLinePrevious(int wrap);
void TimeLineFirst();
void TimeLineGetTime(double* out);
void TimeLineSetTime(const double* t);
// Back-message 6 with the current time and the first and last entry's times
// (0.0 for each that is missing).
void TimeLineSendRange();
