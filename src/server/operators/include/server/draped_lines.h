#pragma once

// Coloured polylines of map lines draped onto a surface: points are kept in
// fixed blocks of 4096, and each line is a run of points inside one block. A
// line that fills its block goes on in a new block, as a new line of the same
// colour that repeats the last point, so it continues without a gap. Filled
// by a map's drape operation, read by the drawing of draped maps.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

class DrapedLineStore_c {
public:
    static constexpr int kChunkPoints = 4096;

    struct Line {
        const float* first = nullptr; // the line's first point (x, y, z) in a block
        int32_t count = 0;
        int32_t colour = -1;
    };

    // A new line of the colour; a new block when ten slots or fewer are left.
    void StartLine(int32_t colour);
    // Adds a point to the current line (a line of colour -1 is started when
    // there is none).
    void AddPoint(const float point[3]);
    void Clear();

    int LineCount() const { return static_cast<int>(lines_.size()); }
    const Line& LineAt(int index) const { return lines_[static_cast<size_t>(index)]; }
    int ChunkCount() const { return static_cast<int>(chunks_.size()); }

private:
    void NewChunk();

    std::vector<std::unique_ptr<float[]>> chunks_;
    int used_ = 0;
    std::vector<Line> lines_;
};
