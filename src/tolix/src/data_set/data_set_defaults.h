#pragma once

#include "tolix/text_sizes.h"

// The limits of a data set created without the caller's own: schemes, paths,
// variables and vectors it can hold, and the longest path and name.

constexpr int DefaultMaxSchemes = 32;
constexpr int DefaultMaxPaths = 16;
constexpr int DefaultMaxVariables = 100;
constexpr int DefaultMaxVectors = 30;
constexpr int DefaultMaxPathName = 128;
constexpr int DefaultMaxNameLength = TXDefaultNameLength;
