// Vector magnitudes and the binding of vectors to their component scalars.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "errors/checked_count.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"

namespace {

// Reads a component-name text attribute (TXFixedTextSize bytes as written); 1, or -1.
int readComponentName(int ncid, int varId, const char* attribute, char* out, size_t size) {
    // With ncopts at 0 the netCDF 2 interface returns -1 on error instead of printing or exiting.
    // The option is global to the process, so every path must run down to the line that restores
    // it.
    const int savedOptions = ncopts;
    ncopts = 0;
    nc_type type = 0;
    int length = 0;
    int result = -1;
    // The stored field is as wide as the name buffer, its last byte zero.
    if (TXAttributeInq(ncid, varId, attribute, &type, &length) != -1 && type == NC_CHAR &&
        length >= 0 && length < 4096) {
        // The extra zero byte ends the text even when the attribute was stored without a
        // terminator.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        if (TXGetAttribute(ncid, varId, attribute, text.data()) != -1) {
            // Longer text is cut to fit and still terminated. On failure out is left untouched,
            // which lets FindVectorComponents fill it with a fallback name beforehand.
            std::snprintf(out, size, "%s", text.c_str());
            result = 1;
        }
    }
    ncopts = savedOptions;
    return result;
}

} // namespace

// This scheme is searched first, then the parent if the scheme is derived. The record returned may
// therefore belong to the parent and carry an id that is valid only in the parent's table.
TXVar_c* TXScheme::GetVectorComponentRec(const char* componentName) {
    // The count marks where this search's own errors begin: with 2 errors before and 3 after the
    // miss, a hit in the parent removes just the third.
    const int errorsBefore = err.Is_Err();
    TXVar_c* record = GetVarRec(componentName, TXVarScalar);
    if (record != nullptr || derivedFlag == 0)
        return record;
    // A derived scheme may name scalars of its parent as components; one
    // found there leaves no trace of the search on this scheme's stack.
    TXScheme* parent = GetParentDatasetPointer();
    if (parent == nullptr || parent == this)
        return nullptr;
    record = parent->GetVarRec(componentName, TXVarScalar);
    if (record != nullptr)
        while (err.Is_Err() > errorsBefore)
            err.KillErr(-2);
    return record;
}

// Settles the three names, stores them in the vector, then looks up the scalars and binds them
// only if they agree. After a failed lookup or a mismatch the vector has the new names but its
// component pointers have not been set here.
int TXScheme::FindVectorComponents(TXVector_c* vector, const char* xName, const char* yName,
                                   const char* zName) {
    if (vector == nullptr)
        return -1;
    // A name that cannot be read from the file keeps the vector's own.
    char names[3][TXNameSize] = {{}, {}, {}};
    std::snprintf(names[0], sizeof names[0], "%s", vector->xName);
    std::snprintf(names[1], sizeof names[1], "%s", vector->yName);
    std::snprintf(names[2], sizeof names[2], "%s", vector->zName);
    // The x and y names are used only as a pair; if either is null, all three arguments are
    // ignored and the file's attributes are read.
    if (xName != nullptr && yName != nullptr) {
        std::snprintf(names[0], sizeof names[0], "%s", xName);
        std::snprintf(names[1], sizeof names[1], "%s", yName);
        std::snprintf(names[2], sizeof names[2], "%s", zName != nullptr ? zName : "NULL");
    } else {
        const int ncid = baseFileID;
        const int varId = vector->GetnetCDFVarID();
        if (readComponentName(ncid, varId, "Xcomp", names[0], sizeof names[0]) != 1) {
            std::snprintf(messageText, sizeof messageText, "Unable to read Xcomp for %s",
                          vector->GetVarName());
            ErrorHandler(messageText, "scheme", __LINE__, TXNetCDFReadError);
        }
        readComponentName(ncid, varId, "Ycomp", names[1], sizeof names[1]);
        // The word "NULL" marks a vector without a third component. It is filled in only when the
        // attribute is unreadable and the vector had no z name of its own.
        if (readComponentName(ncid, varId, "Zcomp", names[2], sizeof names[2]) != 1 &&
            names[2][0] == '\0')
            std::snprintf(names[2], sizeof names[2], "NULL");
    }
    vector->SetXCompName(names[0]);
    vector->SetYCompName(names[1]);
    vector->SetZCompName(names[2]);

    auto missing = [this]() {
        if (derivedFlag != 0 && GetParentDatasetPointer() == nullptr)
            return ErrorHandler("Parent Dataset must be open to read derived vectors", "scheme",
                                __LINE__, TXGeneralError);
        return -1;
    };
    TXVar_c* x = GetVectorComponentRec(names[0]);
    TXVar_c* y = GetVectorComponentRec(names[1]);
    if (x == nullptr || y == nullptr)
        return missing();
    // Sizes are compared for frame 0 only. Element ids index a scheme's own element table, so they
    // are not compared in a derived scheme, whose components may come from its parent.
    auto matches = [this, x](TXVar_c* other) {
        return other->GetSizeofVarFramePoints(0) == x->GetSizeofVarFramePoints(0) &&
               (derivedFlag != 0 || other->GetElementID() == x->GetElementID());
    };
    auto mismatch = [this, vector]() {
        std::snprintf(messageText, sizeof messageText, "Vector: %s has mismatched Scalars",
                      vector->GetVarName());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    };
    if (!matches(y))
        return mismatch();
    if (std::strcmp(names[2], "NULL") == 0) {
        vector->SetComponents(x, y, nullptr);
        return 1;
    }
    TXVar_c* z = GetVectorComponentRec(names[2]);
    if (z == nullptr)
        return missing();
    if (!matches(z))
        return mismatch();
    vector->SetComponents(x, y, z);
    return 1;
}

// Reads each component into scratch space and stores the root of the summed squares per point:
// components 3 and 4 give 5. values needs room for one float per point of the ranges.
int TXScheme::GetVector(TXVector_c* vector, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, float* values) {
    if (vector == nullptr || vector->IsVector() == 0 || values == nullptr)
        return ErrorHandler("Invalid Parameter ", "scheme", __LINE__, TXGeneralError);
    TXVar_c* components[3] = {vector->GetXComponent(), vector->GetYComponent(),
                              vector->GetZComponent()};
    if (components[0] == nullptr || components[1] == nullptr) {
        std::snprintf(messageText, sizeof messageText, "Vector Info Invalid %s",
                      vector->GetVarName());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    // The point counts and the component reads below depend on a current frame, so frame 0 is read
    // if there is none yet.
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    // Axes the scheme lacks are pinned to index 0 and so count as one point in the product below.
    if (numberOfDimensions < 2)
        fromY = toY = 0;
    if (numberOfDimensions < 3)
        fromZ = toZ = 0;
    // The last-index marker must be resolved before the negative test. With 81 points it becomes
    // 80; with 0 points it becomes -1 and is rejected.
    if (toX == TXLastIndex)
        toX = readXPoints - 1;
    if (toY == TXLastIndex && numberOfDimensions >= 2)
        toY = readYPoints - 1;
    if (toZ == TXLastIndex && numberOfDimensions >= 3)
        toZ = readZPoints - 1;
    if (toX < 0 || toY < 0 || toZ < 0)
        return ErrorHandler("Indices < 0", "scheme", __LINE__, TXInvalidIdOrIndex);

    // Points along each axis, each up to 2^32: a product past the range
    // needs more than any buffer holds.
    const int64_t n = txCheckedProduct({std::llabs(static_cast<int64_t>(toX) - fromX) + 1,
                                        std::llabs(static_cast<int64_t>(toY) - fromY) + 1,
                                        std::llabs(static_cast<int64_t>(toZ) - fromZ) + 1})
                          .value_or(INT64_MAX);
    const int count = components[2] != nullptr ? 3 : 2;
    // The lenders are declared outside the loop because the scratch pointers taken from them are
    // used until the method returns.
    UseBuffer_c lenders[3] = {UseBuffer_c(this), UseBuffer_c(this), UseBuffer_c(this)};
    float* scratch[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < count; ++c) {
        // Allocate takes a 32-bit byte count. The largest n let through, 536870901, needs
        // 2147483644 bytes, just under INT32_MAX; an overflowed product, held as INT64_MAX, is
        // refused here too.
        Buffer_c* buffer = n > (INT32_MAX - 40) / 4 ? nullptr : lenders[c].GetBuf();
        if (buffer != nullptr)
            scratch[c] = static_cast<float*>(buffer->Allocate(static_cast<int32_t>(n * 4 + 40)));
        if (scratch[c] == nullptr)
            return ErrorHandler("A call to allocate memory has failed", "scheme", __LINE__,
                                TXGeneralError);
    }
    for (int c = 0; c < count; ++c) {
        // The id must be looked up in the scheme that owns the component, which may be the parent.
        // File -1 makes that scheme use its own current file and frame.
        TXScheme* owner = components[c]->GetScheme() != nullptr ? components[c]->GetScheme() : this;
        if (owner->SCRead(-1, components[c]->GetVarID(), readFrame, fromX, toX, fromY, toY, fromZ,
                          toZ, scratch[c]) == -1)
            return -1;
    }
    for (int64_t i = 0; i < n; ++i) {
        bool valid = true;
        // Squares can exceed the range of float: 1e30 squared is 1e60, although the root fits
        // again.
        long double sum = 0.0L;
        for (int c = 0; c < count; ++c) {
            const float v = scratch[c][i];
            // One invalid component makes the whole point missing, and it then receives the
            // vector's fill value instead of a partial magnitude.
            if (components[c]->IsValueValid(&v) != 1)
                valid = false;
            sum += static_cast<long double>(v) * v;
        }
        if (valid)
            values[i] = static_cast<float>(std::sqrt(sum));
        else
            vector->AssignFill(&values[i]);
    }
    return 1;
}
