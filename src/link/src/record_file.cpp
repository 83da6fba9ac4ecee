/*
 * Writes and reads a file of tagged records, each a six-byte header of tag, type and data length
 * followed by the data. Writing goes to a replacement file that OpenWrite starts and Close
 * commits, while a failed write or an exception abandons it. Reading loads the whole file into
 * buffer_ and steps cursor_ through it; NoPosition stands for the end, for broken data and for a
 * refusal. Headers are written big-endian, and version_ decides how they are read. ReadRecord
 * hands out pointers into buffer_ or the shared scratch buffer, and RecordTake and RecordCopyText
 * copy from them with checks.
 */
#include "link/record_file.h"

#include "link/path_names.h"
#include "platform/file_replacement.h"
#include "ssclib/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Zero marks an unknown type: WriteRecord and RecordHolds turn it down, and ConvertData copies its
// bytes as they are.
int ElementWidth(int type) {
    switch (type) {
    case RecordInt16:
        return 2;
    case RecordInt32:
    case RecordFloat:
        return 4;
    case RecordDouble:
        return 8;
    case RecordBytes:
        return 1;
    default:
        return 0;
    }
}

// The one conversion buffer of the program: converted data stay valid until
// the next conversion.
std::vector<unsigned char>& Scratch() {
    static std::vector<unsigned char> scratch;
    return scratch;
}

// Copies length bytes into a new scratch buffer, reversing the bytes of each
// whole element of the type; reversal is its own inverse, so this serves
// reading and writing alike.  Bytes past the last whole element and data of
// an unknown type are copied unchanged, so the copy always holds length bytes.
// The previous buffer is freed only after the copy, so data just read may be
// written straight back.
const unsigned char* ConvertData(int type, const void* data, size_t length) {
    // The extra byte keeps the returned pointer non-null for a record without data.
    std::vector<unsigned char> converted(length + 1, 0);
    if (length > 0)
        std::memcpy(converted.data(), data, length);
    const size_t width = static_cast<size_t>(ElementWidth(type));
    if (width > 1) {
        // With width 2 and length 7, the pairs at 0, 2 and 4 are reversed and byte 6 stays as it
        // is.
        for (size_t at = 0; at + width <= length; at += width)
            std::reverse(converted.begin() + at, converted.begin() + at + width);
    }
    Scratch().swap(converted);
    return Scratch().data();
}

// The cast keeps the low 16 bits, so -1 is stored as FF FF and a length of 40000 survives although
// it exceeds a signed short.
void PutBigEndian16(unsigned char* out, int value) {
    const auto v = static_cast<uint16_t>(value);
    out[0] = static_cast<unsigned char>(v >> 8);
    out[1] = static_cast<unsigned char>(v & 0xFF);
}

void CopyText(char* buf, size_t size, const char* text) {
    std::snprintf(buf, size, "%s", text);
}

} // namespace

RecordFile_c::RecordFile_c() {
    CopyText(status_, sizeof status_, "No Errors.");
}

RecordFile_c::~RecordFile_c() {
    // A count above the one at opening means an exception thrown since then is unwinding this
    // object, so the half-written file must not be committed. Comparing counts, rather than
    // testing for any exception, still lets a file be written and committed by code that itself
    // runs during unwinding.
    if (std::uncaught_exceptions() > uncaughtAtOpen_)
        Abandon();
    else
        Close();
}

void RecordFile_c::ReportFailure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(status_, sizeof status_, format, args);
    va_end(args);
    errorFlag_ = true;
    // Told once, as a line of its own.
    const size_t length = std::strlen(status_);
    // The text is passed as an argument, not as the format, so a percent sign in a path is printed
    // as it is.
    std::fprintf(stderr, length > 0 && status_[length - 1] == '\n' ? "%s" : "%s\n", status_);
}

// A write still under way is committed first; only then is writeFailure_ cleared, so the new file
// starts without the old one's failure. status_ and errorFlag_ are left alone. Data pointers from
// earlier reads of buffer_ end here.
void RecordFile_c::ResetForOpen() {
    if (replacement_ != nullptr)
        Close();
    writeFailure_.clear();
    buffer_.clear();
    buffer_.shrink_to_fit();
    size_ = 0;
    cursor_ = NoPosition;
    blockCounter_ = 0;
    version_ = 0;
    refusal_.clear();
}

void RecordFile_c::SetPath(const char* path) {
    CopyText(path_, sizeof path_, path);
    PathSplit(path_, directory_, sizeof directory_, fileName_, sizeof fileName_);
}

int RecordFile_c::OpenWrite(const char* path) {
    ResetForOpen();
    if (path == nullptr)
        path = "";
    SetPath(path);
    // SetPath has cut a path this long to fit path_, so the name kept would not be the one asked
    // for. It runs first all the same, because the failure message prints path_.
    if (std::strlen(path) >= sizeof path_) {
        writeFailure_ = std::strerror(ENAMETOOLONG);
        ReportFailure("Unable to open file %s. Reason: %s", path_, writeFailure_.c_str());
        return 0;
    }
    auto replacement = std::make_unique<platform::FileReplacement>(HostPath(path));
    if (!replacement->IsOpen()) {
        writeFailure_ = replacement->Error();
        ReportFailure("Unable to open file %s. Reason: %s", path_, writeFailure_.c_str());
        return 0;
    }
    // Handed over only once it is open, so a non-null replacement_ means that a write is under
    // way.
    replacement_ = std::move(replacement);
    out_ = replacement_->Stream();
    uncaughtAtOpen_ = std::uncaught_exceptions();
    WriteHeader();
    // out_ is tested again after the header because giving up the stream on a failed write clears
    // it.
    return out_ != nullptr ? 1 : 0;
}

int RecordFile_c::OpenRead(const char* path) {
    ResetForOpen();
    if (path == nullptr)
        path = "";
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(HostPath(path), error);
    const std::string full = error ? std::string(path) : absolute.string();
    SetPath(full.c_str());
    if (error) {
        ReportFailure("Unable to open file %s. Reason: %s", path_, error.message().c_str());
        return 0;
    }
    if (full.size() >= sizeof path_) {
        ReportFailure("Unable to open file %s. Reason: %s", path_, std::strerror(ENAMETOOLONG));
        return 0;
    }

    // Only a regular file is read: a FIFO that nobody writes to is never waited on.
    ssRegularFileOpening opening;
    FILE* in = ssOpenRegularFileStream(full.c_str(), opening);
    if (in == nullptr) {
        ReportFailure("Unable to open file %s. Reason: %s", path_, opening.Reason().c_str());
        return 0;
    }
    // The size of the file opened, whatever may take its name meanwhile.
    const long end = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
    if (end < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
        // errno is saved before fclose, which may change it.
        const int reason = errno != 0 ? errno : EIO;
        std::fclose(in);
        ReportFailure("Unable to open file %s. Reason: %s", path_, std::strerror(reason));
        return 0;
    }
    const auto fileSize = static_cast<uintmax_t>(end);
    try {
        // A size the vector cannot hold throws as well as a lack of memory; both end up in the
        // handler below.
        buffer_.assign(static_cast<size_t>(fileSize), 0);
    } catch (const std::exception&) {
        std::fclose(in);
        ReportFailure("Unable to allocate %llu bytes of memory for I/O buffer\n",
                      static_cast<unsigned long long>(fileSize));
        return 0;
    }
    if (fileSize > 0) {
        errno = 0;
        // size_ takes the count actually read, and it, not fileSize, bounds the later reads.
        size_ = std::fread(buffer_.data(), 1, static_cast<size_t>(fileSize), in);
        if (size_ == 0) {
            const int readError = errno != 0 ? errno : EIO;
            std::fclose(in);
            buffer_.clear();
            ReportFailure("Unable to read file '%s'. Reason: %s\n", path_,
                          std::strerror(readError));
            return 0;
        }
    }
    std::fclose(in);

    // An empty file has no valid position, since cursor_ must lie below size_ or be NoPosition.
    cursor_ = size_ > 0 ? 0 : NoPosition;
    if (!CheckHeader()) {
        cursor_ = NoPosition;
        ReportFailure("File '%s' is not of the correct type\n", path_);
        return 0;
    }
    return 1;
}

// Without a write under way this repeats the outcome: 1 after a commit or a read, 0 once
// writeFailure_ is set. A caller may therefore write many records without testing each for a
// stream failure and still learn of it here.
int RecordFile_c::Close() {
    if (replacement_ == nullptr)
        return writeFailure_.empty() ? 1 : 0;
    // Buffered data reach the file only here, so a full disk shows up now.
    out_ = nullptr;
    const bool committed = replacement_->Commit();
    // The reason is copied before the reset destroys the object that gave it.
    const std::string reason = replacement_->Error();
    replacement_.reset();
    if (committed)
        return 1;
    writeFailure_ = reason;
    ReportFailure("Could not write to file %s. Reason: %s", path_, reason.c_str());
    return 0;
}

void RecordFile_c::Abandon() {
    out_ = nullptr;
    replacement_.reset();
}

// Ends the write after a stream error. Later WriteRecord calls find out_ null and return 0, and
// Close returns 0 because writeFailure_ stays set; the first reason is kept.
void RecordFile_c::GiveUpStream(int reason) {
    if (replacement_ == nullptr)
        return;
    Abandon();
    if (writeFailure_.empty())
        writeFailure_ = std::strerror(reason != 0 ? reason : EIO);
}

bool RecordFile_c::WriteRaw(const void* data, size_t size) {
    if (out_ == nullptr)
        return false;
    return size == 0 || std::fwrite(data, 1, size, out_) == size;
}

int RecordFile_c::WriteRecord(int tag, int type, int length, const void* data) {
    if (out_ == nullptr)
        return 0;
    // A length outside the 16-bit field, or data missing, would make the
    // record disagree with what follows it: nothing of it is written.
    if (length < 0 || length > 0xFFFF || (length > 0 && data == nullptr) ||
        ElementWidth(static_cast<int16_t>(type)) == 0) {
        // A refused call puts no bytes in the file and leaves the stream open, unlike a failed
        // write, which gives the stream up.
        ReportFailure("Could not write to file %s. Reason: %s", path_, std::strerror(EINVAL));
        return 0;
    }
    // The type is narrowed to 16 bits, as it is stored in the header, so the data are converted by
    // the type a reader will see.
    const unsigned char* converted =
        ConvertData(static_cast<int16_t>(type), data, static_cast<size_t>(length));
    unsigned char head[6];
    PutBigEndian16(head, tag);
    PutBigEndian16(head + 2, type);
    PutBigEndian16(head + 4, length);
    errno = 0;
    if (!WriteRaw(head, 2) || !WriteRaw(head + 2, 2) || !WriteRaw(head + 4, 2) ||
        !WriteRaw(converted, static_cast<size_t>(length))) {
        const int writeError = errno != 0 ? errno : EIO;
        GiveUpStream(writeError);
        ReportFailure("Could not write to file %s. Reason: %s", path_, std::strerror(writeError));
        return 0;
    }
    return 1;
}

int RecordFile_c::WriteBlockStart(int kind, int id) {
    if (out_ == nullptr)
        return -1;
    // The counter tells blocks of the same kind and id apart. The caller passes the returned value
    // to WriteBlockEnd, so that SkipToBlockEnd can find the matching end.
    blockCounter_ = static_cast<int16_t>(blockCounter_ + 1);
    const int16_t values[3] = {static_cast<int16_t>(kind), static_cast<int16_t>(id), blockCounter_};
    WriteRecord(RecordBlockStart, RecordInt16, sizeof values, values);
    return blockCounter_;
}

void RecordFile_c::WriteBlockEnd(int kind, int id, int counter) {
    if (out_ == nullptr)
        return;
    const int16_t values[3] = {static_cast<int16_t>(kind), static_cast<int16_t>(id),
                               static_cast<int16_t>(counter)};
    WriteRecord(RecordBlockEnd, RecordInt16, sizeof values, values);
}

const unsigned char* RecordFile_c::Cursor() const {
    return cursor_ == NoPosition ? nullptr : buffer_.data() + cursor_;
}

size_t RecordFile_c::Remaining() const {
    return cursor_ == NoPosition ? 0 : size_ - cursor_;
}

void RecordFile_c::Advance(int n) {
    if (cursor_ == NoPosition || n < 0)
        return;
    // Reaching the end exactly also gives NoPosition, which keeps cursor_ below size_ otherwise.
    // With size_ 20 and cursor_ 12, advancing by 7 gives 19 and advancing by 8 ends the data.
    if (static_cast<size_t>(n) >= size_ - cursor_)
        cursor_ = NoPosition;
    else
        cursor_ += static_cast<size_t>(n);
}

size_t RecordFile_c::ReadPosition() const {
    return cursor_;
}

void RecordFile_c::SetReadPosition(size_t position) {
    // After a refusal no position is accepted, so going back to a saved one cannot resume the
    // reading.
    cursor_ = position < size_ && refusal_.empty() ? position : NoPosition;
}

void RecordFile_c::Refuse(const std::string& reason) {
    // The first reason is kept. An empty one is replaced, because an empty refusal_ means that
    // nothing was refused.
    if (refusal_.empty())
        refusal_ = reason.empty() ? std::string("refused") : reason;
    cursor_ = NoPosition;
}

uint16_t RecordFile_c::FieldAt(const unsigned char* at) const {
    // Version 2 stores the high byte first, the others the low byte first: the bytes 00 06 are 6
    // in version 2 and 1536 otherwise.
    return version_ == 2 ? static_cast<uint16_t>(at[0] << 8 | at[1])
                         : static_cast<uint16_t>(at[1] << 8 | at[0]);
}

int RecordFile_c::ReadRecord(int* tag, int* type, int* length, const void** data) {
    *tag = RecordEndOfData;
    *type = 0;
    *length = 0;
    *data = nullptr;

    // A record is delivered when its six header bytes and all its data lie
    // within the file; it may end exactly at the file's end, even with no
    // data at all.  Anything cut off ends the data without reading past it.
    const size_t remaining = Remaining();
    if (remaining < 6) {
        cursor_ = NoPosition;
        return RecordEndOfData;
    }
    const unsigned char* head = Cursor();
    const size_t dataLength = FieldAt(head + 4);
    // The header is known to fit, so the subtraction cannot wrap. With 14 bytes remaining, a data
    // length of 8 is delivered and one of 9 ends the data.
    if (dataLength > remaining - 6) {
        cursor_ = NoPosition;
        return RecordEndOfData;
    }
    const unsigned char* at = head + 6;
    // Moving on may set NoPosition, but head and at stay usable because buffer_ itself does not
    // change.
    Advance(static_cast<int>(6 + dataLength));
    const uint16_t fields[2] = {FieldAt(head), FieldAt(head + 2)};

    *tag = static_cast<int16_t>(fields[0]);
    *type = static_cast<int16_t>(fields[1]);
    *length = static_cast<int>(dataLength);
    *data = version_ == 2 ? ConvertData(*type, at, dataLength) : at;
    return *tag;
}

// Looks ahead from cursor_ without moving it. It stops at the end of the data, at a record that is
// cut off, or at a block end whose start lies before the cursor, which closes the block being
// read. Nesting is followed by depth alone; kinds, ids and counters are not compared.
RecordFile_c::DataEnd RecordFile_c::FindDataEnd() const {
    DataEnd end;
    end.fileSize = size_;
    // The offsets of the block starts not yet ended, outermost first.
    std::vector<size_t> open;
    for (size_t at = cursor_; at != NoPosition && at < size_;) {
        const size_t remaining = size_ - at;
        const unsigned char* head = buffer_.data() + at;
        if (remaining < 6 || FieldAt(head + 4) > remaining - 6) {
            end.brokenRecord = at;
            break;
        }
        const int tag = static_cast<int16_t>(FieldAt(head));
        const int type = static_cast<int16_t>(FieldAt(head + 2));
        const size_t length = FieldAt(head + 4);
        if (tag == RecordBlockStart && type == RecordInt16 && length == 6) {
            open.push_back(at);
        } else if (tag == RecordBlockEnd) {
            // This end belongs to the block around the cursor, so the data are complete as far as
            // the caller is concerned.
            if (open.empty())
                return end;
            open.pop_back();
        }
        at += 6 + length;
    }
    // The outermost unclosed block is reported: after start, start, end and then the end of the
    // file, that is the first start.
    if (!open.empty())
        end.openBlock = open.front();
    return end;
}

// Reads on until the block end with these three values, passing over nested blocks, and leaves the
// cursor behind it. If there is none, the data are used up. In version 2 files this also
// overwrites the scratch buffer, so data from an earlier ReadRecord must be copied first.
void RecordFile_c::SkipToBlockEnd(int kind, int id, int counter) {
    const int16_t wanted[3] = {static_cast<int16_t>(kind), static_cast<int16_t>(id),
                               static_cast<int16_t>(counter)};
    int tag, type, length;
    const void* data;
    while (ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
        if (tag == RecordBlockEnd && type == RecordInt16 && length == 6 &&
            std::memcmp(data, wanted, sizeof wanted) == 0)
            return;
    }
}

// A record may be longer than asked: 8 bytes of RecordInt16 hold a count of 3, which needs 6. The
// product is taken in long long so that a large count cannot overflow.
bool RecordHolds(int type, int length, int wantType, int count) {
    const int width = ElementWidth(wantType);
    return width > 0 && type == wantType && count >= 0 && length >= 0 &&
           static_cast<long long>(count) * width <= length;
}

int RecordTake(int type, int length, const void* data, int wantType, void* dest, int count) {
    if (!RecordHolds(type, length, wantType, count) || (count > 0 && data == nullptr))
        return 0;
    // Data that point into buffer_ may lie at any byte offset, so they are copied bytewise rather
    // than read through a typed pointer. On failure dest is left untouched.
    if (count > 0)
        std::memcpy(dest, data,
                    static_cast<size_t>(count) * static_cast<size_t>(ElementWidth(type)));
    return 1;
}

int RecordCopyText(int type, int length, const void* data, char* buf, size_t size) {
    // With no room for text, the result only tells whether the record has the text type.
    if (buf == nullptr || size == 0)
        return type == RecordBytes ? 1 : 0;
    buf[0] = '\0';
    if (type != RecordBytes || length < 0 || (length > 0 && data == nullptr))
        return 0;
    const auto* text = static_cast<const char*>(data);
    size_t n = 0;
    // One byte is kept for the terminator. The copy also ends at the first zero byte, so the five
    // bytes "abcde" give "abc" in a buffer of 4, and the result is still 1.
    const size_t limit = std::min(static_cast<size_t>(length), size - 1);
    while (n < limit && text[n] != '\0')
        ++n;
    if (n > 0)
        std::memcpy(buf, text, n);
    buf[n] = '\0';
    return 1;
}
