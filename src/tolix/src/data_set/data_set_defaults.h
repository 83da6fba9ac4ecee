#pragma once

#include "tolix/text_sizes.h"

// The limits of a data set created without the caller's own: schemes, paths,
// variables and vectors it can hold.  Its longest path and name are the table
// of widths' TXDefaultPathLength and TXDefaultNameLength.

constexpr int DefaultMaxSchemes = 32;
constexpr int DefaultMaxPaths = 16;
constexpr int DefaultMaxVariables = 100;
constexpr int DefaultMaxVectors = 30;
