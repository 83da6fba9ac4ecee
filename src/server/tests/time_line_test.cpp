#include "model_fixture.h"

#include "server/frame_list.h"
#include "server/time_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using model_test::ModelTest;

// Every test starts without a time line; its frame lists go before the end.
class TimeLine : public ModelTest {
protected:
    static std::unique_ptr<FrameList_c> Chart(std::vector<double> times) {
        return std::make_unique<FrameList_c>(static_cast<int>(times.size()), times.data());
    }
    static double Now() {
        double t = -1.0;
        TimeLineGetTime(&t);
        return t;
    }
    static void SetTo(double t) { TimeLineSetTime(&t); }
    // The times of n forward (or backward) steps with wrap.
    static std::vector<double> Steps(int n, bool forward = true) {
        std::vector<double> times;
        for (int i = 0; i < n; ++i) {
            forward ? TimeLineNext(1) : TimeLinePrevious(1);
            times.push_back(Now());
        }
        return times;
    }
};

TEST_F(TimeLine, WithoutAnyDataEverythingAnswersZero) {
    EXPECT_EQ(GetTimeLine(), nullptr);
    EXPECT_EQ(TimeLineNext(1), 0);
    EXPECT_EQ(TimeLinePrevious(1), 0);
    TimeLineFirst();
    SetTo(5.0);
    EXPECT_EQ(Now(), 0.0);
    // The first frame list makes the time line; an empty one answers 0.0.
    auto single = std::make_unique<FrameList_c>(&(const double&)7.0);
    ASSERT_NE(GetTimeLine(), nullptr);
    EXPECT_EQ(GetTimeLine()->EntryCount(), 0);
    EXPECT_EQ(Now(), 0.0);
    TimeLineSendRange();
    const auto ranges = Of<TimeRangeMsg>(BackMessages());
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].current, 0.0);
    EXPECT_EQ(ranges[0].first, 0.0);
    EXPECT_EQ(ranges[0].last, 0.0);
}

TEST_F(TimeLine, TwoChartsMergeIntoOneLineAndUnusedTimesAreSkipped) {
    auto a = Chart({0, 10, 20});
    auto b = Chart({5, 10});
    TimeLine_c* line = GetTimeLine();
    EXPECT_EQ(line->Times(), (std::vector<double>{0, 5, 10, 20}));
    ASSERT_NE(line->FindEntry(10), nullptr);
    EXPECT_EQ(line->FindEntry(10)->RefCount(), 2);
    EXPECT_EQ(line->FindEntry(5)->RefCount(), 1);

    // A new line shows the first time at once.
    EXPECT_EQ(Now(), 0.0);
    // Only B is shown: the steps go round B's times.
    b->AttachUser();
    EXPECT_EQ(Now(), 5.0) << "attaching moves the time onto a time in use";
    EXPECT_EQ(Steps(4), (std::vector<double>{10, 5, 10, 5}));
    EXPECT_EQ(Steps(3, false), (std::vector<double>{10, 5, 10}));

    // Each chart's frame at the current time: A's latest at or before it.
    SetTo(5.0);
    EXPECT_EQ(a->GetCurrentIndex(), 0);
    EXPECT_EQ(b->GetCurrentIndex(), 0);
    SetTo(10.0);
    EXPECT_EQ(a->GetCurrentIndex(), 1);
    EXPECT_EQ(b->GetCurrentIndex(), 1);
    SetTo(20.0);
    EXPECT_EQ(b->GetCurrentIndex(), -1);
    EXPECT_EQ(a->GetCurrentIndex(), 2);

    TimeLineSendRange();
    const auto ranges = Of<TimeRangeMsg>(BackMessages());
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].current, 20.0);
    EXPECT_EQ(ranges[0].first, 0.0);
    EXPECT_EQ(ranges[0].last, 20.0);
}

TEST_F(TimeLine, StepsWrapBetweenTheTimesInUse) {
    auto a = Chart({0, 10, 20, 30});
    a->AttachUser();
    EXPECT_EQ(Steps(5), (std::vector<double>{10, 20, 30, 0, 10}));
    // After First, a backward step lands on the last time in use.
    TimeLineFirst();
    EXPECT_EQ(Now(), 0.0);
    EXPECT_EQ(Steps(2, false), (std::vector<double>{30, 20}));
    EXPECT_EQ(TimeLineNext(1), 1);
}

TEST_F(TimeLine, NothingInUseLeavesTheTimeWhereItIs) {
    auto a = Chart({0, 10, 20});
    SetTo(10.0);
    EXPECT_EQ(TimeLineNext(1), 0);
    EXPECT_EQ(Now(), 10.0);
    EXPECT_EQ(TimeLinePrevious(1), 0);
    EXPECT_EQ(Now(), 10.0);
}

TEST_F(TimeLine, SetTimeTakesTheLastTimeAtOrBefore) {
    auto a = Chart({0, 10, 20});
    auto b = Chart({5, 10});
    struct Case {
        double asked;
        double current;
    };
    const Case cases[] = {{12, 10}, {-3, 0}, {10, 10}, {25, 20}, {0, 0}, {7.5, 5}};
    for (const Case& c : cases) {
        SetTo(c.asked);
        EXPECT_EQ(Now(), c.current) << c.asked;
    }
}

TEST_F(TimeLine, RemovedTimesLeaveTheCurrentTimeOnTheLatestBefore) {
    auto keep = Chart({0, 20});
    keep->AttachUser();
    auto owner = Chart({10});
    owner->AttachUser();
    SetTo(10.0);
    // The data set that owns the current time goes; times before and after
    // remain.
    owner.reset();
    EXPECT_EQ(Now(), 0.0);

    // Only earlier times remain, after a forward step: the first remaining
    // time becomes current.
    auto late = Chart({30});
    late->AttachUser();
    SetTo(20.0);
    EXPECT_EQ(TimeLineNext(1), 1);
    EXPECT_EQ(Now(), 30.0);
    late.reset();
    EXPECT_EQ(Now(), 0.0);
}

TEST_F(TimeLine, EnsureInUseGoesRoundToTheNextTimeInUse) {
    auto a = Chart({0, 10});
    auto b = Chart({5, 30});
    SetTo(10.0);
    b->AttachUser();
    // From 10 (not in use) forward to 30, B's next time.
    EXPECT_EQ(Now(), 30.0);
    b->DetachUser();
    a->AttachUser();
    // From 30 round to A's first time.
    EXPECT_EQ(Now(), 0.0);
    // Nothing in use: the time stays.
    a->DetachUser();
    a->DetachUser(); // never below 0
    EXPECT_EQ(a->GetUsers(), 0);
    EXPECT_EQ(Now(), 0.0);
}

TEST_F(TimeLine, AChartGrownFrameByFrameKeepsEachFramesId) {
    // A running model writes a frame at a time; its data set's times are
    // replaced each time while the line steps through them.
    std::vector<double> times{0};
    auto frames = Chart(times);
    frames->AttachUser();
    std::vector<FrameId> ids{frames->FrameIdAt(0)};
    for (int n = 1; n < 50; ++n) {
        times.push_back(n * 60.0);
        frames->SetTimes(static_cast<int>(times.size()), times.data());
        ids.push_back(frames->FrameIdAt(n));
        for (int i = 0; i <= n; ++i)
            ASSERT_EQ(frames->FrameIdAt(i), ids[static_cast<size_t>(i)]) << n << " " << i;
        TimeLineNext(1);
        // Each step shows the frame whose time it is.
        const int position = frames->GetCurrentIndex();
        ASSERT_GE(position, 0);
        ASSERT_EQ(Now(), times[static_cast<size_t>(position)]);
        FrameId id = -5;
        frames->GetFrameId(&id, position);
        ASSERT_EQ(id, ids[static_cast<size_t>(position)]);
    }
    EXPECT_EQ(GetTimeLine()->EntryCount(), 50);
    // Ids are distinct and ascend with the times.
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_GT(ids[i], ids[i - 1]);
}

TEST_F(TimeLine, ExtendingAndRebuildingAChartGiveTheSameLine) {
    // One list grows by extension, the other is rebuilt with a changed time;
    // both end with the same times and the surviving frames' ids.
    auto grown = Chart({1, 2, 3});
    auto rebuilt = Chart({1, 2, 3});
    grown->AttachUser();
    SetTo(3.0);
    const FrameId grownThree = grown->FrameIdAt(2);
    const FrameId rebuiltTwo = rebuilt->FrameIdAt(1);
    const double more[] = {1, 2, 3, 4, 5};
    grown->SetTimes(5, more);
    const double changed[] = {2, 3, 4, 5};
    rebuilt->SetTimes(4, changed);
    EXPECT_EQ(grown->FrameIdAt(2), grownThree);
    EXPECT_EQ(rebuilt->FrameIdAt(0), rebuiltTwo);
    EXPECT_EQ(grown->GetNumFrames(), 5);
    EXPECT_EQ(rebuilt->GetNumFrames(), 4);
    EXPECT_EQ(GetTimeLine()->Times(), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(GetTimeLine()->FindEntry(1)->RefCount(), 1);
    EXPECT_EQ(GetTimeLine()->FindEntry(4)->RefCount(), 2);
    EXPECT_EQ(Now(), 3.0);
    EXPECT_EQ(grown->GetCurrentIndex(), 2);
    EXPECT_EQ(rebuilt->GetCurrentIndex(), 1);
    EXPECT_EQ(Steps(3), (std::vector<double>{4, 5, 1}));
}

} // namespace
