#pragma once

// The front end's end of the link to the graphics server: the shared block and
// the event, the server process, sending commands as their records, the send queue,
// and the reader that hands back-messages to the windows that show them.

#include "link/command_messages.h"
#include "link/message_frame.h"

#include <cstdint>
#include <functional>
#include <string>

// Sends a command record's frame of the given payload size: what SndMsg does with a record.
int SndCommandFrame(const MsgFrame_c& frame, int32_t payloadSize);

// Sends a command as its record frames it (link/command_messages.h): shown to the observer, then
// queued and the queue flushed. In no-server mode the frame is shown and dropped. Returns what
// FlushMsgQueue returns.
template <class Command>
requires kIsCommandRecord<Command>
int SndMsg(const Command& command) {
    return SndCommandFrame(command.ToFrame(), Command::kPayloadSize);
}
// Display switch `index` on (command 19) or off (command 33).
int SndDisplaySwitch(int32_t index, bool on);
// The animation speed in frames per second: command 3 with its interval.
int SendAnimationSpeed(float speed);

int OpenCommLink();
void InitChildConn();
// Ends the link: the block and the event are closed and their names removed, queued commands are
// dropped and the server counts as not ready. The server process is left to end by itself.
void CloseCommLink();
// Whether a started server has ended under the front end; nothing is sent to it then.
bool ServerLost();
// The started server's process id; 0 when none was started.
int ServerProcessId();
void QueueMsg(const MsgFrame_c* frame, int payloadSize);
int PutMsg(const MsgFrame_c* frame, int payloadSize);
int FlushMsgQueue();
int SignalServer();
int GetBackMsg(MsgFrame_c* frame);
void DispatchBackMsgs();
// Hands one back-message to the window that shows it (what DispatchBackMsgs does per frame).
void DispatchBackMsg(const MsgFrame_c& frame);
bool ServerReady();
void StartCommTimer();
void StopCommTimer();
void CommTimerTick();

// Every command given to SndMsg is shown to the observer, whether or not it is sent (tests watch
// what the windows send through it); an empty function removes it.
using CommandObserver = std::function<void(const MsgFrame_c& frame, int32_t payloadSize)>;
void SetCommandObserver(CommandObserver observer);
