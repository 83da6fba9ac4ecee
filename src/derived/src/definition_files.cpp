#include "definition_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "definitions.h"
#include "messages.h"
#include "platform/file_lock.h"
#include "platform/file_replacement.h"
#include "platform/user_data_folder.h"
#include "selection_lists.h"
#include "ssclib/debug_log.h"

namespace fs = std::filesystem;

namespace {

std::string definitionFolder = ".";
// The user's own folder for the files; empty while there is none, and the root's serve.
std::string userDefinitionFolder;

// The records of each file that this run holds as definitions, as it last read or wrote them.
// A record of the file that is among them and that no definition holds any more was removed
// here; every other record of the file (one this run did not register, or one another run
// wrote) is written back as it is.
std::vector<std::string> knownScalarRecords;
std::vector<std::string> knownVectorRecords;

void Log(const std::string& text) {
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    ssDebugPrintf("%.1000s", text.c_str());
}

// Reads a definition file's records. A file that is not there holds none: no definitions are
// saved yet, which is no error (an installation need ship none), and nothing is logged. Another
// that cannot be read is logged with the reason. True when the file was read.
bool ReadRecords(const std::string& path, std::vector<DefinitionRecord>& records) {
    std::error_code error;
    if (!fs::exists(path, error) && !error)
        return false;
    std::string text;
    std::string why;
    if (!ReadTextFile(path, text, &why)) {
        Log(FormatText("Unable to open Derived file '%s': %s", path.c_str(), why.c_str()));
        return false;
    }
    Log(FormatText("Opened File '%s'", path.c_str()));
    records = SplitDefinitionRecords(text);
    return true;
}

// Reports a record that cannot be read: too long, or without its "!".
void ReportUnreadableRecord(const std::string& path, const DefinitionRecord& record) {
    ReportMessage("Definition Error",
                  "Definition Error: " + UnreadableRecordText(path, record) + "; it is left out");
}

// A record as it reads back from a file: from its "!" through its "@".
std::string AsStored(const std::string& record) {
    const std::vector<DefinitionRecord> records = SplitDefinitionRecords(record);
    return records.size() == 1 && records[0].Readable() ? records[0].text : record;
}

// A record of a file's text as it stands there. One that cannot be read (too long, or without
// its "!") keeps the text before it too (after the previous record), so that it stays as the
// readers found it.
std::string StoredText(const std::string& text, const DefinitionRecord& record, size_t from) {
    if (record.Readable())
        return record.text;
    return text.substr(from, record.end - 1 - from) + "@";
}

// After reading a file: the definition that a record registered holds it as its stored record.
template <class Definition>
void NoteStored(std::vector<std::unique_ptr<Definition>>& definitions, const std::string& name,
                const std::string& record, std::vector<std::string>& known) {
    if (name == NullParam)
        return;
    for (const auto& definition : definitions) {
        if (definition->name != name)
            continue;
        if (definition->storedRecord.empty())
            definition->storedRecord = record;
        // The same record again (a copy in the file) is this definition too; a record that
        // only named an equal definition stays the file's own.
        if (definition->storedRecord == record)
            known.push_back(record);
        return;
    }
}

// Rewrites a definition file from the definitions, record by record in the file's order: a
// definition's record takes the place of the record it was read as (or, if new, goes after the
// others), a record removed here is left out, and every other record is kept as it is, where
// it is. Text after a point where reading stops stays at the end.
//
// The file written is the user's own (`path`); until the user has one it starts from the root's
// (`sharedPath`), so that what the root's file holds stays, records this run could not read too.
template <class Definition>
bool WriteDefinitionFile(const std::string& path, const std::string& sharedPath,
                         const std::vector<std::unique_ptr<Definition>>& definitions,
                         std::vector<std::string>& known, const char* kind) {
    auto fail = [&](const std::string& reason) {
        ReportMessage("File Write Error",
                      FormatText("Error: Unable to open %s definition file for writing %s - %s\n",
                                 kind, path.c_str(), reason.c_str()));
        return false;
    };
    // The user's folder is made the first time a file goes into it.
    if (std::string reason;
        !userDefinitionFolder.empty() && !platform::MakeUserFolder(userDefinitionFolder, &reason))
        return fail(reason);
    platform::FileLock lock;
    if (const int error = lock.Lock(path + ".lock"); error != 0)
        return fail(std::strerror(error));

    std::string current;
    const std::string base = platform::UserFileOrShared(path, sharedPath);
    std::error_code missing;
    if (fs::exists(base, missing) && !ReadTextFile(base, current))
        return fail(std::strerror(errno ? errno : EIO));
    const std::vector<DefinitionRecord> records = SplitDefinitionRecords(current);

    std::vector<bool> placed(definitions.size(), false);
    // The definition a record of the file stands for: the one read as it, else one with just
    // that record (a definition that another run stored too).
    auto claim = [&](const std::string& record) -> size_t {
        for (size_t i = 0; i < definitions.size(); ++i)
            if (!placed[i] && definitions[i]->storedRecord == record)
                return i;
        for (size_t i = 0; i < definitions.size(); ++i)
            if (!placed[i] && definitions[i]->storedRecord.empty() &&
                AsStored(definitions[i]->record) == record)
                return i;
        return definitions.size();
    };
    // The records one after the other, as the calculator writes them.
    std::string text;
    size_t previousEnd = 0;
    for (const DefinitionRecord& record : records) {
        const std::string stored = StoredText(current, record, previousEnd);
        previousEnd = std::min(record.end, current.size());
        if (record.Readable()) {
            if (const size_t i = claim(stored); i < definitions.size()) {
                placed[i] = true;
                text += definitions[i]->record;
                continue;
            }
            if (std::find(known.begin(), known.end(), stored) != known.end())
                continue;
        }
        text += stored;
    }
    for (size_t i = 0; i < definitions.size(); ++i)
        if (!placed[i])
            text += definitions[i]->record;
    const size_t readTo = records.empty() ? 0 : std::min(records.back().end, current.size());
    const std::string rest = current.substr(readTo);
    if (rest.find_first_not_of(" \t\r\n") != std::string::npos)
        text += rest;

    std::string reason;
    if (!platform::ReplaceFileContents(path, text, &reason))
        return fail(reason);
    known.clear();
    for (const auto& definition : definitions) {
        definition->storedRecord = AsStored(definition->record);
        known.push_back(definition->storedRecord);
    }
    return true;
}

} // namespace

std::vector<DefinitionRecord> SplitDefinitionRecords(const std::string& text) {
    std::vector<DefinitionRecord> records;
    size_t position = 0;
    while (position < text.size()) {
        const size_t at = text.find('@', position);
        const size_t chunkEnd = at == std::string::npos ? text.size() : at;
        const size_t bang = text.find('!', position);
        if (bang == std::string::npos || bang >= chunkEnd) {
            // Text after the last "@" without a "!" begins no record.
            if (at == std::string::npos)
                break;
            // A piece up to an "@" without its "!" is told as what it is, and the records
            // after it are read on.
            DefinitionRecord record;
            record.start = std::min(text.find_first_not_of(" \t\r\n", position), at);
            record.end = at + 1;
            record.noBegin = true;
            records.push_back(std::move(record));
            position = at + 1;
            continue;
        }
        DefinitionRecord record;
        record.start = bang;
        record.end = chunkEnd + 1;
        record.cutShort = at == std::string::npos;
        // The record always ends with its "@", also at the end of the text.
        const size_t length = chunkEnd - bang + 1;
        if (chunkEnd - position > MaxChunkLength || length > MaxRecordLength)
            record.tooLong = true;
        else
            record.text = text.substr(bang, chunkEnd - bang) + "@";
        records.push_back(std::move(record));
        position = at == std::string::npos ? text.size() : at + 1;
    }
    return records;
}

std::string UnreadableRecordText(const std::string& path, const DefinitionRecord& record) {
    if (record.noBegin)
        return record.start + 1 == record.end
                   ? FormatText("the '@' at byte %zu of '%s' ends no record: no '!' begins one "
                                "before it",
                                record.start, path.c_str())
                   : FormatText("the record at byte %zu of '%s' has no '!' to begin it (its '@' "
                                "is at byte %zu)",
                                record.start, path.c_str(), record.end - 1);
    return FormatText("the record at byte %zu of '%s' is longer than %zu characters", record.start,
                      path.c_str(), MaxRecordLength);
}

bool ReadTextFile(const std::string& path, std::string& text, std::string* why) {
    const auto fail = [why](const std::string& reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    // A folder opens as a stream that holds nothing, as an empty file would.
    std::error_code error;
    if (fs::is_directory(path, error)) {
        errno = EISDIR;
        return fail("it is a folder");
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(errno != 0 ? std::strerror(errno) : "it cannot be opened");
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    if (in.bad())
        return fail(errno != 0 ? std::strerror(errno) : "it cannot be read");
    return true;
}

void SetDefinitionFolder(const std::string& folder) {
    definitionFolder = folder;
}

const std::string& DefinitionFolder() {
    return definitionFolder;
}

void SetUserDefinitionFolder(const std::string& folder) {
    userDefinitionFolder = folder;
}

namespace {

// The root's file of the name.
std::string SharedDefsPath(const char* name) {
    return (fs::path(definitionFolder) / name).string();
}

// The file of the name that is written: the user's, else the root's.
std::string WrittenDefsPath(const char* name) {
    return userDefinitionFolder.empty() ? SharedDefsPath(name)
                                        : (fs::path(userDefinitionFolder) / name).string();
}

constexpr const char* kScalarFile = "scalars.drvd";
constexpr const char* kVectorFile = "vectors.drvd";

} // namespace

std::string ScalarDefsPath() {
    return WrittenDefsPath(kScalarFile);
}

std::string VectorDefsPath() {
    return WrittenDefsPath(kVectorFile);
}

std::string ScalarDefsReadPath() {
    return platform::UserFileOrShared(ScalarDefsPath(), SharedDefsPath(kScalarFile));
}

std::string VectorDefsReadPath() {
    return platform::UserFileOrShared(VectorDefsPath(), SharedDefsPath(kVectorFile));
}

void ReadScalarDefs() {
    const std::string path = ScalarDefsReadPath();
    std::vector<DefinitionRecord> records;
    if (!ReadRecords(path, records))
        return;
    knownScalarRecords.clear();
    for (const DefinitionRecord& record : records) {
        if (!record.Readable())
            ReportUnreadableRecord(path, record);
        else
            NoteStored(ScalarDefs, ReadScalarRecord(record.text), record.text, knownScalarRecords);
    }
    RefreshScalarListView();
}

void ReadVectorDefs() {
    const std::string path = VectorDefsReadPath();
    std::vector<DefinitionRecord> records;
    if (!ReadRecords(path, records))
        return;
    knownVectorRecords.clear();
    for (const DefinitionRecord& record : records) {
        Log(FormatText("StartPos %zu, EndPos %zu Count %zu", record.start, record.end,
                       record.end - record.start));
        if (!record.Readable()) {
            ReportUnreadableRecord(path, record);
            continue;
        }
        Log(FormatText("CurDef = '%s'", record.text.c_str()));
        NoteStored(VectorDefs, ReadVectorRecord(record.text), record.text, knownVectorRecords);
    }
    RefreshVectorListView();
}

bool WriteScalarDefs() {
    return WriteDefinitionFile(ScalarDefsPath(), SharedDefsPath(kScalarFile), ScalarDefs,
                               knownScalarRecords, "scalar");
}

bool WriteVectorDefs() {
    return WriteDefinitionFile(VectorDefsPath(), SharedDefsPath(kVectorFile), VectorDefs,
                               knownVectorRecords, "vector");
}
