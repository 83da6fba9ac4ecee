#pragma once

// The definition files scalars.drvd and vectors.drvd, and the reading of
// definition records from any definition file.
//
// The files a user saves are the user's own, in the user's folder
// (platform/user_data_folder.h); the root folder's "bin" may hold files an
// installation ships.  A file is read from the user's folder where it exists
// there, else from the root's; it is written to the user's folder, which is
// made then, starting from the root's file while the user has none.  Without
// a folder of the user's the root's files are read and written.
//
// A file is rewritten under a lock, through a new file renamed over the old
// one (through a symbolic link, over the file it leads to; the mode is kept):
// a reader sees the old file or the new one, never a part.  Only what this run
// changed changes: records it did not register (a syntax error, a record too
// long) and definitions that another run wrote since stay, in their places.

#include <string>
#include <vector>

// One record of a definition file: from its "!" through its "@".
struct DefinitionRecord {
    std::string text;
    // Where the record lies in the file: its "!" and just after its "@".
    size_t start = 0;
    size_t end = 0;
    // The record, or the text up to its "@", is longer than a record may be;
    // text holds nothing then.
    bool tooLong = false;
    // The text ends inside the record, before its "@": the file was cut short.
    bool cutShort = false;
    // The piece up to this "@" holds no "!" (a record whose "!" is missing, or an "@" of its
    // own): no record begins there, and text holds nothing. `start` is where its first
    // character that is no blank or line end stands.
    bool noBegin = false;

    // Whether the record's text can be read as a definition.
    bool Readable() const { return !tooLong && !noBegin; }
};

// The records of a definition file's text, to its end: each piece up to an "@" is a record,
// one without its "!" too (marked so, that the pieces after it are read on).  Text after the
// last "@" is a record cut short where it holds a "!", else nothing.
std::vector<DefinitionRecord> SplitDefinitionRecords(const std::string& text);

// What makes a record that cannot be read so, naming it by its place in the file at `path`:
// "the record at byte 86 of 'defs.drvd' is longer than 1023 characters".
std::string UnreadableRecordText(const std::string& path, const DefinitionRecord& record);

// Reads a whole file; false when it cannot be opened or read, or is a folder, and then `why`
// (where given) says why: the system's reason, or "it is a folder".
bool ReadTextFile(const std::string& path, std::string& text, std::string* why = nullptr);

// The folder of the root's definition files (the root folder's "bin").
void SetDefinitionFolder(const std::string& folder);
const std::string& DefinitionFolder();
// The user's folder for them; empty (as at start) for none.
void SetUserDefinitionFolder(const std::string& folder);
// The files that are written: the user's, else the root's.
std::string ScalarDefsPath();
std::string VectorDefsPath();
// The files that are read: the user's where they exist, else the root's.
std::string ScalarDefsReadPath();
std::string VectorDefsReadPath();

// Registers the definitions of the two files; a missing file gives none.
void ReadScalarDefs();
void ReadVectorDefs();
// Rewrites the files from the definition lists; false (after a "File Write
// Error" message) when a file cannot be written, which then keeps its
// content.
bool WriteScalarDefs();
bool WriteVectorDefs();
