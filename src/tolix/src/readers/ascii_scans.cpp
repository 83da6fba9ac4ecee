// Text data-file readers: scanning forward for a word or a byte and backing
// up over words.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "readers/ascii_reader_stream.h"
#include "tolix/ascii_reader.h"

namespace {

// Reads the bytes before a position through a block of the file, so that
// walking backwards does not reread the file for every byte.
class BackwardReader {
public:
    // The buffer is the one the caller's stream reads through, and at moves its position, so the
    // code using this reader has to seek when it is done.
    explicit BackwardReader(std::filebuf* buffer) : buffer_(buffer) {}

    // The byte at position, or endOfFile when it cannot be read.
    int at(std::streamoff position) {
        if (position < start_ || position >= start_ + length_) {
            // The block ends at the byte asked for, so a backward walk finds the following bytes
            // in memory: for position 10000 it covers 5905 to 10000, and the next 4095 steps need
            // no read.
            start_ = std::max<std::streamoff>(0, position - (blockSize - 1));
            length_ = 0;
            if (buffer_->pubseekpos(start_, std::ios_base::in) != std::streampos(start_)) {
                failedAt_ = position;
                return endOfFile;
            }
            length_ = buffer_->sgetn(block_, blockSize);
            if (position >= start_ + length_) {
                failedAt_ = position;
                return endOfFile;
            }
        }
        // The cast keeps a byte of 255 apart from a negative endOfFile where plain char is signed.
        return static_cast<unsigned char>(block_[position - start_]);
    }

    // A failure is not reset by later reads, so one check after a loop covers the bytes read in
    // it.
    bool failed() const { return failedAt_ >= 0; }
    std::streamoff failedAt() const { return failedAt_; }

private:
    static constexpr std::streamsize blockSize = 4096;
    std::filebuf* buffer_;
    char block_[blockSize];
    std::streamoff start_ = 0;
    std::streamsize length_ = 0;
    std::streamoff failedAt_ = -1;
};

} // namespace

// Whole words are compared, so a search for cat does not stop at cats. The answer is the buffer's
// position once the matching word has been read, not the place where the word begins.
int32_t AsciiFile_c::ScanToString(const char* text, int report) {
    if (text == nullptr)
        return -1;
    stream_.clear();
    char word[MaxValueLength + 1];
    for (;;) {
        switch (readValueText(word)) {
        case WordRead::End:
            if (report)
                std::printf("ScanString: %s not found.\n", text);
            return -1;
        case WordRead::TooLong:
            // Too long to be the text: the rest of the word is passed over.
            std::printf("File: %s -- Word to long (postion %d).\n", fileName_,
                        static_cast<int>(tell()));
            for (int byte = get(); byte != endOfFile && !isValueEnd(byte);)
                byte = get();
            break;
        case WordRead::Ok:
            if (std::strcmp(word, text) == 0) {
                const std::streamoff position = tell();
                return fitsPosition(position) ? static_cast<int32_t>(position) : -1;
            }
            // This break leaves only the switch, and the loop goes on to the next word.
            break;
        }
    }
}

int32_t AsciiFile_c::ScanToChar(int byte, int stopAtLineEnd) {
    stream_.clear();
    const int wanted = byte & 0xff;
    for (;;) {
        const int next = get();
        if (next == endOfFile) {
            std::printf("ScanChar: %c not found.\n", wanted);
            return -1;
        }
        // Tested before the line end, so a search for the line feed itself succeeds even with
        // stopAtLineEnd set. The position returned is the one just after the byte.
        if (next == wanted) {
            const std::streamoff position = tell();
            return fitsPosition(position) ? static_cast<int32_t>(position) : -1;
        }
        if (stopAtLineEnd && next == '\n') {
            unget();
            std::printf("ScanChar: %c not found on line.\n", wanted);
            return -1;
        }
    }
}

// Walks back word by word from the current position. In "ab cd ef" with the buffer at byte 8, a
// search for cd passes ef, finds the word at bytes 3 and 4, returns 3 and leaves the buffer at 5,
// just after the word. An unsuccessful search seeks back to where it started.
int32_t AsciiFile_c::BackUpToWord(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return -1;
    stream_.clear();
    const std::streamoff origin = tell();
    if (origin < 0) {
        std::printf("File: %s -- Read Failed (pos %d).\n", fileName_, 0);
        return -1;
    }
    const std::streamoff textLength = static_cast<std::streamoff>(std::strlen(text));
    BackwardReader reader(stream_.rdbuf());
    auto readFailed = [&] {
        std::printf("File: %s -- Read Failed (pos %d).\n", fileName_,
                    static_cast<int>(reader.failedAt()));
        seek(origin);
        return -1;
    };

    std::streamoff position = origin - 1;
    for (;;) {
        // Back over the separators after the word to its last byte.
        int byte = 0;
        while (position >= 0 && (byte = reader.at(position)) != endOfFile && isValueEnd(byte))
            --position;
        if (reader.failed())
            return readFailed();
        if (position < 0)
            break;
        const std::streamoff last = position;
        while (position >= 0 && (byte = reader.at(position)) != endOfFile && !isValueEnd(byte))
            --position;
        if (reader.failed())
            return readFailed();
        const std::streamoff first = position + 1;
        const std::streamoff length = last - first + 1;
        if (length <= MaxValueLength + 1 && length == textLength) {
            bool same = true;
            for (std::streamoff i = 0; same && i < length; ++i)
                same = reader.at(first + i) == static_cast<unsigned char>(text[i]);
            if (same && seek(last + 1))
                return fitsPosition(first) ? static_cast<int32_t>(first) : -1;
        }
        // The word just compared began at byte 0, so nothing is left before it.
        if (position < 0)
            break;
    }
    seek(origin);
    return -1;
}

// Returns 1 instead of a position and leaves the buffer on the separator before the last word
// backed over. In "ab cd ef" from byte 8, a count of 2 ends at byte 2 and a count of 3 at byte 0,
// while 4 gives -1 and goes back to byte 8. A count of 0 or less succeeds without moving.
int AsciiFile_c::BackUpWord(int count) {
    stream_.clear();
    const std::streamoff origin = tell();
    if (origin < 0) {
        std::printf("File: %s -- Read Failed (pos %d).\n", fileName_, 0);
        return -1;
    }
    BackwardReader reader(stream_.rdbuf());
    std::streamoff position = origin;
    for (int word = 0; word < count; ++word) {
        // Steps off the separator where the round before stopped; in the first round it goes to
        // the byte before the origin.
        --position;
        int byte = 0;
        while (position >= 0 && (byte = reader.at(position)) != endOfFile && isValueEnd(byte))
            --position;
        if (!reader.failed() && position < 0) {
            seek(origin);
            return -1; // no word left before the start of the file
        }
        while (position >= 0 && (byte = reader.at(position)) != endOfFile && !isValueEnd(byte))
            --position;
        if (reader.failed()) {
            std::printf("File: %s -- Read Failed (pos %d).\n", fileName_,
                        static_cast<int>(reader.failedAt()));
            seek(origin);
            return -1;
        }
        if (position < 0) {
            // The word begins the file: it can be the last one backed over.
            if (word + 1 < count) {
                seek(origin);
                return -1;
            }
            // No separator stands before the file's first word, so position has run to -1, which
            // seek would refuse.
            position = 0;
        }
    }
    seek(position);
    return 1;
}
