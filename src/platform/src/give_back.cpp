#include "give_back.h"

#include "proc_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A descriptor that reads the file open as `fd` (which may be open for writing alone), or -1
// where this user may not read it, or /proc is not the kernel's (no block is then taken for zeros).
int Reader(int fd) {
    return ReopenDescriptor(fd, O_RDONLY);
}

// Whether the bytes of [from, to) that the file has read as zeros; false where they cannot be read.
bool ReadsAsZeros(int reader, off_t from, off_t to) {
    char bytes[65536];
    while (from < to) {
        const ssize_t got = ::pread(
            reader, bytes, static_cast<size_t>(std::min<off_t>(to - from, sizeof bytes)), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true; // the rest lies beyond the end
        if (std::any_of(bytes, bytes + got, [](char byte) { return byte != 0; }))
            return false;
        from += got;
    }
    return true;
}

// A stretch of a file that a refused save may have taken, and whether it is certainly zeros
// (unwritten room) or must be read to tell.
struct Taken {
    Span span;
    bool zeros;
};

// What the file holds now that it did not hold before the save. Where the file system cannot
// tell its blocks, that is everything not found as data before, up to the end of the room
// reserved or of the file; but nothing where the old file held room that was not found: room
// reserved and not written cannot be told from holes there, and may be the old file's own. (tmpfs,
// such a file system, itself takes back all of a reservation it refuses.)
std::vector<Taken> TakenSince(const SaveTaken& taken, const HeldBlocks& now, off_t length) {
    std::vector<Taken> found;
    if (!now.told) {
        if (HoldsUnseenRoom(taken.old, taken.before))
            return found;
        const off_t end = RoundUp(std::max(taken.reservedTo, length), taken.block);
        for (const Span& gap : NotHeld(taken.before, 0, end))
            found.push_back({gap, false});
        return found;
    }
    for (const Extent& extent : now.extents)
        for (const Span& gap : NotHeld(taken.before, extent.from, extent.to))
            found.push_back({gap, extent.unwritten});
    return found;
}

// Punches out the whole blocks of what the save took that read as zeros, so that no byte
// changes: the room a reservation took and nobody wrote into. 0, or the first error.
int PunchTaken(int fd, int reader, const std::vector<Taken>& taken, off_t block) {
    int error = 0;
    const auto punch = [&](off_t from, off_t to) {
        if (from < to &&
            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from) != 0 &&
            error == 0)
            error = errno;
    };
    for (const Taken& piece : taken) {
        const off_t from = RoundUp(piece.span.from, block);
        const off_t to = RoundDown(piece.span.to, block);
        if (piece.zeros) {
            punch(from, to);
            continue;
        }
        // Block by block, punched in runs.
        off_t run = from;
        for (off_t at = from; at < to; at += block) {
            if (reader < 0 || !ReadsAsZeros(reader, at, at + block)) {
                punch(run, at);
                run = at + block;
            }
        }
        punch(run, to);
    }
    return error;
}

// Whether the file holds blocks it did not hold before beyond `from`.
bool HoldsNewBeyond(const HeldBlocks& before, const HeldBlocks& now, off_t from) {
    return std::any_of(now.extents.begin(), now.extents.end(), [&](const Extent& extent) {
        return extent.to > from && !NotHeld(before, std::max(from, extent.from), extent.to).empty();
    });
}

// Cuts a file that the save made longer back to its old length. The block that holds the old end
// goes too where the old file certainly did not hold it and it still reads as zeros (a cut at the
// old length would keep it): the file is cut to that block's start and set to its old length
// again.
bool CutBack(int fd, int reader, const SaveTaken& taken) {
    const off_t length = taken.old.st_size;
    const off_t start = RoundDown(length, taken.block);
    off_t cut = length;
    if (start < length && !HoldsUnseenRoom(taken.old, taken.before)) {
        const std::vector<Span> gaps = NotHeld(taken.before, start, start + taken.block);
        if (gaps.size() == 1 && gaps[0].from == start && gaps[0].to == start + taken.block &&
            reader >= 0 && ReadsAsZeros(reader, start, length))
            cut = start;
    }
    return ::ftruncate(fd, cut) == 0 && (cut == length || ::ftruncate(fd, length) == 0);
}

// Reserves again the room the old file held beyond its end, which cutting the file drops.
void ReserveBeyondEnd(int fd, const HeldBlocks& before, off_t block) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return;
    const off_t end = RoundUp(now.st_size, block);
    for (const Extent& extent : before.extents)
        if (extent.to > end) {
            const off_t from = std::max(end, extent.from);
            // Room only: where it cannot be had again, the file's bytes are still whole.
            ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, extent.to - from);
        }
}

// Gives back the blocks a refused save took that the old file did not hold and nobody wrote into
// since, beyond its end too; sets `cut` where that took a cut at the length. 0, or the first
// error.
int GiveBackBlocks(int fd, int reader, const SaveTaken& taken, bool& cut) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    const HeldBlocks after = BlocksHeld(fd);
    int error = PunchTaken(fd, reader, TakenSince(taken, after, now.st_size), taken.block);
    // Some file systems (ext4) punch nothing beyond the page that holds the end: the room
    // reserved there goes only with a cut at the length, unless the length changed meanwhile.
    struct stat still {};
    if (after.told &&
        HoldsNewBeyond(taken.before, BlocksHeld(fd), RoundUp(now.st_size, taken.block)) &&
        ::fstat(fd, &still) == 0 && still.st_size == now.st_size) {
        if (::ftruncate(fd, now.st_size) != 0 && error == 0)
            error = errno;
        cut = true;
    }
    return error;
}

// What a refused save left in the file, in words for the user.
std::string LeftRoomTaken(const std::string& reason) {
    return "the room reserved for it could not be given back (" + reason + ")";
}

std::string LeftLonger(off_t length, off_t oldLength, const std::string& why) {
    return "the file is left " + std::to_string(length) +
           " bytes long, with new bytes after its old " + std::to_string(oldLength) + " (" + why +
           ")";
}

std::string LeftUncutBack(int fd, off_t oldLength, const std::string& reason) {
    struct stat left {};
    const std::string why = "cutting it back failed: " + reason;
    if (::fstat(fd, &left) != 0 || left.st_size == oldLength)
        return LeftRoomTaken(reason);
    if (left.st_size > oldLength)
        return LeftLonger(left.st_size, oldLength, why);
    return "the file is left " + std::to_string(left.st_size) +
           " bytes long, short of the zeros that ended its old " + std::to_string(oldLength) +
           " (" + why + ")";
}

std::string LeftUnsyncedCutBack(off_t oldLength, const std::string& reason) {
    return "the file was cut back to its old " + std::to_string(oldLength) +
           " bytes, but that may not be on disk (" + reason + ")";
}

} // namespace

std::string GiveBack(int fd, const SaveTaken& taken) {
    const off_t oldLength = taken.old.st_size;
    const int reader = Reader(fd);
    std::string left;
    bool cutBack = false;
    struct stat now {};
    if (taken.madeLength > oldLength && ::fstat(fd, &now) == 0) {
        if (now.st_size != taken.madeLength) {
            // Another program changed the length meanwhile: what lies beyond the old end stays.
            if (now.st_size > oldLength)
                left = LeftLonger(now.st_size, oldLength, "another program changed its length");
        } else if (CutBack(fd, reader, taken)) {
            cutBack = true;
        } else {
            left = LeftUncutBack(fd, oldLength, std::strerror(errno));
            if (reader >= 0)
                ::close(reader);
            return left;
        }
    }
    bool cut = cutBack;
    const int roomError = GiveBackBlocks(fd, reader, taken, cut);
    if (cut)
        ReserveBeyondEnd(fd, taken.before, taken.block);
    if (reader >= 0)
        ::close(reader);
    if (::fsync(fd) != 0 && cutBack)
        return LeftUnsyncedCutBack(oldLength, std::strerror(errno));
    if (roomError != 0 && left.empty())
        return LeftRoomTaken(std::strerror(roomError));
    return left;
}

} // namespace platform
