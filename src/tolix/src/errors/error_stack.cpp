// The error stack of data sets and schemes, its code texts, and the debug echo
// of every pushed error.
#include "tolix/error_stack.h"

#include <netcdf.h>

#include <cstdio>
#include <cstring>

#include "errors/global_error_text.h"
#include "netcdf/failed_file.h"
#include "ssclib/debug_log.h"
#include "tolix/index_markers.h"
#include "tolix/tolixc.h"

// Turns error codes into text and keeps a bounded stack of errors, oldest first. AddErr builds an
// entry, echoes it to the debug log when echo mode is 1, pushes it, then clears netCDF's ncerr and
// rewrites the process-wide error text. GetErr copies an entry out without removing it, and
// KillErr removes one or all. The position of a text in the first table is its code, so the order
// of the entries matters.
const char* const TXErrorTexts[TXErrorCodeCount] = {
    "No Error Reported",
    "NetCDF Write Error",
    "NetCDF Read Error",
    "Invalid ID or Index",
    "Scheme Already Exists",
    "Security Stopped Action",
    "Unable to Match Name",
    "Invalid Parameter",
    "Constructor Failed",
    "Dimension Length Cannot Change",
    "Specified Frame Holds Invalid References",
    "Passed Frame Too Large - check defines",
    "NC_TYPEs Must Match Variable NC_TYPE",
    "File Has No New Data to Read",
    "Write Routines Require a StartFrame() First",
    "Read Routines Require a Read(Next)Frame() First",
    "Static Vars (NON_TIME_VAR) May Not Keep MaxMin Records",
    "Coordinates (FromX,ToX,etc) Exceeded Dimensions Length",
    "Variable not found",
    "No File or Path of that Name Available",
    "Named File Already Exists",
    "Unable to Open Named File",
    "No FreeSpace found in Paths Specified in TXDataSet",
    "Unable to Add to Definitions After FirstFrame",
    "A Function in a Derived Class returned an error",
    "Internal Data, which should be valid, is not",
    "File is Currently Locked and may not be Read",
    "File Cannot Be Unlocked",
    "Passed NULL pointer for requested value",
    "Must be Configured before Defined for this data",
    "Not Defined for this Scheme or Variable",
    "Already Defined/Configured in this Scheme",
    "A Defined Maximum Cannot be Exceeded",
    "A Call to the File System has failed",
    "A call to allocate memory has failed",
    "Tolix version problems (library or datafile too old)",
    "No MaxMin file has been built for this file",
    "Frame size greater than maximum size of file",
    "A parameter passed held an invalid value",
    "No more paths defined to use, trying old paths",
    "Invalid Variable Index",
    "Current Read Frame Invalid",
    "Current Write Frame Invalid",
    "Variable Attribute Not Found",
    "",
};

// Holds texts for indexes 0 to 23; the debug echo below asks nc_strerror instead.
const char* const TXNetCDFErrorTexts[24] = {
    "No NetCDF Error Reported",
    "Not a netCDF file id",
    "Too Many netCDF files open",
    "NetCDF file exists and cannot be overwritten",
    "Invalid Argument",
    "Write to Read Only",
    "Operation not allowed in data mode",
    "Operation not allowed in define mode",
    "Coordinates out of Domain",
    "MAX_NC_DIMS exceeded",
    "String matches Name already in use",
    "Attribute not found",
    "MAX_NC_ATTRS exceeded",
    "Not a netCDF data type (NC_TYPE)",
    "Invalid Dimension id",
    "NC_UNLIMITED dim cannot have that index",
    "MAX_NC_VARS exceeded",
    "Variable not found",
    "Action prohibited on NC_GLOBAL varid",
    "Not a netCDF file",
    "In Fortran, string too short",
    "MAX_NC_NAME exceeded",
    "NC_UNLIMITED dim already assigned",
    " ? ",
};

namespace {

// A code outside the table gives an empty text rather than a read past its end; code 3 gives
// "Invalid ID or Index".
const char* codeText(TXErrorCode code) {
    return code >= 0 && code < TXErrorCodeCount ? TXErrorTexts[code] : "";
}

// Writes the echo of one pushed entry to the debug log.  netCDF 4 reports its
// own (negative) error numbers, so the last line shows netCDF's own text.
void echoToDebugLog(int index, const char* codeName, const char* message, const char* file,
                    int32_t line, int netcdfCode) {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("\n*ERROR CONTROL: %d", index);
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("* %s - %s", codeName, message);
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("- File: %s Line: %d", file, static_cast<int>(line));
    // Zero means no netCDF error, so the echo then ends with the file and line.
    if (netcdfCode != 0) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf(" - %d %s", netcdfCode, nc_strerror(netcdfCode));
    }
}

} // namespace

// Asking for 81 bytes selects the smaller buffer, unless an earlier call has already set up the
// text, which is then kept.
TXErr::TXErr() {
    txEnsureGlobalErrorString(81);
}

TXErr::~TXErr() = default;

int TXErr::AddErr(const char* message, const char* file, int32_t line, int origin, TXErrorCode code,
                  int netcdfCode) {
    // A full stack keeps its older entries and drops the new error, leaving ncerr and the global
    // text as they were.
    if (entries.size() >= TXMaxErrors)
        return -1;
    Entry entry;
    // Building the strings may throw for want of memory; the caller then gets -1 and the stack is
    // unchanged.
    try {
        entry.message = message != nullptr ? message : "";
        // A write, sync or close of a file that failed: the file and the reason go with the
        // library's own words for what it was doing.
        if (const std::string failed = TXTakeFailedFile(netcdfCode); !failed.empty())
            entry.message += " (" + failed + ")";
        entry.file = file != nullptr ? file : "";
    } catch (...) {
        return -1;
    }
    entry.line = line;
    entry.origin = origin;
    entry.code = code;
    entry.netcdfCode = netcdfCode;

    // The size before the push is the index the new entry will have: with two entries stored, the
    // next gets 2.
    const int index = static_cast<int>(entries.size());
    // The echo has to come before the push, which moves the entry's strings away. An error is
    // therefore logged even if the push then fails.
    if (txErrorEchoMode() == 1)
        echoToDebugLog(index, codeText(code), entry.message.c_str(), entry.file.c_str(), line,
                       netcdfCode);
    try {
        entries.push_back(std::move(entry));
    } catch (...) {
        return -1;
    }
    // Cleared so that a later error passing ncerr does not report this failure again; the entry
    // holds its own copy of the code.
    ncerr = 0;
    // Reads the message from the stored entry because the local one was moved from. The limit
    // keeps at most 80 characters plus the terminator, cutting longer text.
    txFormatGlobalError(80, "%s - %s", codeText(code), entries.back().message.c_str());
    return index;
}

int TXErr::AddErr(const char* message, const char* file, int32_t line, TXErrorCode code,
                  int netcdfCode) {
    return AddErr(message, file, line, TXUnknown_Orig, code, netcdfCode);
}

int TXErr::AddErr(const char* message, int origin, TXErrorCode code, int netcdfCode) {
    return AddErr(message, "Unknown", 0, origin, code, netcdfCode);
}

// A negative index means the newest entry. On an empty stack that stays -1, so the call fails and
// only the message is filled in. Null outputs are skipped; a message buffer must hold
// TXErrMessageBufferSize bytes.
int TXErr::GetErr(char* message, int* origin, int* code, int* netcdfCode, int index) const {
    const int count = Is_Err();
    if (index < 0)
        index = count - 1;
    if (index >= count || index < 0) {
        if (message != nullptr)
            std::snprintf(message, TXErrMessageBufferSize, "ReadError-Error %d > ErrorCount ( %d )",
                          index, count);
        return -1;
    }
    const Entry& entry = entries[static_cast<size_t>(index)];
    if (message != nullptr)
        std::snprintf(message, TXErrMessageBufferSize, "%s", entry.message.c_str());
    if (origin != nullptr)
        *origin = entry.origin;
    if (code != nullptr)
        *code = static_cast<int>(entry.code);
    if (netcdfCode != nullptr)
        *netcdfCode = entry.netcdfCode;
    return 1;
}

// Clearing everything returns -1, as a bad index does, while removing a single entry returns 1. An
// index of -2 picks the newest entry.
int TXErr::KillErr(int index) {
    if (index == TXAllErrors) {
        entries.clear();
        return -1;
    }
    if (index == -2)
        index = Is_Err() - 1;
    if (index < 0 || index >= Is_Err())
        return -1;
    // Later entries move down by one, so indexes AddErr returned for them no longer match: after
    // removing 1, the former 2 is 1.
    entries.erase(entries.begin() + index);
    return 1;
}
