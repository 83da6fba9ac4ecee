/*
 * Stores coloured polylines in blocks of kChunkPoints points that are never resized, so a line can
 * hold a plain pointer to its first point. Those pointers are valid until Clear.
 */
#include "server/draped_lines.h"

#include <cstring>

void DrapedLineStore_c::NewChunk() {
    chunks_.push_back(std::make_unique<float[]>(3 * static_cast<size_t>(kChunkPoints)));
    used_ = 0;
}

void DrapedLineStore_c::StartLine(int32_t colour) {
    // Opens a new block when ten or fewer points are free, so that a line is not split almost at
    // once.
    if (chunks_.empty() || used_ + 10 >= kChunkPoints)
        NewChunk();
    lines_.push_back({chunks_.back().get() + 3 * static_cast<size_t>(used_), 0, colour});
}

void DrapedLineStore_c::AddPoint(const float point[3]) {
    // Points added before any StartLine go into a line of colour -1.
    if (lines_.empty())
        StartLine(-1);
    if (used_ >= kChunkPoints) {
        // Go on in a new block from the last point of the full one.
        float last[3];
        std::memcpy(last, chunks_.back().get() + 3 * static_cast<size_t>(kChunkPoints - 1),
                    sizeof last);
        // The full block makes StartLine open a new one. Repeating the last point there leaves no
        // gap between the two pieces.
        StartLine(lines_.back().colour);
        float* slot = chunks_.back().get() + 3 * static_cast<size_t>(used_);
        std::memcpy(slot, last, sizeof last);
        ++used_;
        ++lines_.back().count;
    }
    float* slot = chunks_.back().get() + 3 * static_cast<size_t>(used_);
    std::memcpy(slot, point, 3 * sizeof(float));
    ++used_;
    ++lines_.back().count;
}

void DrapedLineStore_c::Clear() {
    chunks_.clear();
    lines_.clear();
    used_ = 0;
}
