#include "errors/global_error_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "tolix/tolixc.h"

extern "C" {
char* TXGlobalErrorString = nullptr;
}

namespace {

// The flat interface's start-up makes an 81-byte text, mGetError a 127-byte
// one when it comes first.  Both live for the whole process.
char smallBuffer[81];
char largeBuffer[127];
int globalSize = 0;
int echoMode = 0;

} // namespace

bool txEnsureGlobalErrorString(int size) {
    if (TXGlobalErrorString != nullptr)
        return true;
    if (size <= static_cast<int>(sizeof smallBuffer)) {
        TXGlobalErrorString = smallBuffer;
        globalSize = sizeof smallBuffer;
    } else {
        TXGlobalErrorString = largeBuffer;
        globalSize = sizeof largeBuffer;
    }
    TXGlobalErrorString[0] = '\0';
    return true;
}

void txFormatGlobalError(int limit, const char* format, ...) {
    // The first failure of a process makes the text, so that it is never
    // lost for want of a text to hold it.
    if (TXGlobalErrorString == nullptr)
        txEnsureGlobalErrorString(static_cast<int>(sizeof smallBuffer));
    // A caller may have pointed the exported pointer elsewhere; then only the
    // smallest documented size is assumed.
    int size = globalSize;
    if (TXGlobalErrorString != smallBuffer && TXGlobalErrorString != largeBuffer)
        size = sizeof smallBuffer;
    size = std::min(size, limit + 1);
    va_list args;
    va_start(args, format);
    std::vsnprintf(TXGlobalErrorString, static_cast<size_t>(size), format, args);
    va_end(args);
}

int txErrorEchoMode() {
    return echoMode;
}
void txSetErrorEchoMode(int mode) {
    echoMode = mode;
}
