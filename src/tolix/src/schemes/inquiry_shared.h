#pragma once

// What the files of a scheme's read-side questions share: the text of an
// entry that is not there, and the copy of a text into a caller's buffer.

#include "tolix/file_names.h"

namespace txinquiry {

inline constexpr const char* badEntryText = "Attempted to access a non existent entry";

inline void copyText(char* out, const char* text) {
    if (out != nullptr)
        cstr(out, text != nullptr ? text : "");
}

} // namespace txinquiry
