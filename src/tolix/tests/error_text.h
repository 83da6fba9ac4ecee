#pragma once

#include "tolix/error_stack.h"

#include <string>

namespace tolix_test {

// The newest message on an error stack, as the stack gives it.
inline std::string latestMessage(const TXErr& err) {
    char text[TXErrMessageBufferSize];
    err.GetErr(text, nullptr, nullptr, nullptr, -1);
    return text;
}

} // namespace tolix_test
