// Targets of the entry points whose results or arguments no flat function
// gives in their shape.
#include "binding_targets.h"

#include <cstring>

#include "flat_interface.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"

namespace txbind {

int32_t GetNumDatasets(int32_t dataSetId, int32_t* count) {
    // A null pointer is refused before the count is asked for.
    if (!txPointerGiven(count, "scheme count"))
        return -1;
    *count = mGetNumDatasets(dataSetId);
    // A negative count is still stored for the caller but returns -1; a count of 0 is a success
    // and returns 1.
    return *count < 0 ? -1 : 1;
}

namespace {

// Shared by both path size calls: the size is stored even when it is the failure value -1.0, which
// alone turns the result into -1.
int32_t storeSize(float value, float* size) {
    if (!txPointerGiven(size, "path size"))
        return -1;
    *size = value;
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
    // Success rests on this check alone, since the date fetched below is not tested.
    if (txCheckedDataSet(dataSetId) == nullptr)
        return -1;
    const double value = mGetDFCreateDate(dataSetId);
    // A null date is allowed, and the call then only tells whether the data set id is good.
    if (date != nullptr)
        *date = value;
    return 1;
}

const char* GetNCTimeU(const double* time) {
    // A null time reads as 0.0. The leading :: reaches the global function instead of this
    // namespace's own of the same name.
    return ::GetNCTimeU(time != nullptr ? *time : 0.0);
}

const char* GetNCTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      double seconds, int32_t zoneHours, int32_t zoneMinutes, const char* unit) {
    // The unit comes last here but first in the global function.
    return ::GetNCTime(unit, year, month, day, hour, minute, seconds, zoneHours, zoneMinutes);
}

int32_t ConvertTimeU(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     double seconds, int32_t zoneHours, int32_t zoneMinutes, double* time) {
    if (!txPointerGiven(time, "time"))
        return -1;
    ::ConvertTimeU(year, month, day, hour, minute, seconds, zoneHours, zoneMinutes, time);
    // A result at or above the fill time means failure, though it stays in the caller's variable.
    return *time >= TX_TIME_FILL ? -1 : 1;
}

int32_t ConvertUTime(double time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                     int32_t* minute, double* seconds, int32_t* zoneHours, int32_t* zoneMinutes) {
    // A fill time is turned away before any output is written.
    if (time >= TX_TIME_FILL)
        return -1;
    ::ConvertUTime(time, year, month, day, hour, minute, seconds, zoneHours, zoneMinutes);
    return 1;
}

int32_t StringComp(const char* first, const char* second) {
    // Two nulls count as equal; a null against any text, even an empty one, gives -1.
    if (first == nullptr || second == nullptr)
        return first == second ? 1 : -1;
    // The result is 1 for equal and -1 for different, not an ordering as strcmp gives.
    return std::strcmp(first, second) == 0 ? 1 : -1;
}

} // namespace txbind
