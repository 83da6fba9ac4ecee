#pragma once

// The data library's error stack.  Every data set and every scheme owns one
// (public member `err`); a failing operation pushes an entry and returns -1.

#include <cstdint>
#include <string>
#include <vector>

// Where an error entry comes from, in value order.
enum TXErrorOrigins {
    TXUnknown_Orig,
    TXNetCDF_Err,
    TXUser_Passed,
    TXDataSet_Const,
    TXDataSet_Write,
    TXDataSet_Read,
    TXDataSet_Time,
    TXScheme_Const,
    TXScheme_Create,
    TXScheme_Open,
    TXScheme_Def,
    TXScheme_Write,
    TXScheme_Read,
    TXScheme_VCnfig,
    TXScheme_Close,
    TXScheme_Update,
    TXDiscrete_Const,
    TXDiscrete_Create,
    TXDiscrete_Open,
    TXDiscrete_Write,
    TXDiscrete_Read,
    TXDiscrete_Update,
    TXGrid_Const,
    TXGrid_Create,
    TXGrid_Open,
    TXGrid_Write,
    TXGrid_Read,
    TXGrid_Update,
    TXParticle_Const,
    TXParticle_Create,
    TXParticle_Open,
    TXParticle_Write,
    TXParticle_Read,
    TXParticle_Update,
    TXFileLock_Unlock
};

// The error codes by name, each the index of its text in TXErrorTexts. The numbers are what the
// entry points report, so they never change.
enum TXErrorCode : int {
    TXNoError = 0,
    TXNetCDFWriteError = 1,
    TXNetCDFReadError = 2,
    TXInvalidIdOrIndex = 3,
    TXSchemeExists = 4,
    TXSecurityStopped = 5,
    TXNameNotMatched = 6,
    TXInvalidParameter = 7,
    TXConstructorFailed = 8,
    TXDimensionLengthFixed = 9,
    TXFrameInvalidReferences = 10,
    TXFrameTooLarge = 11,
    TXTypeMismatch = 12,
    TXNoNewData = 13,
    TXWriteWithoutFrame = 14,
    TXReadWithoutFrame = 15,
    TXStaticVariableMaxMin = 16,
    TXCoordinatesOutOfRange = 17,
    TXVariableNotFound = 18,
    TXNoSuchFileOrPath = 19,
    TXFileExists = 20,
    TXCannotOpenFile = 21,
    TXNoFreeSpace = 22,
    TXDefinitionAfterFirstFrame = 23,
    TXDerivedClassFailed = 24,
    TXInternalDataInvalid = 25,
    TXFileLocked = 26,
    TXCannotUnlock = 27,
    TXNullPointer = 28,
    TXNotConfigured = 29,
    TXNotDefined = 30,
    TXAlreadyDefined = 31,
    TXMaximumExceeded = 32,
    TXFileSystemFailed = 33,
    TXOutOfMemory = 34,
    TXVersionProblem = 35,
    TXNoMaxMinFile = 36,
    TXFrameTooLargeForFile = 37,
    TXInvalidValue = 38,
    TXNoMorePaths = 39,
    TXInvalidVariableIndex = 40,
    TXReadFrameInvalid = 41,
    TXWriteFrameInvalid = 42,
    TXAttributeNotFound = 43,
    TXGeneralError = 44,
};

// Number of error codes; TXGeneralError is the general code with an empty text.
inline constexpr int TXErrorCodeCount = TXGeneralError + 1;
// Text of each error code, indexed by code.
extern const char* const TXErrorTexts[TXErrorCodeCount];
// Texts of netCDF's classic error numbers 0 to 23, used by the debug echo.
extern const char* const TXNetCDFErrorTexts[24];

// Most entries a stack keeps.
inline constexpr int TXMaxErrors = 10;
// Longest message that GetErr copies into the caller's buffer (including the
// terminating zero): the largest message buffer of the library's objects.
inline constexpr int TXErrMessageBufferSize = 317;

class TXErr {
public:
    TXErr();
    ~TXErr();
    TXErr(const TXErr&) = default;
    TXErr& operator=(const TXErr&) = default;

    // Pushes an entry; returns its index, or -1 when the stack is full.
    int AddErr(const char* message, const char* file, int32_t line, int origin, TXErrorCode code,
               int netcdfCode);
    int AddErr(const char* message, const char* file, int32_t line, TXErrorCode code,
               int netcdfCode);
    int AddErr(const char* message, int origin, TXErrorCode code, int netcdfCode);

    // Number of entries (0 when there is no error).
    int Is_Err() const { return static_cast<int>(entries.size()); }

    // Reads entry `index` (negative: the latest).  `message` receives at most
    // TXErrMessageBufferSize bytes.  1, or -1 for a bad index.
    int GetErr(char* message, int* origin, int* code, int* netcdfCode, int index) const;

    // Removes entry `index`; -2 the latest; TXAllErrors clears the stack (result -1).
    int KillErr(int index);

private:
    struct Entry {
        std::string message;
        std::string file;
        int32_t line = 0;
        int origin = 0;
        TXErrorCode code = TXNoError;
        int netcdfCode = 0;
    };
    std::vector<Entry> entries;
};
