#include "in_place_copy.h"

#include "file_system_kinds.h"
#include "free_room.h"
#include "give_back.h"
#include "held_blocks.h"
#include "platform/signal_cleanup.h"
#include "tolerated_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes all the bytes at the offset, through short writes and interruptions. Returns how many
// went; fewer than `size`, with errno set, when the rest failed.
size_t WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written =
            ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return done;
        }
        if (written == 0) {
            errno = EIO;
            return done;
        }
        done += static_cast<size_t>(written);
    }
    return done;
}

// Copies the bytes from `from` up to `to` of one file into the same place of another. Returns
// where the copy got to: `to`, or, with errno set, the first byte that did not go.
off_t CopyRange(int source, int target, off_t from, off_t to) {
    char block[65536];
    while (from < to) {
        const size_t want = static_cast<size_t>(std::min<off_t>(to - from, sizeof block));
        const ssize_t got = ::pread(source, block, want, from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return from;
        }
        const size_t written = WriteAllAt(target, block, static_cast<size_t>(got), from);
        from += static_cast<off_t>(written);
        if (written != static_cast<size_t>(got))
            return from;
    }
    return from;
}

// The length of the open file, or -1.
off_t LengthOf(int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 ? file.st_size : -1;
}

// The room that writing the first `fillTo` bytes of a file that held `held` (`file` its status
// then) and overwriting the first `overwritten` of its old bytes takes: the blocks of those bytes
// it does not hold and, on a file system that copies on write, the overwritten bytes again; with
// a margin for the file system's own records, where it keeps any (tmpfs takes the pages alone).
// 0 when it takes none.
uintmax_t RoomToWrite(const struct stat& file, const HeldBlocks& held, const struct statfs& system,
                      off_t fillTo, off_t overwritten) {
    const off_t block = BlockSize(system);
    uintmax_t bytes = 0;
    for (const Span& gap : NotHeld(held, 0, RoundUp(fillTo, block)))
        bytes += static_cast<uintmax_t>(RoundUp(gap.to, block) - RoundDown(gap.from, block));
    // At least what the file lacks of blocks for them, where the file system shows no holes.
    const uintmax_t holds = static_cast<uintmax_t>(file.st_blocks) * 512;
    if (static_cast<uintmax_t>(fillTo) > holds)
        bytes = std::max(bytes, static_cast<uintmax_t>(fillTo) - holds);
    if (CopiesOnWrite(system))
        bytes += static_cast<uintmax_t>(RoundUp(overwritten, block));
    if (bytes == 0 || KeepsNoBlockRecords(system))
        return bytes;
    return bytes + bytes / 64 + 2 * static_cast<uintmax_t>(block);
}

// Whether the file system reserves room for the file (fallocate), asked by reserving a block the
// file holds, which takes nothing. True where the file holds no whole block to ask with.
bool ReservesRoom(int fd, const HeldBlocks& held, off_t block) {
    for (const Extent& extent : held.extents) {
        const off_t from = RoundUp(extent.from, block);
        if (!extent.wholeBlocks || from + block > extent.to)
            continue;
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, block) == 0 || !NotOffered(errno);
    }
    return true;
}

// Makes room for the `newSize` bytes of `source` in `target` before its first old byte is
// overwritten, so that a full disk refuses while the old file is whole, and records in `taken`
// what that took. 0, or why it refused.
int MakeRoom(int source, int target, const struct statfs& system, off_t newSize, SaveTaken& taken) {
    const struct stat& old = taken.old;
    const off_t oldSize = old.st_size;
    const off_t overwritten = std::min(newSize, oldSize);
    // A file system that reserves room is refused before it takes any: a reservation refused
    // part way may keep records (ext4's tree of extents) that giving back cannot free. One that
    // cannot reserve finds its room by writing, below.
    bool reserves = true;
    if (!HasRoom(target, system, RoomToWrite(old, taken.before, system, newSize, overwritten))) {
        reserves = ReservesRoom(target, taken.before, taken.block);
        if (reserves)
            return ENOSPC;
    }
    if (reserves && newSize > 0) {
        if (::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0) {
            taken.reservedTo = newSize;
        } else if (NotOffered(errno)) {
            reserves = false;
        } else {
            taken.reservedTo = newSize;
            return errno;
        }
    }
    // What lies beyond the old end goes first, and is synced: it takes the new blocks that a file
    // system which cannot reserve finds only by writing. The old bytes are still whole, and the
    // file is cut back to them if that fails.
    if (newSize > oldSize) {
        taken.madeLength = CopyRange(source, target, oldSize, newSize);
        if (taken.madeLength != newSize || ::fsync(target) != 0)
            return errno;
    }
    // Overwriting the old bytes takes no room on a file system that writes in place, unless the
    // old file has holes that no reservation filled; on one that copies on write it takes as
    // much room again.
    if (!HasRoom(target, system,
                 RoomToWrite(old, taken.before, system, reserves ? 0 : overwritten, overwritten)))
        return ENOSPC;
    return 0;
}

// What an overwrite in place that failed part way left, in words for the user. An overwrite that
// stopped after `newBytes` bytes (the part beyond the old end written before it when `tailNew`),
// in a file now `length` bytes long.
std::string LeftPartlyOverwritten(off_t length, off_t newBytes, off_t oldLength, bool tailNew) {
    const std::string first = "its first " + std::to_string(newBytes) + " bytes";
    const std::string tail = "those after its old " + std::to_string(oldLength);
    std::string fresh;
    if (newBytes > 0 && tailNew)
        fresh = first + " and " + tail + " are new";
    else if (newBytes > 0)
        fresh = first + " are new";
    else if (tailNew)
        fresh = "the bytes after its old " + std::to_string(oldLength) + " are new";
    else
        return "the file is left as it was";
    return "the file is left " + std::to_string(length) + " bytes long: " + fresh +
           ", the rest are still the old file's";
}

// The new content in full, but the old bytes after it could not be cut off.
std::string LeftUncut(off_t length, off_t newLength, const std::string& reason) {
    return "the file holds the new content followed by " + std::to_string(length - newLength) +
           " bytes of the old (cutting it to " + std::to_string(newLength) +
           " bytes failed: " + reason + ")";
}

// The new content in full, but the last sync failed.
std::string LeftUnsynced() {
    return "the file holds the new content, but not all of it may be on disk";
}

// Overwrites the old bytes of `target` with the start of `source`'s `newSize` bytes (the rest
// went beyond the old end before), cuts the file to the new length and syncs it. Only a failing
// disk stops it: 0, or the error with what the file was left with in `left`.
int OverwriteOldBytes(int source, int target, off_t oldSize, off_t newSize, std::string& left) {
    const off_t overwritten = std::min(newSize, oldSize);
    const off_t reached = CopyRange(source, target, 0, overwritten);
    int failure = 0;
    if (reached != overwritten) {
        failure = errno;
        left = LeftPartlyOverwritten(LengthOf(target), reached, oldSize, newSize > oldSize);
    } else if (newSize < oldSize && ::ftruncate(target, newSize) != 0) {
        failure = errno;
        left = LeftUncut(LengthOf(target), newSize, std::strerror(failure));
    } else if (::fsync(target) != 0) {
        failure = errno;
        left = LeftUnsynced();
    }
    return failure;
}

} // namespace

InPlaceCopy::InPlaceCopy(int source, int target) : source_(source), target_(target) {}

InPlaceCopy::~InPlaceCopy() {
    GiveBack();
}

int InPlaceCopy::MakeRoom(std::string& left) {
    if (::fstat(source_, &staged_) != 0 || ::fstat(target_, &old_) != 0 ||
        ::fstatfs(target_, &system_) != 0)
        return errno;
    // Only a regular file's length and room are made and cut: a device or a pipe is no file to
    // copy into in place.
    if (!S_ISREG(old_.st_mode))
        return EINVAL;
    madeLength_ = old_.st_size;
    reservedTo_ = 0;
    // From here no signal cuts the save: one that comes waits until the copy is done, or the
    // file is as it was.
    held_ = std::make_unique<SignalsHeld>();
    // What the old file holds is read before anything is taken, so that a refusal gives back
    // only what the save took: the file keeps its old bytes, length and room.
    before_ = BlocksHeld(target_);
    SaveTaken taken = Taken();
    const int failure = platform::MakeRoom(source_, target_, system_, staged_.st_size, taken);
    madeLength_ = taken.madeLength;
    reservedTo_ = taken.reservedTo;
    roomMade_ = true;
    if (failure != 0) {
        left = GiveBack();
        held_.reset();
    }
    return failure;
}

int InPlaceCopy::Overwrite(std::string& left) {
    roomMade_ = false;
    const int failure = OverwriteOldBytes(source_, target_, old_.st_size, staged_.st_size, left);
    held_.reset();
    return failure;
}

std::string InPlaceCopy::GiveBack() {
    std::string left;
    if (roomMade_ && (reservedTo_ > 0 || madeLength_ > old_.st_size))
        left = platform::GiveBack(target_, Taken());
    roomMade_ = false;
    held_.reset();
    return left;
}

SaveTaken InPlaceCopy::Taken() const {
    return SaveTaken{old_, before_, BlockSize(system_), madeLength_, reservedTo_};
}

} // namespace platform
