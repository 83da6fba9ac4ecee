/*
 * Opens one scheme of a tolix data file, lists its scalars and vectors, and serves base values
 * frame by frame from a cache. A value is asked through ValueAt, which goes to View; on a miss,
 * View takes the library lock, asks the point counts, lets ReadFrame fill a buffer and publishes
 * the result through an atomic flag. ReadAhead queues frames for one worker thread that calls the
 * same View, so the evaluation later finds them held. Retain waits until that queue is done, then
 * lets frames go and keeps a few buffers as spares. The library lock guards library reads and the
 * cache's bookkeeping, the reader lock guards only the queue, and the worker drops the reader lock
 * before it reads.
 */
#include "base_data_set.h"

#include <netcdf.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <new>
#include <set>
#include <system_error>

#include "messages.h"
#include "platform/signal_cleanup.h"
#include "ssclib/nanq.h"
#include "ssclib/path_forms.h"
#include "tolix/data_set.h"
#include "tolix/index_markers.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tolixc.h"
#include "tolix/variable.h"

namespace {

// Not owned. The destructor of the data set it points to sets it back to null, so it does not
// outlive its target.
BaseDataSet_c* theBaseDataSet = nullptr;

constexpr const char* ReadErrorCaption = "File Read Error";

} // namespace

BaseDataSet_c* TheBaseDataSet() {
    return theBaseDataSet;
}

void SetBaseDataSet(BaseDataSet_c* base) {
    theBaseDataSet = base;
}

namespace {

// netCDF's words for the failure under an entry of the library's error stack, as " (reason)";
// empty when the entry has none or its text gives it already.
std::string NetCDFReason(const std::string& text, int netcdfCode) {
    if (netcdfCode == 0)
        return "";
    const std::string reason = nc_strerror(netcdfCode);
    return text.find(reason) != std::string::npos ? "" : " (" + reason + ")";
}

} // namespace

std::string LibraryErrorText(const TXErr* stack) {
    if (stack != nullptr && stack->Is_Err() != 0) {
        char text[TXErrMessageBufferSize] = {};
        int netcdfCode = 0;
        stack->GetErr(text, nullptr, nullptr, &netcdfCode, -1);
        return text + NetCDFReason(text, netcdfCode);
    }
    // With no entry on the stack, the library's global text is the only reason left to tell; a
    // null one becomes an empty string.
    const char* global = mGetError();
    return global != nullptr ? global : "";
}

std::string LibraryErrorList(std::initializer_list<const TXErr*> stacks) {
    std::string list;
    std::set<std::string> seen;
    for (const TXErr* stack : stacks) {
        if (stack == nullptr)
            continue;
        // Is_Err serves as the number of entries, so a stack of three is read at 2, 1, 0, the
        // newest first.
        for (int i = stack->Is_Err() - 1; i >= 0; --i) {
            char message[TXErrMessageBufferSize] = {};
            int code = 0;
            int netcdfCode = 0;
            stack->GetErr(message, nullptr, &code, &netcdfCode, i);
            std::string entry = HostPath(message);
            // The range test keeps the table lookup inside its bounds, and code 0 adds no prefix.
            if (code > 0 && code < TXErrorCodeCount && TXErrorTexts[code][0] != '\0')
                entry = std::string(TXErrorTexts[code]) + ": " + entry;
            entry += NetCDFReason(entry, netcdfCode);
            // The finished entry is compared, across all the stacks, so a failure noted with the
            // same words on both the scheme and the data set is listed once.
            if (!seen.insert(entry).second)
                continue;
            list += (list.empty() ? "" : "\n  ") + entry;
        }
    }
    return list;
}

// ---- Frames -----------------------------------------------------------------

namespace {

// Each count is widened before it is multiplied: 2000 x 2000 x 1000 is 4,000,000,000, which no
// longer fits in 32 bits. The counts must not be negative, as a negative one would turn into a
// huge size; View passes on only counts above 0.
size_t PointCount(int32_t ni, int32_t nj, int32_t nk) {
    return static_cast<size_t>(ni) * static_cast<size_t>(nj) * static_cast<size_t>(nk);
}

// Buffers kept per scalar for later reads; more would hold memory that the
// frames held now do not need.
constexpr size_t SpareBuffers = 2;

} // namespace

// The buffer is sized from capacity_, which works because the class declares capacity_ before
// values_; members are initialized in the order of declaration.
FrameBuffer_c::FrameBuffer_c(int32_t frameNumber, int32_t i, int32_t j, int32_t k)
    : frame(frameNumber), ni(i), nj(j), nk(k), capacity_(PointCount(i, j, k)),
      values_(std::make_unique_for_overwrite<float[]>(capacity_)) {}

// Does not check that the new counts fit; TakeBuffer compares the capacity first. The capacity
// stays as it was made, so a buffer used for a small frame can still serve a large one later.
void FrameBuffer_c::Reuse(int32_t frameNumber, int32_t i, int32_t j, int32_t k) {
    frame = frameNumber;
    ni = i;
    nj = j;
    nk = k;
}

// Clips in 64 bits before narrowing, so a reference far outside the data cannot wrap around. With
// 10 frames, -2..3 becomes 0..3, while 12..15 becomes 12..9 and is dropped as empty. Spans are not
// merged, so those of one scalar may overlap.
void FrameNeeds_c::Add(BaseScalar_c* scalar, int64_t first, int64_t last, int32_t frames) {
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, int64_t{frames} - 1);
    if (scalar == nullptr || first > last)
        return;
    spans_.push_back(Span{scalar, static_cast<int32_t>(first), static_cast<int32_t>(last)});
}

bool FrameNeeds_c::Holds(const BaseScalar_c* scalar, int32_t frame) const {
    return std::any_of(spans_.begin(), spans_.end(), [&](const Span& span) {
        return span.scalar == scalar && frame >= span.first && frame <= span.last;
    });
}

BaseScalar_c::BaseScalar_c(BaseDataSet_c* owner, int varId, std::string name, std::string units,
                           std::string comment, int timeVarying)
    : owner_(owner), varId_(varId), name_(std::move(name)), units_(std::move(units)),
      comment_(std::move(comment)), timeVarying_(timeVarying) {
    // The slots are made once for the whole data set and never grow, since a KnownView holds an
    // atomic and cannot be moved. The owner's scheme must already be open here, because the frame
    // count comes from it.
    viewSlots_ = static_cast<size_t>(std::max(owner_->NumFrames(), 0));
    views_ = std::make_unique<KnownView[]>(viewSlots_);
    frames_.resize(viewSlots_);
}

// Takes the first spare that is large enough, not the best fit: with spares of 100 and 50 values,
// a frame of 40 gets the one of 100. The caller holds the library lock, which also guards the
// spares.
std::unique_ptr<FrameBuffer_c> BaseScalar_c::TakeBuffer(int32_t frame, int32_t ni, int32_t nj,
                                                        int32_t nk) {
    const size_t points = PointCount(ni, nj, nk);
    for (auto spare = spare_.begin(); spare != spare_.end(); ++spare)
        if ((*spare)->Capacity() >= points) {
            std::unique_ptr<FrameBuffer_c> buffer = std::move(*spare);
            spare_.erase(spare);
            buffer->Reuse(frame, ni, nj, nk);
            return buffer;
        }
    return std::make_unique<FrameBuffer_c>(frame, ni, nj, nk);
}

// The frame must not be held yet, as the counters go up without a check; View makes sure of this
// under the lock. A failed read leaves the frame unknown, so the next request reads it again.
const float* BaseScalar_c::ReadFrame(int32_t frame, int32_t ni, int32_t nj, int32_t nk) {
    std::unique_ptr<FrameBuffer_c> buffer;
    try {
        // Running out of memory is turned into a FrameReadError, so callers handle one kind of
        // failure for a frame.
        buffer = TakeBuffer(frame, ni, nj, nk);
    } catch (const std::bad_alloc&) {
        throw FrameReadError(FormatText("Error reading tolix file: no memory for frame %d of %s",
                                        frame + 1, name_.c_str()));
    }

    // The read covers exactly the frame's points: the whole frame of a grid
    // by its three counts, the points of the other kinds as one row.
    TXScheme* scheme = owner_->Scheme();
    const int64_t points = static_cast<int64_t>(ni) * nj * nk;
    const bool grid = owner_->SchemeType() == "Gridded";
    // The points of the other kinds are asked for as one row whose last index is a 32-bit number.
    // A TIN with 4 nodes per layer and 3 layers has 12 points, read as 0..11.
    if (!grid && points > INT32_MAX)
        throw FrameReadError(FormatText("Error reading tolix file: frame %d of %s is too large",
                                        frame + 1, name_.c_str()));
    // Errors left by earlier calls are cleared first, because the test below takes any entry on
    // the stack as a failure of this read.
    scheme->err.KillErr(TXAllErrors);
    int read = scheme->ReadFrame(frame, 2);
    if (read != -1)
        read =
            grid ? scheme->GetVarAsScalar(varId_, 0, ni - 1, 0, nj - 1, 0, nk - 1, buffer->Values())
                 : scheme->GetVarAsScalar(varId_, 0, static_cast<int32_t>(points - 1), 0, 0, 0, 0,
                                          buffer->Values());
    if (read == -1 || scheme->err.Is_Err() != 0) {
        // The text is copied before the stack is cleared, which would otherwise lose the reason.
        const std::string reason = LibraryErrorText(&scheme->err);
        scheme->err.KillErr(TXAllErrors);
        // The unused buffer goes back to the spares, so a retry need not allocate again.
        if (spare_.size() < SpareBuffers)
            spare_.push_back(std::move(buffer));
        // The frame is told as the calculator counts frames, from 1, and only so: the library's
        // own text of a frame past its file's end counts them from 0.
        const std::string cutShortIn = scheme->GetFrameCutShortIn();
        if (read == -1 && !cutShortIn.empty())
            throw FrameReadError(
                FormatText("Error reading tolix file: %s is cut short: frame %d of %s lies past "
                           "its end",
                           cutShortIn.c_str(), frame + 1, name_.c_str()));
        throw FrameReadError(FormatText("Error reading tolix file: %s (frame %d of %s)",
                                        reason.c_str(), frame + 1, name_.c_str()));
    }
    ++framesRead_;
    // Moving the buffer's owner does not move its values, so the pointer returned stays good until
    // Retain lets the frame go.
    frames_[static_cast<size_t>(frame)] = std::move(buffer);
    ++heldCount_;
    mostHeld_ = std::max(mostHeld_, heldCount_);
    return frames_[static_cast<size_t>(frame)]->Values();
}

// The first look at the slot takes no lock, so held frames cost the evaluating threads no waiting.
// A frame outside the data set gives an empty view and leaves no trace in the cache.
FrameView BaseScalar_c::View(int32_t frame) {
    if (frame < 0 || static_cast<size_t>(frame) >= viewSlots_ || frame >= owner_->NumFrames())
        return FrameView{};
    KnownView& slot = views_[static_cast<size_t>(frame)];
    // This acquire pairs with the release store below: a thread that sees the flag set also sees
    // the finished view and the values behind it.
    if (slot.known.load(std::memory_order_acquire))
        return slot.view;
    std::lock_guard<std::mutex> lock(owner_->LibraryLock());
    // Another thread, or the worker, may have read the frame while this one waited for the lock;
    // without the second look it would be read and counted twice.
    if (slot.known.load(std::memory_order_acquire))
        return slot.view;
    FrameView view;
    int32_t ni = 0, nj = 0, nk = 0;
    owner_->PointCountsLocked(frame, &ni, &nj, &nk);
    // A frame without points keeps the empty view and is still marked known, so the library is not
    // asked about it again.
    if (ni > 0 && nj > 0 && nk > 0) {
        view.values = ReadFrame(frame, ni, nj, nk);
        view.ni = ni;
        view.nj = nj;
        view.nk = nk;
    }
    slot.view = view;
    // The flag is set last. Set any earlier, it would let a thread without the lock read a
    // half-written view.
    slot.known.store(true, std::memory_order_release);
    known_.push_back(frame);
    return view;
}

bool BaseScalar_c::Holds(int32_t frame) const {
    return frame >= 0 && static_cast<size_t>(frame) < viewSlots_ &&
           views_[static_cast<size_t>(frame)].known.load(std::memory_order_acquire);
}

void BaseScalar_c::Retain(const FrameNeeds_c& needs) {
    std::lock_guard<std::mutex> lock(owner_->LibraryLock());
    // Moves the frames still needed to the front of the list; those from kept onward are let go
    // and then cut off the list.
    auto kept = std::partition(known_.begin(), known_.end(),
                               [&](int32_t frame) { return needs.Holds(this, frame); });
    for (auto let = kept; let != known_.end(); ++let) {
        const size_t f = static_cast<size_t>(*let);
        // The slot becomes unknown again, so a later View reads the frame anew.
        views_[f].known.store(false, std::memory_order_release);
        views_[f].view = FrameView{};
        // A frame without points is known but has no buffer, so it was not counted as held.
        if (frames_[f] != nullptr) {
            --heldCount_;
            if (spare_.size() < SpareBuffers)
                spare_.push_back(std::move(frames_[f]));
        }
        // Frees the buffer when the spares are full; after a move the pointer is already null and
        // this does nothing.
        frames_[f].reset();
    }
    known_.erase(kept, known_.end());
}

// Negative indices are turned away before View, so they cause no read. The upper bounds can be
// tested only afterwards, as the counts come with the view.
double BaseScalar_c::ValueAt(int32_t frame, int32_t i, int32_t j, int32_t k) {
    if (frame < 0 || i < 0 || j < 0 || k < 0)
        return NANQ_c::NaN.d;
    const FrameView view = View(frame);
    if (view.values == nullptr || i >= view.ni || j >= view.nj || k >= view.nk)
        return NANQ_c::NaN.d;
    // With ni = 4 and nj = 3, the point i = 1, j = 2, k = 1 is at 1 + 4 * (2 + 3 * 1) = 21. The
    // sum is made in 64 bits, as a large grid can pass the 32-bit range.
    const int64_t position =
        i + static_cast<int64_t>(view.ni) * (j + static_cast<int64_t>(view.nj) * k);
    const float value = view.values[position];
    return NANQ_c::IsMissing(value) ? NANQ_c::NaN.d : static_cast<double>(value);
}

// ---- Reading ahead -------------------------------------------------------------

void BaseDataSet_c::Retain(const FrameNeeds_c& needs) {
    // Once this returns the worker is outside View, so no slot is being filled from the queue
    // while the scalars clear theirs.
    WaitForReadAhead();
    for (const auto& scalar : scalars_)
        scalar->Retain(needs);
}

// Gathers the frames without a lock, as Holds reads only the atomic flags. A frame may be queued
// twice through overlapping spans; the second time View finds it known and returns at once.
void BaseDataSet_c::ReadAhead(const FrameNeeds_c& needs) {
    std::vector<std::pair<BaseScalar_c*, int32_t>> frames;
    for (const FrameNeeds_c::Span& span : needs.Spans())
        for (int32_t f = span.first; f <= span.last; ++f)
            if (!span.scalar->Holds(f))
                frames.emplace_back(span.scalar, f);
    if (frames.empty())
        return;
    // The hold first, then the lock, as a hold may wait for a noted signal to end the process. A
    // reader started under it keeps the signals blocked for good: it never takes an interrupt or
    // a termination request, which the thread that writes the output takes and cleans up after.
    const platform::SignalsHeld held;
    std::unique_lock<std::mutex> lock(readerLock_);
    // The worker starts with the first frames to read and then serves every later call.
    if (!reader_.joinable()) {
        try {
            reader_ = std::thread(&BaseDataSet_c::ServeReadAhead, this);
        } catch (const std::system_error&) {
            // Without a worker the evaluation reads every frame itself.
            return;
        }
    }
    toRead_.insert(toRead_.end(), frames.begin(), frames.end());
    // Released before the wake-up, so that the worker does not wake only to wait for this lock.
    lock.unlock();
    readerWake_.notify_one();
}

void BaseDataSet_c::WaitForReadAhead() {
    std::unique_lock<std::mutex> lock(readerLock_);
    // Both tests are needed: the queue is already empty while its last frame is still being read.
    // When no worker could be started nothing was queued, so the wait ends at once.
    readerDone_.wait(lock, [this] { return toRead_.empty() && !reading_; });
}

void BaseDataSet_c::ServeReadAhead() {
    std::unique_lock<std::mutex> lock(readerLock_);
    for (;;) {
        readerWake_.wait(lock, [this] { return stopReader_ || !toRead_.empty(); });
        // A stop comes before queued frames, so closing the data set waits for one read at most.
        if (stopReader_)
            break;
        const std::pair<BaseScalar_c*, int32_t> next = toRead_.front();
        toRead_.erase(toRead_.begin());
        // Set under the same lock that took the frame off the queue, so a waiter never sees an
        // empty queue and an idle worker while a read is still to come.
        reading_ = true;
        lock.unlock();
        try {
            // The result is dropped on purpose: the call is made for the frame it leaves in the
            // scalar's cache.
            next.first->View(next.second);
        } catch (const std::exception&) {
            // The evaluation reads the frame again and reports what fails.
        }
        lock.lock();
        reading_ = false;
        if (toRead_.empty())
            readerDone_.notify_all();
    }
    // Frames not read are dropped, so a thread in WaitForReadAhead is released and does not wait
    // for a worker that has ended.
    toRead_.clear();
    reading_ = false;
    readerDone_.notify_all();
}

void BaseDataSet_c::StopReadAhead() {
    {
        // The flag is set under the lock so that the worker cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(readerLock_);
        stopReader_ = true;
    }
    readerWake_.notify_all();
    if (reader_.joinable())
        reader_.join();
}

// ---- The data set -------------------------------------------------------------

BaseDataSet_c::BaseDataSet_c(std::string path, int schemeIndex)
    : path_(std::move(path)), schemeIndex_(schemeIndex) {
    open_ = Open();
}

BaseDataSet_c::~BaseDataSet_c() {
    // The worker reads through the scheme and the scalars, so it must have ended before either is
    // destroyed.
    StopReadAhead();
    if (theBaseDataSet == this)
        theBaseDataSet = nullptr;
    // The scheme leaves its data set before the data set closes.
    scheme_.reset();
    dataSet_.reset();
}

// Returns 0 so that Open can report and fail in one statement; IsOpen is true only for 1.
int BaseDataSet_c::OpenFailed(const std::string& text) {
    ReportMessage(ReadErrorCaption, text);
    return 0;
}

// Each step needs the one before: the file gives the scheme's type, the type picks the class of
// the scheme object, and only an opened scheme can list its variables. The first failure is
// reported and ends the opening.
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
    // The library's reasons, newest first, in its own words: a base data file gone or a scheme
    // whose files do not fit its header is told so, never as a scheme without variables.
    if (dataSet_->OpenScheme(schemeName_.c_str(), scheme_.get(), -1) != 1) {
        const std::string reasons = LibraryErrorList({&scheme_->err, &dataSet_->err});
        return OpenFailed(FormatText("Error reading tolix file %s:\n Unable to open Scheme %s%s%s",
                                     path_.c_str(), schemeName_.c_str(),
                                     reasons.empty() ? "" : ":\n  ", reasons.c_str()));
    }

    // Masked values read as missing.
    if (scheme_->ExistsMaskforScheme() != 0) {
        scheme_->ToggleAutomaticVarMasking(1);
        if (scheme_->GetVisualMaskID() != -1)
            scheme_->ToggleVisualMask(1);
    }
    // Element scalars are listed before grid scalars, and FindScalar returns the first match, so a
    // name found in both lists means the element scalar.
    ReadElementScalars();
    ReadGridScalars();
    ReadVectors();
    // When set, one set of point counts answers for all frames (see PointCountsLocked).
    locationsFixed_ = scheme_->GetLocConfig() == 0 ? 1 : 0;
    return 1;
}

// An id without a record is skipped, so a scalar's place in the list can differ from its index in
// the library.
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
        // The cast gives null both for a missing record and for one that is not a vector; either
        // is passed over.
        auto* vector = dynamic_cast<TXVector_c*>(scheme_->GetVarRec(scheme_->GetVectorID(n)));
        if (vector == nullptr)
            continue;
        BaseVector_c entry;
        entry.name = vector->GetVarName();
        entry.x = vector->GetXCompName();
        entry.y = vector->GetYCompName();
        const char* z = vector->GetZCompName();
        // A vector of two components carries the word NULL as the name of its Z component.
        entry.z = z != nullptr && z[0] != '\0' ? z : "NULL";
        TXVar_c* record = scheme_->GetVarRec(entry.name.c_str(), ~0u);
        // Without a record the vector counts as time varying.
        entry.timeVarying = record != nullptr ? record->IsTimeVar() : 1;
        vectors_.push_back(std::move(entry));
    }
}

int BaseDataSet_c::NumFrames() {
    // A negative count means not asked yet. Making the first scalar asks for it, and later calls
    // return the kept number.
    if (frameCount_ < 0)
        frameCount_ = scheme_ != nullptr ? scheme_->NumFrames() : 0;
    return frameCount_;
}

void BaseDataSet_c::GetPointCounts(int32_t frame, int32_t* ni, int32_t* nj, int32_t* nk) {
    std::lock_guard<std::mutex> lock(libraryLock_);
    PointCountsLocked(frame, ni, nj, nk);
}

// Keeps the counts of one frame, the last one asked. The caller holds the library lock, which
// guards these kept counts too. With fixed locations the first frame asked answers for every
// other.
void BaseDataSet_c::PointCountsLocked(int32_t frame, int32_t* ni, int32_t* nj, int32_t* nk) {
    if (cachedFrame_ < 0 || (frame != cachedFrame_ && !locationsFixed_)) {
        int32_t x = 0, y = 0, z = 0;
        if (isTIN_) {
            auto* mesh = static_cast<txTIN_c*>(scheme_.get());
            // A TIN is laid out as nodes along i and layers along k, with j always 1.
            x = mesh->GetNumNodesPerLayer(frame);
            y = 1;
            z = mesh->GetNumLayers(frame);
        } else if (scheme_ != nullptr) {
            scheme_->GetNumPoints(frame, &x, &y, &z);
        }
        // A point scheme or a flat grid counts 0 along its missing axes.
        if (x > 0 || y > 0 || z > 0) {
            // Counts of 100, 0, 0 become 100, 1, 1, so their product is the number of points.
            // Counts that are all 0 stay so, and View takes them as a frame without points.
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
    // Large enough for the longest folder and file name the library stores together.
    char header[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    dataSet_->GetFullCurrentPath(header);
    files.push_back(HostPath(header));

    // Every file in the data file's folders named after one of its schemes.
    std::vector<std::string> folders;
    const fs::path headerFolder = fs::path(files.front()).parent_path();
    folders.push_back(headerFolder.empty() ? "." : headerFolder.string());
    for (int p = 0; p < dataSet_->GetNumPaths(); ++p) {
        const char* folder = dataSet_->GetPath(p);
        if (folder == nullptr)
            continue;
        const fs::path stored = HostPath(folder);
        folders.push_back(stored.string());
        // A relative folder is tried both from the working folder and from the header's folder.
        // Where the two are the same place, its files are listed twice.
        if (stored.is_relative())
            folders.push_back((headerFolder / stored).string());
    }
    std::vector<std::string> prefixes;
    for (int s = 0; s < dataSet_->GetNumSchemes(); ++s) {
        const char* base = dataSet_->GetSchemeFileName(s);
        // The dot ends the name: the prefix "run1." takes in "run1.a" but not "run10.a".
        if (base != nullptr && base[0] != '\0')
            prefixes.push_back(std::string(base) + ".");
    }
    for (const std::string& folder : folders) {
        std::error_code error;
        // The error code keeps the walk from throwing: a folder that is gone or cannot be read
        // adds nothing, and the next one is tried.
        for (fs::directory_iterator entry(folder.empty() ? "." : folder, error), end;
             !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            for (const std::string& prefix : prefixes)
                if (name.compare(0, prefix.size(), prefix) == 0) {
                    files.push_back(entry->path().string());
                    // One matching prefix is enough; going on could list the same entry again for
                    // another scheme with the same base name.
                    break;
                }
        }
    }
    return files;
}
