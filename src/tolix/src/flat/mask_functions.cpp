// Flat functions of the data masks of every scheme kind: conditions, the
// visual mask, mask variables of scalars and their values.
#include "flat/scheme_access.h"
#include "tolix/tolixc.h"

// Gives C callers access to the data masks of a scheme of any kind. Each call reaches its scheme
// through txWithScheme, directly or by way of a sibling, so an unknown identifier or a caught
// exception ends in -1. When the checks pass, the scheme's own method decides the result, and no
// mask state is kept here. The checks made on the way are the length of condition texts and the
// null test on arrays of mask values.
extern "C" int mConfigureMasking(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.ConfigureMasking(); });
}
extern "C" int mExistsMaskforScheme(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.ExistsMaskforScheme(); });
}
// Same answer as mExistsMaskforScheme under a second name, so a change there reaches the callers
// of both.
extern "C" int mExistsMaskData(int id) {
    return mExistsMaskforScheme(id);
}
extern "C" int mExistsMaskforVar(int id, int varId) {
    return txWithScheme(id, [&](TXScheme& s) { return s.ExistsMaskforVar(varId); });
}
extern "C" int mToggleAutomaticVarMasking(int id, int on) {
    return txWithScheme(id, [&](TXScheme& s) { return s.ToggleAutomaticVarMasking(on); });
}
extern "C" int mGetNumMaskConditions(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetNumMaskConditions(); });
}
extern "C" int mMaskConditionInq(int id, int index, char* name, char* longName, char* message,
                                 char* comment, short* badDataFlag, short* storedValue) {
    // The output pointers go on as given, so MaskConditionInq decides which of them may be null.
    return txWithScheme(id, [&](TXScheme& s) {
        return s.MaskConditionInq(index, name, longName, message, comment, badDataFlag,
                                  storedValue);
    });
}
extern "C" int mDefineMaskCondition(int id, const char* name, const char* longName,
                                    const char* message, const char* comment, int badDataFlag,
                                    short* index) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The texts are tested in order and the first one that is too long stops the chain, so the
        // error text names that one and no condition is defined. A null text counts as fitting and
        // is passed on. The flag arrives as int and is narrowed to short, so it has to lie in the
        // range of short to keep its value.
        return !(txTextFits(name, TXNameLength, "condition name") &&
                 txTextFits(longName, TXNameLength, "long name") &&
                 txTextFits(message, TXNameLength, "message") &&
                 txTextFits(comment, TXNameLength, "comment"))
                   ? -1
                   : s.DefineMaskCondition(name, longName, message, comment,
                                           static_cast<short>(badDataFlag), index);
    });
}
extern "C" int mDefineVisualMask(int id, short* index) {
    return txWithScheme(id, [&](TXScheme& s) { return s.DefineVisualMaskCondition(index); });
}
extern "C" int mConfigureVarMask(int id, int varId, int timeVarying) {
    return txWithScheme(id, [&](TXScheme& s) { return s.ConfigureVarMask(varId, timeVarying); });
}
extern "C" int mWriteVarMask(int id, int varId, int32_t first, int32_t last, const short* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        // A null array gives -1 before the scheme is asked to write; the variable and the range
        // are left for WriteVarMask to judge.
        return txPointerGiven(values, "mask values") ? s.WriteVarMask(varId, first, last, values)
                                                     : -1;
    });
}
extern "C" int mGetVarMask(int id, int varId, int32_t first, int32_t last, short* values) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(values, "mask values") ? s.GetVarMask(varId, first, last, values)
                                                     : -1;
    });
}
