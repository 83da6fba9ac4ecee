// The descriptive texts of a scheme (source, model, description, time base)
// kept on the header entry and in the base data file, the coordinate system
// read back at open, and finding the frame of a time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/time_base.h"
#include "variables/attribute_values.h"

namespace {

// The result has exactly width characters whatever the length of the text, so callers can hand its
// data to an attribute write of that fixed length. A null text is treated as an empty one.
std::string field(const char* text, int width) {
    std::string value(static_cast<size_t>(width), '\0');
    fstr(value.data(), text != nullptr ? text : "", 0, width);
    return value;
}

// A descriptive text is written only when it is given and the scheme is open
// for writing; false after the error otherwise.
bool textWritable(TXScheme& scheme, const char* text) {
    // The null test comes first, so a null text on a read-only scheme is reported as null. The
    // error has been raised by the time false is returned, and callers simply return -1.
    if (text == nullptr) {
        scheme.ErrorHandler("Model Passed as NULL", "scheme1", __LINE__, TXGeneralError);
        return false;
    }
    if (scheme.GetWriteFlag() != 1) {
        scheme.ErrorHandler("File Read Only", "scheme1", __LINE__, TXGeneralError);
        return false;
    }
    return true;
}

} // namespace

int TXScheme::SetSource(const char* text) {
    if (!textWritable(*this, text))
        return -1;
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    const std::string header = field(text, TXFixedTextSize);
    // The base file gets the text without its padding: a field holding "abc" becomes 4 bytes, the
    // letters and one zero. A field with no zero in it is still measured correctly, as c_str()
    // ends the string itself.
    const std::string base = header.substr(0, std::strlen(header.c_str())) + '\0';
    if (WriteEntryAndBaseAttribute("SchemeSource", NC_CHAR, TXFixedTextSize, header.data(), true,
                                   false) == -1 ||
        WriteEntryAndBaseAttribute("SchemeSource", NC_CHAR, static_cast<int>(base.size()),
                                   base.data(), false, true) == -1)
        return ErrorHandler("Unable to SetSource", "scheme1", __LINE__, TXNetCDFWriteError);
    return 1;
}

int TXScheme::SetModel(const char* text) {
    if (!textWritable(*this, text))
        return -1;
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    const std::string value = field(text, TXFixedTextSize);
    // The text goes under two names, "SchemeModel" on the header entry and "Model" in the base
    // file, hence two calls. The second is not tried when the first fails.
    if (WriteEntryAndBaseAttribute("SchemeModel", NC_CHAR, TXFixedTextSize, value.data(), true,
                                   false) == -1 ||
        WriteEntryAndBaseAttribute("Model", NC_CHAR, TXFixedTextSize, value.data(), false, true) ==
            -1)
        return ErrorHandler("Unable to SetModel", "scheme1", __LINE__, TXNetCDFWriteError);
    return 1;
}

int TXScheme::Describe(const char* text, int append) {
    if (!textWritable(*this, text))
        return -1;
    // The null test above must come before this, since a std::string cannot be built from a null
    // pointer.
    std::string description = text;
    if (append > 0) {
        // Appending joins the stored text and the new one with a blank: "run 1" and "run 2" give
        // "run 1 run 2". The joined text is then fitted to TXFixedTextSize like any other.
        char present[TXNameSize] = {};
        txatt::readText(baseFileID, NC_GLOBAL, "Description", present, sizeof present);
        description = std::string(present) + " " + text;
    }
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    const std::string value = field(description.c_str(), TXFixedTextSize);
    if (WriteEntryAndBaseAttribute("Description", NC_CHAR, TXFixedTextSize, value.data(), true,
                                   true) == -1)
        return ErrorHandler("Unable to Change Description", "scheme1", __LINE__,
                            TXNetCDFWriteError);
    return 1;
}

// Writes the header entry first, then the attribute of the time variable in the base file. While
// definitions are open (defineState 1) it takes no lock, does not toggle define mode and does not
// flush the base file.
int TXScheme::SetTimeBase(const char* text) {
    if (text == nullptr)
        return ErrorHandler("TimeBase passed as NULL", "scheme1", __LINE__, TXGeneralError);
    const std::string value = field(text, 101);
    const bool defining = defineState == 1;
    // Optional so that the lock, when taken, is held until the function returns and not just to
    // the end of the if block.
    std::optional<TXDataSetLockGuard> lock;
    if (!defining) {
        lock.emplace(dataSet);
        if (!lock->Held())
            return -1;
    }
    if (WriteEntryAndBaseAttribute("TimeBase", NC_CHAR, 101, value.data(), true, false) == -1)
        return ErrorHandler(defining ? "Scheme Corrupt" : "Write Failed", "scheme1", __LINE__,
                            defining ? TXGeneralError : TXNetCDFWriteError);
    if (dataSet != nullptr && dataSet->IsFloating() == 0)
        TXFileFlush(headerFileID);
    bool written;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        written =
            TXWriteAttribute(baseFileID, timeVarID, "TimeBase", NC_CHAR, 101, value.data()) != -1;
        // Outside define mode netCDF lets an existing attribute be overwritten but not a new one
        // be added. The first attempt may therefore fail, and is repeated in define mode. Define
        // mode is left only if it was entered here.
        if (!written && !defining) {
            const bool entered = TXDefineToggle(1, baseFileID) != -1;
            written = TXWriteAttribute(baseFileID, timeVarID, "TimeBase", NC_CHAR, 101,
                                       value.data()) != -1;
            if (entered)
                TXDefineToggle(0, baseFileID);
        }
    }
    if (!written)
        return ErrorHandler(defining ? "Scheme Corrupt" : "Write Failed", "scheme1", __LINE__,
                            defining ? TXGeneralError : TXNetCDFWriteError);
    if (!defining)
        TXFileFlush(baseFileID);
    return 1;
}

int TXScheme::SetTimeBase(const char* unit, int year, int month, int day, int hour, int minute,
                          double second, int zoneHours, int zoneMinutes) {
    char text[160];
    // For example, unit "days", 2001-2-3, 4:05 and 6.5 seconds with zone 0:00 give "days since
    // 2001-02-03 04:05:6.500000 00:00"; the seconds are not padded to two digits. A null unit
    // means seconds.
    std::snprintf(text, sizeof text, "%s since %04d-%02d-%02d %02d:%02d:%lf %02d:%02d",
                  unit != nullptr ? unit : "seconds", year, month, day, hour, minute, second,
                  zoneHours, zoneMinutes);
    return SetTimeBase(text);
}

int TXScheme::SetTimeBase(double time) {
    return SetTimeBase(static_cast<const char*>(GetNCTimeU(time)));
}

// Reads the global attributes of the base file when the data set is floating or absent, otherwise
// those of the scheme's entry in the header file. Missing attributes fall back to "Standard
// Cartesian" and "meters", so the result is always 1.
int TXScheme::ReadInCoordinateSystem() {
    const bool floating = dataSet == nullptr || dataSet->IsFloating() == 1;
    const int ncid = floating ? baseFileID : headerFileID;
    const int varid = floating ? NC_GLOBAL : entryID;
    char text[64] = {};
    if (!txatt::readText(ncid, varid, "CoordSystem", text, sizeof text))
        std::snprintf(text, sizeof text, "Standard Cartesian");
    coordSystemName = text;
    // A name that matches none of these leaves coordSystem as it was. "Registered" and "Anchored"
    // share one code and differ only in coordSystemName. The comparisons must be done before text
    // is reused for the units.
    if (std::strcmp(text, "Global Spherical") == 0)
        coordSystem = kCoordinatesSpherical;
    else if (std::strcmp(text, "Standard Cartesian") == 0)
        coordSystem = kCoordinatesCartesian;
    else if (std::strcmp(text, "Registered Cartesian") == 0 ||
             std::strcmp(text, "Anchored Cartesian") == 0)
        coordSystem = kCoordinatesRegistered;
    if (!txatt::readText(ncid, varid, "CoordUnits", text, sizeof text))
        std::snprintf(text, sizeof text, "meters");
    static const char* const units[5] = {"meters", "kilometers", "lightyears", "global degrees",
                                         "radians"};
    // The code is the place in the list counted from 1, so "lightyears" gives 3; a unit not in the
    // list stays at 100.
    coordUnits = 100;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(text, units[i]) == 0)
            coordUnits = i + 1;
    return 1;
}

// Answers with a frame and a code for how the time lies to it. With stamps 0, 10, 20: time 10
// gives frame 1, code 1 (exact); 4 gives frame 0, code 75 (nearer the earlier); 5 gives frame 1,
// code 25 (halfway or nearer the later); -3 gives frame 0, code 10 (before the first); 25 gives
// frame 2, code 100 (after the last). Without frames both are -1.
int TXScheme::GetFrameID(double time, int32_t* frame) {
    auto answer = [frame](int32_t f, int result) {
        if (frame != nullptr)
            *frame = f;
        return result;
    };
    if (totalFrames < 1)
        return answer(-1, -1);
    const size_t n = std::min(static_cast<size_t>(totalFrames), timeStamps.size());
    // orderedStamps counts the leading stamps already found in order and is kept between calls, so
    // the loop below checks only newer ones. It is cut back if the list has shrunk. Code that
    // changes a stamp within that count must lower it, or the binary search may run on unordered
    // stamps.
    if (static_cast<size_t>(orderedStamps) > timeStamps.size())
        orderedStamps = static_cast<int32_t>(timeStamps.size());
    while (static_cast<size_t>(orderedStamps) < n) {
        const size_t i = static_cast<size_t>(orderedStamps);
        // Equal neighbours count as ordered; a NaN or a step backwards ends the run and sends the
        // lookup to the walk.
        if (std::isnan(timeStamps[i]) || (i > 0 && timeStamps[i] < timeStamps[i - 1]))
            break;
        ++orderedStamps;
    }
    if (n > 0 && static_cast<size_t>(orderedStamps) >= n && !std::isnan(time)) {
        // Stamps in order: the first not below the time, and its neighbour,
        // answer as the walk below would.
        const auto first = timeStamps.begin();
        // Among equal stamps this finds the lowest index, the same one the walk meets first.
        const size_t i = static_cast<size_t>(
            std::lower_bound(first, first + static_cast<long>(n), time) - first);
        if (i == n)
            return answer(static_cast<int32_t>(n) - 1, 100);
        if (time == timeStamps[i])
            return answer(static_cast<int32_t>(i), 1);
        if (i == 0)
            return answer(0, 10);
        const double before = timeStamps[i - 1];
        // The midpoint is computed by the same expression as in the walk, so both paths round
        // alike and a tie goes to the later frame in both.
        if (time < before + (timeStamps[i] - before) / 2.0)
            return answer(static_cast<int32_t>(i) - 1, 75);
        return answer(static_cast<int32_t>(i), 25);
    }
    // Used when the stamps are not all in order or the time is NaN. The first stamp that settles
    // the matter wins: with stamps 0, 10, 5 and time 6, the walk stops at frame 1 with code 25 and
    // never looks at the 5. A NaN time fails every comparison and ends at the last stamp with code
    // 100.
    for (int32_t i = 0; i < totalFrames && static_cast<size_t>(i) < timeStamps.size(); ++i) {
        const double stamp = timeStamps[static_cast<size_t>(i)];
        if (time == stamp)
            return answer(i, 1);
        if (time < stamp)
            return answer(i, i == 0 ? 10 : 25);
        if (i == totalFrames - 1 || static_cast<size_t>(i) + 1 >= timeStamps.size())
            return answer(i, 100);
        const double next = timeStamps[static_cast<size_t>(i) + 1];
        if (time < stamp + (next - stamp) / 2.0)
            return answer(i, 75);
    }
    // Reached only when there are frames but no stamps at all.
    return answer(totalFrames - 1, 100);
}

// The calendar time becomes a single number through ConvertTimeU and is looked up by the overload
// above, with the same codes.
int TXScheme::GetFrameID(int year, int month, int day, int hour, int minute, double second,
                         int zoneHours, int zoneMinutes, int32_t* frame) {
    double time = 0.0;
    ConvertTimeU(year, month, day, hour, minute, second, zoneHours, zoneMinutes, &time);
    return GetFrameID(time, frame);
}
