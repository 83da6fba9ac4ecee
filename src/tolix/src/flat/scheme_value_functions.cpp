// Flat functions that write and read a scheme's values: scalar and variable
// writes into the frame being written, reads of the read frame, per-point and
// global extremes, the max/min records and substances.
#include "flat/scheme_access.h"
#include "tolix/tolixc.h"

namespace {

// A write or read of values named by a variable name: both must be given.
bool nameAndValues(const char* name, const void* values) {
    // The name is tested first and && stops at the first failure, so a call with both pointers
    // missing is refused over the name and the test of the values does not run.
    return txPointerGiven(name, "variable name") && txPointerGiven(values, "values");
}

} // namespace

// A missing name ends the call with -1 before the scheme's method is reached. The value comes by
// copy, so there is no second pointer to test and nameAndValues is not needed.
extern "C" int mWriteScalarPoint(int id, const char* name, int32_t i, int32_t j, int32_t k,
                                 float value) {
    // The lambda holds this function's own parameters by reference, so it is good only while the
    // call lasts. It must run inside txWithScheme and must not be kept for later; the same goes
    // for the other lambdas here that capture with [&].
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(name, "variable name") ? s.WriteScalarPoint(name, i, j, k, value)
                                                     : -1;
    });
}
// The variable is chosen by number and the value comes by copy, so no pointer needs a test. The
// int first argument selects another WriteScalarPoint overload than the one that takes a name.
extern "C" int mWriteScalarPointI(int id, int varId, int32_t i, int32_t j, int32_t k, float value) {
    return txWithScheme(id, [&](TXScheme& s) { return s.WriteScalarPoint(varId, i, j, k, value); });
}
// The six bounds go on in the order from, to for X, Y and Z. No array length is taken, so the
// caller must supply as many values as the scheme reads for that range.
extern "C" int mWriteScalarArray(int id, const char* name, int32_t fromX, int32_t toX,
                                 int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ,
                                 const float* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return nameAndValues(name, values)
                   ? s.WriteScalarArray(name, fromX, toX, fromY, toY, fromZ, toZ, values)
                   : -1;
    });
}
// Only the values need a pointer test, because varId is a plain number. It goes to the scheme
// unchecked, so judging whether such a variable exists is left to WriteScalarArray.
extern "C" int mWriteScalarArrayI(int id, int varId, int32_t fromX, int32_t toX, int32_t fromY,
                                  int32_t toY, int32_t fromZ, int32_t toZ, const float* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(values, "values")
                   ? s.WriteScalarArray(varId, fromX, toX, fromY, toY, fromZ, toZ, values)
                   : -1;
    });
}
// The values arrive and leave as const void*, so the compiler cannot catch an array whose element
// type differs from the variable's. The count is handed on as given and is not compared with
// anything here.
extern "C" int mWriteVarPoint(int id, const char* name, int32_t i, int32_t j, int32_t k, int count,
                              const void* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return nameAndValues(name, values) ? s.WriteVarPoint(name, i, j, k, count, values) : -1;
    });
}
extern "C" int mWriteVarPointI(int id, int varId, int32_t i, int32_t j, int32_t k, int count,
                               const void* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(values, "values") ? s.WriteVarPoint(varId, i, j, k, count, values)
                                                : -1;
    });
}
// Besides the three grid ranges there is a fourth range, over the elements of each point. All
// eight bounds are int32_t, so a swapped pair still compiles; keep the order when changing this
// call.
extern "C" int mWriteVarArray(int id, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                              int32_t toY, int32_t fromZ, int32_t toZ, int32_t fromElement,
                              int32_t toElement, const void* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return nameAndValues(name, values) ? s.WriteVarArray(name, fromX, toX, fromY, toY, fromZ,
                                                             toZ, fromElement, toElement, values)
                                           : -1;
    });
}
extern "C" int mWriteVarArrayI(int id, int varId, int32_t fromX, int32_t toX, int32_t fromY,
                               int32_t toY, int32_t fromZ, int32_t toZ, int32_t fromElement,
                               int32_t toElement, const void* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(values, "values")
                   ? s.WriteVarArray(varId, fromX, toX, fromY, toY, fromZ, toZ, fromElement,
                                     toElement, values)
                   : -1;
    });
}

// Here the array is output: the scheme fills it, so it is not const and the caller must own enough
// room for the whole range. Nothing here tells the scheme how large the array is.
extern "C" int mGetScalar(int id, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                          int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return nameAndValues(name, values)
                   ? s.GetScalar(name, fromX, toX, fromY, toY, fromZ, toZ, values)
                   : -1;
    });
}
// This goes by index while mGetVarAsScalar goes by varId. The two numbers reach different methods
// and no conversion between them is made here, so they must not be taken for one another.
extern "C" int mGetScalarI(int id, int index, int32_t fromX, int32_t toX, int32_t fromY,
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(values, "values")
                   ? s.GetScalar(index, fromX, toX, fromY, toY, fromZ, toZ, values)
                   : -1;
    });
}
// The caller gets float values whatever array type it would need with mGetVar, which is why the
// parameter is float* and not void*.
extern "C" int mGetVarAsScalar(int id, int varId, int32_t fromX, int32_t toX, int32_t fromY,
                               int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(values, "values")
                   ? s.GetVarAsScalar(varId, fromX, toX, fromY, toY, fromZ, toZ, values)
                   : -1;
    });
}
// The output is untyped, so the caller has to know the variable's type and size the array by it;
// the grid and element bounds alone do not give the number of bytes.
extern "C" int mGetVar(int id, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                       int32_t toY, int32_t fromZ, int32_t toZ, int32_t fromElement,
                       int32_t toElement, void* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return nameAndValues(name, values) ? s.GetVar(name, fromX, toX, fromY, toY, fromZ, toZ,
                                                      fromElement, toElement, values)
                                           : -1;
    });
}
extern "C" int mGetVarI(int id, int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, int32_t fromElement, int32_t toElement,
                        void* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(values, "values") ? s.GetVar(varId, fromX, toX, fromY, toY, fromZ,
                                                           toZ, fromElement, toElement, values)
                                                : -1;
    });
}
extern "C" int mGetVarMaxMinI(int id, int varId, int which, int32_t fromX, int32_t toX,
                              int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ,
                              float* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The selector is reduced to two values before the scheme sees it: only 1 stays 1, and
        // anything else becomes 0. So 1 gives 1, while 0, 2 and -1 all give 0, and no selector is
        // refused as out of range.
        return txPointerGiven(values, "values")
                   ? s.GetVarMaxMin(varId, which == 1 ? 1 : 0, fromX, toX, fromY, toY, fromZ, toZ,
                                    values)
                   : -1;
    });
}

// Only the name is tested here. The max and min pointers go to the scheme exactly as given, so
// what a null one means is decided by GetScGlobalMaxMin.
extern "C" int mGetScGlobalMaxMin(int id, const char* name, float* max, float* min) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(name, "variable name") ? s.GetScGlobalMaxMin(name, max, min) : -1;
    });
}
extern "C" int mGetScGlobalMaxMinI(int id, int index, float* max, float* min) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetScGlobalMaxMin(index, max, min); });
}
extern "C" int mGetVeGlobalMaxMin(int id, const char* name, float* max, float* min) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(name, "vector name") ? s.GetVeGlobalMaxMin(name, max, min) : -1;
    });
}
// An index needs no pointer test, so the call goes straight on. Scalars and vectors have separate
// methods, so an index meant for mGetScGlobalMaxMinI must not be used here.
extern "C" int mGetVeGlobalMaxMinI(int id, int index, float* max, float* min) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetVeGlobalMaxMin(index, max, min); });
}

// Per-point extremes over all frames, by name or by list position.
#define TX_EXTREME_FUNCTIONS(Flat, Method)                                                         \
    extern "C" int Flat(int id, const char* name, int32_t fromX, int32_t toX, int32_t fromY,       \
                        int32_t toY, int32_t fromZ, int32_t toZ, float* values) {                  \
        return txWithScheme(id, [&](TXScheme& s) {                                                 \
            return nameAndValues(name, values)                                                     \
                       ? s.Method(name, fromX, toX, fromY, toY, fromZ, toZ, values)                \
                       : -1;                                                                       \
        });                                                                                        \
    }                                                                                              \
    extern "C" int Flat##I(int id, int index, int32_t fromX, int32_t toX, int32_t fromY,           \
                           int32_t toY, int32_t fromZ, int32_t toZ, float* values) {               \
        return txWithScheme(id, [&](TXScheme& s) {                                                 \
            return txPointerGiven(values, "values")                                                \
                       ? s.Method(index, fromX, toX, fromY, toY, fromZ, toZ, values)               \
                       : -1;                                                                       \
        });                                                                                        \
    }

TX_EXTREME_FUNCTIONS(mGetScalarMax, GetScalarMax)
TX_EXTREME_FUNCTIONS(mGetScalarMin, GetScalarMin)
TX_EXTREME_FUNCTIONS(mGetVectorMax, GetVectorMax)
TX_EXTREME_FUNCTIONS(mGetVectorMin, GetVectorMin)
#undef TX_EXTREME_FUNCTIONS

extern "C" int mSetMaxMinPath(int id, const char* path) {
    // The path is tested only for being given; its length and whether it can be used are left to
    // SetMaxMinPath.
    return txWithScheme(
        id, [&](TXScheme& s) { return txPointerGiven(path, "path") ? s.SetMaxMinPath(path) : -1; });
}
// The path here is an int that the scheme fills, not the text that mSetMaxMinPath takes, so the
// two calls cannot be paired to save and restore a path.
extern "C" int mMaxMinInq(int id, int* mode, int* path) {
    return txWithScheme(id, [&](TXScheme& s) { return s.MaxMinInq(mode, path); });
}
extern "C" int mConfigureMaxMins(int id, int mode) {
    return txWithScheme(id, [&](TXScheme& s) { return s.ConfigureMaxMins(mode); });
}

extern "C" int mConfigureSubstances(int id, int timeVarying) {
    return txWithScheme(id, [&](TXScheme& s) { return s.ConfigureSubstances(timeVarying); });
}
extern "C" int mDefineSubstance(int id, const char* name, const char* longName, const char* comment,
                                short* index) {
    // The three texts share the limit TXNameLength and are tested in order, stopping at the first
    // that does not fit. Nothing is defined unless all three pass, so a refused call adds no
    // substance. The index pointer is handed on untested.
    return txWithScheme(id, [&](TXScheme& s) {
        return !(txTextFits(name, TXNameLength, "substance name") &&
                 txTextFits(longName, TXNameLength, "long name") &&
                 txTextFits(comment, TXNameLength, "comment"))
                   ? -1
                   : s.DefineSubstance(name, longName, comment, index);
    });
}
extern "C" int mGetNumSubstances(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetNumSubstances(); });
}
extern "C" int mGetSubstanceConfig(int id, int* timeVarying) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetSubstanceConfig(timeVarying); });
}
// The result is a short, so this goes to txWithKind with short named as the result type, where the
// int functions use txWithScheme. The text buffers come without lengths, so the caller must give
// enough room for what the scheme writes.
extern "C" short mSubstanceInqI(int id, short index, char* name, char* units, char* comment) {
    return txWithKind<TXScheme, short>(
        id, "", -1, [&](TXScheme& s) { return s.SubstanceInq(index, name, units, comment); });
}
extern "C" short mSubstanceInq(int id, const char* name, char* units, char* comment) {
    // The lambda states its result as short because the literal -1 is an int and would make the
    // whole conditional an int.
    return txWithKind<TXScheme, short>(id, "", -1, [&](TXScheme& s) -> short {
        return txPointerGiven(name, "substance name") ? s.SubstanceInq(name, units, comment) : -1;
    });
}
// Substances are read as short identifiers, the same type that mDefineSubstance hands back through
// its index. No variable name is involved, so only the array is tested.
extern "C" int mGetSubstance(int id, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                             int32_t fromZ, int32_t toZ, short* ids) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(ids, "substances")
                   ? s.GetSubstance(fromX, toX, fromY, toY, fromZ, toZ, ids)
                   : -1;
    });
}
// The array is const here because it is input. Its bounds have the same order as in mGetSubstance,
// so a range read there can be written back with the same arguments.
extern "C" int mWriteSubstance(int id, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                               int32_t fromZ, int32_t toZ, const short* ids) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(ids, "substances")
                   ? s.WriteSubstance(fromX, toX, fromY, toY, fromZ, toZ, ids)
                   : -1;
    });
}
