#include "server/message_output.h"
#include "server/server_link.h"

#include "recording_sink.h"

#include "ssclib/debug_log.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using server_test::OutputEvent;
using server_test::RecordingSink;

// Sends the debug channel to a fresh file for one test and reads it back.
class MessageOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ssDebugClose();
        ssDebugWriteTo(logPath_.c_str());
    }
    void TearDown() override {
        ssDebugClose();
        ssDebugSetSource(nullptr, 0);
    }

    std::string Log() {
        ssDebugClose();
        std::ifstream in(logPath_, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    quor_test::ScratchDir scratch_;
    std::string logPath_ = scratch_.file("server.log");
};

TEST_F(MessageOutput, TextsReachTheSinkAndTheLogWithTheirSource) {
    RecordingSink sink;
    msgprintf(7, 8, "%s: Loading %d files\n", "quorWIN", 3);
    puprintf(7, 8, 3, "Unable to open font file %s", "fonts/meteo.fnt");
    const std::vector<OutputEvent> expected = {
        {OutputEvent::Message, 0, "quorWIN: Loading 3 files\n"},
        {OutputEvent::Popup, 3, "Unable to open font file fonts/meteo.fnt"},
    };
    EXPECT_EQ(sink.events, expected);

    // A later record names where it was written, not the routine that wrote last.
    const int line = __LINE__ + 1;
    ssDebugPrintf("after");
    const std::string log = Log();
    EXPECT_NE(log.find("\nmsgprintf(41): quorWIN: Loading 3 files\n\npuprintf(41): Unable to open "
                       "font file fonts/meteo.fnt\nmessage_output_test.cpp(" +
                       std::to_string(line) + "): after"),
              std::string::npos)
        << log;
}

TEST_F(MessageOutput, ConsoleSinkWritesMessagesToStdoutAndPopupsToStderr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    msgprintf(0, 0, "line %d\n", 1);
    puprintf(0, 0, 0, "pop-up %d", 2);
    puprintf(0, 0, 0, "ended\n");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "line 1\n");
    EXPECT_EQ(err, "pop-up 2\nended\n");
}

TEST_F(MessageOutput, RemovingTheSinkRestoresTheConsole) {
    {
        RecordingSink sink;
        testing::internal::CaptureStdout();
        msgprintf(0, 0, "to the sink");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(sink.events.size(), 1u);
    }
    testing::internal::CaptureStdout();
    msgprintf(0, 0, "to the console");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console");
}

TEST_F(MessageOutput, LongTextsAreCutToTheirBuffers) {
    struct Case {
        bool popup;
        size_t length;
        size_t reaching; // characters that reach the sink
        size_t logged;   // characters that reach the debug log
    };
    const Case cases[] = {
        {false, 258, 258, 258},   {false, 259, 259, 259},   {false, 600, 259, 259},
        {true, 1023, 1023, 1023}, {true, 1027, 1027, 1023}, {true, 3000, 1027, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.popup ? "pop-up of " : "message of ") + std::to_string(c.length));
        ssDebugWriteTo(logPath_.c_str());
        RecordingSink sink;
        const std::string text(c.length, 'x');
        if (c.popup)
            puprintf(0, 0, 0, "%s", text.c_str());
        else
            msgprintf(0, 0, "%s", text.c_str());
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_EQ(sink.events[0].text, std::string(c.reaching, 'x'));
        const std::string prefix = c.popup ? "\npuprintf(41): " : "\nmsgprintf(41): ";
        const std::string log = Log();
        EXPECT_NE(log.find(prefix + std::string(c.logged, 'x') + "\n"), std::string::npos);
        EXPECT_EQ(log.find(std::string(c.logged + 1, 'x')), std::string::npos);
    }
}

// A stand-alone run ends with one exit code however many of its lines failed: a configuration
// that cannot be taken up (the first noted of its two codes) before the control file's failures,
// and of those the lowest code (an output not written, then a line too long, then a line not
// carried out). A linked run notes nothing.
TEST_F(MessageOutput, AStandAloneRunKeepsTheExitCodeOfItsFailures) {
    const struct {
        std::vector<int> noted;
        int kept;
    } cases[] = {
        {{}, 0},
        {{kExitControlLineFailed}, kExitControlLineFailed},
        {{kExitControlLineFailed, kExitOutputUnwritten}, kExitOutputUnwritten},
        {{kExitOutputUnwritten, kExitControlLineFailed}, kExitOutputUnwritten},
        {{kExitControlLineFailed, kExitControlLineRefused}, kExitControlLineRefused},
        {{kExitOutputUnwritten, kExitControlLineRefused}, kExitOutputUnwritten},
        {{kExitControlLineFailed, kExitOutputUnwritten, kExitControlLineRefused},
         kExitOutputUnwritten},
        {{kExitLoadFailure, kExitConfigUnreadable}, kExitLoadFailure},
        {{kExitConfigUnreadable, kExitLoadFailure}, kExitConfigUnreadable},
        {{kExitLoadFailure, kExitOutputUnwritten}, kExitLoadFailure},
        // A standard output that fails before the configuration is read.
        {{kExitOutputUnwritten, kExitConfigUnreadable}, kExitConfigUnreadable},
        {{kExitOutputUnwritten, kExitLoadFailure, kExitConfigUnreadable}, kExitLoadFailure},
    };
    SetStandAloneMode(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.noted));
        ResetStandAloneFailure();
        for (int code : c.noted)
            NoteStandAloneFailure(code, nullptr);
        EXPECT_EQ(StandAloneFailure(), c.kept);
    }
    SetStandAloneMode(0);
    ResetStandAloneFailure();
    NoteStandAloneFailure(kExitControlLineFailed, nullptr);
    EXPECT_EQ(StandAloneFailure(), 0);
}

} // namespace
