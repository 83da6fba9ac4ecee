/*
 * Checks the table of drawing entries: where its slots lie, and what calling them says before and
 * after SGLInitGraphics. CallSlot turns a slot number into a call; two lists of numbers feed it,
 * so that the warnings a MessageRecorder collects can be compared with the lengths of the lists.
 * The warnings begin with the program name, so the tests that look for them set it first. The
 * table belongs to the process, so its state before initialisation is tried in a child process
 * that reports through its exit code.
 */
#include "sgl/sgl.h"

#include "message_recorder.h"
#include "server/program_name.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sgl_test::MessageRecorder;

// Calls one entry by slot number with harmless arguments.
void CallSlot(int slot) {
    // Static, so that the addresses handed over stay valid after CallSlot returns: the pick
    // entries get buffer and no end call follows.
    static float point[3] = {0, 0, 0};
    static float matrix[16] = {};
    static unsigned buffer[16] = {};
    static SGLPoint3 quad[4] = {};
    int a = 0, b = 0;
    float fx = 0, fy = 0, fz = 0;
    EventData_t event{};
    switch (slot) {
    case 15:
        SGLTable.Unused15();
        break;
    case 16:
        SGLTable.Unused16();
        break;
    case 20:
        SGLTable.Unused20();
        break;
    case 30:
        SGLTable.Unused30();
        break;
    case 31:
        SGLTable.Unused31();
        break;
    case 44:
        SGLTable.Unused44();
        break;
    case 47:
        SGLTable.Unused47();
        break;
    case 48:
        SGLTable.Unused48();
        break;
    case 55:
        SGLMakeIcon(nullptr);
        break;
    case 56:
        SGLTable.Unused56();
        break;
    case 57:
        SGLDrawIcon(1, 0, 0, 0);
        break;
    case 67:
        SGLBeginToolPick(0, 0, 1, 1, 16, buffer);
        break;
    case 69:
        SGLBeginPointPick(0, 0, 1, 1, 16, buffer);
        break;
    case 84:
        SGLTable.Unused84();
        break;
    case 93:
        SGLTable.Unused93();
        break;
    case 97:
        SGLTable.Unused97();
        break;
    // A sample of filled slots that need no window.
    case 0:
        SGLRequestEvent(1);
        break;
    case 1:
        SGLTransformPoint(point, 1);
        break;
    case 45:
        SGLGetLineWidth();
        break;
    case 49:
        SGLGetModelMatrix(matrix);
        break;
    case 51:
        SGLGetWindowSize(&a, &b);
        break;
    case 58:
        SGLHaveWindow();
        break;
    case 39:
        SGLFacing(quad);
        break;
    case 43:
        SGLGetViewCenter(&fx, &fy, &fz);
        break;
    case 82:
        SGLGetZStretch();
        break;
    case 108:
        SGLNextEvent(&event);
        break;
    case 110:
        SGLDisplayToHeight(0);
        break;
    case 112:
        SGLHeightToDisplay(0);
        break;
    default:
        // Reached when a number is added to one of the lists without a case here. FAIL leaves
        // CallSlot alone, and the caller's loop goes on.
        FAIL() << "no caller for slot " << slot;
    }
}

// After initialisation each of these 15 gives the "Undefined SGL call" warning, slot 57 among them
// although it has a named entry, SGLDrawIcon.
const std::vector<int> undefinedSlots = {15, 16, 20, 30, 31, 44, 47, 48,
                                         56, 57, 67, 69, 84, 93, 97};
// These 12 must stay silent once the table is filled, without a window being open.
const std::vector<int> sampleFilledSlots = {0, 1, 39, 43, 45, 49, 51, 58, 82, 108, 110, 112};

} // namespace

// The entries sit in the order of their slot numbers, the first at the table's start and the
// last at its end.
TEST(SGLTable, SlotsSitInTheirOrder) {
    const size_t slot = sizeof(void (*)());
    // A sample in rising slot order. Two of these entries changing places is caught here; one
    // added or removed between them moves the last entry and is caught by the final check.
    const size_t inSlotOrder[] = {
        offsetof(SGLTable_t, RequestEvent),    offsetof(SGLTable_t, OpenWindow),
        offsetof(SGLTable_t, Circle),          offsetof(SGLTable_t, ColorTriangles),
        offsetof(SGLTable_t, PostEvent),       offsetof(SGLTable_t, GetModelMatrix),
        offsetof(SGLTable_t, DrawIcon),        offsetof(SGLTable_t, DragRectangle),
        offsetof(SGLTable_t, PickPolygons),    offsetof(SGLTable_t, SelectPrinter),
        offsetof(SGLTable_t, DumpGif),         offsetof(SGLTable_t, SetColor),
        offsetof(SGLTable_t, SetTransparency), offsetof(SGLTable_t, RubberBand),
        offsetof(SGLTable_t, NextEvent),       offsetof(SGLTable_t, HeightToDisplay)};
    EXPECT_EQ(inSlotOrder[0], 0u);
    for (size_t i = 1; i < std::size(inSlotOrder); ++i)
        EXPECT_LT(inSlotOrder[i - 1], inSlotOrder[i]) << "entry " << i;
    // With pointers of 8 bytes and HeightToDisplay as slot 112, as CallSlot numbers it, this is
    // byte 896.
    EXPECT_EQ(offsetof(SGLTable_t, HeightToDisplay), (SGLSlotCount - 1) * slot);
}

// The table is process-wide and filled once, so the state before
// SGLInitGraphics is looked at in a fresh process of its own.
TEST(SGLTable, EveryCallBeforeInitialisationWarnsAndDoesNothing) {
    // In this style the child starts the test program afresh and runs this test alone. A plain
    // fork would inherit a table that an earlier test had already filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Recorded messages stay in the child, so the comparison is made there and comes back as code
    // 0 or 1. The 15 undefined and 12 filled slots must give 27 warnings and no other message.
    EXPECT_EXIT(
        {
            SetServerProgramName("quorWIN");
            MessageRecorder recorder;
            std::vector<int> slots = undefinedSlots;
            slots.insert(slots.end(), sampleFilledSlots.begin(), sampleFilledSlots.end());
            for (int slot : slots)
                CallSlot(slot);
            const std::string warning = "quorWIN: Warning: SGL call made before SGLInitGraphics\n";
            const bool ok = recorder.Count(warning) == static_cast<int>(slots.size()) &&
                            recorder.messages.size() == slots.size() && !SGLInitialized();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SGLTable, AfterInitialisationOnlyTheUndefinedSlotsWarn) {
    SetServerProgramName("quorWIN");
    SGLInitGraphics();
    MessageRecorder recorder;
    for (int slot : sampleFilledSlots)
        CallSlot(slot);
    // Looked at before the undefined slots are called, while a message can come from the filled
    // ones alone.
    EXPECT_TRUE(recorder.messages.empty());
    for (int slot : undefinedSlots)
        CallSlot(slot);
    EXPECT_EQ(recorder.Count("quorWIN: Warning: Undefined SGL call\n"),
              static_cast<int>(undefinedSlots.size()));
    // Together with the count above this shows that no other message was given.
    EXPECT_EQ(recorder.messages.size(), undefinedSlots.size());
}

// Every icon is named by its own id, so that commands 28 and 30 reach it;
// drawing one still shows nothing.
TEST(SGLTable, EveryIconGetsItsOwnId) {
    SetServerProgramName("quorWIN");
    SGLInitGraphics();
    MessageRecorder recorder;
    const int first = SGLMakeIcon("one");
    const int second = SGLMakeIcon("two");
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(recorder.messages.empty());
    // A valid id makes no difference: slot 57 still gives its one warning.
    SGLDrawIcon(first, 0, 0, 0);
    EXPECT_EQ(recorder.Count("quorWIN: Warning: Undefined SGL call\n"), 1);
}
