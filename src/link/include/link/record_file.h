#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class FileReplacement;
}

// Reserved record tags.
enum RecordTag : int {
    RecordBlockStart = 32467, // type 1, length 6: {block kind, block id, block counter}
    RecordBlockEnd = 32468,   // the same three values as the block's start
    RecordEndOfData = 9999,   // never stored: the reader's answer once the data are exhausted
};

// Record data types; every element is stored big-endian.
enum RecordType : int {
    RecordInt16 = 1,
    RecordInt32 = 2,
    RecordFloat = 3,
    RecordDouble = 4,
    RecordBytes = 5, // texts are stored with their terminating NUL
};

// A binary file of tagged, typed records grouped into nested blocks, behind a
// header that each kind of file defines.  Records are {int16 tag, int16 type,
// uint16 length, length bytes of data}, big-endian in files of stored version 2
// ("{1.1}", the only one written) and in the little-endian order of the writing
// machine in version 1 ("{1.0}").
//
// A record file lives for one load or save.  After any failure it stays
// usable: writes become no-ops and reads yield RecordEndOfData.  Every failure
// sets the error flag and puts its text into the status text, which is printed
// on standard error once, as a line, at the failure.
//
// A file being written is made beside its target and takes the target's place
// only when it is closed with everything written; until then, and after any
// failure, a file of the target's name stays as it was.
class RecordFile_c {
public:
    static constexpr size_t PathSize = 512;
    static constexpr size_t StatusSize = 256;
    static constexpr size_t NoPosition = static_cast<size_t>(-1);

    RecordFile_c();
    virtual ~RecordFile_c();
    RecordFile_c(const RecordFile_c&) = delete;
    RecordFile_c& operator=(const RecordFile_c&) = delete;

    // Starts the file and writes the kind's header; 1 when the file is open
    // for writing afterwards, else 0.
    int OpenWrite(const char* path);
    // Reads the whole file into memory and checks the kind's header; 1 when
    // records can be read, else 0.
    int OpenRead(const char* path);
    // Ends the writing, if any: the file written takes the target's place.  1
    // when everything written reached the file, else 0 with the failure
    // reported and the target as it was.  Destroying a file being written
    // closes it too, unless an exception is on its way, which abandons it.
    int Close();
    // Gives up the writing: the target stays as it was.
    void Abandon();
    // The system's text for the failure that stopped the writing ("No space
    // left on device"), empty while none did.
    const std::string& WriteFailure() const { return writeFailure_; }

    // Writes one record; tag, type and length are narrowed to 16 bits and the
    // data converted to big-endian by type.  1 when written, else 0.
    int WriteRecord(int tag, int type, int length, const void* data);
    // Writes a block start and returns its counter (1 for the first block of a
    // file), or -1 without an output stream.
    int WriteBlockStart(int kind, int id);
    void WriteBlockEnd(int kind, int id, int counter);

    // Delivers the next record and returns its tag, RecordEndOfData when the
    // data are exhausted or the next record runs past the end of the file.  The
    // data are in the machine's order, valid until the next record is read or
    // written by any record file, and not necessarily aligned: copy them out
    // (RecordTake, RecordCopyText) before the next read.
    int ReadRecord(int* tag, int* type, int* length, const void** data);
    // Reads up to and including the block end {kind, id, counter}, or to the
    // end of the data.
    void SkipToBlockEnd(int kind, int id, int counter);
    // Where the records from the read cursor on end, read as the block loaders read them: a
    // block start (type RecordInt16, length 6) opens a block, a block end closes the innermost
    // one open, and a block end with none open ends the walk. The data were cut short when
    // their end comes inside a record or while a block is open; a file cut exactly between two
    // top-level blocks cannot be told from a shorter one. The file is not moved through.
    struct DataEnd {
        size_t fileSize = 0;              // where the file ends, in bytes
        size_t openBlock = NoPosition;    // the outermost block start open at the end
        size_t brokenRecord = NoPosition; // the record that runs past the end
        bool CutShort() const { return openBlock != NoPosition || brokenRecord != NoPosition; }
    };
    DataEnd FindDataEnd() const;
    // Moves the read cursor n bytes on; at or past the end the data are exhausted.
    void Advance(int n);
    // The read cursor as an offset into the file, NoPosition once the data are
    // exhausted; a loader may set it back to a position it took.
    size_t ReadPosition() const;
    void SetReadPosition(size_t position);

    // Kind-specific operations.
    virtual void WriteHeader() = 0;
    // 1 when the data at the cursor begin with the kind's header; then the
    // version is set and the cursor is past the header.
    virtual int CheckHeader() = 0;
    // Whether the object or operator of this name is to be written.
    virtual int Includes(const char* name) = 0;
    virtual void NoteNewObject(int id) = 0;
    virtual void NoteUsedObject(int id) = 0;
    virtual void NoteNewOperator(int id) = 0;

    const char* Path() const { return path_; }
    const char* Directory() const { return directory_; }
    const char* FileName() const { return fileName_; }
    const char* StatusText() const { return status_; }
    int Version() const { return version_; }
    bool ErrorFlag() const { return errorFlag_; }
    void SetErrorFlag() { errorFlag_ = true; }
    // Block loaders mark a code or block they could not use.
    bool UnknownCode() const { return unknownCode_; }
    void SetUnknownCode() { unknownCode_ = true; }
    // Refuses the rest of the data for what a loader met that the file may not hold (a block of a
    // kind no loader knows, a number outside the range its field takes), in words that name the
    // block and the field: every later read yields RecordEndOfData wherever the cursor is set, so
    // that the loaders end as at the end of the data, and the reader of the file tells the
    // reason. The first reason is kept.
    void Refuse(const std::string& reason);
    // The reason the data were refused; empty while they are not.
    const std::string& Refusal() const { return refusal_; }

protected:
    // Writes bytes unchanged; false without a stream or on a short write.
    bool WriteRaw(const void* data, size_t size);
    // Gives up the writing as failed, for the reason given (an errno value; 0
    // for an input/output error), without a report; later writes are no-ops.
    void GiveUpStream(int reason = 0);
    // The unread data: null and 0 once exhausted.
    const unsigned char* Cursor() const;
    size_t Remaining() const;
    void SetVersion(int version) { version_ = version; }
    // Sets the status text, the error flag, and prints the text on standard error.
    void ReportFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void ResetForOpen();
    void SetPath(const char* path);
    // The 16-bit value at a place in the read buffer, in the file's order.
    uint16_t FieldAt(const unsigned char* at) const;

    char path_[PathSize] = {};
    char directory_[PathSize] = {};
    char fileName_[PathSize] = {};
    char status_[StatusSize] = {};
    std::unique_ptr<platform::FileReplacement> replacement_;
    FILE* out_ = nullptr;
    // Exceptions on their way when the writing began: one more at destruction
    // means the writing was cut short.
    int uncaughtAtOpen_ = 0;
    std::string writeFailure_;
    std::vector<unsigned char> buffer_;
    size_t size_ = 0;
    size_t cursor_ = NoPosition;
    int16_t blockCounter_ = 0;
    bool unknownCode_ = false;
    std::string refusal_;
    bool errorFlag_ = false;
    int version_ = 0;
};

// One record as RecordFile_c::ReadRecord delivers it.
struct RecordRead {
    int tag = 0;
    int type = 0;
    int length = 0;
    const void* data = nullptr;
};

// The records of one block, read on from the file's cursor, for a loader's
// range-for:
//
//     BlockRecords records(file);
//     for (const auto& [tag, type, length, data] : records) { ... }
//
// Each record is read when the walk reaches it, so a loader may read a nested
// block itself (through its own loader) between two steps. The walk ends at
// the first block end it reads or at the end of the data, neither of which it
// delivers; End() then tells which ended it (RecordBlockEnd or
// RecordEndOfData), and 0 while it goes on or when the loader left it early.
// A block cut short, or refused (RecordFile_c::Refuse), ends as the data end.
class BlockRecords {
public:
    explicit BlockRecords(RecordFile_c& file) : file_(file) {}
    BlockRecords(const BlockRecords&) = delete;
    BlockRecords& operator=(const BlockRecords&) = delete;

    class Iterator {
    public:
        using value_type = RecordRead;
        using difference_type = std::ptrdiff_t;
        const RecordRead& operator*() const { return walk_->record_; }
        const RecordRead* operator->() const { return &walk_->record_; }
        Iterator& operator++() {
            walk_->Next();
            return *this;
        }
        void operator++(int) { walk_->Next(); }
        bool operator==(std::default_sentinel_t) const { return walk_->end_ != 0; }

    private:
        friend class BlockRecords;
        explicit Iterator(BlockRecords* walk) : walk_(walk) {}
        BlockRecords* walk_;
    };

    // Reads the first record: a walk is begun once.
    Iterator begin() {
        Next();
        return Iterator(this);
    }
    std::default_sentinel_t end() const { return {}; }
    // The tag that ended the walk: RecordBlockEnd, RecordEndOfData, or 0.
    int End() const { return end_; }

private:
    void Next() {
        file_.ReadRecord(&record_.tag, &record_.type, &record_.length, &record_.data);
        if (record_.tag == RecordBlockEnd || record_.tag == RecordEndOfData)
            end_ = record_.tag;
    }

    RecordFile_c& file_;
    RecordRead record_;
    int end_ = 0;
};

// Helpers for block loaders, which take a record's data only when its type is
// the one expected and its length covers what they take.

// True when a record of this type and length holds count elements of wantType.
bool RecordHolds(int type, int length, int wantType, int count);
// Copies count elements of wantType into dest when the record holds them
// (RecordHolds); returns 1 then, else 0 with dest untouched.
int RecordTake(int type, int length, const void* data, int wantType, void* dest, int count);
// Copies a text record (type RecordBytes) into buf, up to its first NUL and at
// most size - 1 bytes, and terminates the copy; returns 1.  Another type gives
// the empty text and 0.
int RecordCopyText(int type, int length, const void* data, char* buf, size_t size);
