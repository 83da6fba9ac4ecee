#pragma once

// The front end's end of the link to the graphics server: the shared block and
// the event, the server process, packing commands into frames, the send queue,
// and the reader that hands back-messages to the windows that show them.

#include "link/message_frame.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// A block of bytes passed to SndMsg: a record by value, a colour table, a value list. A null
// pointer leaves the field as the command's table says (unset, empty or a 0 flag).
struct MsgBlock {
    const void* data = nullptr;
    int32_t size = 0;
};

// One argument of a command as the caller passes it: an integer (int, short, char), a floating
// value (stored as a 32-bit float unless the field is a double), a text (null: empty) or a block.
class MsgArg {
public:
    enum class Kind { Integer, Real, Text, Block };
    MsgArg(int value) : kind_(Kind::Integer), integer_(value) {}
    MsgArg(short value) : kind_(Kind::Integer), integer_(value) {}
    MsgArg(char value) : kind_(Kind::Integer), integer_(value) {}
    MsgArg(long value) : kind_(Kind::Integer), integer_(value) {}
    MsgArg(unsigned value) : kind_(Kind::Integer), integer_(value) {}
    MsgArg(double value) : kind_(Kind::Real), real_(value) {}
    MsgArg(float value) : kind_(Kind::Real), real_(value) {}
    MsgArg(const char* text) : kind_(Kind::Text), text_(text) {}
    MsgArg(const std::string& text) : kind_(Kind::Text), text_(text.c_str()) {}
    MsgArg(MsgBlock block) : kind_(Kind::Block), block_(block) {}

    Kind kind() const { return kind_; }
    int64_t Integer() const { return kind_ == Kind::Real ? static_cast<int64_t>(real_) : integer_; }
    double Real() const { return kind_ == Kind::Integer ? static_cast<double>(integer_) : real_; }
    const char* Text() const { return kind_ == Kind::Text ? text_ : nullptr; }
    MsgBlock Block() const { return kind_ == Kind::Block ? block_ : MsgBlock{}; }

private:
    Kind kind_;
    int64_t integer_ = 0;
    double real_ = 0.0;
    const char* text_ = nullptr;
    MsgBlock block_{};
};

// Packs command `type` from its arguments in the order of the command table, queues it and
// flushes the queue. An unknown type (outside 1-77, or 27), or arguments that do not fit the
// type, give a message line and nothing is sent. In no-server mode the frame is packed and
// dropped. Returns what FlushMsgQueue returns.
int SndMsgArgs(int type, std::initializer_list<MsgArg> args);
template <class... Args> int SndMsg(int type, const Args&... args) {
    return SndMsgArgs(type, {MsgArg(args)...});
}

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

// Every command packed by SndMsg is shown to the observer, whether or not it is sent (tests watch
// what the windows send through it); an empty function removes it.
using CommandObserver = std::function<void(const MsgFrame_c& frame, int32_t payloadSize)>;
void SetCommandObserver(CommandObserver observer);
