/*
 * Gives a colour test a server whose colour table is an array inside the fixture, so a test
 * compares entries directly instead of asking the server. SetUp points the server at that array
 * and resets the operator kinds and tool services; TearDown undoes this after the objects are
 * gone. Tests usually act on a block, call Drain for the frames sent since the last drain, and
 * pass that list to Sent, Types, BlockEvents or MessageTexts. Those helpers only filter the list,
 * so several can examine the same frames.
 */
#pragma once

// Fixtures of the colour tests: a linked server whose back-messages the test
// reads, a recording drawing table, a colour table of its own, and the colour
// code's program-wide state put back before and after each test.

#include "drawing_recorder.h"
#include "object_test_kinds.h"
#include "record_writes.h"
#include "recording_sink.h"
#include "server_fixture.h"

#include "server/color_bar.h"
#include "server/colour_manager.h"
#include "server/colour_model.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"

#include "server/command_dispatch.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"
#include "server/tool_services.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/record_file.h"
#include "picture/palette.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace colour_test {

using record_test::TestRecordFile;

class ColourTest : public server_test::LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        // With this sink, message text arrives as back-messages, which is where MessageTexts looks
        // for it.
        SetMessageOutputSink(&BackMessageOutputSink());
        ResetToolServices();
        SetOperatorKinds({});
        // The number 100 must match the one MakeObject passes to its test objects.
        data_.sets[100] = {DataSetKind::Gridded, 0, 0, {}};
        table_.fill({});
        Server().colorTable = table_.data();
    }
    void TearDown() override {
        // The count is read again on every pass and the last object goes first, so removal never
        // skips an entry.
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        SetOperatorKinds({});
        ResetToolServices();
        // The table is a member of the fixture, so the server must drop its pointer before the
        // fixture is destroyed.
        Server().colorTable = nullptr;
        LinkedServerTest::TearDown();
    }

    server_test::TestObject* MakeObject(const char* name, int32_t objectClass = ObjectSlice) {
        return new (ML_HERE) server_test::TestObject(name, objectClass, 100);
    }
    server_test::TestOperator* MakeOperator(server_test::TestObject* object, const char* name,
                                            int32_t type = 1) {
        return new (ML_HERE) server_test::TestOperator(name, object, type);
    }

    // Every back-message sent so far, also those that waited for room in the
    // ring.
    std::vector<MsgFrame_c> Drain() {
        std::vector<MsgFrame_c> all;
        // Frames are taken before the queue is flushed, so the ring has room for those still
        // waiting. The loop ends once nothing waits, and a test that drains before an action sees
        // only that action's messages afterwards.
        for (;;) {
            const std::vector<MsgFrame_c> frames = BackMessages();
            all.insert(all.end(), frames.begin(), frames.end());
            if (BackMsgQueueCount() == 0)
                break;
            FlushBackMsgs();
        }
        return all;
    }

    // Back-messages of one type among the frames.
    template <class Message> std::vector<Message> Sent(const std::vector<MsgFrame_c>& frames) {
        std::vector<Message> found;
        for (const MsgFrame_c& frame : frames) {
            if (frame.type == Message::kType)
                found.push_back(Message::From(frame));
        }
        return found;
    }
    static std::vector<int32_t> Types(const std::vector<MsgFrame_c>& frames) {
        // Keeps the type of every frame, so a comparison with this list also fails on a message
        // the test did not expect.
        std::vector<int32_t> types;
        for (const MsgFrame_c& frame : frames)
            types.push_back(frame.type);
        return types;
    }
    // Sub-kinds of the colour-block events, in order.
    static std::vector<int32_t> BlockEvents(const std::vector<MsgFrame_c>& frames) {
        std::vector<int32_t> kinds;
        for (const MsgFrame_c& frame : frames) {
            if (frame.type == ColorBlockMsg::kType)
                kinds.push_back(ColorBlockMsg::From(frame).subKind);
        }
        return kinds;
    }
    std::vector<std::string> MessageTexts(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const MsgFrame_c& frame : frames) {
            if (frame.type == MessageTextMsg::kType)
                texts.push_back(MessageTextMsg::From(frame).text);
        }
        return texts;
    }

    server_test::TestDataSets data_;
    std::array<ColorRecord, 256> table_{};
    server_test::DrawingRecorder drawing_;
};

} // namespace colour_test
