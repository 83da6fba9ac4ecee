#pragma once

// Fixtures of the server's tests: a clean slate of the server's process-wide
// state, a new scene, its own debug log, and, for the link tests, a front end
// in this process that made the block and the link event under names of its
// own.

#include "server/front_end_watch.h"
#include "server/interrupt_holds.h"
#include "server/main_loop.h"
#include "server/memory_handles.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/scene.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "link/link_event.h"
#include "link/message_frame.h"
#include "link/shm_link.h"

#include "ssclib/debug_log.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <semaphore.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace server_test {

// Puts the server's process-wide state back as at start-up.
inline void ResetProcessState() {
    EnableHolds(0);
    SetHoldCount(0);
    SetSignalArrived(0);
    SetInterruptInProgress(0);
    SetMainHold(nullptr);
    SetHoldsMainThread();
    MLResetHandles();
    MLResetLimits();
    MLSetMemoryStatusSource(nullptr);
    ResetServerLink();
    SetStandAloneMode(0);
    ResetStatusText();
    ::ResetServerState();
    Redraws() = RedrawState();
    SetMessageOutputSink(nullptr);
    ResetFrontEndWatch();
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        SetServerProgramName("quorWIN");
        ssDebugClose();
        ssDebugWriteTo(logPath_.c_str());
        ssDebugAlwaysFlush(1);
        scene_.emplace();
    }

    void TearDown() override {
        EndScene();
        ResetProcessState();
        ssDebugClose();
        ssDebugSetSource(nullptr, 0);
    }

    std::string Log() const {
        std::ifstream in(logPath_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Ends the test's scene (what it still holds is unloaded) while what its
    // end reports can still be sent; ending it again does nothing.
    void EndScene() { scene_.reset(); }

    quor_test::ScratchDir scratch_;
    std::string logPath_ = scratch_.file("DEBUG.OUT");
    std::optional<Scene> scene_;
    // What the main loop carries between the turns a test runs.
    MainLoopState loop_;
};

// A front end in this process: it makes the block and the link event, and
// the server's side is attached with LinkOpen.
class LinkedServerTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        static int counter = 0;
        const std::string suffix = quor_test::RunNamePart("_srv" + std::to_string(getpid()) + "_" +
                                                          std::to_string(++counter));
        setenv("QUOR_LINK_SUFFIX", suffix.c_str(), 1);
        front_.Open(1);
        CreateCommEvent(event_);
        LinkOpen();
    }

    void TearDown() override {
        EndScene();
        EnableHolds(0);
        LinkClose();
        event_.Close();
        front_.Close();
        shm_unlink(LinkBlockName().c_str());
        sem_unlink(LinkEventName().c_str());
        unsetenv("QUOR_LINK_SUFFIX");
        ServerTest::TearDown();
    }

    // Sends a command of the given payload size, as the front end does.
    void SendCommand(const MsgFrame_c& frame, int32_t size) {
        ASSERT_EQ(PutFrame(front_, frame, size), size + kMsgHeaderSize);
        event_.Set();
    }
    void SendCommand(int32_t type, int32_t size = 0) {
        MsgFrame_c frame;
        frame.type = type;
        SendCommand(frame, size);
    }

    // Every back-message waiting in ring A.
    std::vector<MsgFrame_c> BackMessages() {
        std::vector<MsgFrame_c> frames;
        MsgFrame_c frame;
        while (GetFrame(front_, frame) == 1)
            frames.push_back(frame);
        return frames;
    }

    ShmComm_c front_;
    LinkEvent_c event_;

    friend struct LinkedServerTestAccess;
};

// The front end's ring of a running test, for callbacks that are plain
// functions.
struct LinkedServerTestAccess {
    static ShmComm_c& Front(LinkedServerTest& test) { return test.front_; }
};

} // namespace server_test
