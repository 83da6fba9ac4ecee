#include "picture/gif_writer.h"

#include "platform/file_replacement.h"
#include "ssclib/path_forms.h"

#include <sstream>
#include <vector>

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kStartWidth = 9;
constexpr int kMaxWidth = 12;
// The table is emptied before a code number past this one would be needed.
constexpr int kLastCode = 4093;
// A string of at most this many bytes may still grow by one; a longer one
// is written out as it is.
constexpr int kLongestGrowingString = 59;
// The string store: each string costs its length + 3 bytes, and the table is
// emptied once less than room for the longest string remains.
constexpr int kStoreBytes = 64000;
constexpr int kStoreMargin = 64;

constexpr std::ios_base::iostate kFailed = std::ios_base::failbit;

// The most bytes a data sub-block holds: its length is one byte.
constexpr int kSubBlockBytes = 255;

// Packs codes least significant bit first into sub-blocks of kSubBlockBytes.
class BitPacker {
public:
    explicit BitPacker(std::ostream& out) : out_(out) {}

    bool Put(int code, int width) {
        bits_ |= static_cast<uint32_t>(code) << bitCount_;
        bitCount_ += width;
        while (bitCount_ >= 8) {
            block_[blockBytes_++] = static_cast<unsigned char>(bits_ & 0xFF);
            bits_ >>= 8;
            bitCount_ -= 8;
            if (blockBytes_ == kSubBlockBytes && !FlushBlock())
                return false;
        }
        return true;
    }

    // The remaining bits as a last sub-block, then the zero-length block.
    bool Finish() {
        if (bitCount_ > 0) {
            block_[blockBytes_++] = static_cast<unsigned char>(bits_ & 0xFF);
            bits_ = 0;
            bitCount_ = 0;
        }
        if (blockBytes_ > 0 && !FlushBlock())
            return false;
        out_.put('\0');
        return out_.good();
    }

private:
    bool FlushBlock() {
        out_.put(static_cast<char>(blockBytes_));
        out_.write(reinterpret_cast<const char*>(block_), blockBytes_);
        blockBytes_ = 0;
        return out_.good();
    }

    std::ostream& out_;
    unsigned char block_[kSubBlockBytes] = {};
    int blockBytes_ = 0;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
};

// The encoder's string table: each string is its prefix's code extended by one
// byte, found by open addressing.
class StringTable {
public:
    StringTable() : keys_(kSlots, kEmpty), codes_(kSlots, 0) {}

    void Clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }

    // The code of prefix + byte, or -1.
    int Find(int prefix, int byte) const {
        const int32_t key = prefix << 8 | byte;
        for (uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
            if (keys_[slot] == key)
                return codes_[slot];
            if (keys_[slot] == kEmpty)
                return -1;
        }
    }

    void Insert(int prefix, int byte, int code) {
        const int32_t key = prefix << 8 | byte;
        uint32_t slot = Hash(key);
        while (keys_[slot] != kEmpty)
            slot = (slot + 1) & (kSlots - 1);
        keys_[slot] = key;
        codes_[slot] = static_cast<uint16_t>(code);
    }

private:
    static constexpr uint32_t kSlots =
        16384; // at most 4096 strings: never more than a quarter full
    static constexpr int32_t kEmpty = -1;

    static uint32_t Hash(int32_t key) {
        return (static_cast<uint32_t>(key) * 2654435761u >> 18) & (kSlots - 1);
    }

    std::vector<int32_t> keys_;
    std::vector<uint16_t> codes_;
};

// Compresses the picture's indexes, top row first, with variable-length-code LZW into the
// packer. The rows are read where they lie (bottom row first, `stride` bytes apart), so no copy
// of the picture is made.
bool Compress(const uint8_t* pixels, int columns, int rows, size_t stride, BitPacker& packer) {
    StringTable table;
    int width = kStartWidth;
    int nextCode = kFirstFreeCode;
    int storeUsed = 0;

    // Takes the next code number after a code was written; the width grows
    // when that number needs another bit, in step with what a decoder does
    // when it adds its entry for the code.
    auto takeCode = [&]() {
        const int taken = nextCode++;
        if (taken == (1 << width) && width < kMaxWidth)
            ++width;
        return taken;
    };

    if (!packer.Put(kClearCode, width))
        return false;
    int current = -1; // code of the current string, -1 for none
    int currentLength = 0;
    for (int row = 0; row < rows; ++row) {
        const uint8_t* line = pixels + static_cast<size_t>(rows - 1 - row) * stride;
        for (int x = 0; x < columns; ++x) {
            const uint8_t byte = line[x];
            if (current < 0) {
                current = byte;
                currentLength = 1;
                continue;
            }
            const int found = table.Find(current, byte);
            if (found >= 0 && currentLength <= kLongestGrowingString) {
                current = found;
                ++currentLength;
                continue;
            }
            if (!packer.Put(current, width))
                return false;
            const int taken = takeCode();
            if (found < 0) {
                table.Insert(current, byte, taken);
                storeUsed += currentLength + 1 + 3;
            }
            current = byte;
            currentLength = 1;
            if (nextCode > kLastCode || storeUsed > kStoreBytes - kStoreMargin) {
                if (!packer.Put(current, width))
                    return false;
                takeCode();
                if (!packer.Put(kClearCode, width))
                    return false;
                table.Clear();
                width = kStartWidth;
                nextCode = kFirstFreeCode;
                storeUsed = 0;
                current = -1;
            }
        }
    }
    if (current >= 0) {
        if (!packer.Put(current, width))
            return false;
        takeCode();
    }
    return packer.Put(kEndCode, width);
}

void PutWord(std::ostream& out, int value) {
    out.put(static_cast<char>(value & 0xFF));
    out.put(static_cast<char>((value >> 8) & 0xFF));
}

} // namespace

int GIFWrite(const char* path, const GIFColor* colours, int ncolours, const uint8_t* pixels,
             int width, int height, int extra, std::string* reason) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0 || extra < 0)
        return kFailed;
    if (ncolours < 0)
        ncolours = 0;
    if (ncolours > 256)
        ncolours = 256;
    if (ncolours > 0 && colours == nullptr)
        return kFailed;
    // The image is as wide and as high as asked: the 16-bit size fields bound both.
    if (width > 0xFFFF || height > 0xFFFF)
        return kFailed;

    const size_t stride = static_cast<size_t>(width) + static_cast<size_t>(extra);

    // The image is made in memory and replaces the file only when whole: a failed write leaves an
    // older picture as it was.
    std::ostringstream out(std::ios::binary);

    out.write("GIF87a", 6);
    PutWord(out, width);
    PutWord(out, height);
    const char screenFlags[3] = {static_cast<char>(0xF7), 0, 0};
    out.write(screenFlags, 3);
    if (!out)
        return out.rdstate();

    char table[768] = {};
    for (int k = 0; k < ncolours; ++k) {
        table[3 * k] = static_cast<char>(colours[k].red);
        table[3 * k + 1] = static_cast<char>(colours[k].green);
        table[3 * k + 2] = static_cast<char>(colours[k].blue);
    }
    out.write(table, sizeof table);
    if (!out)
        return out.rdstate();

    out.put(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out.put(0x07);
    out.put(8);
    if (!out)
        return out.rdstate();

    BitPacker packer(out);
    if (!Compress(pixels, width, height, stride, packer) || !packer.Finish())
        return out.rdstate();

    out.put(';');
    if (!out)
        return out.rdstate();
    std::string error;
    if (!platform::ReplaceFileContents(HostPath(path), out.view(), &error)) {
        if (reason)
            *reason = error;
        return std::ios_base::badbit;
    }
    return 0;
}
