#include "core/server_link.h"

#include "core/exit_codes.h"
#include "core/front_end_windows.h"
#include "core/link_state.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/wait_state.h"

#include "link/animation_interval.h"
#include "link/build_version.h"
#include "link/link_event.h"
#include "link/message_queue.h"
#include "link/server_exit_codes.h"
#include "link/shm_link.h"
#include "platform/child_process.h"
#include "platform/error_stream_capture.h"
#include "platform/signal_cleanup.h"
#include "ssclib/debug_log.h"

#include "gui/timer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTimerPeriodMs = 200;
// The command ring's size as the send failure reports it.
constexpr int kReportedRingSize = 15480;

const char* const kServerNames[] = {"quorWIN", "zelWIN", "Zizuzezo", "morexWIN"};

// Namespace-scope objects outlive the exit handlers that remove the link's names.
ShmComm_c comm;
LinkEvent_c commEvent;
MsgQueue_c outgoing;
MsgFrame_c incoming;
bool serverReady = false;
bool serverLost = false;
bool quitSent = false; // command 57 went out: the server's end is expected
int serverProcess = 0;
std::string serverLabel; // the program's name in messages
int32_t graphicsWindowHandle = 0;
std::unique_ptr<gui::Timer> commTimer;
CommandObserver commandObserver;
// What the server (and the programs it starts) write on their standard error stream: passed on to
// this program's own as it comes, and its end kept, where the server's last error stands.
std::unique_ptr<platform::ErrorStreamCapture> serverErrors;
std::string serverErrorTail;
constexpr size_t kErrorTailSize = 8192;

// The link's own failure texts (the block exists already, cannot be mapped) as pop-ups.
void LinkPopup(const char* text) {
    puprintf(0, 0, kPopupError, "%s", text);
}

// Passes on what the server wrote on its standard error stream since the last look, and keeps
// its end.
void TakeServerErrors() {
    if (!serverErrors)
        return;
    const std::string text = serverErrors->TakeNew();
    if (text.empty())
        return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    serverErrorTail += text;
    if (serverErrorTail.size() > kErrorTailSize)
        serverErrorTail.erase(0, serverErrorTail.size() - kErrorTailSize);
}

// The server's last error as it wrote it on its standard error stream: its last report, from the
// last line that begins at the line's start (the lines after it, indented, belong to it), its
// lines joined and their runs of blanks made one; empty when it wrote none.
std::string LastServerError() {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < serverErrorTail.size()) {
        const size_t end = std::min(serverErrorTail.find('\n', from), serverErrorTail.size());
        std::string line = serverErrorTail.substr(from, end - from);
        from = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (line[0] != ' ' && line[0] != '\t')
            lines.clear();
        lines.push_back(std::move(line));
    }
    std::string error;
    for (const std::string& line : lines) {
        if (!error.empty())
            error += "; ";
        bool blank = false;
        for (const char c : line.substr(line.find_first_not_of(" \t"))) {
            const bool isBlank = c == ' ' || c == '\t' || c == '\r';
            if (!isBlank)
                error += c;
            else if (!blank)
                error += ' ';
            blank = isBlank;
        }
        while (!error.empty() && error.back() == ' ')
            error.pop_back();
    }
    constexpr size_t kShown = 600;
    if (error.size() > kShown)
        error = error.substr(0, kShown) + " ...";
    return error;
}

// What a user needs to know of a server's end, by its exit code (the README's table). A server
// that had started ends with exit code 1 for none of that code's causes, which all come at its
// start: the code has no meaning of its own then (empty).
std::string ExitCause(int code) {
    switch (code) {
    case server_exit::kExitNormal:
        return "it ended normally";
    case server_exit::kExitStartFailure:
        if (serverReady)
            return "";
        return "its command line was malformed or came from another build";
    case server_exit::kExitUnknownException:
        return "an error it could not recover from, or its graphics window could not be made";
    case server_exit::kExitDisplayLost:
        return "its graphics window lost its connection to the X display: the X server ended, or "
               "it killed the connection";
    case server_exit::kExitLinkMemoryFailure:
        return "its shared memory link could not be made";
    case server_exit::kExitNoFrontEnd:
        return "its link to " + ProgramName + " could not be opened or was lost";
    case server_exit::kExitHardMemoryLimit:
        return "its memory use passed the hard limit";
    default:
        return "an unexpected exit code";
    }
}

// Tells the user once, in a pop-up, that the server has gone, and disables what talks to it.
void ReportServerEnd(const platform::ChildStatus& status) {
    using State = platform::ChildStatus::State;
    std::string how;
    if (status.state == State::Exited) {
        // What ended it in its own words, where it wrote them: the code alone may not tell (a
        // library that ends the program on an error, as Xlib does on an error of the X server,
        // ends it with 1).
        const std::string cause = ExitCause(status.code);
        const std::string error = status.code != server_exit::kExitNormal ? LastServerError() : "";
        how = "has ended with exit code " + std::to_string(status.code);
        if (!cause.empty())
            how += " (" + cause + ")";
        if (!error.empty())
            how += ", after its last error: \"" + error + "\"";
        else if (cause.empty())
            how += " (not at its start, and it wrote no error)";
    } else if (status.state == State::Signalled)
        how = "was ended by signal " + std::to_string(status.code) + " (killed, or it crashed)";
    else
        how = "is gone";
    DisableServerControls();
    puprintf(0, 0, kPopupError,
             "The graphics server %s %s.  Nothing more can be shown or changed in this run: "
             "choose Quit in the File menu to end %s.",
             serverLabel.c_str(), how.c_str(), ProgramName.c_str());
}

// Looks at the started server; one that has ended is logged once and the link stops sending.
// With `report` the user is told too, unless the front end asked it to quit.
void WatchServer(bool report) {
    if (serverProcess <= 0 || serverLost)
        return;
    const platform::ChildStatus status = platform::PollChild(serverProcess);
    using State = platform::ChildStatus::State;
    TakeServerErrors();
    if (status.state == State::Running)
        return;
    serverLost = true;
    if (status.state == State::Exited)
        msgprintf(0, 0, "%s: The graphics server %s has ended with exit code %d\n",
                  ProgramName.c_str(), serverLabel.c_str(), status.code);
    else if (status.state == State::Signalled)
        msgprintf(0, 0, "%s: The graphics server %s was ended by signal %d\n", ProgramName.c_str(),
                  serverLabel.c_str(), status.code);
    else
        msgprintf(0, 0, "%s: The graphics server %s is gone\n", ProgramName.c_str(),
                  serverLabel.c_str());
    int dropped = outgoing.Count();
    outgoing.Clear();
    ssDebugPrintf("Link closed for sending; %d queued commands dropped", dropped);
    if (report && !quitSent)
        ReportServerEnd(status);
}

} // namespace

int OpenCommLink() {
    ShmCommSetPopupHandler(LinkPopup);
    // Names of this run's own, unless QUOR_LINK_SUFFIX gives them.
    ChooseLinkSuffix();
    comm.Open(1);
    if (!comm.Installed()) {
        ssDebugPrintf("Error attempting to create message queue");
        return 0;
    }
    CreateCommEvent(commEvent);
    // However the front end ends short of a kill, the block's and the event's names go with it.
    platform::RemoveOwnedNamesOnSignals();
    return 1;
}

void InitChildConn() {
    const int variant = ProductVariant >= 0 && ProductVariant <= 3 ? ProductVariant : 0;
    const std::string serverName = kServerNames[variant];
    if (NoServerMode()) {
        ssDebugPrintf(" InitChildCon Not started because DebugFlag is set to %d", DebugFlags);
        return;
    }
    const long processId = static_cast<long>(QCoreApplication::applicationPid());
    const long timeNumber = static_cast<long>(std::time(nullptr));
    char pipeName[64];
    std::snprintf(pipeName, sizeof pipeName, "\\PIPE\\QUOR_WIN_%ld", timeNumber);

    if (!OpenCommLink()) {
        ssDebugPrintf("quor3D: Error Creating Pipe '%s'\n", pipeName);
        std::exit(kExitStartFailure);
    }

    const std::string serverPath =
        (std::filesystem::path(RootFolder) / "bin" / serverName).string();
    std::vector<std::string> arguments = {serverPath,
                                          "-guimode",
                                          QUOR_BUILD_VERSION_TOKEN,
                                          std::to_string(DebugFlags),
                                          std::to_string(processId),
                                          "-1",
                                          std::to_string(timeNumber),
                                          "-1",
                                          "0",
                                          "0", // instance handle: none on this system
                                          RootFolder};
    std::string program = serverPath;
    serverLabel = serverName;
    if (DebugFlags & kDebugHelperProgram) {
        // The helper is started in the server's place with the server's path as its first word.
        program = (std::filesystem::path(RootFolder) / "bin" / "vyt").string();
        arguments.insert(arguments.begin(), "vyt");
        serverLabel = "vyt";
    }
    // The command line as the log shows it: the program and the root folder quoted.
    std::string line = serverLabel == "vyt" ? "vyt " : "";
    for (size_t i = serverLabel == "vyt" ? 1 : 0; i < arguments.size(); ++i) {
        const bool quoted = arguments[i] == serverPath || i + 1 == arguments.size();
        line += quoted ? "\"" + arguments[i] + "\"" : arguments[i];
        if (i + 1 < arguments.size())
            line += ' ';
    }
    ssDebugPrintf("InitChildConn() ParamV is %s", line.c_str());

    int child = 0;
    // The server is told the link's names through its environment; what it writes on its
    // standard error is kept, so that its last report can be quoted if it ends.
    const std::vector<std::string> environment = LinkServerEnvironment();
    serverErrors = std::make_unique<platform::ErrorStreamCapture>();
    serverErrorTail.clear();
    const int error = platform::StartProgram(program, arguments, child, true, &environment,
                                             serverErrors->Descriptor());
    if (error != 0) {
        ssDebugPrintf("Unable to Start Session '%s' reason = %ld\n",
                      serverLabel == "vyt" ? "vyt" : serverPath.c_str(), static_cast<long>(error));
        return;
    }
    serverProcess = child;
}

void CloseCommLink() {
    if (commTimer)
        commTimer->Stop();
    // A server that has ended is reaped (and its end logged); one still running is left to end
    // by itself.
    WatchServer(false);
    TakeServerErrors();
    serverErrors.reset();
    serverErrorTail.clear();
    outgoing.Clear();
    serverReady = false;
    serverLost = false;
    quitSent = false;
    serverProcess = 0;
    commEvent.Close();
    comm.Close();
}

bool ServerLost() {
    return serverLost;
}

int ServerProcessId() {
    return serverProcess;
}

bool ServerReady() {
    return serverReady;
}

void SetCommandObserver(CommandObserver observer) {
    commandObserver = std::move(observer);
}

int SndCommandFrame(const MsgFrame_c& frame, int32_t payloadSize) {
    if (commandObserver)
        commandObserver(frame, payloadSize);
    if (NoServerMode())
        return 0;
    if (frame.type == QuitCmd::kType)
        quitSent = true;
    QueueMsg(&frame, payloadSize);
    return FlushMsgQueue();
}

int SndDisplaySwitch(int32_t index, bool on) {
    return on ? SndMsg(DisplaySwitchOnCmd{index}) : SndMsg(DisplaySwitchOffCmd{index});
}

int SendAnimationSpeed(float speed) {
    return SndMsg(AnimationIntervalCmd{IntervalOfSpeed(speed)});
}

void QueueMsg(const MsgFrame_c* frame, int payloadSize) {
    // Nothing more goes to a server that has ended.
    if (frame && !serverLost)
        outgoing.Queue(*frame, payloadSize);
}

int PutMsg(const MsgFrame_c* frame, int payloadSize) {
    const int length = payloadSize + kMsgHeaderSize;
    const int sent = comm.Installed() ? PutFrame(comm, *frame, payloadSize) : -1;
    if (sent == length)
        return 1;
    ssDebugPrintf("quor3D: Unable to SndMsg MsgLen = %d BytesSent=%d MSG_QUEUE_Size = %d", length,
                  sent, kReportedRingSize);
    return 0;
}

int FlushMsgQueue() {
    if (!serverReady || serverLost || NoServerMode() || !comm.Installed())
        return 0;
    const int sent =
        outgoing.Flush([](const MsgFrame_c& frame, int32_t size) { return PutMsg(&frame, size); });
    return sent > 0 ? SignalServer() : 0;
}

int SignalServer() {
    if (!serverReady || NoServerMode() || !ControlPanel() || !commEvent.IsOpen())
        return 0;
    return commEvent.Set() == 0 ? 1 : 0;
}

int GetBackMsg(MsgFrame_c* frame) {
    if (!comm.Installed() || !frame)
        return -2;
    return GetFrame(comm, *frame) == 1 ? 1 : -2;
}

void DispatchBackMsgs() {
    if (NoServerMode())
        return;
    while (GetBackMsg(&incoming) == 1) {
        DispatchBackMsg(incoming);
        if (NoServerMode())
            break;
    }
}

void MarkServerReady() {
    serverReady = true;
    FlushMsgQueue();
}

void KeepGraphicsWindowHandle(int32_t handle) {
    graphicsWindowHandle = handle;
}

void StartCommTimer() {
    if (!commTimer) {
        commTimer = std::make_unique<gui::Timer>(CommTimerTick);
        // The link waits while a modal box is open, as every timer of the program does.
        commTimer->SetHeldWhileModal(true);
    }
    commTimer->StartRepeating(kTimerPeriodMs);
    if (!commTimer->Active()) {
        ssDebugPrintf("quor3D: Unable to start Communications Timer");
        puprintf(0, 0, kPopupError, "Unable to start Communications Timer. Program exitting");
        std::exit(kExitStartFailure);
    }
}

void StopCommTimer() {
    commTimer.reset();
}

void CommTimerTick() {
    // Nothing thrown by a receiver leaves the timer.
    try {
        TakeServerErrors();
        WatchServer(true);
        FlushMsgQueue();
        DispatchBackMsgs();
    } catch (...) {
        ssDebugPrintf("quor3D: an error escaped the communications timer");
    }
}
