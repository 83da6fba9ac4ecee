/*
 * Builds, counts and prints the library's error objects. A clibError turns its code into a message
 * through ssFormatError and the message table, and the small classes at the end each bind one code
 * so that callers can catch by type. The program name, the live count and the switch for file and
 * line are shared by all errors. Text is put together only when GetText or Report asks for it, so
 * the switch and the name count as they stand at that moment.
 */
#include "ssclib/ss_error.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// The row with a null text ends the table, not its code of -1; ssFormatError stops there, so new
// rows go above it.
const ErrorTextEntry LibraryMessageTable[] = {
    {0, "Unable to allocate space for dlgmap"},
    {1, "Unable to allocate space for ssAssocArray"},
    {2, "Unable to allocate space for ssInfArray"},
    {3, "Attempted to access a non existent entry"},
    {4, "Unable to allocate space for ssAssocArray"},
    {5, "Unable to allocate space for ssList"},
    {6, "Attempted to access a non existent entry in ssAssocArray"},
    {7, "Unable to allocate space for ssRef"},
    {8, "Unable to allocate space for ssString"},
    {-1, nullptr},
};

const char* ssErrorProgramName = nullptr;
int ssErrorLiveCount = 0;
int ssErrorShowFileLine = 0;

namespace {

// The program name lives here once fixed, so that callers need not keep
// their text alive: a program's name is a file's name.
char programNameStore[NAME_MAX + 1];

// The first name that is not null wins, and later calls change nothing. A longer name is cut to
// fit the store.
void FixProgramName(const char* name) {
    if (name == nullptr || ssErrorProgramName != nullptr)
        return;
    std::snprintf(programNameStore, sizeof programNameStore, "%s", name);
    ssErrorProgramName = programNameStore;
}

} // namespace

const char* ssFormatError(const ErrorTextEntry* table, int code, ...) {
    // The buffer is shared by all calls: a result holds only until the next call, and longer
    // messages are cut at 4095 characters.
    static char buffer[4096];
    const ErrorTextEntry* candidate = nullptr;
    if (table != nullptr && table[0].text != nullptr) {
        // Every row up to the one before the terminator; a later match wins.
        for (const ErrorTextEntry* row = table;; ++row) {
            if (row->code == code)
                candidate = row;
            if (row[1].text == nullptr)
                break;
        }
    }
    // A null table, an empty one and an unlisted code all end here, so the caller always gets a
    // text.
    if (candidate == nullptr) {
        std::snprintf(buffer, sizeof buffer, "Unkown error %d", code);
        return buffer;
    }
    va_list args;
    va_start(args, code);
    std::vsnprintf(buffer, sizeof buffer, candidate->text, args);
    va_end(args);
    return buffer;
}

ssError::ssError(const char* programName, const char* file, int line, int area, int code,
                 const char* message)
    : file_(file), line_(line), area_(area), code_(code), message_(message), reported_(0) {
    ++ssErrorLiveCount;
    FixProgramName(programName);
}

// A copy counts as a live object of its own, because its destructor will lower the count too. It
// also takes over the reported state, so a copy of a printed error stays silent.
ssError::ssError(const ssError& other)
    : file_(other.file_), line_(other.line_), area_(other.area_), code_(other.code_),
      message_(other.message_), reported_(other.reported_) {
    ++ssErrorLiveCount;
}

ssError::~ssError() {
    if (ssErrorLiveCount <= 0) {
        std::fprintf(stderr, "ssError: inaccurate count of ssError objects.\n");
        ssErrorLiveCount = 0;
    } else {
        --ssErrorLiveCount;
    }
}

// Prints once; further calls do nothing until SetMessage clears the mark.
void ssError::Report() {
    if (reported_)
        return;
    const ssString text = GetText();
    const char* value = text;
    std::fprintf(stderr, "%s\n", value ? value : "");
    reported_ = 1;
}

// With the switch on, the text reads "prog: a.cpp, 7: message"; with it off, "prog: message". A
// missing name, file or message leaves its place empty.
ssString ssError::GetText() const {
    std::string text = ssErrorProgramName ? ssErrorProgramName : "";
    text += ": ";
    if (ssErrorShowFileLine) {
        const char* file = file_;
        text += file ? file : "";
        text += ", ";
        text += std::to_string(line_);
        text += ": ";
    }
    const char* message = message_;
    if (message)
        text += message;
    return ssString(text.c_str());
}

void ssError::SetMessage(const char* message) {
    message_ = message;
    ExpandFileLine();
    reported_ = 0;
}

void ssError::ExpandFileLine() {
    if (ssErrorShowFileLine)
        return;
    const char* message = message_;
    if (message == nullptr || std::strncmp(message, "$FL", 3) != 0)
        return;
    const char* file = file_;
    const std::string prefix = std::string(file ? file : "") + ", " + std::to_string(line_) + ": ";
    const ssString rest(message + 3);
    message_ = prefix.c_str() + rest;
}

// "ProgramUnknown" takes hold only if no earlier error has fixed a name.
clibError::clibError(const char* file, int line, int code, const char* message)
    : ssError("ProgramUnknown", file, line, ssErrorAreaLibrary, code, message) {}

clibError::clibError(const char* file, int line, int code)
    : ssError("ProgramUnknown", file, line, ssErrorAreaLibrary, code,
              ssFormatError(LibraryMessageTable, code)) {
    ExpandFileLine();
}

dlgmap_Alloc::dlgmap_Alloc(const char* file, int line) : clibError(file, line, 0) {}
ssAssocArray_Alloc::ssAssocArray_Alloc(const char* file, int line) : clibError(file, line, 1) {}
ssInfAry_Alloc::ssInfAry_Alloc(const char* file, int line) : clibError(file, line, 2) {}
ssInfAry_BadEntry::ssInfAry_BadEntry(const char* file, int line) : clibError(file, line, 3) {}
ssInvalidAlloc::ssInvalidAlloc(const char* file, int line) : clibError(file, line, 4) {}
ssList_Alloc::ssList_Alloc(const char* file, int line) : clibError(file, line, 5) {}
ssNoSuchEntry::ssNoSuchEntry(const char* file, int line) : clibError(file, line, 6) {}
ssRefPtr_Alloc::ssRefPtr_Alloc(const char* file, int line) : clibError(file, line, 7) {}
ssString_Alloc::ssString_Alloc(const char* file, int line) : clibError(file, line, 8) {}
