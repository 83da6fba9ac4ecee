#pragma once

// Makes the in-memory record of a variable from its kind flags and its
// storage type: mask conditions, vectors and scalars by their flag, other
// variables by type (text is kept as bytes).  Null for a type that is not a
// netCDF value type, or when memory runs out.

#include <netcdf.h>

#include <cstdint>
#include <memory>
#include <new>

#include "tolix/mask_condition.h"
#include "tolix/scalars_vectors.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"

inline std::unique_ptr<TXVar_c> TXMakeVarRecord(uint32_t flags, nc_type storage) {
    if ((flags & TXVarMaskCondition) != 0)
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXMaskCondition_c());
    if ((flags & TXVarVector) != 0)
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXVector_c());
    if ((flags & TXVarScalar) != 0)
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXScalar_c());
    switch (storage) {
    case NC_BYTE:
    case NC_CHAR:
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXByteVar_c());
    case NC_SHORT:
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXShortVar_c());
    case NC_INT:
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXLongVar_c());
    case NC_FLOAT:
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXFloatVar_c());
    case NC_DOUBLE:
        return std::unique_ptr<TXVar_c>(new (std::nothrow) TXDoubleVar_c());
    default:
        return nullptr;
    }
}
