#pragma once

// The base data set of a run: one scheme of one data file, opened read only
// for the whole run.  It lists the scheme's scalars and vectors, answers the
// frame and point counts, and serves base values to the formulas.  A frame of
// a base scalar is read when a formula first asks for it and kept until the
// calculation says it is no longer needed; the calculation keeps only the
// frames that the frame being evaluated reads, and has the next frame's read
// ahead on a worker meanwhile, so that memory stays flat in the number of
// frames.  Buffers of frames let go are reused for the next reads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TXDataSet;
class TXScheme;
class BaseDataSet_c;

// A frame of a base scalar that the data library could not read.  It ends a
// calculation: values made without it would be wrong, not missing.
class FrameReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One frame of one base scalar, i fastest, then j, then k.  Its values are
// not set when it is made: a read fills all of them.
class FrameBuffer_c {
public:
    FrameBuffer_c(int32_t frame, int32_t ni, int32_t nj, int32_t nk);
    // Takes another frame of the same point count or fewer.
    void Reuse(int32_t frame, int32_t ni, int32_t nj, int32_t nk);
    size_t Capacity() const { return capacity_; }
    float* Values() { return values_.get(); }

    int32_t frame;
    int32_t ni, nj, nk;

private:
    size_t capacity_;
    std::unique_ptr<float[]> values_;
};

// What a formula sees of one frame of a base scalar: its values and counts,
// or nothing (every value NaN) for a frame outside the data set or without
// points.
struct FrameView {
    const float* values = nullptr;
    int32_t ni = 0, nj = 0, nk = 0;
};

class BaseScalar_c;

// The base frames that evaluating one frame reads: for each base scalar, the
// spans of frame numbers its references reach.
class FrameNeeds_c {
public:
    struct Span {
        BaseScalar_c* scalar;
        int32_t first;
        int32_t last;
    };
    // Adds the frames first..last of a scalar, clipped to 0..frames - 1.
    void Add(BaseScalar_c* scalar, int64_t first, int64_t last, int32_t frames);
    bool Holds(const BaseScalar_c* scalar, int32_t frame) const;
    const std::vector<Span>& Spans() const { return spans_; }

private:
    std::vector<Span> spans_;
};

class BaseScalar_c {
public:
    BaseScalar_c(BaseDataSet_c* owner, int varId, std::string name, std::string units,
                 std::string comment, int timeVarying);

    int VarId() const { return varId_; }
    const std::string& Name() const { return name_; }
    const std::string& Units() const { return units_; }
    const std::string& Comment() const { return comment_; }

    // One value; NaN outside the frames or the grid, for missing data and
    // for fill values.  Throws FrameReadError when the frame cannot be read.
    double ValueAt(int32_t frame, int32_t i, int32_t j, int32_t k);
    // The frame's values and counts (see FrameView), read when the frame is
    // not held.  Throws FrameReadError.  Several threads may ask at once;
    // a view stays valid until its frame is let go (Retain).
    FrameView View(int32_t frame);
    // Lets go of every held frame that the needs do not hold; its buffer is
    // kept for a later read.  No view of this scalar may be in use.
    void Retain(const FrameNeeds_c& needs);
    // True when the frame's view is known (its values held, or none to read).
    bool Holds(int32_t frame) const;
    // Frames read from the data library so far, frames held now, and the
    // most frames held at once.
    int FramesRead() const { return framesRead_; }
    int FramesHeld() const { return heldCount_; }
    int MostFramesHeld() const { return mostHeld_; }

private:
    // The frame's values, read into a buffer of exactly ni x nj x nk values.
    // Called with the data library's lock held.  Throws FrameReadError.
    const float* ReadFrame(int32_t frame, int32_t ni, int32_t nj, int32_t nk);
    // A buffer for a frame: a kept one when one is large enough.
    std::unique_ptr<FrameBuffer_c> TakeBuffer(int32_t frame, int32_t ni, int32_t nj, int32_t nk);

    BaseDataSet_c* owner_;
    int varId_;
    std::string name_;
    std::string units_;
    std::string comment_;
    int timeVarying_;
    // Held frames by frame number, and what View found for each frame of the
    // data set: once known, a view is read without a lock.
    std::vector<std::unique_ptr<FrameBuffer_c>> frames_;
    struct KnownView {
        std::atomic<bool> known{false};
        FrameView view;
    };
    std::unique_ptr<KnownView[]> views_;
    size_t viewSlots_ = 0;
    // The frames whose views are known, in the order they became known.
    std::vector<int32_t> known_;
    // Buffers of frames let go, for the next reads.
    std::vector<std::unique_ptr<FrameBuffer_c>> spare_;
    int framesRead_ = 0;
    int heldCount_ = 0;
    int mostHeld_ = 0;
};

class BaseVector_c {
public:
    std::string name;
    int timeVarying = 1;
    std::string x, y, z;
};

class BaseDataSet_c {
public:
    // Opens the scheme of the data file; Open's result is kept in IsOpen.
    BaseDataSet_c(std::string path, int schemeIndex);
    ~BaseDataSet_c();
    BaseDataSet_c(const BaseDataSet_c&) = delete;
    BaseDataSet_c& operator=(const BaseDataSet_c&) = delete;

    bool IsOpen() const { return open_ == 1; }
    int NumFrames();
    // The frame's point counts; takes the data library's lock.
    void GetPointCounts(int32_t frame, int32_t* ni, int32_t* nj, int32_t* nk);
    BaseScalar_c* FindScalar(const std::string& name) const;

    int NumScalars() const { return static_cast<int>(scalars_.size()); }
    BaseScalar_c* Scalar(int n) const { return scalars_[static_cast<size_t>(n)].get(); }
    const BaseVector_c& Vector(int n) const { return vectors_[static_cast<size_t>(n)]; }

    TXDataSet* DataSet() const { return dataSet_.get(); }
    TXScheme* Scheme() const { return scheme_.get(); }
    const std::string& Path() const { return path_; }
    const std::string& SchemeType() const { return schemeType_; }
    const std::string& SchemeName() const { return schemeName_; }
    bool IsTIN() const { return isTIN_ != 0; }
    bool LocationsFixed() const { return locationsFixed_ != 0; }
    // Full paths of the files that make up the data file: its header and the
    // files of every scheme found in its folders.
    std::vector<std::string> Files() const;
    // Held around every call into the data library while frames may be
    // read on other threads: the library serves one caller at a time.
    std::mutex& LibraryLock() { return libraryLock_; }

    // Lets go of every held frame that the needs do not hold (see
    // BaseScalar_c::Retain).  Waits for a read ahead in progress first.
    void Retain(const FrameNeeds_c& needs);
    // Has a worker read the needed frames that are not held yet, while this
    // thread goes on.  A frame that cannot be read is left for the
    // evaluation, which then reads it and reports the failure.
    void ReadAhead(const FrameNeeds_c& needs);
    // Returns when the worker has read every frame handed to it.
    void WaitForReadAhead();

private:
    int Open();
    void ReadElementScalars();
    void ReadGridScalars();
    void ReadVectors();
    void AddScalar(int varId);
    int OpenFailed(const std::string& text);
    void PointCountsLocked(int32_t frame, int32_t* ni, int32_t* nj, int32_t* nk);
    void ServeReadAhead();
    void StopReadAhead();

    friend class BaseScalar_c;

    std::string path_;
    int schemeIndex_;
    std::unique_ptr<TXDataSet> dataSet_;
    std::unique_ptr<TXScheme> scheme_;
    std::string schemeType_;
    std::string schemeName_;
    int open_ = 0;
    int frameCount_ = -1;
    int locationsFixed_ = 0;
    int isTIN_ = 0;
    int32_t ni_ = 0, nj_ = 0, nk_ = 0;
    int32_t cachedFrame_ = -1;
    std::vector<std::unique_ptr<BaseScalar_c>> scalars_;
    std::vector<BaseVector_c> vectors_;
    std::mutex libraryLock_;

    // The read-ahead worker and the frames handed to it.
    std::thread reader_;
    std::mutex readerLock_;
    std::condition_variable readerWake_;
    std::condition_variable readerDone_;
    std::vector<std::pair<BaseScalar_c*, int32_t>> toRead_;
    bool reading_ = false;
    bool stopReader_ = false;
};

// The run's base data set, reached by the formulas, the definitions and the
// driver; null when there is none.
BaseDataSet_c* TheBaseDataSet();
// Makes a base data set the run's one (null: none); the caller keeps it.
void SetBaseDataSet(BaseDataSet_c* base);

// The latest text on a data library error stack with netCDF's reason for it where it has one
// (a full disk, a file that is no netCDF file), or the library's global error text when the
// stack is empty.
std::string LibraryErrorText(const class TXErr* stack);
// Every text on the data library's error stacks, newest first and each once, with the text of
// its error code and its netCDF reason, as the graphics server tells them: one a line, the
// lines after the first indented by two blanks.  Empty when the stacks are.
std::string LibraryErrorList(std::initializer_list<const class TXErr*> stacks);
