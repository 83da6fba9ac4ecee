// The data set's error reporting: its error stack and message text, the
// failures of creating and opening, and the descriptions of a damaged header.
#include "tolix/data_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "data_set/header_io.h"
#include "data_set/header_snapshot.h"
#include "data_set/native_path.h"
#include "data_set/scheme_records.h"
#include "errors/global_error_text.h"
#include "netcdf/classic_header.h"
#include "ssclib/regular_file.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/handle_tables.h"
#include "tolix/netcdf_io.h"
#include "tolix/record_layout.h"
#include "tolix/scheme.h"
#include "tolix/tolixc.h"

int TXDataSet::ErrorHandler(const char* message, const char* file, int32_t line, TXErrorCode code) {
    err.AddErr(message, file, line, code, ncerr);
    ncerr = 0;
    return -1;
}

int TXDataSet::ErrorHandler(const char* message, int origin, TXErrorCode code) {
    err.AddErr(message, origin, code, ncerr);
    ncerr = 0;
    return -1;
}

int TXDataSet::Report(const char* file, int line, TXErrorCode code, const char* format, ...) {
    // The message goes on the error stack whole, a path and its reason however long; the data
    // set's own text keeps what fits.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    std::snprintf(messageText, sizeof messageText, "%s", text.c_str());
    return ErrorHandler(text.c_str(), file, line, code);
}

int TXDataSet::InvalidateDataSet() {
    headerID = -1;
    // netCDF may give the number of a header let go to another file: no open scheme writes
    // through it.
    for (auto& record : schemeTable)
        if (record != nullptr && record->openScheme != nullptr)
            record->openScheme->headerFileID = -1;
    // A data set that is not valid writes nothing: others may write the file.
    writerLock.Release();
    return -1;
}

int TXDataSet::UnableToCreate(const char* reason) {
    TX_FAIL(TXConstructorFailed, "Unable to Create DataSet, %s", reason != nullptr ? reason : "");
    return InvalidateDataSet();
}

int TXDataSet::UnableToOpen(const char* reason) {
    TX_FAIL(TXCannotOpenFile, "Unable to Open DataSet, %s", reason != nullptr ? reason : "");
    // A header that was opened is closed again, so that no netCDF handle is
    // left behind by a failed open.
    if (headerID >= 0) {
        TXQuietNetcdf quiet;
        LetHeaderGo();
    }
    return InvalidateDataSet();
}

std::string TXDataSet::HeaderCutShort() const {
    const std::string shown =
        std::filesystem::path(txNativePath(HeaderPath())).lexically_normal().string();
    const int look = ::open(shown.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (look < 0)
        return {};
    struct stat status = {};
    std::optional<int64_t> end;
    if (::fstat(look, &status) == 0 && S_ISREG(status.st_mode))
        end = TXReadFixedDataEnd(look);
    ::close(look);
    if (!end || *end <= status.st_size)
        return {};
    return shown + " is cut short: its tables of paths and schemes lie past its end";
}

std::string TXDataSet::HeaderDamaged(const std::string& what) const {
    return std::filesystem::path(txNativePath(HeaderPath())).lexically_normal().string() +
           " is damaged: " + what;
}

std::string TXDataSet::HeaderDamage(int schemes) const {
    // The tag names the format the entries are read by: a number that names none (0, a negative
    // number, a format newer than this library's) would have them looked up by the wrong names.
    const int newest = TXLibraryFormatVersion % 100;
    int stored = 0;
    const int version = TXVerCheck(headerID, nullptr, &stored);
    if (version < 1 || version > newest)
        return HeaderDamaged("its format tag (attribute TXKA) is " + std::to_string(stored) +
                             ", which names no format this library reads (1 to " +
                             std::to_string(newest) + ", or one of those above 100, as " +
                             std::to_string(TXLibraryFormatVersion) + ")");
    // A scheme's entry is written only once NumberofSchemes counts it: entries past the count
    // are schemes the count leaves out.
    const auto hasEntry = [&](int index) {
        const std::string number = std::to_string(index);
        if (TXVariableID(headerID, ("Scheme-" + number).c_str()) != -1)
            return true;
        std::string type;
        if (!txReadTextRow(headerID, schemeTypesVar, index, maxNameLength + 1, type))
            return false;
        type = txTrimTrailingBlanks(type);
        return !type.empty() &&
               (TXVariableID(headerID, ("Scheme-" + number + "-" + type).c_str()) != -1 ||
                TXVariableID(headerID, ("Scheme " + number + ":" + type).c_str()) != -1);
    };
    int listed = schemes;
    while (listed <= maxSchemes && hasEntry(listed))
        ++listed;
    // A count past the entries would have schemes read that the header does not hold.
    if (listed == schemes)
        while (listed > 0 && !hasEntry(listed - 1))
            --listed;
    if (listed == schemes)
        return {};
    // Entries missing from the count are what the system calls an incompatible header.
    return std::string(listed < schemes ? "header incompatible: " : "") +
           HeaderDamaged("its attribute NumberofSchemes is " + std::to_string(schemes) +
                         ", but it holds the entries of " + std::to_string(listed) +
                         (listed == 1 ? " scheme" : " schemes"));
}
