// Text data-file readers: reading values, blocks of values, raw bytes and
// lines, and counting lines and columns.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "readers/ascii_reader_stream.h"
#include "tolix/ascii_reader.h"
#include "variables/value_conversion.h"

namespace {

// Reads a word of at most maxLength bytes into word (maxLength + 1 bytes of
// room) from the bytes `get` gives: bytes for which `isEnd` holds are passed
// over, then the word runs to the next such byte, left in `byte`, or to the
// end of the file.  Result is the reader's word-read outcome.
template <class Result, class Get, class IsEnd>
Result readWord(char* word, int maxLength, Get get, IsEnd isEnd, int& byte) {
    byte = get();
    while (byte != endOfFile && isEnd(byte))
        byte = get();
    if (byte == endOfFile)
        return Result::End;
    int length = 0;
    while (byte != endOfFile && !isEnd(byte)) {
        if (length == maxLength) {
            word[length] = '\0';
            return Result::TooLong;
        }
        word[length++] = static_cast<char>(byte);
        byte = get();
    }
    word[length] = '\0';
    return Result::Ok;
}

// True when a word was read; otherwise says why not, at the position `tell`
// gives for a word too long.
template <class Result, class Tell> bool wordWasRead(Result read, const char* fileName, Tell tell) {
    switch (read) {
    case Result::End:
        std::printf("File: %s -- End of File\n", fileName);
        return false;
    case Result::TooLong:
        std::printf("File: %s -- Word to long (postion %d).\n", fileName, static_cast<int>(tell()));
        return false;
    case Result::Ok:
        break;
    }
    return true;
}

} // namespace

// The next value: separators and line ends before it are passed over; it
// ends at a separator or line end (which is consumed) or at the end of the
// file.  word needs MaxValueLength + 1 bytes.
AsciiFile_c::WordRead AsciiFile_c::readValueText(char* word) {
    int byte;
    return readWord<WordRead>(
        word, MaxValueLength, [this] { return get(); }, [this](int b) { return isValueEnd(b); },
        byte);
}

// The next blank-delimited word; the blank after it stays in the stream.
AsciiFile_c::WordRead AsciiFile_c::readBlankWord(char* word) {
    int byte;
    const WordRead read = readWord<WordRead>(
        word, MaxValueLength, [this] { return get(); }, isBlank, byte);
    if (read == WordRead::Ok && byte != endOfFile)
        unget();
    return read;
}

// Passes over the next blank-delimited word of any length; false at the end
// of the file.
bool AsciiFile_c::skipBlankWord() {
    int byte = get();
    while (byte != endOfFile && isBlank(byte))
        byte = get();
    if (byte == endOfFile)
        return false;
    while (byte != endOfFile && !isBlank(byte))
        byte = get();
    if (byte != endOfFile)
        unget();
    return true;
}

bool AsciiFile_c::storeInSlot(const char* word, int type, void* slot) {
    if (StoreValueInSlot(word, type, slot))
        return true;
    std::printf("File: %s -- Value '%s' does not fit a one-character slot\n", fileName_, word);
    return false;
}

int AsciiFile_c::readValueInto(int type, void* destination, bool slot) {
    stream_.clear();
    char word[MaxValueLength + 1];
    switch (readValueText(word)) {
    case WordRead::End:
        return -1;
    case WordRead::TooLong:
        std::printf("File: %s -- Word to long (postion %d).\n", fileName_,
                    static_cast<int>(tell()));
        return -1;
    case WordRead::Ok:
        break;
    }
    if (!IsKnownValueType(type)) {
        ConvertStringToType(word, type, destination); // says the type is not known
        return -1;
    }
    if (destination == nullptr)
        return -1;
    if (slot)
        return storeInSlot(word, type, destination) ? 1 : -1;
    ConvertStringToType(word, type, destination);
    return 1;
}

int AsciiFile_c::ReadValue(int type, void* destination) {
    return readValueInto(type, destination, false);
}

int AsciiFile_c::getValInto(int32_t row, int32_t column, int type, void* destination, bool slot) {
    if (GoToRow(row, 0) == -1 || GoToColumn(column, 0) == -1)
        return -1;
    return readValueInto(type, destination, slot);
}

int AsciiFile_c::GetVal(int32_t row, int32_t column, int type, void* destination) {
    return getValInto(row, column, type, destination, false);
}

int AsciiFile_c::GetFloat(int32_t row, int32_t column, float* destination) {
    return GetVal(row, column, 5, destination);
}

int AsciiFile_c::GetDouble(int32_t row, int32_t column, double* destination) {
    return GetVal(row, column, 6, destination);
}

int AsciiFile_c::GetString(int32_t row, int32_t column, char* destination) {
    return GetVal(row, column, 2, destination);
}

int AsciiFile_c::GetLong(int32_t row, int32_t column, int32_t* destination) {
    return GetVal(row, column, 4, destination);
}

int AsciiFile_c::GetShort(int32_t row, int32_t column, int16_t* destination) {
    return GetVal(row, column, 3, destination);
}

int AsciiFile_c::GetHyperSlab(int32_t firstRow, int32_t lastRow, int32_t firstColumn,
                              int32_t lastColumn, int type, void* buffer) {
    if (buffer == nullptr)
        return -1;
    const int size = GetVarTypeSize(type);
    unsigned char* slot = static_cast<unsigned char*>(buffer);
    int result = 1;
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            if (getValInto(static_cast<int32_t>(row), static_cast<int32_t>(column), type, slot,
                           true) != 1) {
                std::memset(slot, 0, static_cast<size_t>(size));
                result = -1;
            }
            slot += size;
        }
    }
    return result;
}

int AsciiFile_c::GetHyperSlab2(int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                               int32_t lastRow, int type, void* buffer) {
    return GetHyperSlab(firstRow, lastRow, firstColumn, lastColumn, type, buffer);
}

int32_t AsciiFile_c::CountLinesinFile() {
    stream_.clear();
    const std::streamoff position = tell();
    if (!seek(0))
        return -1;
    int64_t count = 0;
    char block[8192];
    for (;;) {
        const std::streamsize got = stream_.rdbuf()->sgetn(block, sizeof block);
        if (got <= 0)
            break;
        for (std::streamsize i = 0; i < got; ++i)
            if (block[i] == '\n')
                ++count;
    }
    // Counting does not move the reader.
    if (position >= 0)
        seek(position);
    return count > INT32_MAX ? -1 : static_cast<int32_t>(count);
}

int32_t AsciiFile_c::CountLinesInColumn(int column, int first, int end) {
    int32_t count = 0;
    for (int line = first; line < end; ++line) {
        // Each line is reached from the one before, as GoToLine reaches it.
        const int32_t reached =
            line == first ? GoToLine(line) : goToLineFrom(line, line_, linePosition_);
        if (reached == -1 || GoToColumn(column, 0) == -1)
            break;
        ++count;
    }
    return count;
}

int32_t AsciiFile_c::CountColumnsinLine(int maximum) {
    stream_.clear();
    if (!seek(linePosition_) || maximum <= 0)
        return -1;
    int32_t count = 0;
    int byte = get();
    while (byte != endOfFile && byte != '\n' && IsColSeparator(byte))
        byte = get();
    while (byte != endOfFile && byte != '\n') {
        if (++count >= maximum)
            return -1;
        while (byte != endOfFile && byte != '\n' && !IsColSeparator(byte))
            byte = get();
        while (byte != endOfFile && byte != '\n' && IsColSeparator(byte))
            byte = get();
    }
    seek(linePosition_);
    return count;
}

int AsciiFile_c::Read(int32_t count, int size, void* buffer) {
    stream_.clear();
    const int64_t bytes = static_cast<int64_t>(count) * size;
    if (count < 0 || size < 0 || (bytes > 0 && buffer == nullptr))
        return -1;
    const std::streamoff start = tell();
    const std::streamsize got = stream_.rdbuf()->sgetn(static_cast<char*>(buffer), bytes);
    if (got < bytes) {
        std::printf("Hit EOF in %s at byte: %d", fileName_,
                    static_cast<int>(start < 0 ? got : start + got));
        return -1;
    }
    return 1;
}

int AsciiFile_c::ReadEverySoOftenBinary(int32_t count, int size, int every, void* buffer) {
    if (every <= 1)
        return Read(count, size, buffer);
    stream_.clear();
    const int64_t stride = static_cast<int64_t>(size) * every;
    if (count < 0 || size < 0 || (stride > 0 && count > INT64_MAX / stride))
        return -1;
    const int64_t bytes = count * stride;
    if (bytes > 0 && buffer == nullptr)
        return -1;
    std::vector<char> block;
    try {
        block.resize(static_cast<size_t>(bytes));
    } catch (const std::exception&) {
        std::printf("Alloc Failed ( %lld Bytes) \n", static_cast<long long>(bytes));
        return -1;
    }
    if (stream_.rdbuf()->sgetn(block.data(), bytes) < bytes) {
        std::printf("File: %s -- End of File\n", fileName_);
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    for (int64_t i = 0; i < count; ++i)
        std::memcpy(out + i * size, block.data() + i * stride, static_cast<size_t>(size));
    return 1;
}

int AsciiFile_c::ReadEverySoOftenAscii(int32_t count, int every, int type, void* buffer) {
    if (!IsKnownValueType(type)) {
        std::printf("Type not recognized\n");
        return -1;
    }
    if (count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    stream_.clear();
    const int size = GetVarTypeSize(type);
    unsigned char* slot = static_cast<unsigned char*>(buffer);
    char word[MaxValueLength + 1];
    int result = 1;
    for (int32_t i = 0; i < count; ++i, slot += size) {
        if (!wordWasRead(readBlankWord(word), fileName_, [this] { return tell(); }))
            return -1;
        if (!storeInSlot(word, type, slot))
            result = -1;
        // The words between two wanted ones; the file may end after the last.
        for (int skip = 1; skip < every; ++skip)
            skipBlankWord();
    }
    return result;
}

int AsciiFile_c::ReadThisBunchAscii(int32_t count, const int32_t* values, int type, void* buffer) {
    return readBunch(count, values, nullptr, type, buffer);
}

int AsciiFile_c::ReadNoSpaceBunchAscii(int32_t count, const int32_t* values, const int32_t* lengths,
                                       int type, void* buffer) {
    if (count > 0 && lengths == nullptr)
        return -1;
    return readBunch(count, values, lengths, type, buffer);
}

// The word at each of the given value indexes.  Without lengths each value
// lies on the current line and is taken whole; with lengths values run on
// across lines and each keeps its first lengths[i] characters.
int AsciiFile_c::readBunch(int32_t count, const int32_t* values, const int32_t* lengths, int type,
                           void* buffer) {
    if (!IsKnownValueType(type)) {
        std::printf("Type not recognized\n");
        return -1;
    }
    if (count < 0 || (count > 0 && (values == nullptr || buffer == nullptr)))
        return -1;
    const int stopAtLineEnd = lengths == nullptr ? 1 : 0;
    const int size = GetVarTypeSize(type);
    unsigned char* slot = static_cast<unsigned char*>(buffer);
    char word[MaxValueLength + 1];
    int result = 1;
    for (int32_t i = 0; i < count; ++i, slot += size) {
        if (GoToValue(values[i], stopAtLineEnd) == -1)
            return -1;
        if (!wordWasRead(readBlankWord(word), fileName_, [this] { return tell(); }))
            return -1;
        if (lengths != nullptr) {
            const size_t keep = lengths[i] < 0 ? 0 : static_cast<size_t>(lengths[i]);
            if (keep < std::strlen(word))
                word[keep] = '\0';
        }
        if (!storeInSlot(word, type, slot))
            result = -1;
    }
    return result;
}

int AsciiFile_c::GrabToEndOfLine(int32_t maximum, char* buffer) {
    if (buffer == nullptr) {
        std::fprintf(stderr, "Return String NULL\n");
        return -1;
    }
    if (maximum < 1)
        return -1;
    stream_.clear();
    int byte = get();
    if (byte == endOfFile) {
        buffer[0] = '\0';
        return -1;
    }
    buffer[0] = static_cast<char>(byte);
    for (int32_t length = 1; length < maximum; ++length) {
        byte = get();
        if (byte == endOfFile || byte == '\n') {
            buffer[length] = '\0';
            return 1;
        }
        buffer[length] = static_cast<char>(byte);
    }
    // No room for the rest of the line: the text is closed within the buffer.
    buffer[maximum - 1] = '\0';
    std::printf("File: %s -- Line to long (postion %d).\n", fileName_, static_cast<int>(tell()));
    return -1;
}
