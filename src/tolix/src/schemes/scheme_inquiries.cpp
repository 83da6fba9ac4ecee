// The read-side questions a client asks a scheme about itself: what it is,
// its bases and units, its frame times.
#include <cstdio>
#include <new>

#include "schemes/inquiry_shared.h"
#include "tolix/data_file_readers.h"
#include "tolix/data_set.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/time_base.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

using txinquiry::copyText;

// The text lives in the scheme's own scratch buffer, so the caller must not free it and a second
// call overwrites it. Clearing the buffer first makes a missing attribute come back as an empty
// string, not as leftover text.
char* TXScheme::GetDescription() {
    scratchText[0] = '\0';
    txatt::readText(baseFileID, NC_GLOBAL, "Description", scratchText, sizeof scratchText);
    return scratchText;
}

int TXScheme::GetLocConfig(int* numDims, int* flags) const {
    if (numDims != nullptr)
        *numDims = numberOfDimensions;
    if (flags != nullptr)
        *flags = locationFlags;
    return 1;
}

// A where of 1 reads the base file's global attributes; any other value reads the scheme's entry
// in the header file. A failed read returns 0.0, which is also a valid base, so only the recorded
// error tells the two apart.
double TXScheme::GetBase(int where, const char* attribute) {
    double value = 0.0;
    const bool read = where == 1 ? txatt::readDouble(baseFileID, NC_GLOBAL, attribute, value)
                                 : txatt::readDouble(headerFileID, entryID, attribute, value);
    if (!read) {
        // Passing a null pointer to %s is undefined, hence the empty text in its place.
        std::snprintf(messageText, sizeof messageText, "Unable to read %s",
                      attribute != nullptr ? attribute : "");
        ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
        return 0.0;
    }
    return value;
}

// Returns 1 even when a base cannot be read: that output is then 0.0 and GetBase has recorded the
// error.
int TXScheme::GetXYZBase(double* x, double* y, double* z) {
    const int where = dataSet != nullptr && dataSet->IsFloating() == 1 ? 1 : 0;
    if (x != nullptr)
        *x = GetBase(where, "XBase");
    if (y != nullptr)
        *y = GetBase(where, "YBase");
    if (z != nullptr)
        *z = GetBase(where, "ZBase");
    return 1;
}

// axisChoice matters only for registered coordinates, where 1 picks degrees and 0 picks the stored
// units; any other choice there ends in the invalid parameter error.
int TXScheme::GetCoordUnits(int axisChoice, char* x, char* y, char* z) {
    if (coordSystem == kCoordinatesSpherical ||
        (coordSystem == kCoordinatesRegistered && axisChoice == 1)) {
        copyText(x, "global degrees");
        copyText(y, "global degrees");
        copyText(z, "meters");
        return 1;
    }
    if (coordSystem == kCoordinatesCartesian ||
        (coordSystem == kCoordinatesRegistered && axisChoice == 0)) {
        // Without a data set the units are sought in the base file, as for a floating scheme.
        const bool floating = dataSet == nullptr || dataSet->IsFloating() == 1;
        char text[32] = {};
        if (!txatt::readText(floating ? baseFileID : headerFileID, floating ? NC_GLOBAL : entryID,
                             "CoordUnits", text, sizeof text))
            return ErrorHandler("Unable to Get CoordUnits", "scheme", __LINE__, TXNetCDFReadError);
        copyText(x, text);
        copyText(y, text);
        copyText(z, text);
        return 1;
    }
    std::snprintf(messageText, sizeof messageText, "CoordSystem %d", coordSystem);
    return ErrorHandler(messageText, "scheme", __LINE__, TXInvalidParameter);
}

int TXScheme::GetTimeBase(char* unit, int* year, int* month, int* day, int* hour, int* minute,
                          double* second, int* zoneHours, int* zoneMinutes) {
    char text[128] = {};
    if (timeVarID < 0 || !txatt::readText(baseFileID, timeVarID, "TimeBase", text, sizeof text))
        return ErrorHandler("Unable to GetTimeBase", "scheme", __LINE__, TXNetCDFReadError);
    // Only unit may be null; the other outputs are required, because the parser is handed them
    // directly.
    if (year == nullptr || month == nullptr || day == nullptr || hour == nullptr ||
        minute == nullptr || second == nullptr || zoneHours == nullptr || zoneMinutes == nullptr)
        return ErrorHandler("Passed NULL pointer for requested value", "scheme", __LINE__,
                            TXNullPointer);
    if (GetTimeNC(text, year, month, day, hour, minute, second, zoneHours, zoneMinutes) == -1.0)
        return ErrorHandler("Unable to GetTimeBase", "scheme", __LINE__, TXNetCDFReadError);
    if (unit != nullptr) {
        // The unit is the first word of the text: "hours since 1990-01-01" gives "hours". The word
        // is cut at 39 characters, so the caller's buffer needs up to 40 bytes.
        char word[40] = {};
        std::sscanf(text, "%39s", word);
        std::strcpy(unit, word);
    }
    return 1;
}

// An index out of range records an error but is still answered with the nearest frame: with 5
// frames, 9 gives frame 4 and -3 gives frame 0.
double TXScheme::GetTime(int32_t frame, double* time) {
    if (frame < 0) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d", static_cast<int>(frame));
        ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
        frame = 0;
    }
    if (frame >= totalFrames) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d", static_cast<int>(frame));
        ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
        frame = totalFrames - 1;
        // With no frames the clamp yields -1, so there is no frame to fall back on.
        if (frame < 0) {
            std::snprintf(messageText, sizeof messageText, "Frame: %d", static_cast<int>(frame));
            ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
            return -1.0;
        }
    }
    // Here -1.0 comes back with no error recorded and time left untouched.
    if (static_cast<size_t>(frame) >= timeStamps.size())
        return -1.0;
    const double stamp = timeStamps[static_cast<size_t>(frame)];
    if (time != nullptr)
        *time = stamp;
    return stamp;
}

// Inherits the clamping of GetTime, so an index out of range yields the date of the first or last
// frame. A stored stamp of exactly -1.0 counts as failure.
int TXScheme::GetTimeStamp(int32_t frame, int* year, int* month, int* day, int* hour, int* minute,
                           double* second, int* zoneHours, int* zoneMinutes) {
    const double time = GetTime(frame, nullptr);
    if (time == -1.0)
        return -1;
    // Converting into locals lets the caller pass null for any part it does not want.
    int y, mo, d, h, mi, zh, zm;
    double s;
    ConvertUTime(time, &y, &mo, &d, &h, &mi, &s, &zh, &zm);
    if (year != nullptr)
        *year = y;
    if (month != nullptr)
        *month = mo;
    if (day != nullptr)
        *day = d;
    if (hour != nullptr)
        *hour = h;
    if (minute != nullptr)
        *minute = mi;
    if (second != nullptr)
        *second = s;
    if (zoneHours != nullptr)
        *zoneHours = zh;
    if (zoneMinutes != nullptr)
        *zoneMinutes = zm;
    return 1;
}

// The array belongs to the scheme, and a later call that enlarges it invalidates pointers handed
// out before.
double* TXScheme::GetTimeChart() {
    try {
        // The 20 spare slots save reallocations while frames are added: 100 frames allocate 120,
        // so the next growth comes at frame count 121.
        if (timeChart.size() < static_cast<size_t>(totalFrames))
            timeChart.assign(static_cast<size_t>(totalFrames) + 20, 0.0);
    } catch (const std::bad_alloc&) {
        ErrorHandler("A call to allocate memory has failed", "scheme", __LINE__, TXGeneralError);
        return nullptr;
    }
    // Refilled on every call, so changed stamps show up; a frame without a stamp gets -1.0, the
    // value GetTime returns for it.
    for (int32_t f = 0; f < totalFrames; ++f)
        timeChart[static_cast<size_t>(f)] =
            static_cast<size_t>(f) < timeStamps.size() ? timeStamps[static_cast<size_t>(f)] : -1.0;
    return timeChart.empty() ? nullptr : timeChart.data();
}
