#pragma once

// What a started program writes on its standard error stream, kept for the program that started
// it: the program is given an unnamed file in memory as that stream (StartProgram's errorStream),
// which its own programs inherit too, and the starter takes what was written when it looks.
// Nothing is held back from the writers and nothing is left behind: no pipe fills and no reader
// that ends breaks a writer, and the file goes with the last of them.

#include <string>

#include "platform/descriptor.h"

namespace platform {

class ErrorStreamCapture {
public:
    // Makes the file; Descriptor() is -1 where it cannot be made (a program is then given this
    // process's own standard error stream).
    ErrorStreamCapture();

    // The descriptor to give a started program as its standard error stream; -1 for none.
    int Descriptor() const { return file_.get(); }

    // What was written since the last call, whole; the memory it held is given back.
    std::string TakeNew();

private:
    platform::Descriptor file_;
    long long taken_ = 0;
};

} // namespace platform
