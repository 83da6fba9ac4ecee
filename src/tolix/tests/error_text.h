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

// Every message on an error stack, oldest first, one a line.
inline std::string allMessages(const TXErr& err) {
    std::string all;
    for (int i = 0; i < err.Is_Err(); ++i) {
        char text[TXErrMessageBufferSize] = {};
        err.GetErr(text, nullptr, nullptr, nullptr, i);
        all += std::string(text) + "\n";
    }
    return all;
}

} // namespace tolix_test
