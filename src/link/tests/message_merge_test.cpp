/*
 * Checks how a receiver thins out a stream of commands: consecutive frames of one kind collapse
 * into the newest, and order is otherwise kept. A scripted link hands out prepared frames, each
 * marked by an id in its reserved word, so a test can tell which member of a run survived. To find
 * the end of a run the receiver has to read one frame too many; it holds that frame over and
 * starts the next call with it. The link answers 1 for a frame, -2 when none is waiting and -1
 * when it has gone.
 */
#include "link/message_merge.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// A frame marked with an id in its reserved word.
struct Spec {
    int32_t id;
    int32_t type;
    int32_t step = 0;       // int32 at 0
    unsigned char axis = 0; // byte at 4
    // Three int16 words at payload bytes 12, 14 and 16; types 63, 64 and 72 are compared by all
    // three, type 73 by the first alone.
    int16_t k12 = 0, k14 = 0, k16 = 0;
    int32_t objectClass = 0; // int32 at 256
    int32_t objectKind = 0;  // int32 at 272
};

// Writes all fields whatever the type, so fields a type does not use stay zero. The ids differ
// within a run that still merges, so the reserved word takes no part in the comparison.
MsgFrame_c Build(const Spec& spec) {
    MsgFrame_c frame;
    frame.type = spec.type;
    frame.reserved = spec.id;
    frame.SetInt32(0, spec.step);
    frame.SetByte(4, spec.axis);
    frame.SetInt16(12, spec.k12);
    frame.SetInt16(14, spec.k14);
    frame.SetInt16(16, spec.k16);
    frame.SetInt32(256, spec.objectClass);
    frame.SetInt32(272, spec.objectKind);
    return frame;
}

Spec Rotate(int32_t id, char axis) {
    // The cast is needed because a char variable inside braces would be a narrowing conversion.
    return {id, 61, 0, static_cast<unsigned char>(axis)};
}
Spec Plain(int32_t id, int32_t type) {
    return {id, type};
}
Spec Step(int32_t id, int32_t kind) {
    return {id, 25, kind};
}
Spec Object(int32_t id, int32_t objectClass, int32_t kind) {
    Spec spec{id, 40};
    spec.objectClass = objectClass;
    spec.objectKind = kind;
    return spec;
}
Spec Words(int32_t id, int32_t type, int16_t a, int16_t b, int16_t c) {
    Spec spec{id, type};
    spec.k12 = a;
    spec.k14 = b;
    spec.k16 = c;
    return spec;
}

// A link whose waiting frames are given; -1 in the script stands for a link
// that has gone.
class ScriptedLink {
public:
    explicit ScriptedLink(const std::vector<Spec>& frames, bool failAtEnd = false)
        : failAtEnd_(failAtEnd) {
        for (const Spec& spec : frames)
            waiting_.push_back(Build(spec));
    }
    void Add(const Spec& spec) { waiting_.push_back(Build(spec)); }
    int operator()(MsgFrame_c& frame) {
        // Counted before the empty check, so a read that finds nothing counts too.
        ++reads;
        if (waiting_.empty())
            return failAtEnd_ ? -1 : -2;
        frame = waiting_.front();
        waiting_.pop_front();
        return 1;
    }
    int reads = 0;

private:
    std::deque<MsgFrame_c> waiting_;
    bool failAtEnd_;
};

// Receives until the result is something other than 1 and hands that result back through last,
// which tells an empty link (-2) from a failed one (-1).
std::vector<int32_t> ReceiveAll(MsgReceiver_c& receiver, int* last = nullptr) {
    std::vector<int32_t> ids;
    MsgFrame_c frame;
    int result;
    while ((result = receiver.Receive(frame)) == 1)
        ids.push_back(frame.reserved);
    if (last)
        *last = result;
    return ids;
}

// In the first case the receiver reads 1, 2 and 3, meets 4 with another axis and holds it over, so
// it returns 3. The next call starts from 4, finds nothing more waiting and returns it. A
// differing frame in between keeps equal ones apart: 58, 1, 58 comes through as three frames.
TEST(MessageMerge, RunsOfOneKindBecomeTheirNewestMember) {
    struct Case {
        const char* what;
        std::vector<Spec> sent;
        std::vector<int32_t> received;
    };
    const Case cases[] = {
        {"three rotations about x, one about y",
         {Rotate(1, 'x'), Rotate(2, 'x'), Rotate(3, 'x'), Rotate(4, 'y')},
         {3, 4}},
        {"a rotation ends a run and starts the next",
         {Rotate(1, 'x'), Rotate(2, 'y'), Rotate(3, 'y'), Rotate(4, 'x')},
         {1, 3, 4}},
        {"rotations of type 60 by axis",
         {{1, 60, 0, 'z'}, {2, 60, 0, 'z'}, {3, 61, 0, 'z'}},
         {2, 3}},
        {"collapsible, then another command", {Plain(1, 58), Plain(2, 1), Plain(3, 58)}, {1, 2, 3}},
        {"redraws, 38 and 59 always merge",
         {Plain(1, 58), Plain(2, 58), Plain(3, 38), Plain(4, 38), Plain(5, 59), Plain(6, 59),
          Plain(7, 59)},
         {2, 4, 7}},
        {"animation steps of one kind", {Step(1, 0), Step(2, 0), Step(3, 2), Step(4, 2)}, {2, 4}},
        {"slices of kind 5 merge, other objects never",
         {Object(1, 4, 5), Object(2, 4, 5), Object(3, 4, 3), Object(4, 4, 3), Object(5, 3, 5),
          Object(6, 4, 5)},
         {2, 3, 4, 5, 6}},
        {"translations by their first flag only",
         {Words(1, 73, 1, 0, 0), Words(2, 73, 1, 1, 1), Words(3, 73, 0, 1, 1)},
         {2, 3}},
        {"types 63, 64 and 72 by three words",
         {Words(1, 72, 1, 0, 1), Words(2, 72, 1, 0, 1), Words(3, 72, 1, 0, 2),
          Words(4, 63, 0, 0, 0), Words(5, 63, 0, 0, 0), Words(6, 64, 0, 0, 0),
          Words(7, 64, 0, 1, 0)},
         {2, 3, 5, 6, 7}},
        {"same fields but another type", {Plain(1, 58), Plain(2, 59), Plain(3, 38)}, {1, 2, 3}},
        {"commands that never merge", {Plain(1, 43), Plain(2, 43), Plain(3, 7)}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        ScriptedLink link(c.sent);
        // With std::ref the receiver calls this very link; a copy would have its own queue and its
        // own read count.
        MsgReceiver_c receiver(std::ref(link));
        int last = 0;
        EXPECT_EQ(ReceiveAll(receiver, &last), c.received) << c.what;
        EXPECT_EQ(last, -2) << c.what;
    }
}

TEST(MessageMerge, HeldOverFrameComesWithoutARead) {
    ScriptedLink link({Rotate(1, 'x'), Rotate(2, 'x'), Plain(3, 43)});
    MsgReceiver_c receiver(std::ref(link));
    MsgFrame_c frame;
    ASSERT_EQ(receiver.Receive(frame), 1);
    EXPECT_EQ(frame.reserved, 2);
    // Two rotations and the frame that ended their run.
    EXPECT_EQ(link.reads, 3);
    EXPECT_TRUE(receiver.HasHeldOver());
    ASSERT_EQ(receiver.Receive(frame), 1);
    EXPECT_EQ(frame.reserved, 3);
    EXPECT_EQ(frame.type, 43);
    // Still 3: type 43 never merges, so handing out the held-over frame needs no look ahead.
    EXPECT_EQ(link.reads, 3);
    EXPECT_FALSE(receiver.HasHeldOver());
    EXPECT_EQ(receiver.Receive(frame), -2);
}

// The first call returns 1 and holds 2 over. The second call takes 2 as the start of a run, merges
// 3 and 4 into it, stops at 5 and returns 4, so a held-over frame is treated like one freshly
// read.
TEST(MessageMerge, HeldOverCollapsibleFrameStartsANewRun) {
    ScriptedLink link({Rotate(1, 'x'), Rotate(2, 'y')});
    MsgReceiver_c receiver(std::ref(link));
    MsgFrame_c frame;
    ASSERT_EQ(receiver.Receive(frame), 1);
    EXPECT_EQ(frame.reserved, 1);
    // More rotations about y arrive before the next call.
    link.Add(Rotate(3, 'y'));
    link.Add(Rotate(4, 'y'));
    link.Add(Plain(5, 43));
    ASSERT_EQ(receiver.Receive(frame), 1);
    EXPECT_EQ(frame.reserved, 4);
    ASSERT_EQ(receiver.Receive(frame), 1);
    EXPECT_EQ(frame.reserved, 5);
    EXPECT_EQ(receiver.Receive(frame), -2);
}

// The failure comes on the third read, after two rotations were already taken. The call returns -1
// and reports the error; neither rotation is delivered or held over.
TEST(MessageMerge, LinkFailureWhileMergingDropsTheRun) {
    std::string reported;
    ScriptedLink link({Rotate(1, 'x'), Rotate(2, 'x')}, true);
    MsgReceiver_c receiver(std::ref(link), [&reported](const char* text) { reported += text; });
    MsgFrame_c frame;
    EXPECT_EQ(receiver.Receive(frame), -1);
    EXPECT_EQ(reported, "Message receive error\n");
    EXPECT_FALSE(receiver.HasHeldOver());
}

// When the very first read fails there is no run to lose, so -1 comes back without a report.
TEST(MessageMerge, LinkNotOpenReportsNothing) {
    std::string reported;
    ScriptedLink link({}, true);
    MsgReceiver_c receiver(std::ref(link), [&reported](const char* text) { reported += text; });
    MsgFrame_c frame;
    EXPECT_EQ(receiver.Receive(frame), -1);
    EXPECT_EQ(reported, "");
    // A command that is not collapsible needs no second read.
    ScriptedLink one({Plain(1, 43)}, true);
    MsgReceiver_c other(std::ref(one), [&reported](const char* text) { reported += text; });
    EXPECT_EQ(other.Receive(frame), 1);
    // One read delivers the frame, so the failure waiting behind it is not met yet.
    EXPECT_EQ(one.reads, 1);
    EXPECT_EQ(reported, "");
}

} // namespace
