// Snapshots of a header file's bytes before its record data.
#include "data_set/header_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Reads a classic netCDF header (formats 1, 2 and 5) far enough to know where
// its record data begins.  Every read is bounded by the bytes at hand; a
// header that needs more answers "more" so that the caller reads further.
class HeaderWalk {
public:
    enum Outcome { Done, More, Bad };

    HeaderWalk(const std::string& bytes, uint64_t fileSize) : data(bytes), size(fileSize) {}

    // Where the variables lie, once Run is done: the dimensions, and each variable's name,
    // shape, type, size and offset, without the attributes.  Two headers with the same layout
    // keep every value, of a record or not, at the same place.
    std::string layout;

    Outcome Run(uint64_t& recordStart) {
        if (data.size() < 4)
            return More;
        if (data.compare(0, 3, "CDF") != 0)
            return Bad;
        const int version = static_cast<unsigned char>(data[3]);
        if (version != 1 && version != 2 && version != 5)
            return Bad;
        wide = version == 5;
        wideOffsets = version != 1;
        at = 4;
        uint64_t value = 0;
        if (!Count(value))
            return Short();
        // Dimensions: which one is the record dimension (length 0).
        std::vector<bool> unlimited;
        uint64_t tag = 0, n = 0;
        const size_t dimensionsAt = at;
        if (!Word(tag) || !Count(n))
            return Short();
        if ((tag != 0 && tag != 0x0A) || n > MaxItems)
            return Bad;
        for (uint64_t i = 0; i < n; ++i) {
            if (!Name() || !Count(value))
                return Short();
            unlimited.push_back(value == 0);
        }
        layout.assign(data, dimensionsAt, at - dimensionsAt);
        if (!Attributes())
            return Short();
        if (bad)
            return Bad;
        if (!Word(tag) || !Count(n))
            return Short();
        if ((tag != 0 && tag != 0x0B) || n > MaxItems)
            return Bad;
        uint64_t first = std::numeric_limits<uint64_t>::max();
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t ndims = 0;
            const size_t variableAt = at;
            if (!Name() || !Count(ndims))
                return Short();
            if (ndims > MaxItems)
                return Bad;
            bool record = false;
            for (uint64_t d = 0; d < ndims; ++d) {
                uint64_t id = 0;
                if (!Count(id))
                    return Short();
                if (d == 0 && id < unlimited.size() && unlimited[id])
                    record = true;
            }
            layout.append(data, variableAt, at - variableAt);
            if (!Attributes())
                return Short();
            if (bad)
                return Bad;
            uint64_t type = 0, vsize = 0, begin = 0;
            const size_t placeAt = at;
            if (!Word(type) || !Count(vsize) || !(wideOffsets ? Eight(begin) : Word(begin)))
                return Short();
            layout.append(data, placeAt, at - placeAt);
            if (record && begin < first)
                first = begin;
        }
        recordStart = first < size ? first : size;
        return Done;
    }

private:
    static constexpr uint64_t MaxItems = 1u << 24;

    Outcome Short() const { return bad ? Bad : More; }

    bool Take(size_t n) {
        if (data.size() - at < n)
            return false;
        at += n;
        return true;
    }
    bool Word(uint64_t& out) {
        if (data.size() - at < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i)
            out = (out << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
        at += 4;
        return true;
    }
    bool Eight(uint64_t& out) {
        uint64_t high = 0, low = 0;
        if (data.size() - at < 8)
            return false;
        Word(high);
        Word(low);
        out = (high << 32) | low;
        return true;
    }
    bool Count(uint64_t& out) { return wide ? Eight(out) : Word(out); }
    // A name: its length and its characters, padded to four bytes.
    bool Name() {
        uint64_t length = 0;
        if (!Count(length))
            return false;
        if (length > size) {
            bad = true;
            return false;
        }
        return Take(static_cast<size_t>((length + 3) / 4 * 4));
    }
    bool Attributes() {
        uint64_t tag = 0, n = 0;
        if (!Word(tag) || !Count(n))
            return false;
        if ((tag != 0 && tag != 0x0C) || n > MaxItems) {
            bad = true;
            return false;
        }
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t type = 0, count = 0;
            if (!Name() || !Word(type) || !Count(count))
                return false;
            static const uint64_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
            if (type == 0 || type >= sizeof sizes / sizeof sizes[0] || count > size) {
                bad = true;
                return false;
            }
            if (!Take(static_cast<size_t>((count * sizes[type] + 3) / 4 * 4)))
                return false;
        }
        return true;
    }

    const std::string& data;
    uint64_t size;
    size_t at = 0;
    bool wide = false;
    bool wideOffsets = false;
    bool bad = false;
};

// Reads bytes [from, to) of the file into out, which grows to `to` bytes.
bool readAt(int fd, std::string& bytes, size_t from, size_t to) {
    if (bytes.size() < to)
        bytes.resize(to);
    while (from < to) {
        const ssize_t got = ::pread(fd, bytes.data() + from, to - from, static_cast<off_t>(from));
        if (got <= 0)
            return false;
        from += static_cast<size_t>(got);
    }
    return true;
}

// The file descriptor of a path, closed at the end of the scope.
struct OpenFile {
    int fd;
    explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool TXHeaderSnapshot::ReadHeader(int fd, std::string& out, std::string& layout, dev_t& dev,
                                  ino_t& ino, uint64_t& recordStart, size_t hint) {
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size < 0)
        return false;
    dev = status.st_dev;
    ino = status.st_ino;
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    // The header is read in one piece when it has kept its size.
    size_t have = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(fileSize, std::max<size_t>(hint, 65536)));
    out.clear();
    for (;;) {
        if (!readAt(fd, out, have, want))
            return false;
        have = want;
        HeaderWalk walk(out, fileSize);
        const auto outcome = walk.Run(recordStart);
        if (outcome == HeaderWalk::Bad)
            return false;
        if (outcome == HeaderWalk::Done) {
            layout = std::move(walk.layout);
            return true;
        }
        if (have >= fileSize)
            return false;
        want = static_cast<size_t>(std::min<uint64_t>(fileSize, static_cast<uint64_t>(have) * 2));
    }
}

bool TXHeaderSnapshot::Take(const std::string& path) {
    const size_t hint = held ? bytes.size() : 0;
    held = false;
    OpenFile file(path);
    uint64_t recordStart = 0;
    if (!ReadHeader(file.fd, bytes, layout, device, inode, recordStart, hint))
        return false;
    // The fixed tables up to the record data belong to the snapshot too.
    if (recordStart > bytes.size() && !readAt(file.fd, bytes, bytes.size(), recordStart))
        return false;
    bytes.resize(static_cast<size_t>(recordStart));
    held = true;
    return true;
}

bool TXHeaderSnapshot::SameLayout(const std::string& path) const {
    if (!held)
        return true;
    OpenFile file(path);
    std::string header, now;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t recordStart = 0;
    return ReadHeader(file.fd, header, now, dev, ino, recordStart, bytes.size()) && dev == device &&
           ino == inode && now == layout;
}

bool TXHeaderSnapshot::Matches(const std::string& path) const {
    if (!held)
        return false;
    // The same file whose first bytes, as many as the snapshot holds, are
    // the same: any change of the header or the fixed tables falls within
    // them, since a header that grows moves the record data.
    OpenFile file(path);
    struct stat status;
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || status.st_dev != device ||
        status.st_ino != inode || static_cast<uint64_t>(status.st_size) < bytes.size())
        return false;
    std::string now;
    return readAt(file.fd, now, 0, bytes.size()) && now == bytes;
}
