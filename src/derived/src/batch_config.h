#pragma once

// Batch runs: the definitions named in a batch definition file (config.drvd,
// written by the graphics server) are registered and put in use.  A batch
// file that cannot be read, a record that cannot be used and a definition
// whose variables the base lacks are each passed over with a message; the
// definitions that remain are computed.

#include <string>
#include <vector>

struct BatchSelection {
    std::vector<std::string> scalars;
    std::vector<std::string> vectors;
    // Records of the file that were passed over.
    int skipped = 0;
    // The file ends inside a record (a full disk, a broken copy): none of it is used.
    bool cutShort = false;

    // How many definitions the file named, usable or not.
    int Named() const { return static_cast<int>(scalars.size() + vectors.size()) + skipped; }
};

// Registers the definitions of the batch file and collects their names.  A
// file that cannot be opened, or that holds no definition, selects nothing;
// a record that cannot be read is skipped (after a message each).  A file
// that ends inside a record is told as cut short, with the byte where it ends
// and where that record begins, and selects nothing (cutShort).
void ReadBatchConfig(const std::string& path, BatchSelection& selection);

// Puts the collected definitions in use, every scalar before any vector (a
// vector may be built on a derived scalar), and returns how many it put in
// use.  One that needs a variable the base data set lacks is refused with a
// message naming what is missing; the others go on.  Naming a definition
// twice leaves it in use.
int UseBatchSelection(const BatchSelection& selection);
