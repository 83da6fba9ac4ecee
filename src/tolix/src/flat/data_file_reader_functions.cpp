// Flat functions that hand the text data-file readers to outside programs
// through integer file identifiers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "errors/global_error_text.h"
#include "ssclib/ss_error.h"
#include "tolix/ascii_reader.h"
#include "tolix/tolixc.h"

namespace {

// Most readers open at once.
constexpr int maxOpenFiles = 1000;

static_assert(TX_FILE_TAG_MAX == BaseDataFile_c::TagSize - 1);
static_assert(TX_FILE_NAME_MAX == BaseDataFile_c::FileNameSize - 1);
static_assert(TX_FILE_VALUE_MAX == AsciiFile_c::MaxValueLength);

// The file table: slot i holds the reader of identifier i, or null when free.
// It owns its readers, so whatever a client leaves open is closed at exit.
struct FileTable {
    std::vector<std::unique_ptr<AsciiFile_c>> slots;
    int count = 0;

    int Capacity() const { return static_cast<int>(slots.size()); }
};

FileTable files;

// The reader of an identifier, or null after the identifier's message.
AsciiFile_c* reader(int id) {
    if (IsFileIDValid(id) == 0)
        return nullptr;
    return files.slots[static_cast<size_t>(id)].get();
}

// Length of text when it is at most limit characters, else -1; only limit + 1
// bytes are looked at, so a text without an end is not read past that.
int boundedLength(const char* text, int limit) {
    const size_t length = strnlen(text, static_cast<size_t>(limit) + 1);
    return length > static_cast<size_t>(limit) ? -1 : static_cast<int>(length);
}

// True when a search text can match a word of at most limit characters;
// otherwise the text is refused with a message in the error text.
bool searchTextFits(const char* text, int limit) {
    if (text == nullptr || boundedLength(text, limit) >= 0)
        return true; // the reader answers -1 for a null text itself
    txEnsureGlobalErrorString(81);
    txFormatGlobalError(80, "Search text longer than %d characters.", limit);
    return false;
}

} // namespace

extern "C" int InitializeFiles(void) {
    // The table is empty until the first open, so only the error text has
    // to be made.
    return txEnsureGlobalErrorString(81) ? 1 : -1;
}

extern "C" int GetNewFileID(void) {
    if (files.count >= maxOpenFiles)
        return -1;
    for (int i = 0; i < files.Capacity(); ++i)
        if (files.slots[static_cast<size_t>(i)] == nullptr)
            return i;
    const int oldCapacity = files.Capacity();
    const int newCapacity = oldCapacity + 10;
    try {
        files.slots.resize(static_cast<size_t>(newCapacity));
    } catch (const std::bad_alloc&) {
        txEnsureGlobalErrorString(81);
        txFormatGlobalError(80, "Unable to allocate %d bytes.",
                            newCapacity * static_cast<int>(sizeof(AsciiFile_c*)));
        return -1;
    }
    return oldCapacity;
}

extern "C" int IsFileIDValid(int id) {
    if (id >= 0 && id < files.Capacity() && files.slots[static_cast<size_t>(id)] != nullptr)
        return 1;
    // The message must reach the client even before anything was opened.
    txEnsureGlobalErrorString(81);
    txFormatGlobalError(80, "File ID %d is invalid.", id);
    return 0;
}

extern "C" int fOpenAsciiFile(const char* tag, const char* name) {
    if (InitializeFiles() == -1)
        return -1;
    // A tag or name that does not fit the reader's fields is refused here,
    // before an identifier is spent on a reader that could not name its file.
    if (tag != nullptr && boundedLength(tag, TX_FILE_TAG_MAX) < 0) {
        txFormatGlobalError(80, "File tag longer than %d characters.", TX_FILE_TAG_MAX);
        return -1;
    }
    if (name != nullptr && boundedLength(name, TX_FILE_NAME_MAX) < 0) {
        txFormatGlobalError(80, "File name longer than %d characters.", TX_FILE_NAME_MAX);
        return -1;
    }
    const int id = GetNewFileID();
    if (id == -1)
        return -1;
    // Nothing may leave a C caller as an exception: a reader that cannot be
    // built (no memory for it or its separator sets) answers -1.
    std::unique_ptr<AsciiFile_c> opened;
    try {
        opened = std::make_unique<AsciiFile_c>(tag, name, std::ios_base::in);
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const ssError&) {
        return -1;
    }
    files.slots[static_cast<size_t>(id)] = std::move(opened);
    ++files.count;
    return id;
}

extern "C" int fOpenFile(int id) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->Open() : -1;
}

extern "C" int fCloseFile(int id) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->Close() : -1;
}

extern "C" int fCleanupFile(int id) {
    AsciiFile_c* file = reader(id);
    if (file != nullptr) {
        file->Close();
        files.slots[static_cast<size_t>(id)].reset();
        --files.count;
    }
    return 1;
}

extern "C" int fIs_Valid(int id) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->Is_Valid() : -1;
}

extern "C" const char* fGetFileName(int id) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->GetFileName() : nullptr;
}

extern "C" const char* fGetTag(int id) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->GetTag() : nullptr;
}

extern "C" int fAddSeperator(int id, int byte) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->AddSeparator(byte) : -1;
}

extern "C" int32_t fGoToLine(int id, int32_t line) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->GoToLine(line) : -1;
}

extern "C" int32_t fGoToVal(int id, int32_t value, int stopAtLineEnd) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->GoToValue(value, stopAtLineEnd) : -1;
}

extern "C" int32_t fGoToByte(int id, int32_t position) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->GoToByte(position) : -1;
}

extern "C" int fReadValue(int id, int type, void* destination) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->ReadValue(type, destination) : -1;
}

extern "C" int32_t fScanToString(int id, const char* text) {
    AsciiFile_c* file = reader(id);
    if (file == nullptr || !searchTextFits(text, AsciiFile_c::MaxValueLength))
        return -1;
    return file->ScanToString(text, 0);
}

extern "C" int32_t fScanToChar(int id, int byte, int stopAtLineEnd) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->ScanToChar(byte, stopAtLineEnd) : -1;
}

extern "C" int32_t fSkipToEnd(int id) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->SkipToEnd() : -1;
}

extern "C" int32_t fGetPosition(int id) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->GetPosition() : -1;
}

extern "C" int32_t fBackUpToWord(int id, const char* text) {
    AsciiFile_c* file = reader(id);
    // The reader matches words of up to one byte more than a value it reads.
    if (file == nullptr || !searchTextFits(text, AsciiFile_c::MaxValueLength + 1))
        return -1;
    return file->BackUpToWord(text);
}

extern "C" int fBackupWord(int id, int count) {
    AsciiFile_c* file = reader(id);
    return file != nullptr ? file->BackUpWord(count) : -1;
}
