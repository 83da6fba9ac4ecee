/*
 * Carries messages between the server and its front end over shared memory. Frames going out are
 * queued and then flushed to the link; frames coming in are read through a receiver built on first
 * use. The existence of commEvent marks the link as open, so LinkOpen must run before anything is
 * read or sent, and LinkClose undoes it.
 */
#include "server/server_link.h"

#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/program_name.h"

#include "link/link_event.h"
#include "link/message_merge.h"
#include "link/message_queue.h"
#include "link/shm_link.h"

#include <memory>

namespace {

constexpr int32_t kFirstBackMessage = 1;
constexpr int32_t kLastBackMessage = 47;

// Objects of namespace scope outlive the exit handler, which closes the link.
ShmComm_c comm;
MsgQueue_c queue;
std::unique_ptr<CommEvent_c> commEvent;
std::unique_ptr<MsgReceiver_c> receiver;

ShmComm_c& Comm() {
    return comm;
}

MsgQueue_c& Queue() {
    return queue;
}

int standAlone = 0;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

int ReadFrame(MsgFrame_c& frame) {
    return GetMsg(frame);
}

void ReportReceiveError(const char* text) {
    msgprintf(0, 0, "%s", text);
}

MsgReceiver_c& Receiver() {
    if (!receiver)
        receiver = std::make_unique<MsgReceiver_c>(ReadFrame, ReportReceiveError);
    return *receiver;
}

// The long failure texts of the link have no front end to go to yet.
void LinkPopupToLog(const char* text) {
    puprintf(0, 0, kServerPopupFailure, "%s", text);
}

} // namespace

int LinkOpen() {
    // The handler is set before Open, so that a failure text raised while opening already has a
    // way out.
    ShmCommSetPopupHandler(LinkPopupToLog);
    Comm().Open(2);
    if (!commEvent)
        commEvent = std::make_unique<CommEvent_c>();
    SetHoldsLinkHooks(MsgPending, FlushBackMsgs);
    return 1;
}

void LinkClose() {
    if (commEvent) {
        commEvent->Close();
        commEvent.reset();
    }
    Comm().Close();
}

int LinkIsOpen() {
    return commEvent != nullptr;
}

int LinkBlockAbandoned() {
    return Comm().BlockAbandoned() ? 1 : 0;
}

int LinkRemoveEndedFrontEndNames() {
    return Comm().RemoveEndedFrontEndNames() ? 1 : 0;
}

int GetMsg(MsgFrame_c& buffer) {
    // -1 tells a closed link apart from what GetFrame returns; MsgPending answers 0 in that case,
    // as nothing can be waiting.
    if (!commEvent)
        return -1;
    return GetFrame(Comm(), buffer);
}

int MsgPending() {
    if (!commEvent)
        return 0;
    return Comm().Pending() != 0 ? 1 : 0;
}

int LinkWait() {
    if (!commEvent)
        return -1;
    return commEvent->Wait();
}

void LinkWakeUp() {
    if (commEvent)
        commEvent->WakeUp();
}

int ReceiveMsg(MsgFrame_c& destination) {
    return Receiver().Receive(destination);
}

void SetStandAloneMode(int flag) {
    standAlone = flag;
}

int StandAloneMode() {
    return standAlone;
}

int SndBackMsg(const MsgFrame_c& frame, int32_t payloadSize) {
    // Stand-alone mode drops the frame and returns the flag itself. Otherwise the result is 0, for
    // a refused type as well as for a queued frame, so it does not prove delivery.
    if (standAlone)
        return standAlone;
    if (frame.type < kFirstBackMessage || frame.type > kLastBackMessage) {
        msgprintf(0, 0, "%s: SndBackMsg: Unknown message type %d\n", Name(), frame.type);
        return 0;
    }
    // Queueing first and then flushing keeps the new frame behind any that still wait.
    QueueBackMsg(frame, payloadSize);
    FlushBackMsgs();
    return 0;
}

int QueueBackMsg(const MsgFrame_c& frame, int32_t payloadSize) {
    return Queue().Queue(frame, payloadSize);
}

int FlushBackMsgs() {
    // Nothing goes out before the link is up; the queue keeps it.
    if (!commEvent)
        return 0;
    Queue().Flush([](const MsgFrame_c& frame, int32_t size) { return PutBackMsg(frame, size); });
    return 0;
}

int PutBackMsg(const MsgFrame_c& frame, int32_t payloadSize) {
    // Success means header and payload both went out: a payload of 100 must yield 100 +
    // kMsgHeaderSize.
    return PutFrame(Comm(), frame, payloadSize) == payloadSize + kMsgHeaderSize ? 1 : 0;
}

int BackMsgQueueCount() {
    return Queue().Count();
}

// Drops waiting frames and the receiver's state but leaves the link open; the next ReceiveMsg
// builds a new receiver.
void ResetServerLink() {
    Queue().Clear();
    receiver.reset();
}
