#pragma once

// Batch runs: the definitions named in a batch definition file (config.drvd,
// written by the graphics server) are registered and put in use.

#include <string>
#include <vector>

struct BatchSelection {
    std::vector<std::string> scalars;
    std::vector<std::string> vectors;
};

// Registers the definitions of the batch file and collects their names; 0,
// or ExitBadDefinition (after a message) when the file cannot be read or one
// of its records cannot be used.
int ReadBatchConfig(const std::string& path, BatchSelection& selection);

// Puts the collected definitions in use, every scalar before any vector (a
// vector may be built on a derived scalar); 0, or ExitBadDefinition (after a
// message) when one of them needs a scalar that the base data set lacks.
// Naming a definition twice leaves it in use.
int UseBatchSelection(const BatchSelection& selection);
