// Targets of the entry points whose results or arguments no flat function
// gives in their shape.
#include "flat/binding_targets.h"

#include <cstring>

#include "errors/global_error_text.h"
#include "flat/binding_arguments.h"

#include "flat/flat_interface.h"
#include "tolix/markers.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"

namespace txbind {

int32_t GetNumDatasets(int32_t dataSetId, int32_t* count) {
    // The null test comes first, so the flat function does not run at all when there is nowhere to
    // put its result.
    if (!txPointerGiven(count, "scheme count"))
        return -1;
    *count = mGetNumDatasets(dataSetId);
    // The count itself carries the failure: a data set without schemes stores 0 and gives 1, while
    // -1 from the flat call stays in *count and is returned as -1 too.
    return *count < 0 ? -1 : 1;
}

namespace {

// The callers evaluate the flat call as the first argument, so it has already run when the pointer
// is tested here; with a null size the fetched value is dropped.
int32_t storeSize(float value, float* size) {
    if (!txPointerGiven(size, "path size"))
        return -1;
    *size = value;
    // The exact comparison works because sizeOfDataSet returns the literal -1.0f for a bad
    // identifier, with no arithmetic in between. *size holds -1.0 in that case as well.
    return value == -1.0f ? -1 : 1;
}

} // namespace

int32_t GetMaxPathSize(int32_t dataSetId, int32_t pathIndex, float* size) {
    return storeSize(mGetMaxPathSize(dataSetId, pathIndex), size);
}

int32_t GetPathSizeUsed(int32_t dataSetId, int32_t pathIndex, float* size) {
    return storeSize(mGetPathSizeUsed(dataSetId, pathIndex), size);
}

int32_t GetDFCreateDate(int32_t dataSetId, double* date) {
    // The identifier is checked apart from the value, because the -1.0 that mGetDFCreateDate gives
    // for a bad one could also be read as a date one second before 1970.
    if (txCheckedDataSet(dataSetId) == nullptr)
        return -1;
    const double value = mGetDFCreateDate(dataSetId);
    if (date != nullptr)
        *date = value;
    return 1;
}

const char* GetNCTimeU(const double* time) {
    return ::GetNCTimeU(time != nullptr ? *time : 0.0);
}

const char* GetNCTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      double seconds, int32_t zoneHours, int32_t zoneMinutes, const char* unit) {
    return ::GetNCTime(unit, year, month, day, hour, minute, seconds, zoneHours, zoneMinutes);
}

// The call below needs its leading "::". Without it the name would find this very function, whose
// parameters match, and it would call itself without end.
int32_t ConvertTimeU(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     double seconds, int32_t zoneHours, int32_t zoneMinutes, double* time) {
    if (!txPointerGiven(time, "time"))
        return -1;
    ::ConvertTimeU(year, month, day, hour, minute, seconds, zoneHours, zoneMinutes, time);
    // The value left in *time decides, not a result of the flat call, so the missing-time value is
    // also what the caller finds there on failure.
    return TXIsMissingTime(*time) ? -1 : 1;
}

int32_t ConvertUTime(double time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                     int32_t* minute, double* seconds, int32_t* zoneHours, int32_t* zoneMinutes) {
    if (TXIsMissingTime(time))
        return -1;
    ::ConvertUTime(time, year, month, day, hour, minute, seconds, zoneHours, zoneMinutes);
    return 1;
}

int32_t StringComp(const char* first, const char* second) {
    // With at least one null the pointers are equal only when both are null: two null texts give
    // 1, a null against any text, even an empty one, gives -1. strcmp must not see a null.
    if (first == nullptr || second == nullptr)
        return first == second ? 1 : -1;
    return std::strcmp(first, second) == 0 ? 1 : -1;
}

int32_t SetXLocations(int32_t schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, float* values) {
    // In mSetXYZLocations a null array stands for an axis to leave alone, so a null here has to be
    // refused first or the call would set nothing. The Y and Z forms differ only in the place that
    // takes the values.
    if (!txPointerGiven(values, "locations"))
        return -1;
    return mSetXYZLocations(schemeId, fromX, toX, fromY, toY, fromZ, toZ, values, nullptr, nullptr);
}

int32_t SetYLocations(int32_t schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, float* values) {
    if (!txPointerGiven(values, "locations"))
        return -1;
    return mSetXYZLocations(schemeId, fromX, toX, fromY, toY, fromZ, toZ, nullptr, values, nullptr);
}

int32_t SetZLocations(int32_t schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, float* values) {
    if (!txPointerGiven(values, "locations"))
        return -1;
    return mSetXYZLocations(schemeId, fromX, toX, fromY, toY, fromZ, toZ, nullptr, nullptr, values);
}

int32_t FormatTagString(char* tags, size_t length, int32_t count, int32_t width) {
    if (!txPointerGiven(tags, "tag texts"))
        return -1;
    // The product is taken in 64 bits, since 70000 tags of 70000 characters make 4900000000, too
    // many for an int32_t. Ten tags of 20 need 200 bytes, so a length of 199 is refused and 200
    // passes. A count or width below 1 skips the test and is left to mFormatTagString.
    if (count > 0 && width > 0 && length != TXBindingNoLength &&
        static_cast<uint64_t>(count) * static_cast<uint64_t>(width) > length) {
        txFormatGlobalError(126, "%d tags of %d characters do not fit %d characters.",
                            static_cast<int>(count), static_cast<int>(width),
                            static_cast<int>(length > 0x7fffffff ? 0x7fffffff : length));
        return -1;
    }
    return mFormatTagString(tags, count, width);
}

// A success returns the number of frames, not 1 as GetNumDatasets does, and a null count is
// accepted because the result carries the same number.
int32_t GetNumFrames(int32_t schemeId, int32_t* count) {
    const int32_t frames = mGetNumFrames(schemeId);
    if (count != nullptr)
        *count = frames;
    return frames;
}

int32_t GetScalarListIDFrom1(int32_t schemeId, const char* name) {
    const int32_t position = mGetScalarListID(schemeId, name);
    // Every negative answer folds into 0, which no scalar can have when counting from 1: 0 becomes
    // 1, 4 becomes 5 and -1 becomes 0.
    return position < 0 ? 0 : position + 1;
}

namespace {

// The result and the pointer are tested before *frame is read. A frame of -1 is kept, since adding
// one would turn it into 0; frame 0 becomes 1.
int32_t frameFrom1(int32_t result, int32_t* frame) {
    // A failed call may not have written the frame at all.
    if (result != -1 && frame != nullptr && *frame != -1)
        ++*frame;
    return result;
}

} // namespace

int32_t GetFrameIDFrom1(int32_t schemeId, double time, int32_t* frame) {
    // The output is passed twice on purpose: the flat call writes it while the arguments are
    // evaluated, and frameFrom1 reads it only afterwards.
    return frameFrom1(mGetFrameID(schemeId, time, frame), frame);
}

int32_t GetFrameIDUFrom1(int32_t schemeId, int32_t year, int32_t month, int32_t day, int32_t hour,
                         int32_t minute, double seconds, int32_t zoneHours, int32_t zoneMinutes,
                         int32_t* frame) {
    return frameFrom1(mGetFrameIDU(schemeId, year, month, day, hour, minute, seconds, zoneHours,
                                   zoneMinutes, frame),
                      frame);
}

} // namespace txbind
