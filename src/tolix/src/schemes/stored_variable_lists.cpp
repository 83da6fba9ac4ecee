// Rebuilding an opened scheme's variable, vector and scalar lists: from the
// name lists of older headers, or from every variable of the base file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_set/header_io.h"
#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/error_stack.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"

namespace {

// Adds a location variable when the base file has it.
int addLocation(TXScheme& scheme, int baseFile, const char* locationName) {
    // A missing location variable is an ordinary case, so only this lookup runs under the guard.
    // The guard's scope closes before AddVar is called.
    int present;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        present = TXVariableID(baseFile, locationName);
    }
    return present < 0 ? -1 : scheme.AddVar(locationName, 0);
}

} // namespace

// Takes the counts from the header entry's attributes and the names from tables beside it, adding
// each named variable through AddVar. The order matters: substances only mark variables that are
// already present, and vector components are sought once all the lists have been read.
int TXScheme::ReadInVarDataV1() {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int header = headerFileID;
    auto count = [&](const char* attribute) {
        short n = 0;
        // An attribute that cannot be read counts as zero, so its list is simply treated as empty.
        return txatt::readNumber(header, entryID, attribute, n) ? n : short(0);
    };
    const short vectors = count("NumberofVectors");
    const short scalars = count("NumberofScalars");
    const short globals = count("NumberofGlobals");
    const short clocks = count("NumberofClocks");
    const short pointAtts = count("NumberofPntAtts");
    const short generics = count("NumberofGenerics");
    const short substances = count("NumberofSubstances");
    auto table = [&](const char* suffix) {
        char tableName[EntryPrefixSize + 32];
        // Table names are the entry's prefix followed by a suffix, so a prefix of "P" gives
        // "P--ScalarList".
        std::snprintf(tableName, sizeof tableName, "%s%s", entryPrefix, suffix);
        return TXVariableID(header, tableName);
    };
    headerTableIDs[4] = table("--VectorList");
    headerTableIDs[5] = table("--ScalarList");

    timeVarID = TXVariableID(baseFileID, "Time");
    xLocID = addLocation(*this, baseFileID, "X-Loc");
    yLocID = addLocation(*this, baseFileID, "Y-Loc");
    zLocID = addLocation(*this, baseFileID, "Z-Loc");
    // Bit 0 asks for the location variables to be put in the scalar list, and the starting value
    // has it set.
    int32_t listFlags = 1;
    txatt::readNumber(baseFileID, NC_GLOBAL, "VarListFlags", listFlags);
    ncerr = 0;

    const int width = dataSet->GetMaxEntryLength();
    auto rows = [&](int varId, int n, auto&& each) {
        // A negative varId, meaning the table was not found, yields no rows at all. A row that
        // cannot be read is skipped and the later ones are still tried. Rows have a fixed width,
        // so their trailing blanks are trimmed before names are compared or added.
        for (int r = 0; r < n && varId >= 0; ++r) {
            std::string row;
            if (!txReadTextRow(header, varId, r, width, row))
                continue;
            each(txTrimTrailingBlanks(row));
        }
    };
    bool named[3] = {false, false, false};
    rows(headerTableIDs[5], scalars, [&](const std::string& varName) {
        const char* locations[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
        for (int axis = 0; axis < 3; ++axis) {
            if (varName == locations[axis]) {
                named[axis] = true;
                return;
            }
        }
        const int id = AddVar(varName.c_str(), 0);
        if (id >= 0)
            scalarList.push_back(id);
    });
    if ((listFlags & 1) != 0) {
        const int ids[3] = {xLocID, yLocID, zLocID};
        for (int axis = 0; axis < 3; ++axis)
            if (ids[axis] >= 0 && !named[axis])
                scalarList.push_back(ids[axis]);
    }
    rows(headerTableIDs[4], vectors, [&](const std::string& varName) {
        int id = AddVar(varName.c_str(), 0);
        // A vector that cannot be added under its listed name is tried once more with "ve-" in
        // front, so "Wind" becomes "ve-Wind". If that fails too, it is left out of both lists.
        if (id < 0) {
            err.KillErr(-2);
            id = AddVar(("ve-" + varName).c_str(), 0);
        }
        if (id < 0)
            return;
        // Vectors enter the scalar list as well, and because this runs after the scalar table they
        // follow the scalars there.
        vectorList.push_back(id);
        scalarList.push_back(id);
    });
    const struct {
        const char* suffix;
        short n;
    } others[4] = {{"--GlobalList", globals},
                   {"--ClockList", clocks},
                   {"--PntAttList", pointAtts},
                   {"--GenericList", generics}};
    // These four kinds are only added as variables and go into neither the scalar nor the vector
    // list. A table is looked up only when its count is above zero.
    for (const auto& other : others)
        if (other.n > 0)
            rows(table(other.suffix), other.n,
                 [&](const std::string& varName) { AddVar(varName.c_str(), 0); });
    if (substances > 0) {
        const int list = table("--SubstanceList");
        if (list < 0)
            return ErrorHandler("No SubstanceList Found", "scheme0", __LINE__, TXNetCDFReadError);
        // Sets a flag on variables already added above instead of adding new ones. A listed name
        // that matches no variable has no effect.
        rows(list, substances, [&](const std::string& varName) {
            for (auto& record : variables)
                if (record && varName == record->GetVarName())
                    record->SetVarFlags(record->GetVarFlags() | TXVarSubstanceList);
        });
    }
    for (auto& record : variables) {
        if (record && std::strcmp(record->GetVarName(), "SubstanceID") == 0) {
            substanceVarID = record->GetVarID();
            break;
        }
    }
    for (int id : vectorList)
        if (auto* vector = dynamic_cast<TXVector_c*>(GetVarRec(id)))
            FindVectorComponents(vector, nullptr, nullptr, nullptr);
    // Reported as an error, yet the method still returns 1, so a caller that checks only the
    // result will not notice it.
    if (substances > 0 && substanceVarID < 0)
        ErrorHandler("Substance ID Field not found", "scheme0", __LINE__, TXNotDefined);
    return 1;
}

// Works from the base file itself instead of name lists: it adds the locations, then every other
// variable except time, and then sorts them by their flags. Elements are determined after all
// variables are added and before the sorting. Here a variable that cannot be added ends the read
// with -1.
int TXScheme::ReadInVarDataV2() {
    SuppressOptions_c quiet(&ncopts, &ncerr);
    int ndims = 0, nvars = 0, ngatts = 0, recdim = -1;
    if (TXFileInq(baseFileID, &ndims, &nvars, &ngatts, &recdim) == -1)
        return ErrorHandler("Unable to read Basefile", "scheme0", __LINE__, TXGeneralError);
    timeVarID = TXVariableID(baseFileID, "Time");
    // Holds netCDF variable IDs, whereas xLocID and its fellows are indexes into variables. The
    // loop over the file needs the former to skip locations already added. An entry left at -1
    // matches nothing, which is the case for dynamic locations and derived schemes.
    int locationIds[3] = {-1, -1, -1};
    ReadDynamicLocationAtt();
    if (dynamicLocations != 0) {
        if (ConfigureDynamicLocations() == -1)
            return -1;
    } else if (derivedFlag == 0) {
        xLocID = addLocation(*this, baseFileID, "X-Loc");
        yLocID = addLocation(*this, baseFileID, "Y-Loc");
        zLocID = addLocation(*this, baseFileID, "Z-Loc");
        const int ids[3] = {xLocID, yLocID, zLocID};
        for (int axis = 0; axis < 3; ++axis)
            if (ids[axis] >= 0)
                locationIds[axis] = variables[static_cast<size_t>(ids[axis])]->GetnetCDFVarID();
    }
    for (int v = 0; v < nvars; ++v) {
        char varName[TXNameSize] = {};
        if (TXVariableInq(baseFileID, v, varName, nullptr, nullptr, nullptr, nullptr) == -1)
            return ErrorHandler("Unable to read Basefile", "scheme0", __LINE__, TXGeneralError);
        if (v == timeVarID || v == locationIds[0] || v == locationIds[1] || v == locationIds[2])
            continue;
        if (AddVar(varName, 0) == -1)
            return -1;
    }
    int32_t listFlags = 1;
    txatt::readNumber(baseFileID, NC_GLOBAL, "VarListFlags", listFlags);
    if (DetermineElements() == -1)
        return -1;

    // Vectors are held back so that they follow all scalars in scalarList. If variables 3 and 5
    // are scalars and 4 is a vector, the order is 3, 5, 4, with the location variables after them.
    std::vector<int> noted;
    for (int id = 0; id < GetNumVars(); ++id) {
        TXVar_c* record = variables[static_cast<size_t>(id)].get();
        if (record == nullptr)
            continue;
        const uint32_t flags = record->GetVarFlags();
        const bool location = id == xLocID || id == yLocID || id == zLocID;
        if ((flags & TXVarScalar) != 0 && IsNodeVar(record) == 1 && !location) {
            scalarList.push_back(id);
        } else if ((flags & TXVarVector) != 0) {
            auto* vector = dynamic_cast<TXVector_c*>(record);
            if (vector != nullptr)
                FindVectorComponents(vector, nullptr, nullptr, nullptr);
            // Components are looked up for vectors of either kind, but only those defined at nodes
            // enter the lists.
            if (IsNodeVar(record) == 1) {
                vectorList.push_back(id);
                noted.push_back(id);
            }
        } else if ((flags & TXVarSubstanceList) != 0) {
            // Substance variables are kept out of the lists in this loop;
            // AddSubstancesToScalarList runs later, once the scalars, vectors and locations are in
            // place.
            continue;
        } else if ((flags & TXVarPointIdentifier) != 0 &&
                   std::strcmp(record->GetVarName(), "SubstanceID") == 0) {
            // The name alone is not enough: "SubstanceID" must carry the point identifier flag,
            // while "GribGDS" below is accepted only without it.
            substanceVarID = id;
        } else if ((flags & TXVarPointIdentifier) == 0 &&
                   std::strcmp(record->GetVarName(), "GribGDS") == 0) {
            gribGDSVarID = id;
        }
    }
    for (int id : noted)
        scalarList.push_back(id);
    if ((listFlags & 1) != 0)
        for (int id = 0; id < GetNumVars(); ++id)
            if ((id == xLocID || id == yLocID || id == zLocID) && id >= 0 &&
                variables[static_cast<size_t>(id)] &&
                (variables[static_cast<size_t>(id)]->GetVarFlags() & TXVarScalar) != 0)
                scalarList.push_back(id);
    for (int id : vectorList) {
        TXVar_c* record = variables[static_cast<size_t>(id)].get();
        const int element = record->GetElementID();
        // A vector whose element number is out of range, or whose element slot is empty, stays in
        // the vector list but is not registered with an element.
        if (element >= 0 && element < GetNumElementTypes() &&
            elements[static_cast<size_t>(element)])
            elements[static_cast<size_t>(element)]->AddVariable(record);
    }
    if (AddSubstancesToScalarList() == -1)
        return -1;
    // Runtime extremes exist only for virtual variables; a scheme without
    // frames or without such variables has none to compute.
    bool runtime = false;
    for (auto& record : variables)
        if (record && record->ShouldDoRuntimeMaxMins() == 1)
            runtime = true;
    // The frame count is tested before the call, so a scheme that has no frames yet does not start
    // the computation and still succeeds.
    if (runtime && totalFrames > 0 && DoRuntimeMaxMins() == -1)
        return -1;
    return 1;
}
