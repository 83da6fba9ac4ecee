/*
 * Keeps messages in a list, newest in front, and sends them oldest first, deleting each only after
 * its send succeeded, so a failed send leaves that message and the later ones for the next Flush.
 */
#include "link/message_queue.h"

#include "ssclib/debug_log.h"

int MsgQueue_c::Queue(const MsgFrame_c& frame, int32_t size) {
    if (size < 0 || size > kMsgPayloadSize) {
        ssDebugPrintf("Message of type %d with a payload of %d bytes not queued", frame.type, size);
        return 0;
    }
    MsgQueueEntry entry;
    entry.frame = frame;
    entry.size = size;
    list_.InsertFirst(entry);
    return 1;
}

int MsgQueue_c::Flush(const Sender& send) {
    int sent = 0;
    ssListIterator<MsgQueueEntry> oldest(list_, 1);
    while (MsgQueueEntry* entry = oldest.Next()) {
        if (!send(entry->frame, entry->size))
            break;
        oldest.Delete();
        ++sent;
    }
    return sent;
}

int MsgQueue_c::Flush(ShmComm_c& comm) {
    return Flush([&comm](const MsgFrame_c& frame, int32_t size) {
        // Only a put of the whole record, header included, counts as sent.
        return PutFrame(comm, frame, size) == size + kMsgHeaderSize;
    });
}
