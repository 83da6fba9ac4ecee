// Making a frame current for reading, and the data file that holds a frame.
//
// These work over the frame and file tables the scheme already holds: a
// frame past the known end is corrected, not looked for in the files, and a
// data file that is not open is not searched for in the data set's paths.
// Following a running model, loading the frame's update times and closing
// unneeded files join these operations with the scheme's frame reader.
#include <cstdio>

#include "tolix/file_names.h"
#include "tolix/scheme.h"

int TXScheme::ReadFrame(int32_t frame, int) {
    if (frame < 0) {
        ErrorHandler("Read Frame Can Not Be < 0", "scheme", __LINE__, 3);
        frame = 0;
    }
    if (frame >= totalFrames) {
        if (totalFrames < 1)
            return ErrorHandler("No Frames of data in this scheme", "scheme", __LINE__, 44);
        std::snprintf(messageText, sizeof messageText, "Frame: %d >= TotalFrames: %d",
                      static_cast<int>(frame), static_cast<int>(totalFrames));
        ErrorHandler(messageText, "scheme", __LINE__, 3);
        frame = totalFrames - 1;
    }
    const size_t f = static_cast<size_t>(frame);
    const int32_t fileNumber = f < frameFileNumbers.size() ? frameFileNumbers[f] : 0;
    readFileID = OpenFile(fileNumber);
    readFrame = frame;
    readInternalFrame = f < frameInternalNumbers.size() ? frameInternalNumbers[f] : 0;
    auto count = [f](const std::vector<int32_t>& table) { return f < table.size() ? table[f] : 1; };
    readXPoints = count(frameXPoints);
    readYPoints = numberOfDimensions >= 2 ? count(frameYPoints) : 1;
    readZPoints = numberOfDimensions >= 3 ? count(frameZPoints) : 1;
    return 1;
}

int TXScheme::GetFileIDForFrame(int32_t frame) {
    if (frame < 0 || frame >= static_cast<int32_t>(frameFileNumbers.size()))
        return ErrorHandler("FrameNumber out of range", "scheme", __LINE__, 44);
    return OpenFile(frameFileNumbers[static_cast<size_t>(frame)]);
}
