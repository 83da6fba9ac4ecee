#pragma once

// The base data set of a run: one scheme of one data file, opened read only
// for the whole run.  It lists the scheme's scalars and vectors, answers the
// frame and point counts, and serves base values to the formulas.  Each frame
// of each base scalar is read at most once and kept.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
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

// One frame of one base scalar, i fastest, then j, then k.
class FrameBuffer_c {
public:
    FrameBuffer_c(int32_t frame, int32_t ni, int32_t nj, int32_t nk);
    int32_t frame;
    int32_t ni, nj, nk;
    std::vector<float> values;
};

// What a formula sees of one frame of a base scalar: its values and counts,
// or nothing (every value NaN) for a frame outside the data set or without
// points.
struct FrameView {
    const float* values = nullptr;
    int32_t ni = 0, nj = 0, nk = 0;
};

class BaseScalar_c {
public:
    BaseScalar_c(BaseDataSet_c* owner, int varId, std::string name, std::string units,
                 std::string comment, int timeVarying);

    int VarId() const { return varId_; }
    const std::string& Name() const { return name_; }
    const std::string& Units() const { return units_; }
    const std::string& Comment() const { return comment_; }
    int TimeVarying() const { return timeVarying_; }

    // One value; NaN outside the frames or the grid, for missing data and
    // for fill values.  Throws FrameReadError when the frame cannot be read.
    double ValueAt(int32_t frame, int32_t i, int32_t j, int32_t k);
    // The frame's values and counts (see FrameView).  Throws FrameReadError.
    // Several threads may ask at once.
    FrameView View(int32_t frame);
    // The frame's values, read into a buffer of exactly ni x nj x nk values
    // when not kept yet.  Throws FrameReadError.
    const float* AcquireFrame(int32_t frame, int32_t ni, int32_t nj, int32_t nk);
    // Frames are kept for the whole run.
    void ReleaseFrame(int32_t) {}
    // Frames read from the data library so far.
    int FramesRead() const { return framesRead_; }

private:
    BaseDataSet_c* owner_;
    int varId_;
    std::string name_;
    std::string units_;
    std::string comment_;
    int timeVarying_;
    // Kept frames by frame number, and what View found for each frame of the
    // data set: once known, a view is read without a lock.
    std::vector<std::unique_ptr<FrameBuffer_c>> frames_;
    struct KnownView {
        std::atomic<bool> known{false};
        FrameView view;
    };
    std::unique_ptr<KnownView[]> views_;
    size_t viewSlots_ = 0;
    int framesRead_ = 0;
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
    void GetPointCounts(int32_t frame, int32_t* ni, int32_t* nj, int32_t* nk);
    BaseScalar_c* FindScalar(const std::string& name) const;

    int NumScalars() const { return static_cast<int>(scalars_.size()); }
    BaseScalar_c* Scalar(int n) const { return scalars_[static_cast<size_t>(n)].get(); }
    int NumVectors() const { return static_cast<int>(vectors_.size()); }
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
    // Held while frames are read from the data library, which serves one
    // caller at a time.
    std::mutex& ReadLock() { return readLock_; }

private:
    int Open();
    void ReadElementScalars();
    void ReadGridScalars();
    void ReadVectors();
    void AddScalar(int varId);
    int OpenFailed(const std::string& text);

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
    std::mutex readLock_;
};

// The run's base data set, reached by the formulas, the definitions and the
// driver; null when there is none.
BaseDataSet_c* TheBaseDataSet();
// Makes a base data set the run's one (null: none); the caller keeps it.
void SetBaseDataSet(BaseDataSet_c* base);

// The latest text on a data library error stack, or the library's global
// error text when the stack is empty.
std::string LibraryErrorText(const class TXErr* stack);

// True for a stored value that stands for a value (not NaN, not infinite,
// and inside the fill-value bounds of plus and minus 9.95e36).
inline bool IsUsableBaseValue(float value) {
    return value > -9.95e36f && value < 9.95e36f;
}
