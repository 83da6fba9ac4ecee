/*
 * Keeps the times of charts in a map ordered by time, where charts that share a time share an
 * entry, and walks it with a cursor. Queries and steps first seek the cursor again if it was
 * marked invalid, then act, and lastly record the entry's time in current_, from which a later
 * seek starts. Steps look for entries where some chart's user counter is above zero. The free
 * functions at the end work on the line held by the current DataModel and cope with there being
 * none.
 */
#include "server/time_line.h"

#include "server/data_model.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include <algorithm>
#include <iterator>

namespace {

// Returns the pointer itself by reference, so that creating and destroying the line can write the
// model's slot.
TimeLine_c*& TheTimeLine() {
    return DataModel::Current().timeLine;
}

// The counter is read through the pointer at the moment of asking, so it must outlive the
// registrations and entries that hold it. A null pointer counts as not in use.
bool ChartInUse(const int* users) {
    return users != nullptr && *users > 0;
}

} // namespace

// ---- TimeEntry_c --------------------------------------------------------------------------

void TimeEntry_c::Append(const ChartRef_c& ref) {
    // The first reference lives in the entry itself, and the vector is allocated only for a second
    // one. A null chart marks the slot as free, so a reference without a chart would be
    // overwritten by the next.
    if (first_.chart == nullptr) {
        first_ = ref;
        return;
    }
    if (!more_)
        more_ = std::make_unique<std::vector<ChartRef_c>>();
    more_->push_back(ref);
}

// Takes out one reference per call: a chart entered twice at the same time keeps its other one.
bool TimeEntry_c::RemoveFirstOf(const TimeChart_c* chart) {
    if (first_.chart == nullptr)
        return false;
    if (first_.chart == chart) {
        if (!more_ || more_->empty()) {
            first_ = ChartRef_c{};
        } else {
            // The next reference moves up, so an empty first_ still means that the whole entry is
            // empty.
            first_ = more_->front();
            more_->erase(more_->begin());
        }
        return true;
    }
    if (more_) {
        for (auto it = more_->begin(); it != more_->end(); ++it) {
            if (it->chart == chart) {
                more_->erase(it);
                return true;
            }
        }
    }
    return false;
}

bool TimeEntry_c::InUse() const {
    if (ChartInUse(first_.users))
        return true;
    if (more_)
        for (const ChartRef_c& ref : *more_)
            if (ChartInUse(ref.users))
                return true;
    return false;
}

// ---- Registration and entries -------------------------------------------------------------

void TimeLine_c::AddChart(TimeChart_c* chart, int* users) {
    charts_.push_back({chart, users});
}

// Ends the registration only. The chart's references in the entries stay until RemoveTime is
// called for its times.
void TimeLine_c::RemoveChart(TimeChart_c* chart) {
    auto at = std::find_if(charts_.begin(), charts_.end(),
                           [chart](const ChartReg_c& reg) { return reg.chart == chart; });
    if (at != charts_.end())
        charts_.erase(at);
}

// Inserting into the map leaves its iterators good, so a cursor on an entry holds and needs no new
// seek.
void TimeLine_c::AddTime(TimeChart_c* chart, const double* t, int index, int* users) {
    const ChartRef_c ref{chart, index, users};
    // A time after every entry, as a growing chart brings, is appended at
    // once; others find their place among the entries.
    if (entries_.empty() || *t > entries_.rbegin()->first) {
        entries_.emplace_hint(entries_.end(), *t, TimeEntry_c())->second.Append(ref);
        return;
    }
    // A time equal to the last entry's also comes here and joins that entry.
    entries_[*t].Append(ref);
}

// Entries are found by exact comparison, so t must be the very value that was added.
void TimeLine_c::RemoveTime(TimeChart_c* chart, const double* t) {
    // A chart leaving takes its times from the first on: the first entry is
    // tried before the entries are searched.
    auto at =
        !entries_.empty() && entries_.begin()->first == *t ? entries_.begin() : entries_.find(*t);
    if (at == entries_.end())
        return;
    at->second.RemoveFirstOf(chart);
    if (at->second.RefCount() > 0)
        return;
    // The cursor must not keep an entry that goes; it is sought again from
    // the current time before its next use.
    if (cursor_.place == Place::OnEntry && cursor_.at == at)
        cursor_.place = Place::Unset;
    entries_.erase(at);
    cursorValid_ = 0;
}

// ---- Cursor -------------------------------------------------------------------------------

TimeLine_c::Entries::iterator TimeLine_c::CurrentEntry(const Cursor& cursor) {
    if (entries_.empty())
        return entries_.end();
    // While there are entries, each place stands for one of them: with times 1, 3 and 5, PastLast
    // reads as 5, BeforeFirst as 1, and Unset as 1 forward or 5 backward.
    switch (cursor.place) {
    case Place::OnEntry:
        return cursor.at;
    case Place::Unset:
        return cursor.direction == 0 ? entries_.begin() : std::prev(entries_.end());
    case Place::PastLast:
        return std::prev(entries_.end());
    case Place::BeforeFirst:
        return entries_.begin();
    }
    return entries_.end();
}

void TimeLine_c::Move(Cursor& cursor) {
    const bool forward = cursor.direction == 0;
    switch (cursor.place) {
    case Place::OnEntry:
        if (forward) {
            // Past the last entry the iterator equals end(), so callers must check the place
            // before they dereference it.
            ++cursor.at;
            if (cursor.at == entries_.end())
                cursor.place = Place::PastLast;
        } else if (cursor.at == entries_.begin()) {
            cursor.place = Place::BeforeFirst;
        } else {
            --cursor.at;
        }
        break;
    case Place::Unset:
        if (entries_.empty()) {
            cursor.place = forward ? Place::PastLast : Place::BeforeFirst;
        } else {
            cursor.place = Place::OnEntry;
            cursor.at = forward ? entries_.begin() : std::prev(entries_.end());
        }
        break;
    case Place::PastLast:
        if (!forward && !entries_.empty()) {
            cursor.place = Place::OnEntry;
            cursor.at = std::prev(entries_.end());
        }
        break;
    case Place::BeforeFirst:
        if (forward && !entries_.empty()) {
            cursor.place = Place::OnEntry;
            cursor.at = entries_.begin();
        }
        break;
    }
}

void TimeLine_c::SyncCurrent() {
    SyncCurrent(CurrentEntry(cursor_));
}

// Holds the time apart from the cursor, so the position can be found again after its entry is
// erased. On an empty line current_ keeps its old number, but hasCurrent_ tells Resync to ignore
// it.
void TimeLine_c::SyncCurrent(Entries::iterator entry) {
    if (entry == entries_.end()) {
        hasCurrent_ = 0;
        return;
    }
    current_ = entry->first;
    hasCurrent_ = 1;
}

// Removal just clears the flag, so dropping many times in a row costs a single search at the next
// use.
void TimeLine_c::ResyncIfNeeded() {
    if (!cursorValid_)
        Resync();
}

// With times 1, 3 and 5 and the current time 3 removed, lower_bound gives 5 and the cursor settles
// on 1.
void TimeLine_c::Resync() {
    cursor_.place = Place::Unset;
    if (!hasCurrent_) {
        cursorValid_ = 1;
        return;
    }
    // The entry of the current time, else the latest entry before it while a
    // later one exists; with all entries on one side the cursor stays unset.
    auto at = entries_.lower_bound(current_);
    if (at != entries_.end() && at->first == current_) {
        cursor_.place = Place::OnEntry;
        cursor_.at = at;
    } else if (at != entries_.end() && at != entries_.begin()) {
        cursor_.place = Place::OnEntry;
        cursor_.at = std::prev(at);
    }
    cursorValid_ = 1;
}

// An Unset cursor follows the ends of the line. If it reads as 3 going forward and time 1 is
// added, it would read as 1; clearing the flag makes the next use seek 3 instead.
void TimeLine_c::ReseekUnlessOnEntry() {
    if (cursor_.place != Place::OnEntry)
        cursorValid_ = 0;
}

bool TimeLine_c::AnyChartInUse() const {
    return std::any_of(charts_.begin(), charts_.end(),
                       [](const ChartReg_c& reg) { return ChartInUse(reg.users); });
}

// ---- Queries and steps --------------------------------------------------------------------

void TimeLine_c::GetTime(double* out) {
    ResyncIfNeeded();
    auto entry = CurrentEntry(cursor_);
    *out = entry == entries_.end() ? 0.0 : entry->first;
    // Even a plain query updates current_, so a later seek starts from the time last reported.
    SyncCurrent(entry);
}

// Finds the chart's latest index at or before the current entry, or -1 if there is none. If the
// chart has index 0 at time 1 and index 1 at time 3, and another chart's time 4 is current, the
// answer is 1.
int TimeLine_c::ChartIndex(TimeChart_c* chart) {
    ResyncIfNeeded();
    int result = -1;
    const auto current = CurrentEntry(cursor_);
    auto entry = current;
    if (entry != entries_.end()) {
        // Backward from the current entry, without moving the cursor.
        for (;;) {
            const TimeEntry_c& refs = entry->second;
            bool found = false;
            for (int i = 0; i < refs.RefCount(); ++i) {
                if (refs.Ref(i).chart == chart) {
                    if (refs.Ref(i).index != -1) {
                        result = refs.Ref(i).index;
                        found = true;
                    }
                    // The chart's first reference in an entry decides; if its index is -1, the
                    // search goes on to earlier entries.
                    break;
                }
            }
            if (found || entry == entries_.begin())
                break;
            --entry;
        }
    }
    SyncCurrent(current);
    return result;
}

int TimeLine_c::Step(int direction, int wrap) {
    ResyncIfNeeded();
    cursor_.direction = direction == 0 ? 0 : 1;
    if (Outside(cursor_))
        cursor_.place = Place::Unset;
    if (!AnyChartInUse() || entries_.empty()) {
        SyncCurrent();
        return 0;
    }
    // Going forward, Unset already reads as the first entry. The cursor is put on it here so that
    // the loop's first move reaches the second: after First() on 1, 3 and 5, a step tries 3.
    if (cursor_.place == Place::Unset && cursor_.direction == 0)
        Move(cursor_);
    int result = 0;
    // One lap at most: a line whose charts in use have no entry in use
    // answers 0 instead of going round for ever.
    const size_t most = entries_.size() + 1;
    for (size_t moves = 0; moves < most; ++moves) {
        Move(cursor_);
        if (Outside(cursor_)) {
            // Without wrap the answer stays 0, and the end entry nearest the cursor becomes the
            // current time, in use or not.
            if (!wrap)
                break;
            // Moving from Unset enters at the opposite end, so a forward step from 5 in 1, 3, 5
            // comes to 1. A lone entry in use is thus found again and answers 1.
            cursor_.place = Place::Unset;
            Move(cursor_);
            if (Outside(cursor_))
                break;
        }
        if (cursor_.at->second.InUse()) {
            result = 1;
            break;
        }
    }
    SyncCurrent(cursor_.place == Place::OnEntry ? cursor_.at : CurrentEntry(cursor_));
    return result;
}

// Stays on an entry in use, else searches forward and round the end. With 1, 3 and 5, just 1 in
// use and the cursor on 3, it passes 5 and settles on 1. If none is in use, it ends where it
// started.
void TimeLine_c::EnsureInUse() {
    ResyncIfNeeded();
    const int direction = cursor_.direction;
    // The search runs forward whichever way the cursor faced; the former direction is put back on
    // each way out.
    cursor_.direction = 0;
    if (Outside(cursor_))
        cursor_.place = Place::Unset;
    auto entry = CurrentEntry(cursor_);
    if (entry == entries_.end() || entry->second.InUse()) {
        cursor_.direction = direction;
        SyncCurrent();
        return;
    }
    const double start = entry->first;
    bool secondLap = false;
    for (;;) {
        Move(cursor_);
        if (Outside(cursor_)) {
            if (secondLap)
                break; // cannot happen: the start entry stops the second lap
            secondLap = true;
            cursor_.place = Place::Unset;
            Move(cursor_);
        }
        if (cursor_.at->second.InUse())
            break;
        // The start time counts only on the second lap, because a cursor that began Unset meets
        // its start entry on the first move.
        if (secondLap && cursor_.at->first == start)
            break;
    }
    cursor_.direction = direction;
    SyncCurrent();
}

// Leaves the cursor Unset rather than on an entry, so an earlier time added afterwards becomes the
// current one. The seek beforehand marks the cursor valid; otherwise the next use would seek
// current_ and lose this.
void TimeLine_c::First() {
    ResyncIfNeeded();
    cursor_.direction = 0;
    cursor_.place = Place::Unset;
    SyncCurrent();
}

void TimeLine_c::SetTime(const double* t) {
    ResyncIfNeeded();
    const double first = entries_.empty() ? 0.0 : entries_.begin()->first;
    // With times 1, 3 and 5, asking for 4 gives 3, 9 gives 5, and 0.5 falls to the other branch
    // and gives 1. The entry's time is recorded, not the one asked for.
    if (*t >= first) {
        // The last entry at or before t.
        cursor_.direction = 1;
        auto after = entries_.upper_bound(*t);
        // Reached when the line is empty and t is not negative, as begin() and end() are then the
        // same.
        if (after == entries_.begin()) {
            cursor_.place = Place::BeforeFirst;
        } else {
            cursor_.place = Place::OnEntry;
            cursor_.at = std::prev(after);
        }
    } else {
        cursor_.direction = 0;
        cursor_.place = Place::Unset;
    }
    SyncCurrent();
}

// ---- Inspection ---------------------------------------------------------------------------

bool TimeLine_c::FirstAndLast(double* first, double* last) const {
    // On an empty line both outputs are left untouched.
    if (entries_.empty())
        return false;
    *first = entries_.begin()->first;
    *last = entries_.rbegin()->first;
    return true;
}

// The pointer is good until the entry is erased, which happens when its last reference goes.
const TimeEntry_c* TimeLine_c::FindEntry(double t) const {
    auto at = entries_.find(t);
    return at == entries_.end() ? nullptr : &at->second;
}

std::vector<double> TimeLine_c::Times() const {
    std::vector<double> times;
    times.reserve(entries_.size());
    for (const auto& entry : entries_)
        times.push_back(entry.first);
    return times;
}

// ---- The one time line --------------------------------------------------------------------

TimeLine_c* GetTimeLine() {
    return TheTimeLine();
}

TimeLine_c& EnsureTimeLine() {
    TimeLine_c*& timeLine = TheTimeLine();
    if (timeLine == nullptr)
        timeLine = new (ML_HERE) TimeLine_c;
    return *timeLine;
}

void DestroyTimeLine() {
    TimeLine_c*& timeLine = TheTimeLine();
    delete timeLine;
    // The slot is cleared so that later calls find no line and EnsureTimeLine can make a new one.
    timeLine = nullptr;
}

int TimeLineNext(int wrap) {
    TimeLine_c*& timeLine = TheTimeLine();
    return timeLine ? timeLine->Step(0, wrap) : 0;
}

int TimeLinePrevious(int wrap) {
    TimeLine_c*& timeLine = TheTimeLine();
    return timeLine ? timeLine->Step(1, wrap) : 0;
}

void TimeLineFirst() {
    TimeLine_c*& timeLine = TheTimeLine();
    if (timeLine)
        timeLine->First();
}

void TimeLineGetTime(double* out) {
    TimeLine_c*& timeLine = TheTimeLine();
    if (timeLine)
        timeLine->GetTime(out);
    else
        *out = 0.0;
}

void TimeLineSetTime(const double* t) {
    TimeLine_c*& timeLine = TheTimeLine();
    // Without a line the time is dropped, not kept for one made later.
    if (timeLine)
        timeLine->SetTime(t);
}

void TimeLineSendRange() {
    TimeLine_c*& timeLine = TheTimeLine();
    TimeRangeMsg message;
    if (timeLine) {
        timeLine->GetTime(&message.current);
        timeLine->FirstAndLast(&message.first, &message.last);
    }
    // The message goes out even without a line; fields not filled above keep the values
    // TimeRangeMsg starts with.
    SndBackMsg(message);
}
