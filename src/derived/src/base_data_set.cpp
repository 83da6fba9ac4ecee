#include "base_data_set.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <new>
#include <system_error>

#include "messages.h"
#include "ssclib/nanq.h"
#include "tolix/data_set.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tolixc.h"
#include "tolix/variable.h"

namespace {

BaseDataSet_c* theBaseDataSet = nullptr;

constexpr const char* ReadErrorCaption = "File Read Error";

// Stored paths separate folders with '\'.
std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

BaseDataSet_c* TheBaseDataSet() {
    return theBaseDataSet;
}

void SetBaseDataSet(BaseDataSet_c* base) {
    theBaseDataSet = base;
}

std::string LibraryErrorText(const TXErr* stack) {
    if (stack != nullptr && stack->Is_Err() != 0) {
        char text[TXErrMessageBufferSize] = {};
        stack->GetErr(text, nullptr, nullptr, nullptr, -1);
        return text;
    }
    const char* global = mGetError();
    return global != nullptr ? global : "";
}

// ---- Frames -----------------------------------------------------------------

FrameBuffer_c::FrameBuffer_c(int32_t frameNumber, int32_t i, int32_t j, int32_t k)
    : frame(frameNumber), ni(i), nj(j), nk(k),
      values(static_cast<size_t>(i) * static_cast<size_t>(j) * static_cast<size_t>(k)) {}

BaseScalar_c::BaseScalar_c(BaseDataSet_c* owner, int varId, std::string name, std::string units,
                           std::string comment, int timeVarying)
    : owner_(owner), varId_(varId), name_(std::move(name)), units_(std::move(units)),
      comment_(std::move(comment)), timeVarying_(timeVarying) {
    viewSlots_ = static_cast<size_t>(std::max(owner_->NumFrames(), 0));
    views_ = std::make_unique<KnownView[]>(viewSlots_);
}

const float* BaseScalar_c::AcquireFrame(int32_t frame, int32_t ni, int32_t nj, int32_t nk) {
    if (frame < 0 || ni <= 0 || nj <= 0 || nk <= 0)
        return nullptr;
    if (static_cast<size_t>(frame) < frames_.size()) {
        const FrameBuffer_c* kept = frames_[static_cast<size_t>(frame)].get();
        if (kept != nullptr && kept->ni == ni && kept->nj == nj && kept->nk == nk)
            return kept->values.data();
    }

    std::unique_ptr<FrameBuffer_c> buffer;
    try {
        buffer = std::make_unique<FrameBuffer_c>(frame, ni, nj, nk);
        if (frames_.size() <= static_cast<size_t>(frame))
            frames_.resize(static_cast<size_t>(frame) + 1);
    } catch (const std::bad_alloc&) {
        throw FrameReadError(FormatText("Error reading tolix file: no memory for frame %d of %s",
                                        frame + 1, name_.c_str()));
    }

    // The read covers exactly the buffer: the whole frame of a grid by its
    // three counts, the points of the other kinds as one row.
    TXScheme* scheme = owner_->Scheme();
    const int64_t points = static_cast<int64_t>(ni) * nj * nk;
    const bool grid = owner_->SchemeType() == "Gridded";
    if (!grid && points > INT32_MAX)
        throw FrameReadError(FormatText("Error reading tolix file: frame %d of %s is too large",
                                        frame + 1, name_.c_str()));
    scheme->err.KillErr(-9);
    int read = scheme->ReadFrame(frame, 2);
    if (read != -1)
        read = grid ? scheme->GetVarAsScalar(varId_, 0, ni - 1, 0, nj - 1, 0, nk - 1,
                                             buffer->values.data())
                    : scheme->GetVarAsScalar(varId_, 0, static_cast<int32_t>(points - 1), 0, 0, 0,
                                             0, buffer->values.data());
    if (read == -1 || scheme->err.Is_Err() != 0) {
        const std::string reason = LibraryErrorText(&scheme->err);
        scheme->err.KillErr(-9);
        throw FrameReadError(FormatText("Error reading tolix file: %s (frame %d of %s)",
                                        reason.c_str(), frame + 1, name_.c_str()));
    }
    ++framesRead_;
    // A view of a buffer read before with other counts goes with it.
    if (static_cast<size_t>(frame) < viewSlots_)
        views_[static_cast<size_t>(frame)].known = false;
    frames_[static_cast<size_t>(frame)] = std::move(buffer);
    return frames_[static_cast<size_t>(frame)]->values.data();
}

FrameView BaseScalar_c::View(int32_t frame) {
    if (frame < 0 || static_cast<size_t>(frame) >= viewSlots_ || frame >= owner_->NumFrames())
        return FrameView{};
    KnownView& slot = views_[static_cast<size_t>(frame)];
    if (slot.known.load(std::memory_order_acquire))
        return slot.view;
    std::lock_guard<std::mutex> lock(owner_->ReadLock());
    if (slot.known.load(std::memory_order_acquire))
        return slot.view;
    FrameView view;
    int32_t ni = 0, nj = 0, nk = 0;
    owner_->GetPointCounts(frame, &ni, &nj, &nk);
    if (ni > 0 && nj > 0 && nk > 0) {
        view.values = AcquireFrame(frame, ni, nj, nk);
        view.ni = ni;
        view.nj = nj;
        view.nk = nk;
    }
    slot.view = view;
    slot.known.store(true, std::memory_order_release);
    return view;
}

double BaseScalar_c::ValueAt(int32_t frame, int32_t i, int32_t j, int32_t k) {
    if (frame < 0 || i < 0 || j < 0 || k < 0)
        return NANQ_c::NaN.d;
    const FrameView view = View(frame);
    if (view.values == nullptr || i >= view.ni || j >= view.nj || k >= view.nk)
        return NANQ_c::NaN.d;
    const int64_t position =
        i + static_cast<int64_t>(view.ni) * (j + static_cast<int64_t>(view.nj) * k);
    const float value = view.values[position];
    return IsUsableBaseValue(value) ? static_cast<double>(value) : NANQ_c::NaN.d;
}

// ---- The data set -------------------------------------------------------------

BaseDataSet_c::BaseDataSet_c(std::string path, int schemeIndex)
    : path_(std::move(path)), schemeIndex_(schemeIndex) {
    open_ = Open();
}

BaseDataSet_c::~BaseDataSet_c() {
    if (theBaseDataSet == this)
        theBaseDataSet = nullptr;
    // The scheme leaves its data set before the data set closes.
    scheme_.reset();
    dataSet_.reset();
}

int BaseDataSet_c::OpenFailed(const std::string& text) {
    ReportMessage(ReadErrorCaption, text);
    return 0;
}

int BaseDataSet_c::Open() {
    dataSet_ = std::make_unique<TXDataSet>(path_.c_str(), 2);
    if (dataSet_->err.Is_Err() != 0 || dataSet_->Is_Valid() != 1)
        return OpenFailed(FormatText("Error opening file %s:\n %s.", path_.c_str(),
                                     LibraryErrorText(&dataSet_->err).c_str()));
    if (const int schemes = dataSet_->GetNumSchemes(); schemeIndex_ < 0 || schemeIndex_ >= schemes)
        return OpenFailed(
            schemes > 0
                ? FormatText("Error opening file %s:\n Bad Scheme id %d: ids run from 0 to %d.",
                             path_.c_str(), schemeIndex_, schemes - 1)
                : FormatText("Error opening file %s:\n Bad Scheme id %d: the file has no scheme.",
                             path_.c_str(), schemeIndex_));

    const char* name = dataSet_->GetSchemeName(schemeIndex_);
    const char* type = dataSet_->GetSchemeType(schemeIndex_);
    schemeName_ = name != nullptr ? name : "";
    schemeType_ = type != nullptr ? type : "";
    if (schemeType_ == "Discrete") {
        scheme_ = std::make_unique<TXDiscrete>();
    } else if (schemeType_ == "Gridded") {
        scheme_ = std::make_unique<TXGrid>();
    } else if (schemeType_ == "Particle") {
        scheme_ = std::make_unique<TXParticle>();
    } else if (schemeType_ == "TIN") {
        scheme_ = std::make_unique<txTIN_c>();
        isTIN_ = 1;
    } else {
        return OpenFailed(FormatText("Error reading tolix file %s:\n Unknown data scheme type %s",
                                     path_.c_str(), schemeType_.c_str()));
    }
    if (scheme_->err.Is_Err() != 0)
        return OpenFailed(
            FormatText("Error reading tolix file %s:\n Unable to create Scheme object: %s",
                       path_.c_str(), LibraryErrorText(&scheme_->err).c_str()));
    if (dataSet_->OpenScheme(schemeName_.c_str(), scheme_.get(), -1) == 0)
        return OpenFailed(FormatText("Error reading tolix file %s:\n Unable to open Scheme %s",
                                     path_.c_str(), schemeName_.c_str()));

    // Masked values read as missing.
    if (scheme_->ExistsMaskforScheme() != 0) {
        scheme_->ToggleAutomaticVarMasking(1);
        if (scheme_->GetVisualMaskID() != -1)
            scheme_->ToggleVisualMask(1);
    }
    ReadElementScalars();
    ReadGridScalars();
    ReadVectors();
    locationsFixed_ = scheme_->GetLocConfig() == 0 ? 1 : 0;
    return 1;
}

void BaseDataSet_c::AddScalar(int varId) {
    TXVar_c* record = scheme_->GetVarRec(varId);
    if (record == nullptr)
        return;
    // A vector listed among the scalars takes units and time dependence from
    // its X component.
    TXVar_c* shape = record;
    if (record->IsVector() == 1) {
        TXVar_c* x = static_cast<TXVector_c*>(record)->GetXComponent();
        if (x != nullptr)
            shape = x;
    }
    auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    scalars_.push_back(std::make_unique<BaseScalar_c>(
        this, varId, text(record->GetVarName()), text(shape->GetUnits()),
        text(record->GetComment()), shape->IsTimeVar()));
}

void BaseDataSet_c::ReadElementScalars() {
    const int element = scheme_->GetNodeElementID();
    if (element == -1)
        return;
    const int count = scheme_->GetNumScalarsOnElement(element);
    for (int i = 0; i < count; ++i)
        AddScalar(scheme_->GetVarIDforElementScalar(element, i));
}

void BaseDataSet_c::ReadGridScalars() {
    if (scheme_->IsGriddedData() != 1)
        return;
    const int count = scheme_->GetNumScalarsOnGrid();
    for (int i = 0; i < count; ++i)
        AddScalar(scheme_->GetVarIDforGridScalar(i));
}

void BaseDataSet_c::ReadVectors() {
    const int count = scheme_->GetNumVectors();
    for (int n = 0; n < count; ++n) {
        auto* vector = dynamic_cast<TXVector_c*>(scheme_->GetVarRec(scheme_->GetVectorID(n)));
        if (vector == nullptr)
            continue;
        BaseVector_c entry;
        entry.name = vector->GetVarName();
        entry.x = vector->GetXCompName();
        entry.y = vector->GetYCompName();
        const char* z = vector->GetZCompName();
        entry.z = z != nullptr && z[0] != '\0' ? z : "NULL";
        TXVar_c* record = scheme_->GetVarRec(entry.name.c_str(), ~0u);
        entry.timeVarying = record != nullptr ? record->IsTimeVar() : 1;
        vectors_.push_back(std::move(entry));
    }
}

int BaseDataSet_c::NumFrames() {
    if (frameCount_ < 0)
        frameCount_ = scheme_ != nullptr ? scheme_->NumFrames() : 0;
    return frameCount_;
}

void BaseDataSet_c::GetPointCounts(int32_t frame, int32_t* ni, int32_t* nj, int32_t* nk) {
    if (cachedFrame_ < 0 || (frame != cachedFrame_ && !locationsFixed_)) {
        int32_t x = 0, y = 0, z = 0;
        if (isTIN_) {
            auto* mesh = static_cast<txTIN_c*>(scheme_.get());
            x = mesh->GetNumNodesPerLayer(frame);
            y = 1;
            z = mesh->GetNumLayers(frame);
        } else if (scheme_ != nullptr) {
            scheme_->GetNumPoints(frame, &x, &y, &z);
        }
        // A point scheme or a flat grid counts 0 along its missing axes.
        if (x > 0 || y > 0 || z > 0) {
            x = x == 0 ? 1 : x;
            y = y == 0 ? 1 : y;
            z = z == 0 ? 1 : z;
        }
        ni_ = x;
        nj_ = y;
        nk_ = z;
        cachedFrame_ = frame;
    }
    if (ni != nullptr)
        *ni = ni_;
    if (nj != nullptr)
        *nj = nj_;
    if (nk != nullptr)
        *nk = nk_;
}

BaseScalar_c* BaseDataSet_c::FindScalar(const std::string& name) const {
    for (const auto& scalar : scalars_)
        if (scalar->Name() == name)
            return scalar.get();
    return nullptr;
}

std::vector<std::string> BaseDataSet_c::Files() const {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    if (dataSet_ == nullptr || dataSet_->Is_Valid() != 1)
        return files;
    char header[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    dataSet_->GetFullCurrentPath(header);
    files.push_back(NativePath(header));

    // Every file in the data file's folders named after one of its schemes.
    std::vector<std::string> folders;
    const fs::path headerFolder = fs::path(files.front()).parent_path();
    folders.push_back(headerFolder.empty() ? "." : headerFolder.string());
    for (int p = 0; p < dataSet_->GetNumPaths(); ++p) {
        const char* folder = dataSet_->GetPath(p);
        if (folder == nullptr)
            continue;
        const fs::path stored = NativePath(folder);
        folders.push_back(stored.string());
        if (stored.is_relative())
            folders.push_back((headerFolder / stored).string());
    }
    std::vector<std::string> prefixes;
    for (int s = 0; s < dataSet_->GetNumSchemes(); ++s) {
        const char* base = dataSet_->GetSchemeFileName(s);
        if (base != nullptr && base[0] != '\0')
            prefixes.push_back(std::string(base) + ".");
    }
    for (const std::string& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator entry(folder.empty() ? "." : folder, error), end;
             !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            for (const std::string& prefix : prefixes)
                if (name.compare(0, prefix.size(), prefix) == 0) {
                    files.push_back(entry->path().string());
                    break;
                }
        }
    }
    return files;
}
