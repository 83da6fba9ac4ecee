#include "link/shm_link.h"

#include "platform/auto_reset_event.h"

#include "ssclib/debug_log.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A writer checks for room this many times, 1 ms apart, before it gives up.
constexpr int kPutChecks = 11;

// How long a server waits for other holders of the block to let go of a front
// end's names once the front end is seen ended. A front end killed outright
// holds its files until its last thread has ended, which on a loaded machine
// may be a good while after its process is seen ended.
constexpr std::chrono::milliseconds kEndedFrontEndPatience(5000);

constexpr ShmRingHeader kRingA = {kShmRingAStart, kShmRingAStart, kShmRingAStart, kShmRingAEnd};
constexpr ShmRingHeader kRingB = {kShmRingBStart, kShmRingBStart, kShmRingBStart, kShmRingBEnd};

constexpr const char* kNotMapped =
    " Unable to map communications buffer.\n"
    " Make sure another copy of quor3D or quorWIN is not executing.\n"
    " Program exitting";
constexpr const char* kExists = " Communications buffer already exsists.\n"
                                " Make sure another copy of quor3D or quorWIN is not executing.\n"
                                " Program exitting";
// The name of the lock that one front end of a user holds where the link's names are the run's
// own.
constexpr const char* kInstanceLockName = "quor-link";

constexpr const char* kNotComplete =
    " Unable to complete shared memory mapping of communications buffer.\n"
    " Make sure another copy of quor3D or quorWIN is not executing.\n"
    " Program exitting";

LinkPopupHandler popupHandler = nullptr;

int32_t LoadWord(const int32_t* word) {
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

const char* RingName(const ShmRingHeader& layout) {
    return layout.start == kShmRingAStart ? "A" : "B";
}

// Bytes waiting in a ring whose offsets lie within it.
int32_t Used(const ShmRingHeader& ring, int32_t capacity) {
    return ring.write >= ring.read ? ring.write - ring.read : capacity - (ring.read - ring.write);
}

bool InRing(const ShmRingHeader& ring, int32_t offset) {
    return offset >= ring.start && offset <= ring.end + 1;
}

// Removes a block left by a front end that ended without removing it: full
// size and held by no process. True when the name is free now.
bool RemoveStaleBlock(const std::string& name) {
    switch (platform::SharedMemory::RemoveAbandoned(name, kShmBlockSize)) {
    case platform::SharedMemory::Leftover::Absent:
        return true;
    case platform::SharedMemory::Leftover::Removed:
        ssDebugPrintf("Removed the communications buffer of a link that has ended");
        return true;
    case platform::SharedMemory::Leftover::Kept:
        break;
    }
    return false;
}

} // namespace

void ShmCommSetPopupHandler(LinkPopupHandler handler) {
    popupHandler = handler;
}

ShmComm_c::~ShmComm_c() {
    Close();
}

void ShowLinkFailure(const char* text) {
    if (popupHandler != nullptr)
        popupHandler(text);
    else
        ssDebugPrintf("%s", text);
}

void ShmComm_c::Fail(const char* logText, const char* popupText) {
    ssDebugPrintf("%s", logText);
    ShowLinkFailure(popupText);
    Close();
    std::exit(kShmLinkFailureExitCode);
}

void ShmComm_c::HoldInstanceLock() {
    using State = platform::InstanceLock::State;
    const State state = instance_.Take(kInstanceLockName);
    if (state == State::HeldElsewhere) {
        ssDebugPrintf("Another copy of the front end holds %s", instance_.Path().c_str());
        Fail("Communications buffer already exsists!", kExists);
    }
    if (state == State::NoPlace)
        ssDebugPrintf("No lock keeps a second copy of the front end out (%s): it may run beside "
                      "this one, on link names of its own",
                      instance_.Error().c_str());
    else if (!instance_.Error().empty())
        ssDebugPrintf("Front end lock %s (%s)", instance_.Path().c_str(),
                      instance_.Error().c_str());
}

void ShmComm_c::InitHeaders() {
    auto* headers = reinterpret_cast<ShmRingHeader*>(base_);
    headers[0] = kRingA;
    headers[1] = kRingB;
}

void ShmComm_c::Open(int mode) {
    if (installed_)
        return;
    const std::string name = LinkBlockName();
    if (mode == 1) {
        // Names of the run's own are always free, so they cannot tell that another front end
        // of this user's runs: the lock tells it, as a name given to both does.
        if (!LinkSuffixGiven())
            HoldInstanceLock();
        // The block stays held by this process, which tells a later front end
        // that it is in use.
        int error = block_.Create(name, kShmBlockSize);
        if (error == EEXIST && RemoveStaleBlock(name))
            error = block_.Create(name, kShmBlockSize);
        if (error == EEXIST)
            Fail("Communications buffer already exsists!", kExists);
        if (error != 0)
            Fail("Unable to map communications buffer!", kNotMapped);
        if (block_.Map(kShmBlockSize) != 0)
            Fail("Unable to complete shared memory mapping of communications buffer!",
                 kNotComplete);
        base_ = static_cast<unsigned char*>(block_.Data());
        InitHeaders();
        readLayout_ = kRingA;
        writeLayout_ = kRingB;
    } else {
        int error = block_.Open(name);
        if (error == 0) {
            if (block_.Map(kShmBlockSize) != 0)
                Fail("Unable to complete shared memory mapping of communications buffer!",
                     kNotComplete);
            base_ = static_cast<unsigned char*>(block_.Data());
        } else {
            if (error == EPERM)
                ssDebugPrintf("The communications buffer %s is not this user's own, or others "
                              "may use it: it is not opened",
                              name.c_str());
            if (error != ENOENT)
                Fail("Unable to map communications buffer!", kNotMapped);
            // No front end has made the block: run on a fresh block of our
            // own, which leaves no name behind; the link event, made by the
            // front end after the block, decides whether the server goes on.
            if (block_.CreatePrivate(kShmBlockSize) != 0)
                Fail("Unable to complete shared memory mapping of communications buffer!",
                     kNotComplete);
            base_ = static_cast<unsigned char*>(block_.Data());
            InitHeaders();
        }
        readLayout_ = kRingB;
        writeLayout_ = kRingA;
    }
    auto* headers = reinterpret_cast<ShmRingHeader*>(base_);
    readHeader_ = readLayout_.start == kShmRingAStart ? &headers[0] : &headers[1];
    writeHeader_ = writeLayout_.start == kShmRingAStart ? &headers[0] : &headers[1];
    readCache_ = readLayout_;
    writeCache_ = writeLayout_;
    capacity_ = kShmRingCapacity;
    installed_ = 1;
}

bool ShmComm_c::RemoveEndedFrontEndNames() {
    if (!installed_)
        return false;
    const std::string event = LinkEventName();
    // The event goes first: a front end makes the block before its event.
    return block_.RemoveNameOfEndedOwner([&event] { platform::AutoResetEvent::Remove(event); },
                                         kEndedFrontEndPatience);
}

void ShmComm_c::Close() {
    block_.Close();
    base_ = nullptr;
    readHeader_ = nullptr;
    writeHeader_ = nullptr;
    installed_ = 0;
}

bool ShmComm_c::LoadHeader(const ShmRingHeader* shared, ShmRingHeader& cache, const char* ring) {
    const ShmRingHeader& layout = &cache == &readCache_ ? readLayout_ : writeLayout_;
    cache.start = layout.start;
    cache.end = layout.end;
    const int32_t write = LoadWord(&shared->write);
    const int32_t read = LoadWord(&shared->read);
    cache.write = write;
    cache.read = read;
    if (InRing(cache, write) && InRing(cache, read))
        return true;
    ssDebugPrintf("Link ring %s: offsets out of range (read %d, write %d)", ring, read, write);
    // No arithmetic ever sees an offset outside the ring: a bad one is set
    // in step with the other (the ring seen empty), or both go to the ring's
    // start.  The shared words are left to their owners.
    if (InRing(cache, write))
        cache.read = write;
    else if (InRing(cache, read))
        cache.write = read;
    else
        cache.read = cache.write = cache.start;
    return false;
}

void ShmComm_c::StoreOffset(int32_t* word, int32_t value) {
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

int32_t ShmComm_c::FreeSpace() const {
    const ShmRingHeader& ring = writeCache_;
    if (ring.write == ring.read)
        return capacity_;
    if (ring.write < ring.read)
        return ring.read - ring.write - 1;
    return capacity_ - (ring.write - ring.read);
}

void ShmComm_c::WriteBytes(const void* data, int32_t k) {
    ShmRingHeader& ring = writeCache_;
    const auto* in = static_cast<const unsigned char*>(data);
    int32_t left = ring.end - ring.write + 1;
    if (ring.write >= ring.read && left < k) {
        if (left > 0)
            std::memcpy(base_ + ring.write, in, left);
        std::memcpy(base_ + ring.start, in + left, k - left);
        ring.write = ring.start + (k - left);
    } else {
        std::memcpy(base_ + ring.write, in, k);
        ring.write += k;
    }
}

void ShmComm_c::ReadBytes(void* buffer, int32_t k) {
    ShmRingHeader& ring = readCache_;
    auto* out = static_cast<unsigned char*>(buffer);
    int32_t left = ring.end - ring.read + 1;
    if (ring.read >= ring.write && left < k) {
        if (left > 0)
            std::memcpy(out, base_ + ring.read, left);
        std::memcpy(out + left, base_ + ring.start, k - left);
        ring.read = ring.start + (k - left);
    } else {
        std::memcpy(out, base_ + ring.read, k);
        ring.read += k;
    }
}

int ShmComm_c::Put(const void* data, int32_t n) {
    if (!installed_)
        return -1;
    const char* ring = RingName(writeLayout_);
    if (n <= 0 || n > kShmMaxRecord) {
        ssDebugPrintf("Link ring %s: a record of %d bytes cannot be sent", ring, n);
        return -1;
    }
    for (int check = 1;; ++check) {
        if (!LoadHeader(writeHeader_, writeCache_, ring))
            return -1;
        if (FreeSpace() >= n + 5)
            break;
        if (check >= kPutChecks)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WriteBytes(&n, sizeof n);
    WriteBytes(data, n);
    // Publishing the offset last makes the whole record visible at once.
    StoreOffset(&writeHeader_->write, writeCache_.write);
    return n;
}

int ShmComm_c::Get(void* buffer, int32_t bufferSize) {
    if (!installed_)
        return 0;
    const char* ring = RingName(readLayout_);
    if (!LoadHeader(readHeader_, readCache_, ring)) {
        // The reader owns its offset: one out of range is set back in step
        // with a sound write offset, dropping what was waiting.
        const int32_t shared = LoadWord(&readHeader_->read);
        if (shared != readCache_.read && InRing(readLayout_, LoadWord(&readHeader_->write)))
            StoreOffset(&readHeader_->read, readCache_.read);
        return 0;
    }
    if (readCache_.write == readCache_.read)
        return 0;
    const int32_t used = Used(readCache_, capacity_);
    const int32_t at = readCache_.read;
    int32_t n = 0;
    if (used >= static_cast<int32_t>(sizeof n))
        ReadBytes(&n, sizeof n);
    const int32_t limit = bufferSize < kShmMaxRecord ? bufferSize : kShmMaxRecord;
    if (n <= 0 || n > limit || n > used - static_cast<int32_t>(sizeof n)) {
        // Without a sound length the records behind it cannot be found: drop
        // everything waiting and go on from the writer's offset.
        ssDebugPrintf("Link ring %s: bad record length %d at offset %d; %d waiting bytes dropped",
                      ring, n, at, used);
        readCache_.read = readCache_.write;
        StoreOffset(&readHeader_->read, readCache_.read);
        return 0;
    }
    ReadBytes(buffer, n);
    StoreOffset(&readHeader_->read, readCache_.read);
    return n;
}

int ShmComm_c::Pending() {
    if (!installed_)
        return 0;
    if (!LoadHeader(readHeader_, readCache_, RingName(readLayout_)))
        return 0;
    return readCache_.write != readCache_.read;
}
