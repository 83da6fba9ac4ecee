/*
 * Pins down the byte layout of a message frame and how frames travel as records through the
 * shared-memory ring. The layout cases work on a frame in memory alone. The ring cases put frames
 * in at an end opened as 1, and those that read take them out at an end opened as 2, where a
 * result of 1 means a frame was delivered and -2 that nothing is waiting. Sizes passed to PutFrame
 * count the payload alone, while its result also counts the 8 header bytes.
 */
#include "link_test_fixture.h"

#include "link/message_frame.h"
#include "link/shm_link.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using MessageFrame = LinkTest;

TEST(MessageFrameLayout, TypeReservedWordAndPayload) {
    EXPECT_EQ(sizeof(MsgFrame_c), 3096u);
    EXPECT_EQ(offsetof(MsgFrame_c, type), 0u);
    EXPECT_EQ(offsetof(MsgFrame_c, reserved), 4u);
    EXPECT_EQ(offsetof(MsgFrame_c, payload), 8u);

    MsgFrame_c frame;
    frame.SetInt32(0, -123456);
    frame.SetInt16(4, -2);
    frame.SetByte(6, 'x');
    frame.SetFloat(8, 1.5f);
    // Offset 12 is not a multiple of 8, so the accessors have to cope with values that are not
    // aligned for their type.
    frame.SetDouble(12, -0.25);
    // The last offset at which four bytes still fit; one byte further aborts, as the death test
    // below shows.
    frame.SetInt32(kMsgPayloadSize - 4, 77);
    EXPECT_EQ(frame.Int32At(0), -123456);
    EXPECT_EQ(frame.Int16At(4), -2);
    EXPECT_EQ(frame.ByteAt(6), 'x');
    EXPECT_EQ(frame.FloatAt(8), 1.5f);
    EXPECT_EQ(frame.DoubleAt(12), -0.25);
    EXPECT_EQ(frame.Int32At(kMsgPayloadSize - 4), 77);
    // Little-endian words at frame byte 8 onwards.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&frame);
    int32_t word;
    std::memcpy(&word, bytes + 8, 4);
    EXPECT_EQ(word, -123456);
}

TEST(MessageFrameLayout, TextFieldsAreCutAndPadded) {
    struct Case {
        const char* text;
        const char* field; // the field's 8 bytes
    };
    const Case cases[] = {
        {"abc", "abc\0\0\0\0\0"},    {"abcdefgh", "abcdefgh"}, // fills the field, no terminator
        {"abcdefghijk", "abcdefgh"},                           // cut, no terminator
        {"", "\0\0\0\0\0\0\0\0"},    {nullptr, "\0\0\0\0\0\0\0\0"},
    };
    for (const Case& c : cases) {
        MsgFrame_c frame;
        // A non-zero fill makes the zero padding visible and shows whether bytes 99 and 108, just
        // outside the field, stay untouched.
        std::memset(frame.payload, 0x5A, sizeof frame.payload);
        frame.SetText(100, 8, c.text);
        EXPECT_EQ(0, std::memcmp(frame.payload + 100, c.field, 8)) << (c.text ? c.text : "(null)");
        EXPECT_EQ(frame.payload[99], 0x5A);
        EXPECT_EQ(frame.payload[108], 0x5A);
    }
}

TEST(MessageFrameLayoutDeathTest, FieldOutsideThePayloadAborts) {
    MsgFrame_c frame;
    EXPECT_DEATH(frame.SetInt32(kMsgPayloadSize - 3, 1), "outside the frame");
    EXPECT_DEATH((void)frame.Int16At(-1), "outside the frame");
    // The field's width counts, not the text's length: 3000 + 100 passes the 3088 payload bytes
    // although "x" itself would fit.
    EXPECT_DEATH(frame.SetText(3000, 100, "x"), "outside the frame");
}

TEST_F(MessageFrame, RecordCarriesTypeReservedWordAndPayloadSize) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);

    MsgFrame_c frame;
    frame.type = 61;
    frame.reserved = 9;
    frame.SetFloat(0, 15.0f);
    frame.SetByte(4, 'x');
    frame.SetInt32(100, 1234); // beyond the payload size: not sent
    ASSERT_EQ(PutFrame(front, frame, 12), 20);
    // On the ring: the length 20, then type, reserved word and 12 bytes.
    const unsigned char* ring = front.Base() + kShmRingBStart;
    int32_t length;
    std::memcpy(&length, ring, 4);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(0, std::memcmp(ring + 4, &frame, 20));

    MsgFrame_c received;
    // A stale value beyond the 12 bytes sent; reading 0 there afterwards shows that GetFrame
    // clears what the record does not cover.
    received.SetInt32(100, -1);
    ASSERT_EQ(GetFrame(server, received), 1);
    EXPECT_EQ(received.type, 61);
    EXPECT_EQ(received.reserved, 9);
    EXPECT_EQ(received.FloatAt(0), 15.0f);
    EXPECT_EQ(received.ByteAt(4), 'x');
    EXPECT_EQ(received.Int32At(100), 0);
    EXPECT_EQ(GetFrame(server, received), -2);
}

TEST_F(MessageFrame, NothingOfAnEarlierFrameShowsThrough) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    MsgFrame_c big;
    big.type = 43;
    std::memset(big.payload, 0x77, sizeof big.payload);
    MsgFrame_c small;
    small.type = 63;
    small.SetFloat(0, 1.0f);
    ASSERT_EQ(PutFrame(front, big, kMsgPayloadSize), kMsgFrameSize);
    ASSERT_EQ(PutFrame(front, small, 12), 20);

    MsgFrame_c received;
    ASSERT_EQ(GetFrame(server, received), 1);
    EXPECT_EQ(0, std::memcmp(&received, &big, sizeof big));
    ASSERT_EQ(GetFrame(server, received), 1);
    // Compares the whole frame, so each byte after the 12 received must be zero again and not the
    // 0x77 of the big frame.
    EXPECT_EQ(0, std::memcmp(&received, &small, sizeof small));
}

// A record needs at least the 8 header bytes. GetFrame logs the 5-byte one, drops it and goes on
// to the next record within the same call, so the caller sees 1 and not an error.
TEST_F(MessageFrame, RecordTooShortForAFrameIsPassedOver) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    const unsigned char stray[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(front.Put(stray, 5), 5);
    MsgFrame_c frame;
    frame.type = 58;
    ASSERT_EQ(PutFrame(front, frame, 0), 8);

    MsgFrame_c received;
    ASSERT_EQ(GetFrame(server, received), 1);
    EXPECT_EQ(received.type, 58);
    EXPECT_NE(Log().find("a record of 5 bytes is too short"), std::string::npos) << Log();
    EXPECT_EQ(GetFrame(server, received), -2);
}

TEST_F(MessageFrame, PayloadSizesOutsideTheFrameAreRefused) {
    ShmComm_c front;
    front.Open(1);
    MsgFrame_c frame;
    EXPECT_EQ(PutFrame(front, frame, -1), -1);
    EXPECT_EQ(PutFrame(front, frame, kMsgPayloadSize + 1), -1);
    // The full payload size is the upper limit and is itself accepted.
    EXPECT_EQ(PutFrame(front, frame, kMsgPayloadSize), kMsgFrameSize);
}

} // namespace
