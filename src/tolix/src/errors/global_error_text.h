#pragma once

// The process-wide error text behind TXGlobalErrorString and the error-echo
// switch, shared by the error stack and the flat interface.

// Makes TXGlobalErrorString point at an empty buffer of `size` bytes (81 or
// 127) when it does not exist yet.  The buffers are static, so nothing is
// allocated and nothing is left to free at exit.  Returns false only when no
// buffer can be had.
bool txEnsureGlobalErrorString(int size);

// Formats into TXGlobalErrorString, making the 81-byte text first when there
// is none yet; never past its end nor past `limit` characters.
void txFormatGlobalError(int limit, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Error echo: with 1 every pushed error is also written to the debug log.
int txErrorEchoMode();
void txSetErrorEchoMode(int mode);
