#pragma once

#include "link/back_messages.h"
#include "link/message_frame.h"

#include <cstdint>

// The server's side of the link to the front end: it attaches to the
// shared-memory block and the link event that the front end made, reads
// commands (merging runs of like commands into the newest) and sends
// back-messages through a send queue, so that a back-message that finds the
// ring full waits there for a later flush. Main thread only.

// Attaches to the block and opens the link event (retrying for about 6 s).
// Ends the program when either fails (exit codes of the link). Returns 1.
int LinkOpen();
// Closes the link events and detaches from the block.
void LinkClose();
// Nonzero once LinkOpen has run and until LinkClose.
int LinkIsOpen();
// Nonzero when the block LinkOpen attached to was held by no other process:
// names left behind by a front end that has ended.
int LinkBlockAbandoned();
// Once the front end has ended: removes the names of the link's block and
// event, which a front end that was killed leaves behind, unless another
// process holds the block. 1 when they were removed.
int LinkRemoveEndedFrontEndNames();

// The next command frame: 1 when one was read, -2 when none waits, -1 when
// the link was never opened.
int GetMsg(MsgFrame_c& buffer);
// 1 when a command waits in the ring, else 0.
int MsgPending();
// Waits at most 50 ms for the link event or the wake-up event: 0 link, 1
// wake-up, -1 time-out or no link.
int LinkWait();
// Sets the wake-up event from any thread (the graphics window's thread).
void LinkWakeUp();

// The next command with merging: 1 with the command in destination, -2 when
// none waits, -1 when the link is not open or failed while merging.
int ReceiveMsg(MsgFrame_c& destination);

// In stand-alone mode no back-message is ever sent.
void SetStandAloneMode(int standAlone);
int StandAloneMode();

// Queues a back-message of the given payload size and flushes the queue.
// Returns 0; in stand-alone mode it does nothing and returns the nonzero
// stand-alone flag. A type outside 1-47 sends nothing and is reported in the
// messages window.
int SndBackMsg(const MsgFrame_c& frame, int32_t payloadSize);
// The same for a back-message record of the link's payload tables: only the records the link
// lists as sent by the server (link/back_messages.h).
template <class Message>
requires kIsBackMessageRecord<Message>
int SndBackMsg(const Message& message) {
    return SndBackMsg(message.ToFrame(), Message::kPayloadSize);
}

// Appends a copy of the frame to the send queue; 1 when queued.
int QueueBackMsg(const MsgFrame_c& frame, int32_t payloadSize);
// Sends queued frames in order until the ring refuses one, which stays first.
// Returns 0.
int FlushBackMsgs();
// Puts one frame into the ring: 1 when it went in whole.
int PutBackMsg(const MsgFrame_c& frame, int32_t payloadSize);
// Frames waiting in the send queue.
int BackMsgQueueCount();
// Drops every queued frame and any held-over command; for tests.
void ResetServerLink();
