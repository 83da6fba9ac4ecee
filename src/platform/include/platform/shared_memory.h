#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// A block of memory that processes share under a system name ("/name"), the
// stand-in for a named file mapping.
//
// The process that creates a name owns it: it removes the name when it closes
// the block, or when it exits with the block still open. A process forked
// from the owner never removes it. Every process that has a named block open
// holds it until it closes it or ends, so that a block still in use can be
// told from one left behind by processes that have all ended.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Makes a zero-filled block of size bytes, this user's alone (mode 0600),
    // under a name that must be free: a name that exists already is never
    // taken over. Returns 0 or the system's error number (EEXIST when the
    // name is taken).
    int Create(const std::string& name, size_t size);
    // Opens the block of an existing name, when it is this user's own and no
    // other user may read or write it, as Create makes it. Returns 0 or the
    // system's error number: ENOENT when there is none, EPERM when it is
    // another user's, others may use it, or it is no regular file.
    int Open(const std::string& name);
    // True when the block that Open found was held by no other process: one
    // left behind by processes that have all ended.
    bool OpenedAbandoned() const { return openedAbandoned_; }
    // Makes and maps a zero-filled block of size bytes that has no name; it is
    // shared only with processes forked from this one and leaves nothing
    // behind. Returns 0 or the system's error number.
    int CreatePrivate(size_t size);
    // Maps the first size bytes of the block made or opened, for reading and
    // writing. Returns 0 or the system's error number: EINVAL when the block
    // holds fewer bytes, EBADF when none is open. A block mapped already is
    // kept as it is: 0 when it holds size bytes.
    int Map(size_t size);
    // Unmaps and closes the block; the owner also removes its name.
    void Close();
    // For a block opened by name whose creator has ended: removes the name
    // when no other process holds the block and the name still stands for
    // the block open here (none made since under it), then runs `alsoRemove`
    // while no other process can take the name. Other holders are waited for
    // up to `patience`: a process seen ended may let go of its files a while
    // later. The block stays open and mapped until Close. True when the name
    // was removed.
    bool RemoveNameOfEndedOwner(const std::function<void()>& alsoRemove = {},
                                std::chrono::milliseconds patience = {});

    bool IsOpen() const { return fd_ >= 0 || data_ != nullptr; }
    // The mapped bytes, nullptr before Map.
    void* Data() const { return data_; }
    size_t Size() const { return size_; }

    // Removes a name; processes that have the block open keep it until they
    // close it. Returns 0 or the system's error number.
    static int Remove(const std::string& name);

    enum class Leftover {
        Absent,  // there is no block of that name
        Removed, // the block was abandoned and its name is removed
        Kept,    // a process holds it, it is another user's, or not of that size
    };
    // Removes the block of a name when it is this user's own, exactly size
    // bytes long and no process holds it any more: one left by processes
    // that ended without removing it. Another user's block is kept.
    static Leftover RemoveAbandoned(const std::string& name, size_t size);

private:
    int fd_ = -1;
    void* data_ = nullptr;
    size_t size_ = 0;
    std::string name_;
    int owner_ = 0; // process that created the name
    bool openedAbandoned_ = false;
};

// A part that makes a system name (of a block, of an event) this user's and this run's own:
// "_<user id>_<16 hexadecimal digits>", the digits drawn from the system's random source, so
// that no other user can foresee the name and make it first.
std::string RunOwnNamePart();

} // namespace platform
