/*
 * Reads and patches netCDF classic headers through plain file descriptors, without opening the
 * file in netCDF. HeaderWalk moves one read position forward through the lists and fills the
 * caller's TXClassicHeader; the first step that fails returns false and ends the walk, and refused
 * and pastEnd tell some of the reasons. TXWalkClassicHeader checks the magic before the walk,
 * which starts behind it, and TXUnopenedFileReason turns the outcome into words. The two record
 * count functions need no walk, because the count directly follows the magic.
 */
#include "netcdf/classic_header.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Tags of the header's lists.
constexpr uint32_t dimensionTag = 0x0A;
constexpr uint32_t variableTag = 0x0B;
constexpr uint32_t attributeTag = 0x0C;

// Serves for one walk: the position is not reset. It keeps a reference to the header, which must
// outlive it, and leaves the descriptor open.
class HeaderWalk {
public:
    HeaderWalk(int fd, int version, uint64_t size, TXClassicHeader& header)
        : fd_(fd), wide_(version == 5), version_(version), size_(size), header_(header) {}

    // False once the file ends, a name is too long or a count passes the file.
    bool Walk() {
        uint64_t ignored;
        if (!Count(&ignored)) // number of records
            return false;
        // The order is that of the file; since a list's end is known only by reading it, none can
        // be skipped or swapped.
        return List(dimensionTag, [this] { return Dimension(); }) &&
               List(attributeTag, [this] { return Attribute(); }) &&
               List(variableTag, [this] { return Variable(); });
    }

private:
    bool Bytes(unsigned char* out, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // The window is refilled when the position has left it, also after a Skip beyond it,
            // and at the first read, when its length is 0. A read of 0 bytes means the file ended;
            // a failed read sets neither flag.
            if (at_ < windowStart_ || at_ - windowStart_ >= windowLength_) {
                const ssize_t got = ::pread(fd_, window_, sizeof window_, static_cast<off_t>(at_));
                if (got == 0)
                    return PastEnd();
                if (got < 0)
                    return false;
                windowStart_ = at_;
                windowLength_ = static_cast<uint64_t>(got);
            }
            out[i] = window_[at_ - windowStart_];
            ++at_;
        }
        return true;
    }
    bool Word(uint32_t* out) {
        unsigned char b[4];
        if (!Bytes(b, 4))
            return false;
        *out = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
               static_cast<uint32_t>(b[2]) << 8 | b[3];
        return true;
    }
    // A count: 32 bits, or 64 in the 64-bit data format.
    bool Count(uint64_t* out) {
        uint32_t high = 0, low = 0;
        if (wide_ && !Word(&high))
            return false;
        if (!Word(&low))
            return false;
        *out = static_cast<uint64_t>(high) << 32 | low;
        return true;
    }
    // An offset: 32 bits in the classic format, else 64.
    bool Offset(uint64_t* out) {
        uint32_t high = 0, low = 0;
        // Versions 2 and 5 both store 8 bytes here, while only version 5 does so for counts.
        if (version_ != 1 && !Word(&high))
            return false;
        if (!Word(&low))
            return false;
        *out = static_cast<uint64_t>(high) << 32 | low;
        return true;
    }
    // Passes over n bytes, which must lie within the file.
    bool Skip(uint64_t n) {
        // Comparing before adding keeps a huge n from wrapping the position round.
        if (n > Left())
            return PastEnd();
        at_ += n;
        return true;
    }
    // 5 gives 8, 8 stays 8 and 0 stays 0. Callers bound n first, so the addition cannot overflow.
    static uint64_t Padded(uint64_t n) { return (n + 3) / 4 * 4; }
    // Bytes of the file after the read position.
    uint64_t Left() const { return at_ > size_ ? 0 : size_ - at_; }
    bool Refuse() {
        header_.refused = true;
        return false;
    }
    // A count that needs more bytes than the file has left: refused, and past the file's end.
    bool RefusePastEnd() {
        header_.pastEnd = true;
        return Refuse();
    }
    bool PastEnd() {
        header_.pastEnd = true;
        return false;
    }

    bool Name() {
        uint64_t length;
        if (!Count(&length))
            return false;
        // Sets refused but not pastEnd, so an overlong name is not reported as a file cut short.
        if (length > NC_MAX_NAME)
            return Refuse();
        return Skip(Padded(length));
    }
    template <class Item> bool List(uint32_t tag, Item item) {
        uint32_t found;
        uint64_t n;
        if (!Word(&found) || !Count(&n))
            return false;
        // An absent list is still stored, as a zero tag and a zero count. A zero tag with entries
        // fails the next test instead.
        if (found == 0 && n == 0) // absent
            return true;
        if (found != tag)
            return false;
        // Each entry takes at least four bytes of the file.
        if (n > Left() / 4)
            return RefusePastEnd();
        for (uint64_t k = 0; k < n; ++k)
            if (!item())
                return false;
        return true;
    }
    bool Dimension() {
        uint64_t length;
        if (!Name() || !Count(&length))
            return false;
        // The position in this vector is the dimension's id, so lengths are added in file order.
        header_.dimensionLengths.push_back(length);
        return true;
    }
    bool Attribute() {
        uint32_t type;
        uint64_t n;
        if (!Name() || !Word(&type) || !Count(&n))
            return false;
        const uint64_t size = TXClassicTypeSize(type);
        // Without a known value size the end of the attribute cannot be found, so the walk stops.
        if (size == 0)
            return false;
        // Dividing avoids an overflow of n * size: with 100 bytes left and 8-byte values, up to 12
        // pass.
        if (n > Left() / size)
            return RefusePastEnd();
        // Three shorts take 6 bytes and are padded to 8.
        return n == 0 || Skip(Padded(n * size));
    }
    bool Variable() {
        uint64_t dims;
        if (!Name() || !Count(&dims))
            return false;
        if (dims > NC_MAX_VAR_DIMS)
            return Refuse();
        // Four bytes is the least an id takes. In version 5 it takes 8, and there a count that
        // passes this test can still run into the end in the loop.
        if (dims > Left() / 4)
            return RefusePastEnd();
        TXClassicHeader::Variable variable;
        for (uint64_t d = 0; d < dims; ++d) {
            uint64_t id;
            if (!Count(&id))
                return false;
            // Ids are kept as the file gives them, without a comparison with dimensionLengths.
            variable.dimensions.push_back(id);
        }
        if (!List(attributeTag, [this] { return Attribute(); }))
            return false;
        uint64_t storedSize; // too narrow for a large variable: its size is computed from its shape
        if (!Word(&variable.type) || !Count(&storedSize) || !Offset(&variable.begin))
            return false;
        // Reached only when all parts were read, so a variable cut off midway is not in the list.
        header_.variables.push_back(std::move(variable));
        return true;
    }

    int fd_;
    bool wide_;
    int version_;
    uint64_t size_;
    TXClassicHeader& header_;
    uint64_t at_ = 4; // the read position, after the magic
    uint64_t windowStart_ = 0;
    uint64_t windowLength_ = 0;
    unsigned char window_[8192];
};

} // namespace

uint64_t TXClassicTypeSize(uint32_t type) {
    switch (type) {
    case NC_BYTE:
    case NC_CHAR:
    case NC_UBYTE:
        return 1;
    case NC_SHORT:
    case NC_USHORT:
        return 2;
    case NC_INT:
    case NC_UINT:
    case NC_FLOAT:
        return 4;
    case NC_DOUBLE:
    case NC_INT64:
    case NC_UINT64:
        return 8;
    default:
        return 0;
    }
}

std::optional<TXClassicHeader> TXWalkClassicHeader(int fd, uint64_t size) {
    unsigned char magic[4];
    // pread leaves the descriptor's own file position alone.
    if (::pread(fd, magic, 4, 0) != 4 || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F')
        return std::nullopt;
    const int version = magic[3];
    if (version != 1 && version != 2 && version != 5)
        return std::nullopt;
    TXClassicHeader header;
    HeaderWalk walk(fd, version, size, header);
    // A walk that fails still returns a header, holding what was read so far; callers must look at
    // whole.
    header.whole = walk.Walk();
    return header;
}

std::string TXUnopenedFileReason(const std::string& nativePath) {
    // O_NONBLOCK keeps the open from waiting on a named pipe, which the test for a regular file
    // then passes over.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    struct stat status = {};
    std::string reason;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        unsigned char start[8] = {};
        const ssize_t got = ::pread(fd, start, sizeof start, 0);
        const size_t have = got > 0 ? static_cast<size_t>(got) : 0;
        // The starts of the classic formats (the version byte after "CDF") and of netCDF-4's.
        static const unsigned char hdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
        const bool classic = have >= 4 && std::memcmp(start, "CDF", 3) == 0 &&
                             (start[3] == 1 || start[3] == 2 || start[3] == 5);
        // A file of one to three bytes, such as "CD", can match only the start of the magic and
        // counts as cut short.
        const bool begunAsClassic =
            have < 4 && have > 0 && std::memcmp(start, "CDF", have) == 0;
        // Comparing zero bytes would count as a match, so an empty file is ruled out by have > 0.
        const bool begunAsHdf5 = std::memcmp(start, hdf5, std::min<size_t>(have, 8)) == 0 && have > 0;
        if (begunAsClassic || (begunAsHdf5 && have < 8))
            reason = "is cut short: its header runs past its end";
        else if (classic) {
            const std::optional<TXClassicHeader> header = TXWalkClassicHeader(fd, size);
            // pastEnd is needed as well: a header that is malformed but not short leaves the
            // reason empty.
            if (header && !header->whole && header->pastEnd)
                reason = "is cut short: its header runs past its end";
        } else if (!begunAsHdf5) {
            // This also takes "CDF" with another version byte, such as 3. A full HDF5 signature
            // does not come here and leaves the reason empty.
            reason = have == 0 ? "is empty, no netCDF file" : "is no netCDF file";
        }
    }
    ::close(fd);
    return reason;
}

std::optional<uint64_t> TXClassicRecordCount(const std::string& nativePath) {
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    unsigned char start[12] = {};
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    ::close(fd);
    if (got < 8 || std::memcmp(start, "CDF", 3) != 0)
        return std::nullopt;
    const int version = start[3];
    if (version != 1 && version != 2 && version != 5)
        return std::nullopt;
    const size_t bytes = version == 5 ? 8 : 4;
    // Eight bytes are enough for versions 1 and 2, but version 5 needs all twelve.
    if (static_cast<size_t>(got) < 4 + bytes)
        return std::nullopt;
    uint64_t count = 0;
    // Big endian: the bytes 0, 0, 1, 2 give 258.
    for (size_t i = 0; i < bytes; ++i)
        count = count << 8 | start[4 + i];
    // All ones: a writer streams the records and has not counted them yet.
    if (count == (bytes == 8 ? ~uint64_t{0} : uint64_t{0xFFFFFFFF}))
        return std::nullopt;
    return count;
}

std::string TXLimitClassicRecordCount(const std::string& nativePath, uint64_t records) {
    const int fd = ::open(nativePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    unsigned char start[12] = {};
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    const int version = got >= 4 && std::memcmp(start, "CDF", 3) == 0 ? start[3] : 0;
    const size_t bytes = version == 5 ? 8 : 4;
    // A failed read leaves version at 0, so the test ends before the negative got is cast.
    if ((version != 1 && version != 2 && version != 5) || static_cast<size_t>(got) < 4 + bytes) {
        ::close(fd);
        return "it is not a netCDF file of the classic formats";
    }
    uint64_t count = 0;
    for (size_t i = 0; i < bytes; ++i)
        count = count << 8 | start[4 + i];
    std::string reason;
    // The count is only ever lowered. The all-ones count of a streaming writer is also larger than
    // a usual limit and would be replaced, which is why the writer must have closed the file.
    if (count > records) {
        // Big endian, as wide as the format keeps it.
        for (size_t i = 0; i < bytes; ++i)
            start[4 + i] = static_cast<unsigned char>(records >> (8 * (bytes - 1 - i)));
        // Only the count's own bytes at offset 4 are written; the records past the new count stay
        // in the file. As records is below the old count, it fits the same width.
        const ssize_t put = ::pwrite(fd, start + 4, bytes, 4);
        if (put != static_cast<ssize_t>(bytes))
            reason = put < 0 ? std::strerror(errno) : "the count was written only in part";
    }
    ::close(fd);
    return reason;
}
