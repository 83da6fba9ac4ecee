#include "server/tolix_data_file.h"

#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_model_services.h"
#include "server/data_set.h"
#include "server/data_variables.h"
#include "server/derived_jobs.h"
#include "server/frame_list.h"
#include "server/message_output.h"
#include "server/model_sync.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/tolix_discrete.h"
#include "server/tolix_grid.h"
#include "server/tolix_tin.h"

#include "link/back_messages.h"

#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"

#include "ssclib/angles.h"
#include "tolix/data_set.h"
#include "tolix/discrete.h"
#include "tolix/grid.h"
#include "tolix/particle.h"
#include "tolix/scheme.h"
#include "tolix/tin.h"
#include "tolix/variable.h"

#include <netcdf.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Variable names are compared over this many characters.
constexpr size_t kNameCompare = 256;
// Room for a derived variable's definition as the library hands it out.
constexpr size_t kDefinitionRoom = 4096;

const char* Text(const char* text) {
    return text ? text : "";
}

// Every entry of an error stack, latest first (what the library was doing,
// then what it met on the way), each once however often the library met it:
// what it could not do, on what, and netCDF's reason; paths in the host's form.
std::string AllEntries(const TXErr& errors) {
    std::string text;
    std::set<std::string> seen;
    for (int i = errors.Is_Err() - 1; i >= 0; --i) {
        char message[TXErrMessageBufferSize] = "";
        int code = 0;
        int netcdfCode = 0;
        errors.GetErr(message, nullptr, &code, &netcdfCode, i);
        std::string entry = message;
        std::replace(entry.begin(), entry.end(), '\\', '/');
        if (code > 0 && code < TXErrorCodeCount && TXErrorTexts[code][0] != '\0')
            entry = std::string(TXErrorTexts[code]) + ": " + entry;
        // netCDF's reason, unless the library's message gives it already.
        const std::string reason = nc_strerror(netcdfCode);
        if (netcdfCode != 0 && entry.find(reason) == std::string::npos)
            entry += " (" + reason + ")";
        if (!seen.insert(entry).second)
            continue;
        if (!text.empty())
            text += "\n  ";
        text += entry;
    }
    return text;
}

std::string LatestEntry(const TXErr& errors) {
    char text[TXErrMessageBufferSize] = "";
    if (errors.Is_Err() > 0)
        errors.GetErr(text, nullptr, nullptr, nullptr, -1);
    return text;
}

template <class Var> Var* FindByName(ssInfArray<Var*>& list, const char* name) {
    for (int i = 0; i < list.Count(); ++i) {
        const char* candidate = list[i]->GetName();
        if (std::strncmp(Text(candidate), Text(name), kNameCompare) == 0)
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
    char name[TXVar_c::NameSize] = "";
    char units[TXVar_c::UnitsSize] = "";
    char comment[TXVar_c::CommentSize] = "";
    char longName[TXVar_c::LongNameSize] = "";
    int globalMaxMin = 0;
    int timeVarying = 0;
};

bool Inquire(TXScheme* scheme, int variableId, VariableText& text) {
    return variableId >= 0 &&
           scheme->VarInq(variableId, text.name, text.units, text.comment, text.longName,
                          &text.globalMaxMin, &text.timeVarying) != -1;
}

} // namespace

// ---- Errors of the data library ------------------------------------------------------------

void ThrowSchemeError(const char* file, int line, const char* dataSetName, TXScheme* scheme,
                      const char* fallback) {
    std::string text = scheme ? LatestEntry(scheme->err) : std::string();
    if (text.empty() && fallback)
        text = fallback;
    if (scheme)
        scheme->err.KillErr(-9);
    throw ErrTOLIX_Scheme(file, line, Text(dataSetName), text.c_str());
}

void CheckSchemeErrors(const char* file, int line, const char* dataSetName, TXScheme* scheme) {
    if (scheme && scheme->err.Is_Err() > 0)
        ThrowSchemeError(file, line, dataSetName, scheme);
}

void ClearSchemeErrors(TXScheme* scheme) {
    if (!scheme || scheme->err.Is_Err() == 0)
        return;
    for (int i = 0; i < scheme->err.Is_Err(); ++i) {
        char text[TXErrMessageBufferSize] = "";
        scheme->err.GetErr(text, nullptr, nullptr, nullptr, i);
        ssDebugPrintf("Data set %s: %s", scheme->GetName(), text);
    }
    scheme->err.KillErr(-9);
}

// ---- Services and extents ------------------------------------------------------------------

TolixAdapterServices& AdapterServices() {
    static TolixAdapterServices services;
    return services;
}

void DataExtent::Widen(float x, float y, float z) {
    CubeBounds::Widen(NANQ_c::IsMissing(x) ? 0.0f : x, NANQ_c::IsMissing(y) ? 0.0f : y,
                      NANQ_c::IsMissing(z) ? 0.0f : z);
}

void DataExtent::MakeAbsolute(double xOrigin, double yOrigin, double zOrigin, int geographic) {
    if (!geographic) {
        xmax = static_cast<float>(xmax + xOrigin);
        xmin = static_cast<float>(xmin + xOrigin);
        ymax = static_cast<float>(ymax + yOrigin);
        ymin = static_cast<float>(ymin + yOrigin);
        zmax = static_cast<float>(zmax + zOrigin);
        zmin = static_cast<float>(zmin + zOrigin);
        return;
    }
    xmax = static_cast<float>(xmax + xOrigin * kDegreesPerRadian);
    xmin = static_cast<float>(xmin + xOrigin * kDegreesPerRadian);
    ymax = static_cast<float>(ymax + yOrigin * kDegreesPerRadian);
    ymin = static_cast<float>(ymin + yOrigin * kDegreesPerRadian);
    zmax = static_cast<float>(zmax + zOrigin);
    zmin = static_cast<float>(zmin + zOrigin);
    // Whole degrees within -180..180.
    for (float* value : {&xmax, &xmin, &ymax, &ymin}) {
        double whole = std::fmod(std::trunc(static_cast<double>(*value)), 360.0);
        if (whole > 180.0)
            whole -= 360.0;
        else if (whole < -180.0)
            whole += 360.0;
        *value = static_cast<float>(whole);
    }
}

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
        case 1:
            coord = new (ML_HERE)
                CoordCart_c(xmin, xmax, ymin, ymax, zmin, zmax, xBase, yBase, zBase);
            break;
        case 2:
            // Longitude along x and latitude along y, in radians.
            coord = new (ML_HERE)
                CoordGeoOffset_c(ymin * kRadiansPerDegree, ymax * kRadiansPerDegree,
                                 xmin * kRadiansPerDegree, xmax * kRadiansPerDegree, zmin, zmax,
                                 yBase * kRadiansPerDegree, xBase * kRadiansPerDegree, zBase);
            break;
        case 4:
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
        char name[TXVar_c::NameSize] = "";
        char x[TXVar_c::NameSize] = "";
        char y[TXVar_c::NameSize] = "";
        char z[TXVar_c::NameSize] = "";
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

// ---- The data file ---------------------------------------------------------------------------

namespace {

// Deletes the file's data classes in their order, and with them its data
// sets and the objects on them, while the schemes they read are still open.
void DeleteClasses(DataFile& file) {
    ssInfArray<Dataclass*>& classes = file.Classes();
    for (int i = 0; i < classes.Count(); ++i)
        delete classes[i];
    classes.Clear();
}

} // namespace

TolixDataFile::TolixDataFile(int32_t frontEndId, const char* path)
    : DataFile(frontEndId, path, kFileTolix) {
    try {
        Build();
    } catch (...) {
        DeleteClasses(*this);
        throw;
    }
}

TolixDataFile::~TolixDataFile() {
    DeleteClasses(*this);
    schemes_.clear();
    dataset_.reset();
}

void TolixDataFile::Build() {
    const char* path = GetNameText();
    dataset_ = std::make_unique<TXDataSet>(path, 2);
    if (dataset_->err.Is_Err() > 0) {
        const std::string text = LatestEntry(dataset_->err);
        dataset_->err.KillErr(-9);
        throw ErrTOLIX_DataSet(__FILE__, __LINE__, path, text.c_str());
    }
    const int count = dataset_->GetNumSchemes();
    // A scheme that cannot be read leaves only itself out; a file none of
    // whose schemes can be read fails: with its one scheme's error, or
    // naming every scheme with its reason.
    std::vector<std::pair<int, std::string>> leftOut;
    std::exception_ptr lastFailure;
    for (int i = 0; i < count; ++i) {
        TXScheme* scheme = nullptr;
        try {
            scheme = OpenScheme(i);
        } catch (quorErr& error) {
            leftOut.emplace_back(i, static_cast<const char*>(error.GetText()));
            lastFailure = std::current_exception();
            continue;
        }
        const std::string className = Text(scheme->GetDataClass());
        // A scheme without a class name joins the class without a name.
        const char* name = className.empty() ? nullptr : className.c_str();
        Dataclass* dataClass = FindClass(name);
        if (dataClass == nullptr) {
            dataClass = new (ML_HERE) Dataclass(name, this);
            Classes().Append(dataClass);
        }
        MakeAdapter(scheme, name, dataClass, i);
    }
    if (lastFailure && schemes_.empty()) {
        if (leftOut.size() == 1)
            std::rethrow_exception(lastFailure);
        std::string names;
        std::string reasons;
        for (size_t n = 0; n < leftOut.size(); ++n) {
            const std::string scheme = Text(dataset_->GetSchemeName(leftOut[n].first));
            names += std::string(n == 0 ? "" : n + 1 < leftOut.size() ? ", " : " and ") + "'" +
                     scheme + "'";
            std::string reason = leftOut[n].second;
            while (!reason.empty() && reason.back() == '\n')
                reason.pop_back();
            reasons += "\n  Scheme '" + scheme + "' of " + GetNameText() + " is left out:\n    " +
                       reason;
        }
        const std::string text =
            "none of its schemes can be read: " + names + " are left out" + reasons;
        throw ErrTOLIX_DataSet(__FILE__, __LINE__, path, text.c_str());
    }
    for (const auto& [i, reason] : leftOut)
        LeaveSchemeOut(i, reason.c_str());
    if (auto slices = AdapterServices().makeAutomaticSlices) {
        for (int c = 0; c < Classes().Count(); ++c)
            slices(Classes()[c]);
    }
}

void TolixDataFile::LeaveSchemeOut(int i, const char* reason) {
    const std::string name = Text(dataset_->GetSchemeName(i));
    LeftOut().push_back(name);
    std::string text = reason ? reason : "";
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    msgprintf(0, 0, "Scheme '%.64s' of %.128s is left out:\n  %.160s\n", name.c_str(),
              GetNameText(), text.c_str());
    // The front end shows it in a pop-up too: the data set is missing from its tree.
    puprintf(0, 0, kServerPopupFailure, "Scheme '%.64s' of %.400s is left out:\n  %.500s",
             name.c_str(), GetNameText(), text.c_str());
    std::fprintf(stderr, "%s: Scheme '%s' of %s is left out:\n  %s\n", ServerProgramName(),
                 name.c_str(), GetNameText(), text.c_str());
    std::fflush(stderr);
}

TXScheme* TolixDataFile::OpenScheme(int i) {
    const std::string name = Text(dataset_->GetSchemeName(i));
    const std::string type = Text(dataset_->GetSchemeType(i));
    std::unique_ptr<TXScheme> scheme;
    if (type == "Discrete")
        scheme = std::make_unique<TXDiscrete>();
    else if (type == "Gridded")
        scheme = std::make_unique<TXGrid>();
    else if (type == "Particle")
        scheme = std::make_unique<TXParticle>();
    else if (type == "TIN")
        scheme = std::make_unique<txTIN_c>();
    if (!scheme) {
        // A type this server cannot read leaves the scheme out with that reason, as any other.
        const std::string text = "Unknown scheme type '" + type +
                                 "': the types read are Gridded, Discrete, Particle and TIN";
        throw ErrTOLIX_Scheme(__FILE__, __LINE__, name.c_str(), text.c_str());
    }
    const char* path = GetNameText();
    // The scheme's errors tell why it cannot be used, each of them: the
    // latest alone names only what was being read.
    auto failIfErrors = [&] {
        if (scheme->err.Is_Err() > 0) {
            const std::string text = AllEntries(scheme->err);
            scheme->err.KillErr(-9);
            throw ErrTOLIX_DataSet(__FILE__, __LINE__, path, text.c_str());
        }
    };
    failIfErrors();
    // By number: two schemes of one name are still two data sets.
    if (dataset_->OpenScheme(i, scheme.get(), -1) == -1) {
        std::string text = AllEntries(scheme->err);
        const std::string more = AllEntries(dataset_->err);
        if (!more.empty())
            text += (text.empty() ? "" : "\n  ") + more;
        scheme->err.KillErr(-9);
        dataset_->err.KillErr(-9);
        if (!text.empty())
            throw ErrTOLIX_Scheme(__FILE__, __LINE__, name.c_str(), text.c_str());
        throw ErrData_SchemeOpen(__FILE__, __LINE__, name.c_str(), path);
    }
    failIfErrors();
    if (scheme->ExistsMaskforScheme()) {
        scheme->ToggleAutomaticVarMasking(1);
        if (type == "Discrete" && scheme->GetVisualMaskID() != -1)
            scheme->ToggleVisualMask(1);
    }
    if (scheme->MaxMinInq(nullptr, nullptr) != 1) {
        // A max/min file that is there but cannot be read is named with the reason.
        if (scheme->GetMaxMinRefusal()[0] != '\0')
            throw ErrTOLIX_Scheme(__FILE__, __LINE__, name.c_str(), scheme->GetMaxMinRefusal());
        // The file that was looked for, and where: a user can then put it in place.
        const std::string lookedFor = scheme->GetMaxMinLookedFor();
        const std::string lookedIn = scheme->GetMaxMinLookedIn();
        std::string missing = "none was found";
        if (!lookedFor.empty())
            missing = lookedFor +
                      (lookedIn.find(", ") == std::string::npos ? " is not in " : " is in none of ") +
                      lookedIn;
        throw ErrTOLIX_NoMaxMins(__FILE__, __LINE__, name.c_str(), missing.c_str());
    }
    schemes_.push_back(std::move(scheme));
    return schemes_.back().get();
}

void TolixDataFile::MakeAdapter(TXScheme* scheme, const char*, Dataclass* dataClass, int i) {
    const std::string type = scheme->GetType();
    const char* name = scheme->GetName();
    if (type == "Discrete" || type == "Particle") {
        auto* adapter =
            new (ML_HERE) TolixDiscrete(name, this, dataClass, static_cast<TXDiscrete*>(scheme), i);
        dataClass->dataSets.Append(adapter);
        dataClass->discrete.Append(adapter);
        adapter->CreatePointSet(dataClass, type == "Particle" ? 1 : 0);
    } else if (type == "Gridded") {
        auto* adapter = new (ML_HERE) TolixGrid(name, this, dataClass, scheme, i);
        dataClass->dataSets.Append(adapter);
        dataClass->gridded.Append(adapter);
    } else if (type == "TIN") {
        auto* adapter =
            new (ML_HERE) TolixTIN(name, this, dataClass, static_cast<txTIN_c*>(scheme), i);
        dataClass->dataSets.Append(adapter);
        dataClass->tins.Append(adapter);
    }
}

void TolixDataFile::SyncDataSet(DataSet* dataSet) {
    dataSet->SyncFrames();
}

int TolixDataFile::IsModelRunning(DataSet* dataSet) {
    return dataSet->IsModelRunning();
}

void TolixDataFile::Sync() {
    if (dataset_ && dataset_->Sync() == -1) {
        // A writer may be between its steps; the next turn tries again.
        ssDebugPrintf("Data file %s: %s", GetNameText(), LatestEntry(dataset_->err).c_str());
        dataset_->err.KillErr(-9);
    }
    // A data set started over takes its new run in at once, wherever the time line stands:
    // its frame list's times are no longer those of its frames.
    ssInfArray<Dataclass*>& classes = Classes();
    for (int c = 0; c < classes.Count(); ++c) {
        ssInfArray<DataSet*>& sets = classes[c]->dataSets;
        for (int d = 0; d < sets.Count(); ++d) {
            TolixAdapter_c* adapter = TolixAdapterOf(sets[d]);
            if (adapter != nullptr && adapter->RunStartedOver())
                sets[d]->SyncFrames();
        }
    }
}

// ---- Installation ----------------------------------------------------------------------------

namespace {
DataFile* MakeTolixDataFile(int32_t frontEndId, const char* path) {
    return new (ML_HERE) TolixDataFile(frontEndId, path);
}
} // namespace

void InstallTolixAdapters() {
    DataModelServices& services = ModelServices();
    services.makeTolixDataFile = MakeTolixDataFile;
    services.addPendingScalar = DerivedAddPendingScalar;
    services.addPendingVector = DerivedAddPendingVector;
    services.runPending = DerivedRunPending;
}
