#pragma once

// The calculator's messages in dialog mode: each is written to the debug log
// and shown in a modal box under its caption (a warning box for the errors
// that warn, a plain box for the others).  A Definition Error box lies over
// the scalar definition dialog.

#include <string>

// A message sink (messages.h) that shows boxes.
void ShowMessageInBox(const char* caption, const std::string& text);
