#pragma once

#include "ssclib/ss_string.h"

// One row of a message table: a code and its printf-style text. Tables list
// their rows in code order and end with the row {-1, nullptr}.
struct ErrorTextEntry {
    int code;
    const char* text;
};

// The container library's message table (area 11), codes 0 to 8.
extern const ErrorTextEntry LibraryMessageTable[];

// Area numbers of the error family.
inline constexpr int ssErrorAreaServer = 10;
inline constexpr int ssErrorAreaLibrary = 11;

// Process-wide state of the error family (main thread only).
// The prefix of every error text; fixed by the first constructor that brings
// a name. Null until then.
extern const char* ssErrorProgramName;
// Number of error objects in existence.
extern int ssErrorLiveCount;
// Nonzero: every error text carries the raiser's file and line, and "$FL"
// markers stay as they are.
extern int ssErrorShowFileLine;

// The text of code in table formatted with the further arguments, or
// "Unkown error <code>" when the table has no such code. When several rows
// share the code, the last one wins. The result lives in one static
// 4096-byte buffer that the next call overwrites; longer texts are cut.
const char* ssFormatError(const ErrorTextEntry* table, int code, ...);

// Root of every exception of the system. Carries where it was raised, an
// area, a message-table code and the formatted message, and reports itself
// at most once.
class ssError {
public:
    ssError(const char* programName, const char* file, int line, int area, int code,
            const char* message);
    ssError(const ssError& other);
    ssError& operator=(const ssError& other) = default;
    virtual ~ssError();

    // Reports the error once: the full text and a newline on the standard
    // error stream.
    virtual void Report();

    // The program name and ": ", with the switch on also the file, ", ", the
    // line and ": ", then the message.
    ssString GetText() const;

    // Replaces the message, expands a leading "$FL" and re-arms the report.
    void SetMessage(const char* message);

    // With the file/line switch off, a message that begins with "$FL" gets
    // the file and line ("%s, %d: ") in place of those three characters.
    void ExpandFileLine();

    const ssString& File() const { return file_; }
    int Line() const { return line_; }
    int Area() const { return area_; }
    int Code() const { return code_; }
    const ssString& Message() const { return message_; }
    int Reported() const { return reported_; }

protected:
    void MarkReported() { reported_ = 1; }

private:
    ssString file_;
    int line_;
    int area_;
    int code_;
    ssString message_;
    int reported_;
};

// The container library's errors: area 11, texts from LibraryMessageTable.
// When no program name is set yet it becomes "ProgramUnknown".
class clibError : public ssError {
public:
    clibError(const char* file, int line, int code, const char* message);

protected:
    // Message = the table text of code, "$FL" expanded.
    clibError(const char* file, int line, int code);
};

// The named errors of the container library (library code in brackets).
// Each takes the file and line of the raising statement.

// [0]
class dlgmap_Alloc : public clibError {
public:
    dlgmap_Alloc(const char* file, int line);
};

// [1]
class ssAssocArray_Alloc : public clibError {
public:
    ssAssocArray_Alloc(const char* file, int line);
};

// [2]
class ssInfAry_Alloc : public clibError {
public:
    ssInfAry_Alloc(const char* file, int line);
};

// [3]
class ssInfAry_BadEntry : public clibError {
public:
    ssInfAry_BadEntry(const char* file, int line);
};

// [4]
class ssInvalidAlloc : public clibError {
public:
    ssInvalidAlloc(const char* file, int line);
};

// [5]
class ssList_Alloc : public clibError {
public:
    ssList_Alloc(const char* file, int line);
};

// [6]
class ssNoSuchEntry : public clibError {
public:
    ssNoSuchEntry(const char* file, int line);
};

// [7]
class ssRefPtr_Alloc : public clibError {
public:
    ssRefPtr_Alloc(const char* file, int line);
};

// [8]
class ssString_Alloc : public clibError {
public:
    ssString_Alloc(const char* file, int line);
};
