// The numbers of a scheme's header entry that place its data, checked as the
// scheme opens: its bases, its counts of frames, files and axes, and the rows
// of its frame tables.  A number that is not one (NaN, an infinity), a
// coordinate the pictures cannot place (past the coordinate limit, or so large
// that the scheme's locations added to it can no longer be told apart), a count below
// zero, or a row that points outside the scheme would place the data nowhere,
// or somewhere no picture can show: the scheme is refused, the message naming
// the scheme, the file and the attribute as ncdump shows it.  A header file cut
// short before the rows of the scheme's tables is refused too: netCDF would
// read the rows it lacks as zeros.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "data_set/native_path.h"
#include "tolix/coordinate_limit.h"
#include "tolix/data_set.h"
#include "tolix/netcdf_io.h"
#include "tolix/record_layout.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "variables/attribute_values.h"

namespace {

constexpr const char* NotACoordinate =
    "not a coordinate (a finite number below 1.84467441e+19 in size)";

// A number as ncdump writes it, so that the user finds it in the file's dump.
std::string shownNumber(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// What the extremes kept beside a scheme's bases say of its locations: along
// each axis the size of the farthest location from the base and the span of the
// locations.  Extremes not set yet (no location written: the maximum below the
// minimum) or not coordinates say nothing.
struct LocationReach {
    double reach[3] = {0.0, 0.0, 0.0};
    double span[3] = {0.0, 0.0, 0.0};
};

LocationReach ReadLocationReach(int ncid, int varid) {
    LocationReach found;
    const char* axes[3][2] = {{"Global-X-Loc-max", "Global-X-Loc-min"},
                              {"Global-Y-Loc-max", "Global-Y-Loc-min"},
                              {"Global-Z-Loc-max", "Global-Z-Loc-min"}};
    for (int a = 0; a < 3; ++a) {
        double high = 0.0, low = 0.0;
        if (!txatt::readDouble(ncid, varid, axes[a][0], high) ||
            !txatt::readDouble(ncid, varid, axes[a][1], low) || !TXIsPlaceableCoordinate(high) ||
            !TXIsPlaceableCoordinate(low) || high < low)
            continue;
        found.reach[a] = std::fmax(std::fabs(high), std::fabs(low));
        found.span[a] = high - low;
    }
    return found;
}

// The distance between a number and the next larger single-precision number:
// the finest step in which the pictures hold a coordinate of that size.
double FloatStepAt(double size) {
    const float near = static_cast<float>(size);
    return static_cast<double>(std::nextafter(near, FLT_MAX)) - static_cast<double>(near);
}

} // namespace

std::string TXScheme::ShownPathOf(const std::string& storedPath) {
    return std::filesystem::path(txNativePath(storedPath)).lexically_normal().string();
}

std::string TXScheme::ShownHeaderPath() const {
    return dataSet != nullptr ? ShownPathOf(dataSet->HeaderPath()) : std::string();
}

std::string TXScheme::EntryItemName(const char* item) const {
    const bool table = item[0] == '-';
    return std::string(entryPrefix) + (table ? "" : ":") + item;
}

int TXScheme::RefuseEntryNumber(const std::string& file, const std::string& item, double value,
                                const char* wanted) {
    return Refuse(file, item + " is " + shownNumber(value) + ", " + wanted);
}

int TXScheme::Refuse(const std::string& file, const std::string& reason) {
    const std::string text = "Scheme '" + std::string(name) + "' of " + file + ": " + reason;
    return ErrorHandler(text.c_str(), "scheme0", __LINE__, TXGeneralError);
}

int TXScheme::CheckBases(int ncid, int varid, const std::string& file) {
    // The pictures place a point at its base plus its offset, held in single
    // precision in the data set's extent, its bounds box and its axes: a base so
    // large that the steps of the floats about it are wider than the span of the
    // locations along its own axis would put them all in one place along it.
    // Locations that do not spread along an axis (a flat grid's heights) have
    // nothing there to tell apart; its base is judged against the widest span of
    // the other axes, as the scene is scaled alike on all of them.
    const LocationReach locations = ReadLocationReach(ncid, varid);
    const char* bases[3] = {"XBase", "YBase", "ZBase"};
    const char* axes[3] = {"X", "Y", "Z"};
    int widest = 0;
    for (int a = 1; a < 3; ++a)
        if (locations.span[a] > locations.span[widest])
            widest = a;
    for (int a = 0; a < 3; ++a) {
        double value = 0.0;
        if (!txatt::readDouble(ncid, varid, bases[a], value))
            continue;
        const std::string item =
            varid == NC_GLOBAL ? std::string(bases[a]) : EntryItemName(bases[a]);
        if (!TXIsPlaceableCoordinate(value))
            return RefuseEntryNumber(file, item, value, NotACoordinate);
        const bool flat = locations.span[a] <= 0.0;
        const double span = locations.span[flat ? widest : a];
        if (span <= 0.0)
            continue;
        const double step = FloatStepAt(std::fabs(value) + locations.reach[a]);
        if (step > span) {
            const std::string spread = flat ? "span nothing along " + std::string(axes[a]) +
                                                  " and " + shownNumber(span) + " along " +
                                                  axes[widest]
                                            : "span " + shownNumber(span) + " along " + axes[a];
            const std::string wanted =
                "too far out for the pictures to tell the scheme's locations apart (coordinates "
                "there lie " +
                shownNumber(step) + " apart; the locations " + spread + ")";
            return RefuseEntryNumber(file, item, value, wanted.c_str());
        }
    }
    return 1;
}

int TXScheme::CheckEntryNumbers() {
    const std::string file = ShownPathOf(dataSet->HeaderPath());
    const int header = headerFileID;
    // The counts as stored: a count the scheme's own types cannot hold was
    // left at its default by the read, and is refused here with its value.
    const struct {
        const char* attribute;
        double lowest;
        double highest;
        const char* wanted;
    } counts[] = {
        {"TotalFrames", 0, INT32_MAX, "not a count of frames (0 or more)"},
        {"TotalFiles", 0, INT16_MAX, "not a count of data files (0 or more)"},
        {"NumberofDimensions", 0, 3, "not a number of axes (0 to 3)"},
    };
    for (const auto& count : counts) {
        double value = 0.0;
        if (txatt::readDouble(header, entryID, count.attribute, value) &&
            !(value >= count.lowest && value <= count.highest))
            return RefuseEntryNumber(file, EntryItemName(count.attribute), value, count.wanted);
    }
    if (CheckBases(header, entryID, file) == -1)
        return -1;

    // The frames counted must be rows of the tables, and the rows must lie in
    // the file.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int frameTables[] = {headerTableIDs[1], headerTableIDs[2], headerTableIDs[3]};
    for (const int table : frameTables) {
        int dimensionCount = 0;
        int dimensions[NC_MAX_VAR_DIMS] = {};
        long rows = 0;
        if (table >= 0 &&
            TXVariableInq(header, table, nullptr, nullptr, &dimensionCount, dimensions, nullptr) !=
                -1 &&
            dimensionCount >= 1 && TXDimensionInq(header, dimensions[0], nullptr, &rows) != -1 &&
            rows < totalFrames)
            return Refuse(file, EntryItemName("TotalFrames") + " is " +
                                    std::to_string(totalFrames) + ", more than the " +
                                    std::to_string(rows) + " frames its tables hold");
    }
    ncerr = 0;
    return CheckTablesInFile(file);
}

int TXScheme::CheckTablesInFile(const std::string& file) {
    const int look = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (look < 0)
        return 1;
    struct stat status = {};
    std::optional<TXValueLayout> layout;
    if (::fstat(look, &status) == 0 && S_ISREG(status.st_mode))
        layout = TXReadValueLayout(look);
    ::close(look);
    if (!layout)
        return 1;
    const struct {
        int id;
        const char* suffix;
        int32_t rows;
    } tables[] = {
        {headerTableIDs[0], "--PathidList", totalFiles < totalFrames ? totalFiles : totalFrames},
        {headerTableIDs[1], "--TimeStamp", totalFrames},
        {headerTableIDs[2], "--FileNo", totalFrames},
        {headerTableIDs[3], "--InternalFrameNo", totalFrames},
        {updateRecordID, "--VarUpdateRecord", totalFrames},
        {headerPointIDs[0], "--NumXPoints", totalFrames},
        {headerPointIDs[1], "--NumYPoints", totalFrames},
        {headerPointIDs[2], "--NumZPoints", totalFrames},
    };
    for (const auto& table : tables) {
        if (table.id < 0 || table.rows <= 0)
            continue;
        const std::optional<int64_t> end = layout->EndOf(table.id, table.rows);
        if (end && *end <= status.st_size)
            continue;
        const std::string text = file + " is cut short: the frame tables of scheme '" + name +
                                 "' lie past its end (" + EntryItemName(table.suffix) + ")";
        return ErrorHandler(text.c_str(), "scheme0", __LINE__, TXGeneralError);
    }
    return 1;
}

int TXScheme::CheckFrameTables() {
    const std::string file = ShownPathOf(dataSet->HeaderPath());
    // The count as stored: a scheme always has its first data file, which a count below 1 is
    // read as.
    double storedFiles = totalFiles;
    txatt::readDouble(headerFileID, entryID, "TotalFiles", storedFiles);
    const std::string files =
        totalFiles <= 1
            ? std::string("the scheme has only its first data file, numbered 0")
            : "the scheme's data files are numbered 0 to " + std::to_string(totalFiles - 1);
    for (int32_t f = 0; f < totalFrames; ++f) {
        const size_t i = static_cast<size_t>(f);
        const auto frame = [f] { return "frame " + std::to_string(f); };
        if (i < timeStamps.size() && !std::isfinite(timeStamps[i]))
            return Refuse(file, EntryItemName("--TimeStamp") + " gives " + frame() + " the time " +
                                    shownNumber(timeStamps[i]) + ", not a time (a finite number)");
        if (i < frameFileNumbers.size() &&
            (frameFileNumbers[i] < 0 || frameFileNumbers[i] >= totalFiles))
            return Refuse(file, EntryItemName("--FileNo") + " gives " + frame() +
                                    " the data file " + std::to_string(frameFileNumbers[i]) +
                                    ", but " + EntryItemName("TotalFiles") + " is " +
                                    shownNumber(storedFiles) + ": " + files);
        if (i < frameInternalNumbers.size() && frameInternalNumbers[i] < 0)
            return Refuse(file, EntryItemName("--InternalFrameNo") + " gives " + frame() +
                                    " the record " + std::to_string(frameInternalNumbers[i]) +
                                    " of its data file, not a record (0 or more)");
    }
    return 1;
}
