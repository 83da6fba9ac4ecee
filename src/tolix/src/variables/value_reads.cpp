// Reading values of the current read frame: a variable's values as floats
// over index ranges, scalars by list position or name, vectors' magnitudes,
// and the point counts over all frames.
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "errors/checked_count.h"
#include "ssclib/nanq.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"

#include <netcdf.h>

namespace {

// Values that a float variable's own declarations mark as missing (its
// declared fill value, a value outside its valid range) become the library's
// fill value, which every reader of scalars takes for missing. Values already
// missing are left as they are.
void markMissing(TXVar_c* variable, int64_t n, float* values) {
    const auto* typed = dynamic_cast<const TXFloatVar_c*>(variable);
    if (typed == nullptr || values == nullptr)
        return;
    const float fill = typed->GetFill();
    const float low = typed->GetValidMin();
    const float high = typed->GetValidMax();
    for (int64_t i = 0; i < n; ++i) {
        const float v = values[i];
        if (!NANQ_c::IsMissing(v) && (v == fill || v < low || v > high))
            values[i] = NANQ_c::Fill.f;
    }
}

// The number of values a read of a variable over the ranges of the scheme's
// current read frame delivers (0 when the ranges do not address it).
int64_t countRead(TXScheme& scheme, TXVar_c* variable, int32_t fromX, int32_t toX, int32_t fromY,
                  int32_t toY, int32_t fromZ, int32_t toZ) {
    const int32_t frame = scheme.GetCurrentReadFrame();
    const int32_t record = frame > 0 ? scheme.GetInternalFrameNo(frame) : 0;
    int32_t from[5] = {record, fromX, fromY, fromZ, 0};
    int32_t to[5] = {record, toX, toY, toZ, 0};
    long start[TXVar_c::MaxDims] = {};
    long count[TXVar_c::MaxDims] = {};
    if (variable == nullptr || variable->ConfigureWrite(frame, from, to, start, count) != 1)
        return 0;
    int64_t n = 1;
    for (int i = 0; i < variable->GetNumDims(); ++i)
        n *= count[i] > 0 ? count[i] : 0;
    return n;
}

} // namespace

int TXScheme::GetNumPointsMaxMin(int32_t* maxX, int32_t* minX, int32_t* maxY, int32_t* minY,
                                 int32_t* maxZ, int32_t* minZ) {
    const std::vector<int32_t>* tables[3] = {&frameXPoints, &frameYPoints, &frameZPoints};
    int32_t* maxima[3] = {maxX, maxY, maxZ};
    int32_t* minima[3] = {minX, minY, minZ};
    const int32_t frames = totalFrames > 1 ? totalFrames : 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (maxima[axis] == nullptr && minima[axis] == nullptr)
            continue;
        int32_t high = 1;
        int32_t low = INT32_MAX;
        if (axis >= numberOfDimensions && !(axis == 0)) {
            low = 1;
        } else {
            const std::vector<int32_t>& table = *tables[axis];
            for (int32_t f = 0; f < frames && static_cast<size_t>(f) < table.size(); ++f) {
                const int32_t n = table[static_cast<size_t>(f)];
                if (n == NC_FILL_INT)
                    continue;
                if (n > high)
                    high = n;
                if (n < low)
                    low = n;
            }
        }
        if (maxima[axis] != nullptr)
            *maxima[axis] = high;
        if (minima[axis] != nullptr)
            *minima[axis] = low;
    }
    return 1;
}

int TXScheme::GetScalar(TXVar_c* variable, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, float* values) {
    if (variable == nullptr)
        return ErrorHandler("Parameter NULL", "scheme", __LINE__, TXGeneralError);
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    const nc_type type = variable->GetTargetVarType();
    if (variable->IsVector() == 1)
        return variable->GetValues(fromX, toX, fromY, toY, fromZ, toZ, 0, 0, values);
    if (type != NC_FLOAT)
        return GetValuesAsFloats(variable, type, fromX, toX, fromY, toY, fromZ, toZ, values);
    if (variable->GetValues(fromX, toX, fromY, toY, fromZ, toZ, 0, 0, values) == -1)
        return -1;
    markMissing(variable, countRead(*this, variable, fromX, toX, fromY, toY, fromZ, toZ), values);
    return 1;
}

// A variable of another type than float is read in its own type into scratch
// space and handed over converted, one float per value: the caller's buffer
// holds floats, and the values in their own type may not fit it.
int TXScheme::GetValuesAsFloats(TXVar_c* variable, nc_type type, int32_t fromX, int32_t toX,
                                int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ,
                                float* values) {
    const int32_t frame = GetCurrentReadFrame();
    const int32_t record = frame > 0 ? GetInternalFrameNo(frame) : 0;
    int32_t from[5] = {record, fromX, fromY, fromZ, 0};
    int32_t to[5] = {record, toX, toY, toZ, 0};
    long start[TXVar_c::MaxDims] = {};
    long count[TXVar_c::MaxDims] = {};
    const int size = TXTypeSize(type);
    if (size <= 0 || variable->ConfigureWrite(frame, from, to, start, count) != 1) {
        std::snprintf(messageText, sizeof messageText, "Unable to address var: %s",
                      variable->GetVarName());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    // The values the ranges cover, and their bytes, counted without
    // overflow: a scratch space that wrapped to a small one would be
    // overrun by the read.
    std::optional<int64_t> covered = 1;
    for (int i = 0; covered && i < variable->GetNumDims(); ++i)
        covered = txCheckedProduct({*covered, count[i] > 0 ? count[i] : 0});
    const std::optional<int64_t> bytes =
        covered ? txCheckedProduct({*covered, size}) : std::nullopt;
    if (!bytes)
        return ErrorHandler("A call to allocate memory has failed", "scheme", __LINE__,
                            TXGeneralError);
    const size_t n = static_cast<size_t>(*covered);
    std::vector<unsigned char> scratch;
    try {
        scratch.resize(static_cast<size_t>(*bytes));
    } catch (const std::bad_alloc&) {
        return ErrorHandler("A call to allocate memory has failed", "scheme", __LINE__,
                            TXGeneralError);
    }
    if (variable->GetValues(fromX, toX, fromY, toY, fromZ, toZ, 0, 0, scratch.data()) == -1)
        return -1;
    // A value the variable's declarations mark as missing (its declared fill
    // value, a value outside its valid range) is handed over as the library's
    // fill value. Bytes and characters, and values that the record does not
    // keep declarations of their type for, are handed over as they are.
    const auto convert = [&](auto sample) {
        using Stored = decltype(sample);
        bool tested = false;
        if constexpr (sizeof(Stored) > 1)
            tested = dynamic_cast<TXTypedVar_c<Stored>*>(variable) != nullptr;
        for (size_t i = 0; i < n; ++i) {
            Stored value;
            std::memcpy(&value, scratch.data() + i * sizeof(Stored), sizeof(Stored));
            values[i] = static_cast<float>(value);
            if (tested && !NANQ_c::IsMissing(values[i]) && variable->IsValueValid(&value) != 1)
                values[i] = NANQ_c::Fill.f;
        }
    };
    switch (type) {
    case NC_BYTE:
        convert(static_cast<signed char>(0));
        break;
    case NC_CHAR:
        convert(static_cast<unsigned char>(0));
        break;
    case NC_SHORT:
        convert(static_cast<short>(0));
        break;
    case NC_INT:
        convert(0);
        break;
    case NC_DOUBLE:
        convert(0.0);
        break;
    default:
        std::snprintf(messageText, sizeof messageText, "Unable to address var: %s",
                      variable->GetVarName());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    return 1;
}

int TXScheme::GetScalar(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, float* values) {
    const int id = GetScalarID(n);
    if (id < 0)
        return -1;
    TXVar_c* record = GetVarRec(id);
    if (record == nullptr)
        return -1;
    return GetScalar(record, fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXScheme::GetScalar(const char* varName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, float* values) {
    const int id = GetVarID(varName, ~0u);
    if (id < 0)
        return -1;
    return GetScalar(GetVarRec(id), fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXScheme::GetScalar(const char* varName, int32_t frame, int32_t fromX, int32_t toX,
                        int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    if (frame == -1)
        frame = 0;
    if (frame < 0 || frame >= totalFrames) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d Out of Range",
                      static_cast<int>(frame));
        return ErrorHandler(messageText, "scheme", __LINE__, TXReadWithoutFrame);
    }
    if (frame != readFrame && ReadFrame(frame, 2) == -1)
        return -1;
    const int id = GetVarID(varName, ~0u);
    if (id < 0)
        return -1;
    if (TXScheme::TXReadVar(-1, id, readFrame, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, values) ==
        -1)
        return -1;
    TXVar_c* variable = GetVarRec(id);
    markMissing(variable, countRead(*this, variable, fromX, toX, fromY, toY, fromZ, toZ), values);
    return 1;
}

int TXScheme::GetVarAsScalar(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                             int32_t fromZ, int32_t toZ, float* values) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    return GetScalar(record, fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXScheme::GetVector(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, float* values) {
    const int id = GetVectorID(n);
    if (id < 0)
        return -1;
    TXVar_c* record = GetVarRec(id);
    if (record == nullptr)
        return -1;
    return GetVector(dynamic_cast<TXVector_c*>(record), fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXScheme::GetVector(const char* vectorName, int32_t fromX, int32_t toX, int32_t fromY,
                        int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    const int savedFlags = errorReportFlags;
    errorReportFlags &= ~1;
    int id = GetVarID(vectorName, TXVarVector);
    if (id < 0 && vectorName != nullptr)
        id = GetVarID(("ve-" + std::string(vectorName)).c_str(), TXVarVector);
    errorReportFlags = savedFlags;
    if (id < 0) {
        std::snprintf(messageText, sizeof messageText, "Var: %s not found",
                      vectorName != nullptr ? vectorName : "");
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    return GetVector(dynamic_cast<TXVector_c*>(GetVarRec(id)), fromX, toX, fromY, toY, fromZ, toZ,
                     values);
}
