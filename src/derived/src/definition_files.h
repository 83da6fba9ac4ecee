#pragma once

// The definition files scalars.drvd and vectors.drvd in the "bin" folder
// under the root folder, and the reading of definition records from any
// definition file.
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
};

// The records of a definition file's text.  Reading stops at the end of the
// text, or at the first piece up to an "@" that has no "!".
std::vector<DefinitionRecord> SplitDefinitionRecords(const std::string& text);

// Reads a whole file; false when it cannot be opened.
bool ReadTextFile(const std::string& path, std::string& text);

// The folder of the definition files (the root folder's "bin").
void SetDefinitionFolder(const std::string& folder);
const std::string& DefinitionFolder();
std::string ScalarDefsPath();
std::string VectorDefsPath();

// Registers the definitions of the two files; a missing file gives none.
void ReadScalarDefs();
void ReadVectorDefs();
// Rewrites the files from the definition lists; false (after a "File Write
// Error" message) when a file cannot be written, which then keeps its
// content.
bool WriteScalarDefs();
bool WriteVectorDefs();
