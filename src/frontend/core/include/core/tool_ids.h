#pragma once

// The ids the front end gives the tools it makes (the tool palette's, the option dialogs'): one
// counter for the whole run.

#include <cstdint>

// The id of a new tool object: 1 for the first, then one more each call.
int32_t NextToolId();
