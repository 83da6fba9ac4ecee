#include "server/tolix_data_file.h"

#include "tolix_data_file_shared.h"

#include "server/coordinate_systems.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/message_output.h"
#include "server/model_sync.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include "ssclib/angles.h"
#include "ssclib/coordinate_kinds.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using tolix_data_file_shared::Text;

namespace {

// Room for a derived variable's definition as the library hands it out.
constexpr size_t kDefinitionRoom = 4096;

template <class Var> Var* FindByName(ssInfArray<Var*>& list, const char* name) {
    for (int i = 0; i < list.Count(); ++i) {
        const char* candidate = list[i]->GetName();
        if (std::strncmp(Text(candidate), Text(name), TXNameLength) == 0)
            return list[i];
    }
    return nullptr;
}

void AnnounceScalar(const DataScalar& record, int dataSetId) {
    NewScalarMsg message;
    message.comment = Text(record.comment);
    message.name = record.GetNameText();
    message.units = Text(record.units);
    message.dataSetId = dataSetId;
    message.elementCode = record.elementCode;
    message.recordId = record.GetId();
    SndBackMsg(message);
}

// One scalar of the scheme as a record of the data set: a new record, or, for
// a derived scheme, the record of that name taken over.
void LoadScalar(TXScheme* scheme, int variableId, int dataSetId, ssInfArray<DataScalar*>& scalars,
                int elementCode, int derivedIndex, const char* name, const char* units,
                const char* comment, int timeVarying) {
    std::string definition;
    if (derivedIndex >= 0) {
        TXVar_c* variable = scheme->GetVarRec(variableId);
        if (variable != nullptr && variable->IsVector() != 1) {
            std::string text(kDefinitionRoom, '\0');
            if (scheme->GetDerivedVarDefinition(variableId, text.data()) == 1)
                definition = text.c_str();
        }
        if (DataScalar* known = FindByName(scalars, name)) {
            known->derivedIndex = derivedIndex;
            known->variableId = variableId;
            known->definition = definition.c_str();
            return;
        }
    }
    auto* record = new (ML_HERE) DataScalar(variableId, name, units, comment, timeVarying,
                                            definition.c_str(), derivedIndex, elementCode);
    scalars.Append(record);
    AnnounceScalar(*record, dataSetId);
}

struct VariableText {
    char name[TXNameSize] = "";
    char units[TXVar_c::UnitsSize] = "";
    char comment[TXNameSize] = "";
    char longName[TXNameSize] = "";
    int globalMaxMin = 0;
    int timeVarying = 0;
};

bool Inquire(TXScheme* scheme, int variableId, VariableText& text) {
    return variableId >= 0 &&
           scheme->VarInq(variableId, text.name, text.units, text.comment, text.longName,
                          &text.globalMaxMin, &text.timeVarying) != -1;
}

} // namespace

// ---- The scheme part of every adapter --------------------------------------------------------

int TolixSchemeRef_c::GetFrameCount(TXScheme* scheme) {
    return static_cast<int>(scheme->NumFrames());
}

std::vector<double> TolixSchemeRef_c::GetTimeChart(TXScheme* scheme, int from) {
    const int count = GetFrameCount(scheme);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(std::max(count - std::max(from, 0), 0)));
    for (int f = std::max(from, 0); f < count; ++f) {
        const double time = scheme->GetTime(f, nullptr);
        if (std::isnan(time) || !(time > -DBL_MAX))
            throw ErrData_BadTimeChart(__FILE__, __LINE__, scheme->GetName());
        times.push_back(time);
    }
    return times;
}

namespace {

// Where a data set's header entry is, for messages: "data set '<name>' of <file>".
std::string DataSetPlace(TXScheme* scheme, DataFile* file) {
    return "data set '" + std::string(Text(scheme->GetName())) + "' of " +
           Text(file ? file->GetNameText() : nullptr);
}

// An attribute of the scheme's header entry as ncdump shows it ("Scheme-0:TotalFrames"); a
// scheme opened from its own file has its attributes as the file's.
std::string EntryAttribute(TXScheme* scheme, const char* attribute) {
    const std::string prefix = Text(scheme->GetEntryPrefix());
    return prefix.empty() ? attribute : prefix + ":" + attribute;
}

// A time as the header's table holds it, in the fewest digits that give it back.
std::string ShownTime(double time) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, time);
    return std::string(text, written.ptr);
}

// The first frame whose time does not follow the one before it, named with the file and the
// table that give it: "Scheme-0--TimeStamp of /data/Sample.TLX gives frame 5 the time 3600, not
// later than the time 7200 of frame 4".
std::string FrameTimeFault(TXScheme* scheme, DataFile* file) {
    const std::string table =
        std::string(Text(scheme->GetEntryPrefix())) + "--TimeStamp of " +
        Text(file ? file->GetNameText() : nullptr);
    const int count = TolixSchemeRef_c::GetFrameCount(scheme);
    double before = 0.0;
    for (int f = 0; f < count; ++f) {
        const double time = scheme->GetTime(f, nullptr);
        if (std::isnan(time) || !(time > -DBL_MAX))
            return table + " gives frame " + std::to_string(f) + " no time";
        if (f > 0 && !(time > before))
            return table + " gives frame " + std::to_string(f) + " the time " + ShownTime(time) +
                   ", not later than the time " + ShownTime(before) + " of frame " +
                   std::to_string(f - 1);
        before = time;
    }
    return table;
}

// Adds the place of the data set, and what placed it so, to an error's message.
[[noreturn]] void RethrowAbout(ssError& error, const std::string& about) {
    error.SetMessage((std::string(Text(error.Message())) + ": " + about).c_str());
    throw;
}

} // namespace

Coord_c* TolixSchemeRef_c::MakeCoord(TXScheme* scheme, DataFile* file) {
    float xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
    scheme->GetMinXYZLocations(&xmin, &ymin, &zmin);
    scheme->GetMaxXYZLocations(&xmax, &ymax, &zmax);
    double xBase = 0.0, yBase = 0.0, zBase = 0.0;
    scheme->GetXYZBase(&xBase, &yBase, &zBase);
    // The system the header entry names.  A name the data library does not know leaves the
    // scheme in the system it starts with, which would place its points as they were never
    // meant to be: such a data set is compatible with no system.
    const std::string& named = scheme->GetCoordSystemName();
    std::string system = DataSetPlace(scheme, file) + " is in the coordinate system \"" + named +
                         "\" (" + EntryAttribute(scheme, "CoordSystem") + ")";
    bool unknown = false;
    try {
        if (named != "Standard Cartesian" && named != "Global Spherical" &&
            named != "Registered Cartesian" && named != "Anchored Cartesian") {
            system += ", which is none the data library knows";
            unknown = true;
            throw ErrCoord_MissMatched(__FILE__, __LINE__);
        }
        Coord_c* coord = nullptr;
        switch (scheme->GetCoordSystem()) {
        case kCoordinatesCartesian:
            coord =
                new (ML_HERE) CoordCart_c(xmin, xmax, ymin, ymax, zmin, zmax, xBase, yBase, zBase);
            break;
        case kCoordinatesSpherical:
            // Longitude along x and latitude along y, in radians.
            coord = new (ML_HERE)
                CoordGeoOffset_c(ymin * kRadiansPerDegree, ymax * kRadiansPerDegree,
                                 xmin * kRadiansPerDegree, xmax * kRadiansPerDegree, zmin, zmax,
                                 yBase * kRadiansPerDegree, xBase * kRadiansPerDegree, zBase);
            break;
        case kCoordinatesRegistered:
            coord = new (ML_HERE)
                CoordMetric_c(ymin, ymax, xmin, xmax, zmin, zmax, yBase * kRadiansPerDegree,
                              xBase * kRadiansPerDegree, zBase);
            break;
        default:
            throw ErrCoord_Unknown(__FILE__, __LINE__, scheme->GetCoordSystem());
        }
        coord->SetOrigin(system);
        return coord;
    } catch (ErrCoord_MissMatched& error) {
        // The data set loaded first fixed the systems the others may be in: either of the two
        // may be the one in the wrong system, so both are named.
        const Coord_c* first = Coord_c::GetFirst();
        if (!unknown && first != nullptr && !first->GetOrigin().empty())
            system += ", but " + first->GetOrigin();
        RethrowAbout(error, system);
    }
}

void TolixSchemeRef_c::MakeFrames(TXScheme* scheme, DataFile* file, DataSet* dataSet) {
    FrameList_c* frames = nullptr;
    if (scheme->NumFrames() == 0 && scheme->GetLastFrameWritten() < 0) {
        // Its model has not written a frame yet: the data set takes its frames as they come.
        frames = new (ML_HERE) FrameList_c();
        dataSet->Frames() = frames;
        dataSet->ModelRegistration() = new MSregisterModelData(frames, file, dataSet);
        const std::string text = "Data set '" + std::string(Text(scheme->GetName())) + "' of " +
                                 Text(file ? file->GetNameText() : nullptr) +
                                 " has no frames yet: it is drawn from the first frame its model "
                                 "writes\n";
        puprintf(0, 0, kServerPopupProblem, "%s", text.c_str());
        // A stand-alone run's pop-ups reach only its log: the user reads it on the error stream.
        if (StandAloneMode()) {
            const char* program = ServerProgramName();
            std::fprintf(stderr, "%s: %s", program != nullptr ? program : "", text.c_str());
            std::fflush(stderr);
        }
        return;
    }
    try {
        const std::vector<double> times = GetTimeChart(scheme);
        frames =
            new (ML_HERE) FrameList_c(static_cast<int>(times.size()),
                                      times.empty() ? nullptr : times.data(), scheme->GetName());
    } catch (ErrData_BadTimeChart& error) {
        RethrowAbout(error, FrameTimeFault(scheme, file));
    } catch (ErrFrame_NoFrames& error) {
        RethrowAbout(error, DataSetPlace(scheme, file) + " has none (" +
                                EntryAttribute(scheme, "TotalFrames") + " " +
                                std::to_string(scheme->NumFrames()) + ")");
    }
    dataSet->Frames() = frames;
    dataSet->ModelRegistration() = new MSregisterModelData(frames, file, dataSet);
}

void TolixSchemeRef_c::LoadVariables(TXScheme* scheme, int, int dataSetId,
                                     ssInfArray<DataScalar*>& scalars,
                                     ssInfArray<DataVector*>& vectors, int derivedIndex) {
    const int nodes = scheme->GetNodeElementID();
    const int lines = scheme->GetLineElementID();
    const int triangles = scheme->GetTINElementID();
    LoadElementScalars(scheme, dataSetId, scalars, nodes, 1, derivedIndex);
    LoadElementScalars(scheme, dataSetId, scalars, lines, 2, derivedIndex);
    LoadElementScalars(scheme, dataSetId, scalars, triangles, 4, derivedIndex);
    LoadGridScalars(scheme, dataSetId, scalars, derivedIndex);

    for (int i = 0; i < scheme->GetNumVectors(); ++i) {
        char name[TXNameSize] = "";
        char x[TXNameSize] = "";
        char y[TXNameSize] = "";
        char z[TXNameSize] = "";
        if (scheme->VectorInq(i, name, x, y, z) == -1)
            continue;
        TXVar_c* variable = scheme->GetVarRec(name, ~0u);
        const int variableId = variable ? variable->GetVarID() : -1;
        const int timeVarying = variable ? variable->IsTimeVar() : 1;
        std::string definition;
        if (derivedIndex >= 0 && variable != nullptr) {
            std::string text(kDefinitionRoom, '\0');
            if (scheme->GetDerivedVarDefinition(variable, text.data()) == 1)
                definition = text.c_str();
        }
        if (derivedIndex >= 0) {
            if (DataVector* known = FindByName(vectors, name)) {
                known->derivedIndex = derivedIndex;
                known->variableId = variableId;
                known->definition = definition.c_str();
                continue;
            }
        }
        auto* record = new (ML_HERE)
            DataVector(variableId, name, timeVarying, definition.c_str(), derivedIndex);
        record->xName = x;
        record->yName = y;
        record->zName = z;
        vectors.Append(record);
        NewVectorMsg message;
        message.name = record->GetNameText();
        message.dataSetId = dataSetId;
        message.recordId = record->GetId();
        SndBackMsg(message);
    }
    // Questions the library could not answer (a vector without its record,
    // a variable without a definition) are not failures of a later read.
    ClearSchemeErrors(scheme);
}

void TolixSchemeRef_c::LoadElementScalars(TXScheme* scheme, int dataSetId,
                                          ssInfArray<DataScalar*>& scalars, int elementId,
                                          int elementCode, int derivedIndex) {
    if (elementId == -1)
        return;
    static const char* const kLocations[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
    int locations[3] = {-1, -1, -1};
    const int count = scheme->GetNumScalarsOnElement(elementId);
    for (int j = 0; j < count; ++j) {
        const int variableId = scheme->GetVarIDforElementScalar(elementId, j);
        VariableText text;
        if (!Inquire(scheme, variableId, text))
            continue;
        bool location = false;
        for (int axis = 0; axis < 3; ++axis) {
            if (std::strcmp(text.name, kLocations[axis]) == 0) {
                locations[axis] = variableId;
                location = true;
            }
        }
        if (location)
            continue;
        LoadScalar(scheme, variableId, dataSetId, scalars, elementCode, derivedIndex, text.name,
                   text.units, text.comment, text.timeVarying);
    }
    if (derivedIndex != -1)
        return;
    // The node locations follow the other scalars of their element.
    for (const int variableId : locations) {
        VariableText text;
        if (variableId < 0 || !Inquire(scheme, variableId, text))
            continue;
        auto* record = new (ML_HERE) DataScalar(variableId, text.name, text.units, text.comment,
                                                text.timeVarying, nullptr, -1, elementCode);
        scalars.Append(record);
        AnnounceScalar(*record, dataSetId);
    }
}

void TolixSchemeRef_c::LoadGridScalars(TXScheme* scheme, int dataSetId,
                                       ssInfArray<DataScalar*>& scalars, int derivedIndex) {
    if (scheme->IsGriddedData() != 1)
        return;
    timeVaryingGrid = 0;
    const int count = scheme->GetNumScalarsOnGrid();
    for (int i = 0; i < count; ++i) {
        const int variableId = scheme->GetVarIDforGridScalar(i);
        VariableText text;
        if (!Inquire(scheme, variableId, text))
            continue;
        if (text.timeVarying)
            timeVaryingGrid = 1;
        LoadScalar(scheme, variableId, dataSetId, scalars, 1, derivedIndex, text.name, text.units,
                   text.comment, text.timeVarying);
    }
}
