#include "definition_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "definitions.h"
#include "messages.h"
#include "platform/file_lock.h"
#include "selection_lists.h"
#include "ssclib/debug_log.h"

namespace fs = std::filesystem;

namespace {

std::string definitionFolder = ".";

// The records of each file as this run last read or wrote them: a record
// found in the file that is not among them was written by another run.
std::vector<std::string> knownScalarRecords;
std::vector<std::string> knownVectorRecords;

void Log(const std::string& text) {
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    ssDebugPrintf("%.1000s", text.c_str());
}

// Reads a definition file's records; false when the file cannot be opened.
bool ReadRecords(const std::string& path, std::vector<DefinitionRecord>& records) {
    std::string text;
    if (!ReadTextFile(path, text))
        return false;
    records = SplitDefinitionRecords(text);
    return true;
}

std::vector<std::string> RecordTexts(const std::vector<DefinitionRecord>& records) {
    std::vector<std::string> texts;
    for (const DefinitionRecord& record : records)
        if (!record.tooLong)
            texts.push_back(record.text);
    return texts;
}

// Reports a record that is too long to be read.
void ReportLongRecord(const std::string& path, const DefinitionRecord& record) {
    ReportMessage("Definition Error",
                  FormatText("Definition Error: the record at byte %zu of '%s' is longer than "
                             "%zu characters; it is left out",
                             record.start, path.c_str(), MaxRecordLength));
}

// Rewrites a definition file with this run's records and the records that
// other runs added since this run last read or wrote it.
bool WriteDefinitionFile(const std::string& path, const std::vector<std::string>& ours,
                         std::vector<std::string>& known, const char* kind) {
    auto fail = [&](const std::string& reason) {
        ReportMessage("File Write Error",
                      FormatText("Error: Unable to open %s definition file for writing %s - %s\n",
                                 kind, path.c_str(), reason.c_str()));
        return false;
    };
    platform::FileLock lock;
    if (const int error = lock.Lock(path + ".lock"); error != 0)
        return fail(std::strerror(error));

    // Records are compared as they read back from a file.
    std::string ourText;
    for (const std::string& record : ours)
        ourText += record;
    const std::vector<std::string> ourRecords = RecordTexts(SplitDefinitionRecords(ourText));
    std::vector<DefinitionRecord> current;
    ReadRecords(path, current);
    std::string text = ourText;
    std::vector<std::string> seen = known;
    for (const std::string& record : RecordTexts(current)) {
        // A record this run knew and no longer has was removed or changed here.
        const auto knownAt = std::find(seen.begin(), seen.end(), record);
        if (knownAt != seen.end()) {
            seen.erase(knownAt);
            continue;
        }
        if (std::find(ourRecords.begin(), ourRecords.end(), record) == ourRecords.end())
            text += record;
    }

    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail(std::strerror(errno));
        out << text;
        out.flush();
        if (!out) {
            const std::string reason = std::strerror(errno);
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return fail(reason);
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(error.message());
    }
    known = RecordTexts(SplitDefinitionRecords(text));
    return true;
}

} // namespace

std::vector<DefinitionRecord> SplitDefinitionRecords(const std::string& text) {
    std::vector<DefinitionRecord> records;
    size_t position = 0;
    while (position < text.size()) {
        const size_t at = text.find('@', position);
        const size_t chunkEnd = at == std::string::npos ? text.size() : at;
        // Nothing before the next "@" ends the reading.
        if (chunkEnd == position)
            break;
        const size_t bang = text.find('!', position);
        if (bang == std::string::npos || bang >= chunkEnd)
            break;
        DefinitionRecord record;
        record.start = bang;
        record.end = chunkEnd + 1;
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

bool ReadTextFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

void SetDefinitionFolder(const std::string& folder) {
    definitionFolder = folder;
}

const std::string& DefinitionFolder() {
    return definitionFolder;
}

std::string ScalarDefsPath() {
    return (fs::path(definitionFolder) / "scalars.drvd").string();
}

std::string VectorDefsPath() {
    return (fs::path(definitionFolder) / "vectors.drvd").string();
}

void ReadScalarDefs() {
    const std::string path = ScalarDefsPath();
    std::vector<DefinitionRecord> records;
    if (!ReadRecords(path, records)) {
        Log(FormatText("Unable to open Derived file '%s'", path.c_str()));
        return;
    }
    Log(FormatText("Opened File '%s'", path.c_str()));
    for (const DefinitionRecord& record : records) {
        if (record.tooLong)
            ReportLongRecord(path, record);
        else
            ReadScalarRecord(record.text);
    }
    knownScalarRecords = RecordTexts(records);
    RefreshScalarListView();
}

void ReadVectorDefs() {
    const std::string path = VectorDefsPath();
    std::vector<DefinitionRecord> records;
    if (!ReadRecords(path, records)) {
        Log(FormatText("Unable to open Derived file '%s'", path.c_str()));
        return;
    }
    Log(FormatText("Opened File '%s'", path.c_str()));
    for (const DefinitionRecord& record : records) {
        Log(FormatText("StartPos %zu, EndPos %zu Count %zu", record.start, record.end,
                       record.end - record.start));
        if (record.tooLong) {
            ReportLongRecord(path, record);
            continue;
        }
        Log(FormatText("CurDef = '%s'", record.text.c_str()));
        ReadVectorRecord(record.text);
    }
    knownVectorRecords = RecordTexts(records);
    RefreshVectorListView();
}

bool WriteScalarDefs() {
    std::vector<std::string> ours;
    for (const auto& definition : ScalarDefs)
        ours.push_back(definition->record);
    return WriteDefinitionFile(ScalarDefsPath(), ours, knownScalarRecords, "scalar");
}

bool WriteVectorDefs() {
    std::vector<std::string> ours;
    for (const auto& definition : VectorDefs)
        ours.push_back(definition->record);
    return WriteDefinitionFile(VectorDefsPath(), ours, knownVectorRecords, "vector");
}
