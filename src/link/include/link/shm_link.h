#pragma once

#include "platform/instance_lock.h"
#include "platform/shared_memory.h"

#include <cstdint>
#include <string>
#include <vector>

// The shared-memory block between the front end and the graphics server: two
// one-way ring queues behind two headers of four 32-bit words each.
//
//   bytes 0-15      header A {start, write, read, end}
//   bytes 16-31     header B
//   bytes 32-32783  ring A: back-messages, server to front end
//   bytes 32784-    ring B: commands, front end to server
//
// A record in a ring is a 32-bit length n followed by n bytes; either part may
// wrap from the ring's last byte to its first.

inline constexpr int32_t kShmBlockSize = 65536;
inline constexpr int32_t kShmRingCapacity = 32752;
inline constexpr int32_t kShmRingAStart = 32;
inline constexpr int32_t kShmRingAEnd = 32783;
inline constexpr int32_t kShmRingBStart = 32784;
inline constexpr int32_t kShmRingBEnd = 65535;
// Exit code of a program whose link block cannot be created or mapped; each
// program's table of exit codes names it. It has a code of its own: -1 would
// read as 255, the server's hard memory limit.
inline constexpr int kShmLinkFailureExitCode = 12;

// The longest record either side writes or accepts: one message frame.
inline constexpr int32_t kShmMaxRecord = 3096;

// System names of the block ("/MMFSharedData") and of the link event
// ("/quorCommEventSem"), both followed by the link's suffix: the value of the
// environment variable QUOR_LINK_SUFFIX when it is set (a '/' taken as '_', at
// most 100 characters), else the suffix ChooseLinkSuffix gave this run, else
// none.
std::string LinkBlockName();
std::string LinkEventName();
// The front end, before it makes the link: where QUOR_LINK_SUFFIX is not set,
// gives the link names of this run's own, made of the user's id and digits
// nobody can foresee (platform::RunOwnNamePart), so that no other user's run
// meets them and no other user can make them first.
void ChooseLinkSuffix();
// Whether QUOR_LINK_SUFFIX gives the link's suffix (else the names are the
// run's own, or have none).
bool LinkSuffixGiven();
// The environment of the server the front end starts ("NAME=value" texts):
// this process's, with QUOR_LINK_SUFFIX set to the link's suffix, so that the
// server opens the names made here.
std::vector<std::string> LinkServerEnvironment();

// Where the long failure texts of the link go (the front end's pop-up). Without
// a handler they are written to the debug log.
using LinkPopupHandler = void (*)(const char* text);
void ShmCommSetPopupHandler(LinkPopupHandler handler);
// Tells such a text: through the handler, else in the debug log.
void ShowLinkFailure(const char* text);

struct ShmRingHeader {
    int32_t start;
    int32_t write;
    int32_t read;
    int32_t end;
};

// The ring unit. Mode 1 (front end) creates the block, mode 2 (server)
// attaches to it. Each ring has one writer and one reader and no lock: the
// writer alone stores `write`, the reader alone stores `read`, and an offset
// word is stored only after the bytes it covers are in place.
class ShmComm_c {
public:
    ShmComm_c() = default;
    ~ShmComm_c();
    ShmComm_c(const ShmComm_c&) = delete;
    ShmComm_c& operator=(const ShmComm_c&) = delete;

    // Maps the block. Ends the program with kShmLinkFailureExitCode when the block
    // cannot be created or mapped, or, in mode 1, when it already exists and
    // some process still holds it (a block left by processes that have all
    // ended is replaced). In mode 1 without QUOR_LINK_SUFFIX, whose names tell
    // no two runs of a user apart, the front end first takes its user's
    // instance lock (platform::InstanceLock "quor-link"), held for the object's
    // life: where another front end of the user holds it, the program ends as
    // where the block exists, before anything is made; where no lock can be
    // had (no private folder for it), that is logged and the link goes on. In
    // mode 2 with no block to attach to, the rings are laid out in a block of
    // this process's own, which leaves nothing behind.
    void Open(int mode);
    // Unmaps the block; the process that created it also removes its name.
    void Close();

    // Appends a record of n bytes (1 to kShmMaxRecord) to the write ring,
    // waiting up to about 10 ms for room. Returns n, or -1 when the ring stayed
    // too full or the record cannot be sent.
    int Put(const void* data, int32_t n);
    // Takes the next record of the read ring into a buffer of bufferSize
    // bytes. Returns its length, or 0 when the ring is empty. A record whose
    // length does not fit the buffer or the ring is logged and the unread part
    // of the ring is dropped, so that the next record is read in step again;
    // that call returns 0.
    int Get(void* buffer, int32_t bufferSize = kShmMaxRecord);
    // Nonzero when the read ring holds a record.
    int Pending();
    // Free bytes of the write ring, from the write cache.
    int32_t FreeSpace() const;

    // Move k bytes at the cached read or write offset, wrapping from the
    // ring's end to its start, and advance the cached offset. They act on
    // offsets that Get and Put have checked.
    void ReadBytes(void* buffer, int32_t k);
    void WriteBytes(const void* data, int32_t k);

    int Installed() const { return installed_; }
    // Mode 2: true when the block attached to was held by no other process,
    // so that no front end is at its other end.
    bool BlockAbandoned() const { return block_.OpenedAbandoned(); }
    // Mode 2, once the front end has ended without removing its names: removes
    // the names of the block and of the link event, when no other process
    // holds the block and no later front end has made its own. Other holders,
    // such as the last threads of a front end killed outright, are waited for
    // a while. The block stays mapped until Close. True when the names were
    // removed.
    bool RemoveEndedFrontEndNames();
    unsigned char* Base() const { return base_; }
    int32_t Capacity() const { return capacity_; }

private:
    // Loads the shared header into the cache; false (logged) when its offsets
    // lie outside the ring.
    bool LoadHeader(const ShmRingHeader* shared, ShmRingHeader& cache, const char* ring);
    static void StoreOffset(int32_t* word, int32_t value);
    void InitHeaders();
    [[noreturn]] void Fail(const char* logText, const char* popupText);
    // Mode 1 without QUOR_LINK_SUFFIX: takes the instance lock, or ends the
    // program where another front end of the user holds it.
    void HoldInstanceLock();

    unsigned char* base_ = nullptr;
    int32_t capacity_ = kShmRingCapacity;
    int installed_ = 0;
    ShmRingHeader* readHeader_ = nullptr;
    ShmRingHeader* writeHeader_ = nullptr;
    ShmRingHeader writeCache_{};
    ShmRingHeader readCache_{};
    // The layout this side expects of each ring; start and end are taken from
    // it, never from the shared words.
    ShmRingHeader readLayout_{};
    ShmRingHeader writeLayout_{};
    platform::SharedMemory block_;
    platform::InstanceLock instance_;
};
