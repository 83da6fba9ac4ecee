/*
 * Tests the registry of object names and the command that asks whether a name is free. The
 * registry is shared by the whole process and is reached through free functions, so the tests
 * count on finding it empty. The command tests send a frame, dispatch it at once and read the
 * reply from the messages sent back.
 */
#include "server/object_names.h"

#include "recording_sink.h"
#include "server_fixture.h"

#include "server/command_dispatch.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using server_test::LinkedServerTest;
using server_test::ServerTest;

class ObjectNames : public ServerTest {
protected:
};

TEST_F(ObjectNames, HashFollowsTheSignedCharacterRule) {
    struct Case {
        const char* name;
        int hash;
    };
    const std::string accented(1, static_cast<char>(233));
    // The hash starts at 1 and each character makes it (hash x character) rem 127 + 1. For "ab", 1
    // x 97 gives 98, then 98 x 98 = 9604 leaves 79 and gives 80; for "abc", 80 x 99 = 7920 leaves
    // 46 and gives 47.
    const Case cases[] = {
        {nullptr, 0},
        {"", 1},
        {"a", 98},
        {"ab", 80},
        {"abc", 47},
        // 233 counts as -23: (1 x -23) rem 127 + 1, truncated toward zero.
        {accented.c_str(), -22},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ONR_Hash(c.name), c.hash) << (c.name ? c.name : "(null)");
}

TEST_F(ObjectNames, HashStaysWithinItsRangeForEveryByte) {
    std::string name;
    // The name grows by one byte each round, so each value from 1 to 255 is once the last
    // character; 0 would end the string. A remainder by 127 lies from -126 to 126, and the added 1
    // shifts that to -125 to 127.
    for (int c = 1; c < 256; ++c) {
        name.push_back(static_cast<char>(c));
        const int h = ONR_Hash(name.c_str());
        EXPECT_GE(h, -125);
        EXPECT_LE(h, 127);
    }
}

TEST_F(ObjectNames, ANameIsRegisteredOnceUntilItIsRemoved) {
    EXPECT_EQ(ONR_IsObjectNameUnique("Slice"), 1);
    EXPECT_EQ(ONR_RegisterObjectName("Slice"), 1);
    EXPECT_EQ(ONR_RegisterObjectName("Slice"), 0);
    EXPECT_EQ(ONR_NameCount(), 1);
    EXPECT_EQ(ONR_IsObjectNameUnique("Slice"), 0);
    // Names are compared with regard to case.
    EXPECT_EQ(ONR_IsObjectNameUnique("slice"), 1);

    ONR_UnregisterObjectName("Slice");
    EXPECT_EQ(ONR_NameCount(), 0);
    EXPECT_EQ(ONR_IsObjectNameUnique("Slice"), 1);
    EXPECT_EQ(ONR_RegisterObjectName("Slice"), 1);

    // Removing a name that is not there changes nothing.
    ONR_UnregisterObjectName("Isosurface");
    ONR_UnregisterObjectName(nullptr);
    EXPECT_EQ(ONR_NameCount(), 1);
}

// The hash tells null (0) from the empty string (1), but the registry must treat them as one name,
// whichever was used to register it.
TEST_F(ObjectNames, NullIsTheEmptyName) {
    EXPECT_EQ(ONR_IsObjectNameUnique(nullptr), 1);
    EXPECT_EQ(ONR_RegisterObjectName(nullptr), 1);
    EXPECT_EQ(ONR_IsObjectNameUnique(""), 0);
    EXPECT_EQ(ONR_RegisterObjectName(""), 0);
    ONR_UnregisterObjectName("");
    EXPECT_EQ(ONR_IsObjectNameUnique(nullptr), 1);
}

TEST_F(ObjectNames, OnlyTheFirst256CharactersCount) {
    const std::string stem(256, 'n');
    const std::string a = stem + "first";
    const std::string b = stem + "second";
    EXPECT_EQ(ONR_RegisterObjectName(a.c_str()), 1);
    EXPECT_EQ(ONR_IsObjectNameUnique(b.c_str()), 0);
    EXPECT_EQ(ONR_RegisterObjectName(b.c_str()), 0);
    EXPECT_EQ(ONR_IsObjectNameUnique(stem.c_str()), 0);
    // One character fewer is another name.
    EXPECT_EQ(ONR_RegisterObjectName(stem.substr(1).c_str()), 1);
    // Removing b frees a, since both are held as the same 256 characters.
    ONR_UnregisterObjectName(b.c_str());
    EXPECT_EQ(ONR_IsObjectNameUnique(a.c_str()), 1);
}

TEST_F(ObjectNames, NamesWithHighCharactersShareTheRegistry) {
    // Names whose hashes are negative land in buckets all the same.
    std::string names[40];
    // The bytes 200 to 239 are -56 to -17 as signed characters. The first name hashes to -55 after
    // its first byte, then -55 x 48 = -2640 leaves -100 and gives -99.
    for (int i = 0; i < 40; ++i) {
        names[i] = std::string(1, static_cast<char>(200 + i)) + std::to_string(i);
        EXPECT_EQ(ONR_RegisterObjectName(names[i].c_str()), 1);
    }
    for (const std::string& name : names)
        EXPECT_EQ(ONR_IsObjectNameUnique(name.c_str()), 0);
    for (const std::string& name : names)
        ONR_UnregisterObjectName(name.c_str());
    EXPECT_EQ(ONR_NameCount(), 0);
}

class NameCheck : public LinkedServerTest {
protected:

    // Expects exactly one reply per command, so BackMessages must not return those of earlier
    // calls again. With no reply, at() throws instead of reading past the end.
    NameCheckReplyMsg Ask(const std::string& name, int32_t word) {
        NameCheckCmd command;
        command.name = name;
        command.requestWord = word;
        SendCommand(command.ToFrame(), NameCheckCmd::kPayloadSize);
        DispatchCommands(*scene_);
        const std::vector<MsgFrame_c> sent = BackMessages();
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.at(0).type, NameCheckReplyMsg::kType);
        return NameCheckReplyMsg::From(sent.at(0));
    }
};

TEST_F(NameCheck, Command45AnswersWhetherTheNameIsFreeAndEchoesTheWord) {
    // Before any object exists every name is free, the empty one too.
    for (const char* name : {"A", "", "Slice 2"}) {
        const NameCheckReplyMsg reply = Ask(name, 77);
        EXPECT_EQ(reply.name, name);
        EXPECT_EQ(reply.unique, 1);
        EXPECT_EQ(reply.requestWord, 77);
    }
    // Registered directly, without an object: the answer depends on the registry alone.
    ONR_RegisterObjectName("A");
    const NameCheckReplyMsg taken = Ask("A", -5);
    EXPECT_EQ(taken.unique, 0);
    EXPECT_EQ(taken.requestWord, -5);
}

} // namespace
