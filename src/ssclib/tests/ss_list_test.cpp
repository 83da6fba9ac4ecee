/*
 * Checks a doubly linked list and the iterator that walks and edits it. An iterator starts outside
 * the items, and each Next moves it one node on, forward or backward, and returns null at the end.
 * Insert and Delete act at the iterator's position; after a deletion it has no current node but
 * remembers the neighbour where the walk goes on. Head and Tail are end nodes without items, and
 * the death tests check that linking outside them or deleting them aborts.
 */
#include "ssclib/ss_list.h"

#include "alloc_failure.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ssclib_test::FailNothrowAllocation;
using ssclib_test::IntegrityDeathTest;

// The items in list order, or in reverse for a backward walk.
std::vector<int> Items(ssList<int>& list, int direction = 0) {
    std::vector<int> items;
    // A direction other than 0 walks from the last item to the first.
    ssListIterator<int> it(list, direction);
    while (int* item = it.Next())
        items.push_back(*item);
    return items;
}

TEST(SsList, InsertFirstAppendAndWalkBothWays) {
    ssList<int> list;
    EXPECT_EQ(list.First(), nullptr);
    // Append and InsertFirst return the number of items after the insertion.
    EXPECT_EQ(list.Append(2), 1);
    EXPECT_EQ(list.Append(3), 2);
    EXPECT_EQ(list.InsertFirst(1), 3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Items(list, 1), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(*list.First(), 1);
    EXPECT_EQ(*list.Last(), 3);

    EXPECT_EQ(list.RemoveFirst(), 1);
    EXPECT_EQ(Items(list), (std::vector<int>{2, 3}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Removing from an empty list is allowed and gives 0.
    EXPECT_EQ(list.RemoveFirst(), 0);
}

TEST(SsList, QueueInsertingAtFrontSendsFromLast) {
    ssList<int> queue;
    for (int i = 1; i <= 3; ++i)
        queue.InsertFirst(i);
    std::vector<int> sent;
    while (queue.Count() > 0) {
        sent.push_back(*queue.Last());
        // The first Next of a backward iterator lands on the last item, the one just read through
        // Last. A new iterator in each round starts from the end as it is now.
        ssListIterator<int> it(queue, 1);
        it.Next();
        it.Delete();
    }
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));
}

TEST(SsList, WrapStartsAgainAfterOneNull) {
    ssList<int> list;
    for (int i = 1; i <= 3; ++i)
        list.Append(i);

    // The third argument turns wrapping on. Five calls give 1, 2, 3, null, 1: the single null
    // marks the end of a round, so a caller can still tell where it is.
    ssListIterator<int> forward(list, 0, 1);
    std::vector<int*> seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(forward.Next());
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(*seen[0], 1);
    EXPECT_EQ(*seen[2], 3);
    EXPECT_EQ(seen[3], nullptr);
    ASSERT_NE(seen[4], nullptr);
    EXPECT_EQ(*seen[4], 1);

    ssListIterator<int> backward(list, 1, 1);
    for (int i = 0; i < 3; ++i)
        backward.Next();
    EXPECT_EQ(backward.Next(), nullptr);
    ASSERT_NE(backward.Next(), nullptr);
    EXPECT_EQ(*backward.Item(), 3);

    ssListIterator<int> noWrap(list);
    for (int i = 0; i < 3; ++i)
        noWrap.Next();
    // Without wrapping the end is final: further calls keep giving null and there is no current
    // item.
    EXPECT_EQ(noWrap.Next(), nullptr);
    EXPECT_EQ(noWrap.Next(), nullptr);
    EXPECT_EQ(noWrap.Item(), nullptr);
}

TEST(SsList, InsertThroughIterator) {
    ssList<int> list;
    ssListIterator<int> fresh(list);
    // The iterator stays fresh after inserting, so 1 goes in front of 2.
    fresh.Insert(2);
    fresh.Insert(1);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2}))
        << "a fresh forward iterator inserts at the front";
    ssListIterator<int> freshBack(list, 1);
    freshBack.Insert(3);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3})) << "a fresh backward one appends";

    ssListIterator<int> at(list);
    at.Next();
    at.Next();
    // The current node is 2, so 9 goes between 1 and 2. The iterator stays on 2, and a walk in
    // progress would not meet the new item.
    at.Insert(9);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 9, 2, 3})) << "before the current node";
    EXPECT_EQ(*at.Item(), 2);

    ssListIterator<int> onHead(list);
    // Nothing can stand before the head, so an insertion there goes right after it and becomes the
    // first item.
    onHead.SetCurrent(list.Head());
    onHead.Insert(0);
    EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 9, 2, 3})) << "the head counts as the first";

    // After a deletion, before the saved next node.
    ssListIterator<int> deleting(list);
    deleting.Next();
    deleting.Next();
    // The list is 0, 1, 9, 2, 3 and the iterator stands on 1. Deleting it saves 9 as the next
    // node, and 5 then goes in before 9.
    deleting.Delete();
    deleting.Insert(5);
    EXPECT_EQ(Items(list), (std::vector<int>{0, 5, 9, 2, 3}));
}

TEST(SsList, DeleteWhileWalkingContinuesFromNeighbours) {
    ssList<int> list;
    for (int i = 1; i <= 6; ++i)
        list.Append(i);
    ssListIterator<int> it(list);
    while (int* item = it.Next()) {
        // The item's memory goes with its node, so the value must be read before Delete. The saved
        // neighbour lets Next go on: after 2 is deleted it gives 3, with nothing skipped.
        if (*item % 2 == 0)
            it.Delete();
    }
    EXPECT_EQ(Items(list), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(list.Count(), 3);

    ssListIterator<int> back(list, 1);
    back.Next();
    back.Delete();
    // Walking backward, the saved neighbour is the one before: with 5 deleted from 1, 3, 5 the
    // next item is 3.
    EXPECT_EQ(*back.Next(), 3);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 3}));
}

TEST(SsList, DeleteTwiceTakesTheSavedNeighbour) {
    ssList<int> list;
    for (int i = 1; i <= 4; ++i)
        list.Append(i);
    ssListIterator<int> it(list);
    it.Next();
    it.Delete();
    // With no current node, the second call deletes the saved neighbour: first 1 goes, then 2.
    it.Delete();
    EXPECT_EQ(Items(list), (std::vector<int>{3, 4}));

    // Deleting with no current node and no deletion before does nothing, nor
    // does a saved neighbour that is the tail.
    ssListIterator<int> fresh(list);
    fresh.Delete();
    EXPECT_EQ(list.Count(), 2);
    ssListIterator<int> toEnd(list);
    toEnd.Next();
    toEnd.Next();
    toEnd.Delete();
    // Item 4 was the last, so the saved neighbour is the tail, which must stay; 3 is left
    // untouched.
    toEnd.Delete();
    EXPECT_EQ(Items(list), (std::vector<int>{3}));
}

TEST(SsList, FailedCopyRaisesListAlloc) {
    ssList<int> list;
    list.Append(1);
    try {
        FailNothrowAllocation fail;
        list.Append(2);
        FAIL() << "no error raised";
    } catch (const ssList_Alloc& error) {
        EXPECT_EQ(error.Code(), 5);
        EXPECT_EQ(error.Area(), 11);
    }
    {
        FailNothrowAllocation failNode(1);
        EXPECT_THROW(list.InsertFirst(0), ssList_Alloc);
    }
    // Neither failed insertion may leave a trace: the list still holds just its first item, with
    // no half-linked node.
    EXPECT_EQ(Items(list), (std::vector<int>{1}));
}

using SsListDeathTest = IntegrityDeathTest;

TEST_F(SsListDeathTest, InsertOutsideTheEndsAborts) {
    ssList<int> list;
    ssList<int>::Node node;
    // Both neighbours are the same end node, which would put the new node beyond it. The abort
    // happens in a child process, so the list here is unchanged.
    EXPECT_DEATH(list.DoInsert(&node, list.Tail(), list.Tail()),
                 "ssList::DoInsert: Attempt to insert after end of list");
    EXPECT_DEATH(list.DoInsert(&node, list.Head(), list.Head()),
                 "ssList::DoInsert: Attempt to insert before beginning of list");
}

TEST_F(SsListDeathTest, DeletePastTheEndsAborts) {
    ssList<int> list;
    list.Append(1);
    ssListIterator<int> forward(list);
    forward.Next();
    // With one item, the second Next leaves the iterator standing on the tail itself. Deleting
    // there aborts, unlike the case where the tail is only the saved neighbour and nothing
    // happens.
    forward.Next();
    ASSERT_EQ(forward.Current(), list.Tail());
    EXPECT_DEATH(forward.Delete(), "ssList::DoDelete: Attempt to delete past end of list");

    ssListIterator<int> backward(list, 1);
    backward.Next();
    // The backward walk ends on the head in the same way, with a message of its own.
    backward.Next();
    ASSERT_EQ(backward.Current(), list.Head());
    EXPECT_DEATH(backward.Delete(), "ssList::DoDelete: Attempt to delete past beginning of list");
}

} // namespace
