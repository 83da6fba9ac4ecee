// Flat functions of discrete schemes (and of particle and TIN schemes, which
// are discrete schemes too): frames, point locations and counts, values by
// point, groups, lines and tags.
#include <cstring>
#include <string>

#include "flat/scheme_access.h"
#include "tolix/discrete.h"
#include "tolix/tolixc.h"

namespace {

constexpr const char* Discrete = "discrete";

// Each flat function below except mFormatTagString runs through here. txWithKind gets the
// identifier, the kind wanted and -1 as the failure value, and the callback receives the scheme as
// a TXDiscrete reference. Argument checks therefore sit inside the callbacks, where they run only
// once there is a scheme to work on, and they return the same -1. Counts, flags and status codes
// all travel back as this one int.
template <class Call> int withDiscrete(int id, Call call) {
    return txWithKind<TXDiscrete, int>(id, Discrete, -1, call);
}

// Records the error through txPointerGiven when the pointer is null, so a caller only has to
// return -1.
bool valuesGiven(const void* values) {
    return txPointerGiven(values, "values");
}
// The name is tested first and && stops at the first failure, so when both pointers are null only
// the missing variable name is reported.
bool nameAndValues(const char* name, const void* values) {
    return txPointerGiven(name, "variable name") && valuesGiven(values);
}

// The variable of a group: the name itself when it begins with "Group-",
// otherwise "Group-" and the name.  Built whole, whatever its length.
std::string groupVariable(const char* group) {
    // Constructing a std::string from a null pointer is undefined, so a null group is turned into
    // an empty name, which the next line makes into plain "Group-".
    const std::string name = group != nullptr ? group : "";
    // compare(0, 6, ...) copes with names shorter than six characters: "Gro" simply differs and
    // becomes "Group-Gro". The match is case-sensitive, so "Group-A" stays as it is, "A" becomes
    // "Group-A" and "group-A" becomes "Group-group-A".
    return name.compare(0, 6, "Group-") == 0 ? name : "Group-" + name;
}

} // namespace

// ---- Frames, locations and counts ------------------------------------------

extern "C" int mdStartFrameWCust(int id, int32_t points) {
    // The first argument is fixed at -1, so a caller of the flat function chooses only the number
    // of points.
    return withDiscrete(id, [&](TXDiscrete& s) { return s.StartFrameWrite(-1, points); });
}
extern "C" int mdSetXYZLocation(int id, int32_t point, float x, float y, float z) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.SetXYZLocation(point, x, y, z); });
}
// Takes the coordinates as one array. The pointer is tested here, before the overload of
// SetXYZLocation that takes an array is called.
extern "C" int mdSetXYZLocation3(int id, int32_t point, const float* xyz) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(xyz, "location") ? s.SetXYZLocation(point, xyz) : -1;
    });
}
// The three arrays go to the method as they came. Unlike the form with a single xyz array, this
// one does not test them for null, so how a null array is treated is decided by SetXYZLocations.
extern "C" int mdSetXYZLocations(int id, int32_t first, int32_t last, float* x, float* y,
                                 float* z) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.SetXYZLocations(first, last, x, y, z); });
}
extern "C" int mdSetXYZLocations3(int id, int32_t first, int32_t last, const float* xyz) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(xyz, "locations") ? s.SetXYZLocations(first, last, xyz) : -1;
    });
}
extern "C" int mGetPointLocation(int id, int32_t point, float* x, float* y, float* z) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.GetPointLocation(point, x, y, z); });
}
// The result is written into the caller's array, which needs room for the three coordinates of the
// point.
extern "C" int mGetPointLocation3(int id, int32_t point, float* xyz) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(xyz, "location") ? s.GetPointLocation(point, xyz) : -1;
    });
}
extern "C" int mGetPointLocations(int id, int32_t first, int32_t last, float* x, float* y,
                                  float* z) {
    return withDiscrete(id,
                        [&](TXDiscrete& s) { return s.GetPointLocations(first, last, x, y, z); });
}
// Uses the single-array overload of GetPointLocations. No array length is passed, so the caller
// must size xyz for the whole range from first to last before calling.
extern "C" int mGetPointLocations3(int id, int32_t first, int32_t last, float* xyz) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(xyz, "locations") ? s.GetPointLocations(first, last, xyz) : -1;
    });
}
extern "C" int32_t mdGetNumPoints(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.GetNumPoints(); });
}
// Passing the frame selects the other overload of GetNumPoints; mdGetNumPoints calls the one
// without arguments.
extern "C" int32_t mdGetNumPointsF(int id, int32_t frame) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.GetNumPoints(frame); });
}
// The order of the outputs matters: the largest count comes first, then the smallest. Both
// pointers are handed on untested.
extern "C" int mdGetNumPointsMaxMin(int id, int32_t* most, int32_t* fewest) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.GetNumPointsMaxMin(most, fewest); });
}

// ---- Values by point ---------------------------------------------------------

extern "C" int mdWriteScalarPoint(int id, const char* name, int32_t point, float value) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(name, "variable name") ? s.WriteScalarPoint(name, point, value) : -1;
    });
}
extern "C" int mdWriteScalarPointI(int id, int varId, int32_t point, float value) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.WriteScalarPoint(varId, point, value); });
}
extern "C" int mdWriteScalarArray(int id, const char* name, int32_t first, int32_t last,
                                  const float* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return nameAndValues(name, values) ? s.WriteScalarArray(name, first, last, values) : -1;
    });
}
extern "C" int mdWriteScalarArrayI(int id, int varId, int32_t first, int32_t last,
                                   const float* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return valuesGiven(values) ? s.WriteScalarArray(varId, first, last, values) : -1;
    });
}
// The value is an untyped pointer, so the compiler cannot check it against the variable. The
// caller must point to data of the type that WriteVarCell expects for that variable.
extern "C" int mdWriteVarCell(int id, const char* name, int32_t point, int32_t element,
                              const void* value) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return nameAndValues(name, value) ? s.WriteVarCell(name, point, element, value) : -1;
    });
}
extern "C" int mdWriteVarCellI(int id, int varId, int32_t point, int32_t element,
                               const void* value) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return valuesGiven(value) ? s.WriteVarCell(varId, point, element, value) : -1;
    });
}
// Two ranges are passed, points first and then elements. Swapping them would still compile, since
// all four are int32_t.
extern "C" int mdWriteVarArray(int id, const char* name, int32_t first, int32_t last,
                               int32_t fromElement, int32_t toElement, const void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return nameAndValues(name, values)
                   ? s.WriteVarArray(name, first, last, fromElement, toElement, values)
                   : -1;
    });
}
extern "C" int mdWriteVarArrayI(int id, int varId, int32_t first, int32_t last, int32_t fromElement,
                                int32_t toElement, const void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return valuesGiven(values)
                   ? s.WriteVarArray(varId, first, last, fromElement, toElement, values)
                   : -1;
    });
}
// Here the elements are given as a count, not as a from and to pair as in mdWriteVarArray.
extern "C" int mdWriteVarPoint(int id, const char* name, int32_t point, int count,
                               const void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return nameAndValues(name, values) ? s.WriteVarPoint(name, point, count, values) : -1;
    });
}
extern "C" int mdWriteVarPointI(int id, int varId, int32_t point, int count, const void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return valuesGiven(values) ? s.WriteVarPoint(varId, point, count, values) : -1;
    });
}
extern "C" int mdGetScalar(int id, const char* name, int32_t first, int32_t last, float* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return nameAndValues(name, values) ? s.GetScalar(name, first, last, values) : -1;
    });
}
// This number is passed on as an index, while mdGetVarAsScalar below passes a varId to a different
// method. Do not assume that a number valid for one means the same to the other.
extern "C" int mdGetScalarI(int id, int index, int32_t first, int32_t last, float* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return valuesGiven(values) ? s.GetScalar(index, first, last, values) : -1;
    });
}
extern "C" int mdGetVarAsScalar(int id, int varId, int32_t first, int32_t last, float* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return valuesGiven(values) ? s.GetVarAsScalar(varId, first, last, values) : -1;
    });
}
// The output is untyped as well: the caller's buffer must suit the type of the variable and hold
// the elements asked for at each point of the range.
extern "C" int mdGetVar(int id, const char* name, int32_t first, int32_t last, int32_t fromElement,
                        int32_t toElement, void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return nameAndValues(name, values)
                   ? s.GetVar(name, first, last, fromElement, toElement, values)
                   : -1;
    });
}
extern "C" int mdGetVarI(int id, int varId, int32_t first, int32_t last, int32_t fromElement,
                         int32_t toElement, void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return valuesGiven(values) ? s.GetVar(varId, first, last, fromElement, toElement, values)
                                   : -1;
    });
}

// Per-point extremes over all frames of a point range, by name or position.
#define TX_DISCRETE_EXTREMES(Flat, Method)                                                         \
    extern "C" int Flat(int id, const char* name, int32_t first, int32_t last, float* values) {    \
        return withDiscrete(id, [&](TXDiscrete& s) {                                               \
            return nameAndValues(name, values) ? s.Method(name, first, last, values) : -1;         \
        });                                                                                        \
    }                                                                                              \
    extern "C" int Flat##I(int id, int index, int32_t first, int32_t last, float* values) {        \
        return withDiscrete(id, [&](TXDiscrete& s) {                                               \
            return valuesGiven(values) ? s.Method(index, first, last, values) : -1;                \
        });                                                                                        \
    }

TX_DISCRETE_EXTREMES(mdGetScalarMax, GetScalarMax)
TX_DISCRETE_EXTREMES(mdGetScalarMin, GetScalarMin)
TX_DISCRETE_EXTREMES(mdGetVectorMax, GetVectorMax)
TX_DISCRETE_EXTREMES(mdGetVectorMin, GetVectorMin)
#undef TX_DISCRETE_EXTREMES

extern "C" int mdGetSubstance(int id, int32_t first, int32_t last, short* ids) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(ids, "substances") ? s.GetSubstance(first, last, ids) : -1;
    });
}
extern "C" int mdWriteSubstance(int id, int32_t first, int32_t last, const short* ids) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(ids, "substances") ? s.WriteSubstance(first, last, ids) : -1;
    });
}

// ---- Groups ------------------------------------------------------------------

extern "C" int mdDefineGroup(int id, const char* name, int entries, int depth,
                             const char* comment) {
    // The checks run left to right and stop at the first failure, so one error is recorded and
    // DefineGroup is not reached. The group name is required and has its own limit,
    // TXGroupNameLength. The comment is optional, because txTextFits accepts null.
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(name, "group name") &&
                       txTextFits(name, TXGroupNameLength, "group name") &&
                       txTextFits(comment, TXNameLength, "comment")
                   ? s.DefineGroup(name, entries, depth, comment)
                   : -1;
    });
}
extern "C" int mdGetNumGroups(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.GetNumGroups(); });
}
extern "C" int mdGroupInq(int id, const char* name, int* entries, int* depth, int32_t* fill) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(name, "group name") ? s.GroupInq(name, entries, depth, fill) : -1;
    });
}
// The name is a writable buffer here, and its size is not passed along, so providing enough room
// is up to the caller.
extern "C" int mdGroupInqI(int id, int index, char* name, int* entries, int* depth, int32_t* fill) {
    return withDiscrete(
        id, [&](TXDiscrete& s) { return s.GroupInq(index, name, entries, depth, fill); });
}
extern "C" int mdGetGroupEntry(int id, const char* name, int entry, int first, int last,
                               int32_t* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(name, "group name") && valuesGiven(values)
                   ? s.GetGroupEntry(name, entry, first, last, values)
                   : -1;
    });
}
// Only the group name is refused when null. A null variable name, long name or comment gets past
// txTextFits and reaches DefineGroupVar as null. The type arrives as a plain int and is cast to
// nc_type without a check of its value.
extern "C" int mDefineGroupVar(int id, const char* group, const char* name, const char* text,
                               int type, int depth, int timeVarying, const char* comment) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(group, "group name") &&
                       txTextFits(name, TXNameLength, "variable name") &&
                       txTextFits(text, TXNameLength, "long name") &&
                       txTextFits(comment, TXNameLength, "comment")
                   ? s.DefineGroupVar(group, name, text, static_cast<nc_type>(type), depth,
                                      timeVarying, comment)
                   : -1;
    });
}
extern "C" int mDefineGroupVarI(int id, int group, const char* name, const char* text, int type,
                                int depth, int timeVarying, const char* comment) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return s.DefineGroupVar(group, name, text, static_cast<nc_type>(type), depth, timeVarying,
                                comment);
    });
}
extern "C" int mdWriteGroupEntry(int id, const char* group, int32_t point, int32_t fromElement,
                                 int32_t toElement, const void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        if (!valuesGiven(values))
            return -1;
        // The group is not tested for null: groupVariable turns null into "Group-", and that name
        // goes to the write. The local string owns the characters that c_str() points to during
        // the call.
        const std::string name = groupVariable(group);
        // The TXScheme:: prefix selects the base class method with its longer argument list
        // instead of the six-argument WriteVarArray used elsewhere in these functions. The point
        // is given as both ends of the range. For group "A", point 5 and elements 0 to 2, the
        // arguments are "Group-A", 5, 5, 0, 2, four zeros and the values.
        return s.TXScheme::WriteVarArray(name.c_str(), point, point, fromElement, toElement, 0, 0,
                                         0, 0, values);
    });
}
extern "C" int mdWriteGroup(int id, const char* group, int32_t first, int32_t last,
                            int32_t fromElement, int32_t toElement, const void* values) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        if (!valuesGiven(values))
            return -1;
        // Same path as mdWriteGroupEntry but with a real point range; with first equal to last,
        // both functions make the same call.
        const std::string name = groupVariable(group);
        return s.TXScheme::WriteVarArray(name.c_str(), first, last, fromElement, toElement, 0, 0, 0,
                                         0, values);
    });
}

// ---- Lines and tags ------------------------------------------------------------

extern "C" int mConfigureLines(int id, int32_t lines, int timeVarying) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.ConfigureLines(lines, timeVarying); });
}
// The count comes before the frame, here and in mSetNumTagsforFrame. Both are int32_t, so a swap
// would go unnoticed by the compiler.
extern "C" int mSetNumLinesforFrame(int id, int32_t lines, int32_t frame) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.SetNumLinesforFrame(lines, frame); });
}
extern "C" int mWriteLineNodeIDs(int id, int32_t first, int32_t last, const int32_t* nodeIds) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(nodeIds, "node identifiers")
                   ? s.WriteLineNodeIDs(first, last, nodeIds)
                   : -1;
    });
}
extern "C" int mGetLineNodeIDs(int id, int32_t first, int32_t last, int32_t* nodeIds) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(nodeIds, "node identifiers") ? s.GetLineNodeIDs(first, last, nodeIds)
                                                           : -1;
    });
}
extern "C" int32_t mGetNumLines(int id, int32_t frame) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.GetNumLines(frame); });
}
extern "C" int mGetNumLineVars(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.GetNumLineVars(); });
}
// No length goes with the array, so the caller must make it large enough beforehand.
extern "C" int mGetLineVarIDs(int id, int* ids) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.GetLineVarIDs(ids); });
}
// The failure value -1 is non-zero, so a caller must not take every non-zero result for a yes. The
// same holds for mAreTagValuesTimeVariable and mAreTagNodeIDsTimeVariable.
extern "C" int mAreLinesTimeVariable(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.AreLinesTimeVariable(); });
}

// A null long name passes the length test and is handed on. The counts, flags and maximum length
// are not checked at this level.
extern "C" int mConfigureTags(int id, const char* longName, int32_t tags, int idsTimeVarying,
                              int textsTimeVarying, int maxLength) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return !(txTextFits(longName, TXNameLength, "long name"))
                   ? -1
                   : s.ConfigureTags(longName, tags, idsTimeVarying, textsTimeVarying, maxLength);
    });
}
extern "C" int mSetNumTagsforFrame(int id, int32_t tags, int32_t frame) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.SetNumTagsforFrame(tags, frame); });
}
extern "C" int mWriteTagNodeIDs(int id, int32_t first, int32_t last, const int32_t* nodeIds) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(nodeIds, "node identifiers") ? s.WriteTagNodeIDs(first, last, nodeIds)
                                                           : -1;
    });
}
extern "C" int mGetTagNodeIDs(int id, int32_t first, int32_t last, int32_t* nodeIds) {
    return withDiscrete(id, [&](TXDiscrete& s) {
        return txPointerGiven(nodeIds, "node identifiers") ? s.GetTagNodeIDs(first, last, nodeIds)
                                                           : -1;
    });
}
extern "C" int32_t mGetNumTags(int id, int32_t frame) {
    return withDiscrete(id, [&](TXDiscrete& s) { return s.GetNumTags(frame); });
}
extern "C" int mAreTagValuesTimeVariable(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.AreTagValuesTimeVariable(); });
}
extern "C" int mAreTagNodeIDsTimeVariable(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.AreTagNodeIDsTimeVariable(); });
}
extern "C" int32_t mGetMaxTagLength(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.GetMaxTagLength(); });
}
extern "C" int mGetTagVarID(int id) {
    return withDiscrete(id, [](TXDiscrete& s) { return s.GetTagVarID(); });
}

// Tidies an array of fixed-width tags in place and needs no scheme. The fields lie end to end,
// width bytes each, so tags must hold count times width bytes. Afterwards each field ends in a nul
// and has only nuls behind its text. With width 8, "AB" and six blanks become "AB" and six nuls.
extern "C" int mFormatTagString(char* tags, int count, int width) {
    // A width below 1 would put field[width - 1] in front of the field. These cases return 1 just
    // like a normal run, so the result does not tell whether anything was changed. A count of zero
    // or less simply skips the loop.
    if (tags == nullptr || width < 1)
        return 1;
    for (int k = 0; k < count; ++k) {
        // Both factors are widened before multiplying, since the offset can exceed an int: 70000
        // times 40000 is 2800000000.
        char* field = tags + static_cast<size_t>(k) * static_cast<size_t>(width);
        // The last byte is given up for the terminator, so a tag that fills its field loses its
        // final character: with width 8, "ABCDEFGH" becomes "ABCDEFG".
        field[width - 1] = '\0';
        // The search leaves out the last byte, which was just set to nul. Including it would
        // always give a hit, and the blank trimming below would never run. With width 1 the length
        // is 0, nothing is found and the field is just empty.
        char* nul = static_cast<char*>(std::memchr(field, '\0', static_cast<size_t>(width - 1)));
        if (nul != nullptr) {
            // Clears from the first nul to the end of the field, wiping leftovers behind the text.
            // With width 8 and a nul at position 3, that is 5 bytes, positions 3 to 7.
            std::memset(nul, '\0', static_cast<size_t>(field + width - nul));
            // A field that had its own nul keeps any blanks in front of it; only fields without
            // one are trimmed.
            continue;
        }
        // Works backwards from the byte before the terminator and stops at the first non-blank, so
        // leading and inner blanks survive. An all-blank field becomes empty, with i >= 0 ending
        // the loop.
        for (int i = width - 2; i >= 0 && field[i] == ' '; --i)
            field[i] = '\0';
    }
    return 1;
}
