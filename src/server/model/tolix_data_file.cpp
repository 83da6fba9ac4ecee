#include "server/tolix_data_file.h"

#include "tolix_data_file_shared.h"

#include "server/data_class.h"
#include "server/frame_list.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/tolix_discrete.h"
#include "server/tolix_grid.h"
#include "server/tolix_tin.h"

#include "ssclib/debug_log.h"
#include "ssclib/path_forms.h"

#include "tolix/data_set.h"
#include "tolix/discrete.h"
#include "tolix/grid.h"
#include "tolix/index_markers.h"
#include "tolix/particle.h"
#include "tolix/scheme.h"
#include "tolix/tin.h"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

using tolix_data_file_shared::LatestEntry;
using tolix_data_file_shared::Text;

namespace {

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
        std::string entry = HostPath(message);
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

} // namespace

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
        dataset_->err.KillErr(TXAllErrors);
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
            scheme->err.KillErr(TXAllErrors);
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
        scheme->err.KillErr(TXAllErrors);
        dataset_->err.KillErr(TXAllErrors);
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
        std::string reason = AllEntries(dataset_->err);
        if (reason.empty())
            reason = "the data library gave no reason";
        ssDebugPrintf("Data file %s: %s", GetNameText(), reason.c_str());
        dataset_->err.KillErr(TXAllErrors);
    }
    // A data set started over takes its new run in at once, wherever the time line stands:
    // its frame list's times are no longer those of its frames.  So does a data set without
    // frames yet its first ones: no time of the time line is its own.
    ssInfArray<Dataclass*>& classes = Classes();
    for (int c = 0; c < classes.Count(); ++c) {
        ssInfArray<DataSet*>& sets = classes[c]->dataSets;
        for (int d = 0; d < sets.Count(); ++d) {
            TolixAdapter_c* adapter = TolixAdapterOf(sets[d]);
            FrameList_c* frames = sets[d]->GetFrameList();
            if (adapter != nullptr &&
                (adapter->RunStartedOver() || (frames != nullptr && frames->GetNumFrames() == 0)))
                sets[d]->SyncFrames();
        }
    }
}
