/*
 * Checks how a data set's times become frames, each with an index, an id and a state relative to
 * the current time. A test builds lists with Chart, moves the current time with SetTo, then asks
 * the list for its answers and the time line for its entries. The time line and the frame id
 * counter are shared by the lists, so ids are compared with each other or with PeekNextFrameId,
 * not with fixed numbers. Cases that must fail also check that the list and the time line are left
 * as they were.
 */
#include "model_fixture.h"

#include "server/frame_list.h"
#include "server/time_line.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using model_test::ModelTest;

class FrameList : public ModelTest {
protected:
    // The vector is a parameter and is gone when this returns, so the list can be used afterwards
    // only because it keeps the times itself. The name "model" is what the refusal messages quote.
    // An empty vector passes a count of 0, which the constructor refuses.
    static std::unique_ptr<FrameList_c> Chart(std::vector<double> times) {
        return std::make_unique<FrameList_c>(static_cast<int>(times.size()), times.data(), "model");
    }
    static void SetTo(double t) { TimeLineSetTime(&t); }
    // Reads the ids by position through FrameIdAt. The tests use its answers as the reference for
    // GetFrameId, which works through a cache.
    static std::vector<FrameId> Ids(const FrameList_c& frames) {
        std::vector<FrameId> ids;
        for (int i = 0; i < frames.GetFrameRecordCount(); ++i)
            ids.push_back(frames.FrameIdAt(i));
        return ids;
    }
};

TEST_F(FrameList, ATimeInvariantDataSetHasFrameZeroAlways) {
    const double time = 100.0;
    FrameList_c single(&time);
    // Puts 50, 100 and 150 on the time line, so the current time can lie before, at and after the
    // single time of 100.
    auto other = Chart({50, 100, 150});
    EXPECT_EQ(single.GetNumFrames(), 1);
    struct Case {
        double now;
        int state;
    };
    // State 2 means the current time is the only time, 4 that it lies before it and 5 that it lies
    // after it. The index stays 0 in all three cases, unlike a list of several times, which has no
    // frame before its first.
    const Case cases[] = {{100, 2}, {50, 4}, {150, 5}};
    for (const Case& c : cases) {
        SetTo(c.now);
        EXPECT_EQ(single.GetCurrentIndex(), 0) << c.now;
        // Starts at a value that is no frame id, so reading 0 afterwards proves the call wrote it.
        FrameId id = -7;
        single.GetFrameId(&id, single.GetCurrentIndex());
        EXPECT_EQ(id, 0);
        EXPECT_EQ(single.GetTimeState(), c.state) << c.now;
    }
    // A single time takes no part in the time line.
    EXPECT_EQ(GetTimeLine()->Times(), (std::vector<double>{50, 100, 150}));
    // Only the other list refers to 100; the count would be 2 if the single time had joined the
    // line.
    EXPECT_EQ(GetTimeLine()->FindEntry(100)->RefCount(), 1);
}

TEST_F(FrameList, BeforeItsFirstTimeADataSetHasNoFrame) {
    // Brings time 0 onto the line, ahead of the first time, 10, of the list under test.
    auto early = Chart({0});
    auto frames = Chart({10, 20});
    SetTo(0);
    EXPECT_EQ(frames->GetCurrentIndex(), -1);
    // The position -1 that GetCurrentIndex answers can be handed straight on: the id is then set
    // to -1 and does not keep its old 5.
    FrameId id = 5;
    frames->GetFrameId(&id, -1);
    EXPECT_EQ(id, -1);
    // With two frames the positions are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(frames->FrameIdAt(2), -1);
    EXPECT_EQ(frames->FrameIdAt(-1), -1);
}

TEST_F(FrameList, ReplacedTimesKeepTheIdsOfTheFramesThatRemain) {
    auto frames = Chart({1, 2, 3});
    const std::vector<FrameId> first = Ids(*frames);
    // Read before the list grows, to predict the id that the added time 4 must take.
    const FrameId next = PeekNextFrameId();
    const double more[] = {1, 2, 3, 4};
    frames->SetTimes(4, more);
    const std::vector<FrameId> grown = Ids(*frames);
    ASSERT_EQ(grown.size(), 4u);
    EXPECT_EQ(std::vector<FrameId>(grown.begin(), grown.begin() + 3), first);
    EXPECT_EQ(grown[3], next) << "a new time gets an id above all before";

    // Ids follow the time and not the position: time 2 moves from position 1 to 0 and keeps
    // first[1].
    const double fewer[] = {2, 3};
    frames->SetTimes(2, fewer);
    EXPECT_EQ(Ids(*frames), (std::vector<FrameId>{first[1], first[2]}));
    EXPECT_EQ(GetTimeLine()->Times(), (std::vector<double>{2, 3}));

    // Times put back later are new frames.
    frames->SetTimes(4, more);
    // Times 1 and 4 had left the list and take fresh ids in time order, while 2 was there
    // throughout and keeps its own. Ids therefore need not ascend with position: back[0] is now
    // above back[1].
    const std::vector<FrameId> back = Ids(*frames);
    EXPECT_GT(back[0], grown[3]);
    EXPECT_EQ(back[1], first[1]);
    EXPECT_GT(back[3], back[0]);
}

TEST_F(FrameList, NoTwoDataSetsShareAFrameId) {
    auto a = Chart({0, 1, 2});
    auto b = Chart({0, 1, 2});
    for (FrameId id : Ids(*a))
        for (FrameId other : Ids(*b))
            EXPECT_NE(id, other);
    // Ids of lists with several times start at 1 or above, which leaves 0 to the single time that
    // belongs to no moment of the line.
    EXPECT_GE(Ids(*a)[0], 1);
}

TEST_F(FrameList, RegularChartsAddTheStepUntilTheLastTime) {
    const double first = 0.0, last = 1.0, step = 0.1;
    FrameList_c regular(&first, &last, &step);
    // Repeated addition of 0.1 passes 1.0 before reaching it exactly.
    double expected = 0.0;
    // Builds the expected chart by the same additions. Ten steps of 0.1 give 0.9999999999999999,
    // which is still within 1.0, and the eleventh gives about 1.1. So there are 11 times, and the
    // last one is slightly below 1.0. Computing the times as first + n * step would give a
    // different last value.
    int count = 0;
    for (double t = 0.0; t <= 1.0; t = t + 0.1) {
        expected = t;
        ++count;
    }
    EXPECT_EQ(regular.GetNumFrames(), count);
    EXPECT_EQ(regular.GetChart()->GetLast(), expected);
    EXPECT_EQ(GetTimeLine()->EntryCount(), count);
    EXPECT_EQ(regular.GetFrameRecordCount(), count);

    const double four = 4.0;
    // The step is a temporary that lives until the end of this statement, so its address holds for
    // the call. The eleven earlier times leave the line, and a last time that is reached exactly,
    // here 4, is included.
    regular.SetRegular(&first, &four, &(const double&)2.0);
    EXPECT_EQ(GetTimeLine()->Times(), (std::vector<double>{0, 2, 4}));
}

TEST_F(FrameList, BadTimesAreRefusedAndLeaveTheListAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> times;
        int code; // 11 bad chart, 28 no frames
    };
    // The two unset values stand before 1 and so are in ascending order; they must be refused for
    // what they are. A NaN compares false with everything, so a test that only looks for a time
    // less than or equal to its predecessor would let it through.
    const Case cases[] = {
        {"repeated", {1, 2, 2, 3}, 11},
        {"out of order", {1, 3, 2}, 11},
        {"descending", {3, 2, 1}, 11},
        {"unset (lowest double)", {-DBL_MAX, 1}, 11},
        {"unset (minus infinity)", {-inf, 1}, 11},
        {"not a number", {1, nan, 3}, 11},
        {"none", {}, 28},
    };
    auto frames = Chart({1, 2, 3});
    const std::vector<FrameId> ids = Ids(*frames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The exception is caught by hand because its code and text are checked too. Reaching
        // ADD_FAILURE means nothing was thrown.
        try {
            Chart(c.times);
            ADD_FAILURE() << "made";
        } catch (quorErr& error) {
            EXPECT_EQ(error.Code(), c.code);
            if (c.code == 11) {
                const char* text = error.Message();
                EXPECT_STREQ(text, "Time chart for data set 'model' has nonascending or "
                                   "nonunique entries");
            }
        }
        try {
            frames->SetTimes(static_cast<int>(c.times.size()), c.times.data(), "model");
            ADD_FAILURE() << "replaced";
        } catch (quorErr& error) {
            EXPECT_EQ(error.Code(), c.code);
        }
        // Holds after both attempts: the refused replacement kept the old frames with their ids,
        // and neither attempt left a time on the line.
        EXPECT_EQ(Ids(*frames), ids);
        EXPECT_EQ(GetTimeLine()->Times(), (std::vector<double>{1, 2, 3}));
    }
    // A null pointer counts as having no frames, even with a count of 3.
    EXPECT_THROW(FrameList_c(3, nullptr), ErrFrame_NoFrames);
}

TEST_F(FrameList, AppendedTimesGrowTheListAsTheWholeTimesWould) {
    // One list takes a running model's new times alone, the other the whole
    // times each time: the same frames, ids kept, the same line.
    auto appended = Chart({0});
    auto whole = Chart({0});
    std::vector<double> times{0};
    for (int n = 1; n <= 6; ++n) {
        // Adds 5 and 10 for n = 1, up to 55 and 60 for n = 6. With the initial 0 that makes 1 + 6
        // * 2 = 13 times, spaced 5 apart.
        const double added[] = {10.0 * n - 5, 10.0 * n};
        ASSERT_TRUE(appended->AppendTimes(2, added, "model"));
        times.insert(times.end(), added, added + 2);
        whole->SetTimes(static_cast<int>(times.size()), times.data(), "model");
    }
    ASSERT_EQ(appended->GetNumFrames(), 13);
    EXPECT_EQ(appended->GetChart()->GetLast(), 60.0);
    // The cast is valid because a list built from an array of times holds a list chart; a regular
    // chart must not be cast this way.
    EXPECT_EQ(static_cast<const ListTimeChart_c*>(appended->GetChart())->GetTimes(), times);
    const std::vector<FrameId> ids = Ids(*appended);
    ASSERT_EQ(ids.size(), 13u);
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_GT(ids[i], ids[i - 1]);
    EXPECT_EQ(GetTimeLine()->Times(), times);
    // One reference from each list. Handing over the whole times six times must not count the same
    // list again.
    for (double t : times)
        EXPECT_EQ(GetTimeLine()->FindEntry(t)->RefCount(), 2) << t;
    // Each time's entry names its position in each chart.
    SetTo(35.0);
    // The times are 5 apart from 0, so 35 is at position 35 / 5 = 7.
    EXPECT_EQ(appended->GetCurrentIndex(), 7);
    EXPECT_EQ(whole->GetCurrentIndex(), 7);

    // Nothing to add changes nothing; a list without a list chart does not
    // grow this way.
    EXPECT_TRUE(appended->AppendTimes(0, nullptr));
    EXPECT_EQ(appended->GetNumFrames(), 13);
    const double first = 0.0, last = 2.0, step = 1.0;
    FrameList_c regular(&first, &last, &step);
    const double later[] = {3.0};
    // A regular chart answers false instead of throwing, and keeps its times 0, 1 and 2.
    EXPECT_FALSE(regular.AppendTimes(1, later));
    EXPECT_EQ(regular.GetNumFrames(), 3);
}

TEST_F(FrameList, ALongRunningModelsFramesStayAsTheyCame) {
    // Thousands of arrivals one by one: every frame keeps its id, its record
    // stays where it was, and each time of the line names its own frame.
    constexpr int kFrames = 3000;
    auto frames = Chart({0});
    frames->AttachUser();
    // Kept as an address, to show that growth never moves a record. Storage that reallocates as it
    // grows would break pointers to records held elsewhere.
    const FrameRecord_c* firstRecord = &frames->GetFrameRecord(0);
    std::vector<FrameId> seen{frames->FrameIdAt(0)};
    std::vector<double> times{0};
    for (int n = 1; n < kFrames; ++n) {
        const double t = 60.0 * n;
        ASSERT_TRUE(frames->AppendTimes(1, &t, "model"));
        times.push_back(t);
        // Noted as each frame arrives, so the comparison after the loop shows that no later
        // arrival changed an earlier id.
        seen.push_back(frames->FrameIdAt(n));
    }
    EXPECT_EQ(&frames->GetFrameRecord(0), firstRecord);
    EXPECT_EQ(Ids(*frames), seen);
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_GT(seen[i], seen[i - 1]);
    EXPECT_EQ(static_cast<const ListTimeChart_c*>(frames->GetChart())->GetTimes(), times);
    EXPECT_EQ(GetTimeLine()->Times(), times);
    // Samples both ends, the neighbours of position 64 and one position far inside.
    for (int n : {0, 1, 63, 64, 65, 1000, kFrames - 1}) {
        SetTo(60.0 * n);
        EXPECT_EQ(frames->GetCurrentIndex(), n);
        FrameId id = -1;
        frames->GetFrameId(&id, frames->GetCurrentIndex());
        EXPECT_EQ(id, seen[static_cast<size_t>(n)]) << n;
    }

    // The whole times handed over again, with one more: the frames stay.
    times.push_back(60.0 * kFrames);
    frames->SetTimes(static_cast<int>(times.size()), times.data(), "model");
    const std::vector<FrameId> extended = Ids(*frames);
    ASSERT_EQ(extended.size(), times.size());
    EXPECT_EQ(std::vector<FrameId>(extended.begin(), extended.end() - 1), seen);
    EXPECT_EQ(GetTimeLine()->Times(), times);
}

TEST_F(FrameList, BadAppendedTimesAreRefusedAndLeaveTheListAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In {5, 4} and {4, nan} the first time would be acceptable after 3. The whole batch must
    // therefore be checked before any of it is added.
    const struct {
        const char* what;
        std::vector<double> times;
    } cases[] = {
        {"the last time again", {3}}, {"before the last", {2.5}},
        {"repeated", {4, 4}},         {"out of order", {5, 4}},
        {"not a number", {4, nan}},   {"unset (lowest double)", {-DBL_MAX}},
    };
    auto frames = Chart({1, 2, 3});
    const std::vector<FrameId> ids = Ids(*frames);
    const FrameId next = PeekNextFrameId();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            frames->AppendTimes(static_cast<int>(c.times.size()), c.times.data(), "model");
            ADD_FAILURE() << "appended";
        } catch (quorErr& error) {
            EXPECT_EQ(error.Code(), 11);
            EXPECT_STREQ(error.Message(), "Time chart for data set 'model' has nonascending or "
                                          "nonunique entries");
        }
        EXPECT_EQ(Ids(*frames), ids);
        EXPECT_EQ(frames->GetChart()->GetLast(), 3.0);
        EXPECT_EQ(GetTimeLine()->Times(), (std::vector<double>{1, 2, 3}));
        // A refused batch uses up no ids, not even for the acceptable times at its start.
        EXPECT_EQ(PeekNextFrameId(), next);
    }
}

TEST_F(FrameList, RegularChartsThatWouldNeverEndAreRefused) {
    struct Case {
        const char* what;
        double first, last, step;
        int code;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 1e20 neighbouring doubles are 16384 apart, so adding 1.0 gives the same time again and
    // the chart would never advance. A step of 1e-300 would need far more steps than an int can
    // count. A first time after the last, or one that is NaN, gives code 28, as there is no time
    // to begin with.
    const Case cases[] = {
        {"zero step", 0, 10, 0, 11},
        {"negative step", 0, 10, -1, 11},
        {"step lost in the times", 1e20, 1e20 + 1e6, 1.0, 11},
        {"step too small to count", 0, 1, 1e-300, 11},
        {"step not a number", 0, 10, nan, 11},
        {"first after last", 10, 0, 1, 28},
        {"first not a number", nan, 10, 1, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            FrameList_c regular(&c.first, &c.last, &c.step, "model");
            ADD_FAILURE() << "made";
        } catch (quorErr& error) {
            EXPECT_EQ(error.Code(), c.code);
        }
    }
    // No list was made, so a missing time line is accepted too; if there is one, it must hold
    // nothing.
    if (TimeLine_c* line = GetTimeLine()) {
        EXPECT_EQ(line->EntryCount(), 0);
        EXPECT_EQ(line->ChartCount(), 0);
    }
}

TEST_F(FrameList, TimeStatesAndUse) {
    auto frames = Chart({10, 20, 30});
    // Supplies times 0 and 40, on either side of the range 10 to 30.
    auto wide = Chart({0, 40});
    struct Case {
        double now;
        int state;
        int inRange;
    };
    // The states are 4 before the first time, 0 at the first, 3 between, 1 at the last and 5 after
    // it. Both end times count as in range.
    const Case cases[] = {{0, 4, 0}, {10, 0, 1}, {20, 3, 1}, {30, 1, 1}, {40, 5, 0}};
    for (const Case& c : cases) {
        SetTo(c.now);
        EXPECT_EQ(frames->GetTimeState(), c.state) << c.now;
        // Being in range is not enough: use also needs at least one attached user.
        EXPECT_EQ(frames->IsInUseNow(), 0) << "no users";
    }
    frames->AttachUser();
    wide->AttachUser();
    for (const Case& c : cases) {
        SetTo(c.now);
        EXPECT_EQ(frames->IsInUseNow(), c.inRange) << c.now;
    }
    frames->ClearUsers();
    EXPECT_EQ(frames->GetUsers(), 0);
    // Reset gives up the chart: state 6 stands for having none, and 10, 20 and 30 leave the line
    // while the other list's times stay.
    frames->Reset();
    EXPECT_EQ(frames->GetTimeState(), 6);
    EXPECT_EQ(frames->GetNumFrames(), 0);
    EXPECT_EQ(frames->IsInUseNow(), 0);
    EXPECT_EQ(GetTimeLine()->Times(), (std::vector<double>{0, 40}));
}

TEST_F(FrameList, CachesFollowTheCurrentTimeAndTheChart) {
    auto frames = Chart({10, 20, 30});
    frames->AttachUser();
    SetTo(20);
    EXPECT_EQ(frames->GetCurrentIndex(), 1);
    FrameId id = 0;
    // Fills the id cache for position 1, which is time 20 here.
    frames->GetFrameId(&id, 1);
    EXPECT_EQ(id, frames->FrameIdAt(1));
    SetTo(30);
    EXPECT_EQ(frames->GetCurrentIndex(), 2);
    // A new chart clears both caches: position 1 is another frame now.
    const double moved[] = {5, 30};
    // Position 1 now means time 30, so a cached id for position 1 would still name the frame of
    // time 20.
    frames->SetTimes(2, moved);
    FrameId after = 0;
    frames->GetFrameId(&after, 1);
    EXPECT_EQ(after, frames->FrameIdAt(1));
    EXPECT_NE(after, id);
    // The current time is still 30 and was not set again. The index must drop from 2 to 1 because
    // of the new chart alone.
    EXPECT_EQ(frames->GetCurrentIndex(), 1);
}

} // namespace
