// Coordinate system, units and bases of a scheme; descriptive attributes and
// fill values of its variables.
#include <cstdio>
#include <cstring>
#include <string>

#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

namespace {

// Keeps a scheme's coordinate system, units, bases and fill values as netCDF attributes, in the
// scheme's entry in the data set's header file, in the global attributes of the base file, or in
// both. The setters update the members held in memory, take the data set lock, and write each
// place either directly or by passing through define mode. A floating data set gets no header
// write, and defineState tells whether the base file already accepts definitions. Units depend on
// the system, so coordSystem has to be set before SetCoordUnits runs; descriptive texts of single
// variables go through SetAttribute instead.
const char* systemName(int system) {
    switch (system) {
    case kCoordinatesCartesian:
        return "Standard Cartesian";
    case kCoordinatesSpherical:
        return "Global Spherical";
    case kCoordinatesRegistered:
        return "Registered Cartesian";
    default:
        return "";
    }
}

// The match is exact and case-sensitive, and any other text counts as 100: "kilometers" gives 2,
// but "Kilometers" or "km" gives 100.
int unitsNumber(const char* units) {
    static const struct {
        const char* text;
        int number;
    } table[] = {{"meters", 1}, {"kilometers", 2}, {"lightyears", 3}, {"radians", 5}};
    for (const auto& entry : table)
        if (std::strcmp(units, entry.text) == 0)
            return entry.number;
    return 100;
}

// Writes an attribute, entering netCDF define mode for it when the file is in
// data mode and the write needs it.  1, or -1.
int writeInAnyMode(int ncid, int varId, const char* attribute, nc_type type, int length,
                   const void* value) {
    {
        // The first try is quiet because its failure is expected when the attribute is new or
        // grows in data mode. The block ends the silence, so an error of the second try is
        // reported normally.
        SuppressOptions_c quiet(&ncopts, &ncerr);
        if (TXWriteAttribute(ncid, varId, attribute, type, length, value) != -1)
            return 1;
    }
    if (TXDefineToggle(1, ncid) == -1)
        return -1;
    const int written = TXWriteAttribute(ncid, varId, attribute, type, length, value);
    // Define mode is left even when the write failed, since otherwise the file would stay in it
    // and later data writes would be refused. Failure of either step makes the result -1.
    const int left = TXDefineToggle(0, ncid);
    return written == -1 || left == -1 ? -1 : 1;
}

} // namespace

// Writes one attribute to the header entry, the base file or both, as the two flags ask. A place
// that is not available (no data set, a floating one, or no open base file) is skipped without
// error, so 1 can also mean that nothing was written. A failed header write does not stop the base
// write, but the result stays -1. The method takes no lock; its callers hold it.
int TXScheme::WriteEntryAndBaseAttribute(const char* attribute, nc_type valueType, int length,
                                         const void* value, bool header, bool base) {
    int result = 1;
    if (header && dataSet != nullptr && dataSet->IsFloating() == 0 &&
        writeInAnyMode(dataSet->GetTxkaID(), entryID, attribute, valueType, length, value) == -1)
        result = -1;
    if (base && baseFileID >= 0) {
        // During definitions the base file is already in define mode. A direct write keeps it
        // there, whereas the toggling in writeInAnyMode could end define mode under the caller.
        if (defineState == 1) {
            if (TXWriteAttribute(baseFileID, NC_GLOBAL, attribute, valueType, length, value) == -1)
                result = -1;
        } else if (writeInAnyMode(baseFileID, NC_GLOBAL, attribute, valueType, length, value) ==
                   -1) {
            result = -1;
        }
    }
    return result;
}

// Accepts three of the known systems; the anchored one is set through SetCartesianAnchor. An
// unknown number is refused before any member changes.
int TXScheme::SetCoordSystem(int system, const char* units) {
    if (system != kCoordinatesCartesian && system != kCoordinatesSpherical &&
        system != kCoordinatesRegistered) {
        std::snprintf(messageText, sizeof messageText, "CoordSystem %d", system);
        return ErrorHandler(messageText, "scheme3", __LINE__, TXInvalidParameter);
    }
    char field[30];
    fstr(field, systemName(system), 0, sizeof field);
    // This must come before SetCoordUnits, which reads coordSystem to choose the units of the X
    // and Y locations.
    coordSystem = system;
    coordSystemName = systemName(system);
    if (SetCoordUnits(units) == -1)
        return -1;
    // The lock is taken only now because SetCoordUnits takes and releases its own.
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    if (dataSet->IsFloating() == 0 && writeInAnyMode(dataSet->GetTxkaID(), entryID, "CoordSystem",
                                                     NC_CHAR, sizeof field, field) == -1)
        return ErrorHandler("Write Failed", "scheme3", __LINE__, TXNetCDFWriteError);
    if (WriteEntryAndBaseAttribute("CoordSystem", NC_CHAR, sizeof field, field, false, true) == -1)
        return ErrorHandler("Write Failed", "scheme3", __LINE__, TXNetCDFWriteError);
    return 1;
}

// Reads the name from the base file, not from the members, and turns it into a number. A failed
// read is reported, yet the method goes on with an empty text and returns kCoordinatesNamedOther.
// The caller's buffer needs room for up to 64 characters including the terminator.
int TXScheme::GetCoordSystem(char* text) {
    char stored[64] = {};
    nc_type valueType = 0;
    int length = 0;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        // The order of the tests matters: type and length are checked before the text is fetched,
        // so at most 63 characters enter the zeroed buffer and a terminator always remains.
        if (TXAttributeInq(baseFileID, NC_GLOBAL, "CoordSystem", &valueType, &length) == -1 ||
            valueType != NC_CHAR || length < 0 || length >= static_cast<int>(sizeof stored) ||
            TXGetAttribute(baseFileID, NC_GLOBAL, "CoordSystem", stored) == -1) {
            stored[0] = '\0';
            ErrorHandler("Read Failed", "scheme3", __LINE__, TXGeneralError);
        }
    }
    if (text != nullptr)
        std::strcpy(text, stored);
    static const struct {
        const char* text;
        int number;
    } systems[] = {{"Standard Cartesian", kCoordinatesCartesian},
                   {"Global Spherical", kCoordinatesSpherical},
                   {"Registered Cartesian", kCoordinatesRegistered},
                   {"Anchored Cartesian", kCoordinatesNamedAnchored}};
    for (const auto& entry : systems)
        if (std::strcmp(stored, entry.text) == 0)
            return entry.number;
    return kCoordinatesNamedOther;
}

int TXScheme::SetCoordUnits(const char* units) {
    // Null or a leading blank selects meters.
    const char* given = units == nullptr || units[0] == ' ' ? "meters" : units;
    char field[31];
    fstr(field, given, 0, sizeof field);
    // The number is taken from the formatted field, so it describes the text that is stored rather
    // than the argument.
    coordUnits = unitsNumber(field);
    char axisUnits[3][31];
    // On a sphere the first two axes are angles whatever unit was given: with "kilometers", X and
    // Y get "global degrees" and Z gets "kilometers". In the other systems all three axes get the
    // given unit.
    for (int axis = 0; axis < 3; ++axis)
        std::snprintf(axisUnits[axis], sizeof axisUnits[axis], "%s",
                      coordSystem == kCoordinatesSpherical && axis < 2 ? "global degrees" : field);
    {
        TXDataSetLockGuard lock(dataSet);
        if (!lock.Held())
            return -1;
        if (dataSet->IsFloating() == 0) {
            // The entry's field keeps its length: it is rewritten in place,
            // without a define-mode pass over the whole header.
            const int header = dataSet->GetTxkaID();
            int written;
            {
                SuppressOptions_c quiet(&ncopts, &ncerr);
                written =
                    TXWriteAttribute(header, entryID, "CoordUnits", NC_CHAR, sizeof field, field);
            }
            if (written == -1) {
                // The fallback serves an entry where the quiet rewrite was refused, for example
                // because the attribute does not exist yet.
                if (TXDefineToggle(1, header) == -1)
                    return ErrorHandler("Define Failed", "scheme3", __LINE__, TXGeneralError);
                written =
                    TXWriteAttribute(header, entryID, "CoordUnits", NC_CHAR, sizeof field, field);
                // Define mode is ended before the write result is looked at, so a failed write
                // does not leave the header file in it.
                const int left = TXDefineToggle(0, header);
                if (written == -1)
                    return ErrorHandler("Write Failed", "scheme3", __LINE__, TXGeneralError);
                if (left == -1)
                    return ErrorHandler("End Define Failed", "scheme3", __LINE__, TXGeneralError);
            }
        }
        if (defineState == 1) {
            if (TXWriteAttribute(baseFileID, NC_GLOBAL, "CoordUnits", NC_CHAR, sizeof field,
                                 field) == -1)
                return ErrorHandler("Write Failed", "scheme3", __LINE__, TXNetCDFWriteError);
        } else {
            if (TXDefineToggle(1, baseFileID) == -1)
                return ErrorHandler("DefineFailed", "scheme3", __LINE__, TXNetCDFWriteError);
            const int written =
                TXWriteAttribute(baseFileID, NC_GLOBAL, "CoordUnits", NC_CHAR, sizeof field, field);
            const int left = TXDefineToggle(0, baseFileID);
            if (written == -1)
                return ErrorHandler("Write Failed", "scheme3", __LINE__, TXNetCDFWriteError);
            if (left == -1)
                return ErrorHandler("End Define Failed", "scheme3", __LINE__, TXNetCDFWriteError);
        }
    }
    // A derived scheme stops here: its units are stored, but no location variable is touched.
    if (derivedFlag != 0)
        return 1;
    bool inFile = false;
    // The record in memory answers first; the file is asked by name only when there is no record.
    // Units are set only if X-Loc exists, which stands for all three locations.
    if (xLocID >= 0 && GetVarRec(xLocID) != nullptr) {
        inFile = GetVarRec(xLocID)->GetnetCDFVarID() >= 0;
    } else {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        inFile = TXVariableID(baseFileID, "X-Loc") >= 0;
    }
    if (inFile) {
        SetUnits("X-Loc", axisUnits[0]);
        SetUnits("Y-Loc", axisUnits[1]);
        SetUnits("Z-Loc", axisUnits[2]);
    }
    return 1;
}

// The caller's buffer must hold 32 characters, the limit passed to readText. With a null text the
// method only tells whether the attribute can be had.
int TXScheme::GetCoordUnits(char* text) {
    if (GetAttribute("NC_GLOBAL", "CoordUnits", nullptr, 1) != 1)
        return -1;
    // The stored field holds 31 characters: a longer text is cut to them.
    if (text != nullptr && !txatt::readText(baseFileID, NC_GLOBAL, "CoordUnits", text, 32))
        return ErrorHandler("Attribute CoordUnits Not Found", "scheme", __LINE__,
                            TXNetCDFReadError);
    return 1;
}

// Stores the anchor in the header entry alone, which is why a floating data set is refused. The
// bases are written one after another, so a failure at YBase leaves the new XBase in place.
int TXScheme::SetCartesianAnchor(double x, double y, double z) {
    if (coordSystem == kCoordinatesSpherical)
        return ErrorHandler("Coordinate system is not Full Cartesian", "scheme3", __LINE__,
                            TXInvalidParameter);
    char field[30];
    fstr(field, "Anchored Cartesian", 0, sizeof field);
    // In memory an anchored system carries the registered number and is told apart by its name;
    // GetCoordSystem has a number of its own for that name.
    coordSystem = kCoordinatesRegistered;
    coordSystemName = "Anchored Cartesian";
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    if (dataSet->IsFloating() != 0)
        return ErrorHandler("Unable to set anchor without .TLX file", "scheme3", __LINE__,
                            TXGeneralError);
    const int header = dataSet->GetTxkaID();
    if (writeInAnyMode(header, entryID, "CoordSystem", NC_CHAR, sizeof field, field) == -1) {
        std::snprintf(messageText, sizeof messageText, "Unable to write Attribute: %d", ncerr);
        return ErrorHandler(messageText, "scheme3", __LINE__, TXNetCDFWriteError);
    }
    const double bases[3] = {x, y, z};
    static const char* const names[3] = {"XBase", "YBase", "ZBase"};
    for (int axis = 0; axis < 3; ++axis)
        if (writeInAnyMode(header, entryID, names[axis], NC_DOUBLE, 1, &bases[axis]) == -1)
            return ErrorHandler("Unable to Set Anchor Base", "scheme3", __LINE__,
                                TXNetCDFWriteError);
    TXFileFlush(header);
    return 1;
}

// Each axis is locked, written and flushed on its own, and the first failure ends the sequence
// with the earlier axes already changed.
int TXScheme::SetXYZBase(double x, double y, double z) {
    if (SetBase("XBase", x) == -1 || SetBase("YBase", y) == -1)
        return -1;
    return SetBase("ZBase", z);
}

int TXScheme::SetBase(const char* attribute, double value) {
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    if (WriteEntryAndBaseAttribute(attribute, NC_DOUBLE, 1, &value, true, true) == -1)
        return ErrorHandler("Write Att Failed", "scheme3", __LINE__, TXNetCDFWriteError);
    if (dataSet->IsFloating() == 0)
        TXFileFlush(dataSet->GetTxkaID());
    // The flush is left out during definitions, because netCDF does not sync a classic file that
    // is in define mode.
    if (defineState != 1)
        TXFileFlush(baseFileID);
    return 1;
}

// Null becomes an empty text and longer units are cut to 30 characters. The terminator is stored
// too, so "meters" is written with length 7 and the longest text with 31.
int TXScheme::SetUnits(const char* variable, const char* units) {
    std::string text = units != nullptr ? units : "";
    if (text.size() > 30)
        text.resize(30);
    return SetAttribute(variable, "units", NC_CHAR, static_cast<int32_t>(text.size()) + 1,
                        text.c_str());
}

int TXScheme::SetComment(const char* variable, const char* comment) {
    if (variable == nullptr || comment == nullptr)
        return ErrorHandler("User Parameter NULL", "scheme3", __LINE__, TXGeneralError);
    // The comment is stored as a field of constant size, whatever the length of the text.
    char field[TXFixedTextSize];
    fstr(field, comment, 0, sizeof field);
    return SetAttribute(variable, "Comment", NC_CHAR, sizeof field, field);
}

int TXScheme::SetDerivedVarDefinition(const char* variable, const char* formula) {
    if (variable == nullptr || formula == nullptr)
        return ErrorHandler("User Parameter NULL", "scheme3", __LINE__, TXGeneralError);
    // Unlike a comment, a formula is stored at its own length plus the terminator and is not cut
    // here.
    return SetAttribute(variable, "DerivedVarDefinition", NC_CHAR,
                        static_cast<int32_t>(std::strlen(formula)) + 1, formula);
}

// Looks up the variable's name by id and passes on to the overload by name; an id without a record
// gives -1.
int TXScheme::SetDerivedVarDefinition(int varId, const char* formula) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    return SetDerivedVarDefinition(record->GetVarName(), formula);
}

int TXScheme::SetFillValue(int varId, const void* value) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    return record->WriteFillValue(value) == 1 ? 1 : -1;
}

int TXScheme::SetScalarFillValue(float fill) {
    if (totalFrames > 0)
        ErrorHandler("Unable to Set Fill Values after startframe", "scheme3", __LINE__,
                     TXDefinitionAfterFirstFrame);
    scalarFill = fill;
    // Slots may be empty, as InitializeVarList creates them without records, so each is tested
    // before its flags are read. Only variables flagged as scalars get the value.
    for (int id = 0; id < GetNumVars(); ++id) {
        TXVar_c* record = variables[static_cast<size_t>(id)].get();
        if (record != nullptr && (record->GetVarFlags() & TXVarScalar) != 0)
            record->WriteFillValue(&fill);
    }
    TXDataSetLockGuard lock(dataSet);
    if (!lock.Held())
        return -1;
    // The scheme-wide value is stored apart from the variables' own fill values, in the header
    // entry and in the base file.
    if (WriteEntryAndBaseAttribute("ScalarFill", NC_FLOAT, 1, &fill, true, true) == -1)
        return ErrorHandler("Unable to Set Scalar Fill", "scheme3", __LINE__, TXNetCDFWriteError);
    return 1;
}
