#pragma once

// A scheme's table of netCDF dimensions: names, lengths in every frame, the
// ids in the file holding each frame, the largest length, a time-varying flag
// and the id in the max/min file.  Lengths are 32-bit as in the files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXErr;
class TXScheme;

// One frame's row: each dimension's length and its netCDF id in the file that
// holds the frame (-1 when that file does not define it).
class dimlengths_c {
public:
    dimlengths_c() = default;

    void Add(int32_t length, int id);
    void Set(int index, int32_t length, int id);
    int32_t GetLength(int index) const;
    int GetFileDimID(int index) const;
    int NumDims() const { return static_cast<int>(lengths.size()); }

private:
    std::vector<int32_t> lengths;
    std::vector<int> ids;
};

// Indexes outside a table's arrays throw the container library's bad-entry
// error; only GetLength checks the frame and answers -1 with a recorded error.
class TXFileDimensions_c {
public:
    TXFileDimensions_c() = default;
    ~TXFileDimensions_c();
    TXFileDimensions_c(const TXFileDimensions_c&) = delete;
    TXFileDimensions_c& operator=(const TXFileDimensions_c&) = delete;

    void SetErr(TXErr* stack) { err = stack; }
    void SetContainer(TXScheme* scheme) { container = scheme; }

    // Appends a dimension; its index, or -1.
    int Add(const char* name, int flag, int32_t length, int ncDimId);
    // Appends a row copying the previous one (an empty row for frame 0).
    int AddFrame();
    // Fills frame's row from an open file (ncid < 0: no file).  1 or -1.
    int ReadInDimensionsForFrame(int32_t frame, int ncid);
    int SetFrame(int32_t frame, int index, int32_t length);
    int SetFrame(int32_t frame, int32_t nx, int32_t ny, int32_t nz);
    int ChangeLength(int index, int32_t frame, int32_t length);
    int32_t GetLength(int index, int32_t frame);
    int32_t GetMaxDimLength(int index) const;
    // Makes each dimension's longest length that of its longest frame again,
    // after frames were given shorter lengths than their files hold.  With
    // `from` above 0 only the frames from it on are looked at, beside the
    // lengths the last recomputation found: the frames before it are those
    // it saw.
    void RecomputeMaxLengths(int32_t from = 0);
    // Forgets the rows of the frames from `frame` on (frame 0's row, which
    // carries the base file's ids, always stays) and takes each dimension's
    // longest length and whether it varies from the rows left.
    void DropFramesFrom(int32_t frame);
    int GetFileDimID(int index, int32_t frame) const;
    int GetFrameDimFileID() const;
    int GetDimID(const char* name) const;
    int GetDimIDfromnetCDFDimID(int ncDimId) const;
    const char* Name(int index) const;
    int NumDims() const { return static_cast<int>(names.size()); }
    int GetNumFrames() const { return static_cast<int>(frames.size()); }
    // Time-varying flags: 1 varies with the frame, 0 fixed, -1 not known, and
    // MayVary for a dimension free to change its length that counts as
    // varying only once its length has differed between frames.
    static constexpr short MayVary = 2;
    int IsTimeVar(int index);
    void SetTimeVarFlag(int index, int flag);
    int DoesDimLengthVary(int index);
    int CalculateTimeVarFlag(int index) const;
    int SetTimeVarFlags();
    int ChangingDims(int32_t frame) const;
    int GetMaxMinFileDimID(int mmNcid, int index);
    int SetMaxMinFileDimID(int index, int id);

    int GetXDimID() const { return xDim; }
    int GetNodeID() const { return xDim; }
    int GetYDimID() const { return yDim; }
    int GetZDimID() const { return zDim; }
    int GetFrameDimID() const { return frameDim; }
    void SetXDimID(int index) { xDim = index; }
    void SetYDimID(int index) { yDim = index; }
    void SetZDimID(int index) { zDim = index; }
    void SetFrameDimID(int index) { frameDim = index; }

    int ErrorHandler(const char* message, const char* file, int32_t line);

private:
    bool Varies(int index) const;
    dimlengths_c& Row(int32_t frame) const;
    // Sets one length of a frame's row, keeping the count of rows that
    // differ from frame 0's.
    void SetRowLength(int32_t frame, int index, int32_t length, int id);

    TXErr* err = nullptr;
    std::vector<std::string> names;
    std::vector<int32_t> maxLengths;
    std::vector<std::unique_ptr<dimlengths_c>> frames;
    std::vector<short> timeVarFlags;
    // Per dimension: how many frames after frame 0 have another length than
    // frame 0, kept as rows are added and changed, so that whether a
    // dimension varies is known without walking the frames.
    std::vector<int32_t> differingRows;
    // The longest lengths the last recomputation found, and the frames it
    // saw.
    std::vector<int32_t> settledMaxLengths;
    int32_t settledFrames = 0;
    std::vector<int> maxMinIds;
    int frameDim = -1;
    int xDim = -1;
    int yDim = -1;
    int zDim = -1;
    TXScheme* container = nullptr;
};
