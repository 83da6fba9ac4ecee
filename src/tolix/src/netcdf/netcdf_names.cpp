// A walk through the header of a classic-format netCDF file that checks the
// length of every name in it and that every count fits the file.
#include "netcdf/netcdf_names.h"

#include <netcdf.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Tags of the header's lists.
constexpr uint32_t dimensionTag = 0x0A;
constexpr uint32_t variableTag = 0x0B;
constexpr uint32_t attributeTag = 0x0C;

// The walk reads forward through the stream's buffer and counts the bytes it has passed: a seek
// or a position query of the stream would make system calls for every item of the header, and
// a reader that follows a model opens files at every frame.
class HeaderWalk {
public:
    HeaderWalk(std::ifstream& in, uint64_t at, int version, uint64_t size)
        : in_(in), wide_(version == 5), version_(version), size_(size), at_(at) {}

    // False once the file ends or a name is too long.
    bool Walk() {
        uint64_t ignored;
        if (!Count(&ignored)) // number of records
            return false;
        return List(dimensionTag, [this] { return Name() && Skip(wide_ ? 8 : 4); }) &&
               List(attributeTag, [this] { return Attribute(); }) &&
               List(variableTag, [this] { return Variable(); });
    }

    bool Refused() const { return refused_; }

private:
    bool Bytes(void* out, size_t n) {
        if (!in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n)))
            return false;
        at_ += n;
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
    // Passes over n bytes, which must lie within the file.
    bool Skip(uint64_t n) {
        if (n > Left())
            return false;
        in_.ignore(static_cast<std::streamsize>(n));
        if (static_cast<uint64_t>(in_.gcount()) != n)
            return false;
        at_ += n;
        return true;
    }
    static uint64_t Padded(uint64_t n) { return (n + 3) / 4 * 4; }
    // Bytes of the file after the read position.
    uint64_t Left() const { return at_ > size_ ? 0 : size_ - at_; }
    bool Refuse() {
        refused_ = true;
        return false;
    }

    bool Name() {
        uint64_t length;
        if (!Count(&length))
            return false;
        if (length > NC_MAX_NAME)
            return Refuse();
        return Skip(Padded(length));
    }
    template <class Item> bool List(uint32_t tag, Item item) {
        uint32_t found;
        uint64_t n;
        if (!Word(&found) || !Count(&n))
            return false;
        if (found == 0 && n == 0) // absent
            return true;
        if (found != tag)
            return false;
        // Each entry takes at least four bytes of the file.
        if (n > Left() / 4)
            return Refuse();
        for (uint64_t k = 0; k < n; ++k)
            if (!item())
                return false;
        return true;
    }
    static uint64_t TypeSize(uint32_t type) {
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
    bool Attribute() {
        uint32_t type;
        uint64_t n;
        if (!Name() || !Word(&type) || !Count(&n))
            return false;
        const uint64_t size = TypeSize(type);
        if (size == 0)
            return false;
        if (n > Left() / size)
            return Refuse();
        return n == 0 || Skip(Padded(n * size));
    }
    bool Variable() {
        uint64_t dims;
        if (!Name() || !Count(&dims))
            return false;
        if (dims > NC_MAX_VAR_DIMS || dims > Left() / 4)
            return Refuse();
        if (!Skip(dims * (wide_ ? 8 : 4)))
            return false;
        if (!List(attributeTag, [this] { return Attribute(); }))
            return false;
        // type, size and the start of the data
        return Skip(4 + (wide_ ? 8 : 4) + (version_ == 1 ? 4 : 8));
    }

    std::ifstream& in_;
    bool wide_;
    int version_;
    uint64_t size_;
    uint64_t at_; // the read position
    bool refused_ = false;
};

} // namespace

bool TXNamesFitBuffers(const char* path) {
    if (path == nullptr)
        return true;
    std::ifstream in(path, std::ios::binary);
    char magic[4];
    if (!in || !in.read(magic, 4) || magic[0] != 'C' || magic[1] != 'D' || magic[2] != 'F')
        return true;
    const int version = magic[3];
    if (version != 1 && version != 2 && version != 5)
        return true;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return true;
    // A header that ends early, or that is not laid out as the format
    // says, is not passed on either: netCDF reads such a header past the
    // file's end.
    HeaderWalk walk(in, 4, version, size);
    return walk.Walk() && !walk.Refused();
}
