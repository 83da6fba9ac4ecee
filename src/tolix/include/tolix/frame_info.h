#pragma once

// TXFrameInfo_c: what a scheme keeps of one frame beyond its table rows: the
// frame's place and time, and the time at which each variable was last
// written in it (one double per variable id, 0 = never).

#include <cstddef>
#include <cstdint>
#include <vector>

class TXFrameInfo_c {
public:
    TXFrameInfo_c() = default;
    virtual ~TXFrameInfo_c() = default;
    TXFrameInfo_c(const TXFrameInfo_c&) = default;
    TXFrameInfo_c& operator=(const TXFrameInfo_c&) = default;

    // Makes room for n update times (n + 1 entries, new ones 0); 1.
    int AllocUpdateTimes(int32_t n) {
        if (n < static_cast<int32_t>(updateTimes.size()))
            return 1;
        updateTimes.resize(static_cast<size_t>(n) + 1, 0.0);
        return 1;
    }
    int32_t NumUpdateTimes() const { return static_cast<int32_t>(updateTimes.size()); }
    double* UpdateTimes() { return updateTimes.data(); }

    int32_t frameIndex = -1;
    double timeStamp = 0.0;
    short internalFrame = -1;
    int32_t fileNumber = -1;

private:
    std::vector<double> updateTimes;
};
