// What the flat functions of schemes answer to bad input: identifiers that
// hold no scheme (unknown, negative, closed) for every function alike,
// schemes of the wrong kind, null pointers, over-long names, and closing
// schemes and data sets in any order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "flat_functions_fixture.h"
#include "tolix/handle_tables.h"
#include "tolix/tolixc.h"

namespace {

// Room for whatever a function might write, should it get that far.
struct Buffers {
    // One text buffer serves as many as four string parameters of a single call, as in mScalarInqI
    // and mMaskConditionInq. The overlap does not matter, because a refused call is expected to
    // fill in nothing and the tests never read the text back.
    char text[1024] = {};
    // The same integers stand in for several separate outputs at once, seven of them in
    // mGetTimeBase, and also for arrays of node identifiers passed as input. They start at zero,
    // so a function that did read them would at least find defined values.
    int32_t ints[64] = {};
    // Used both for values handed in, such as those of mWriteSubstance, and for places where a
    // result would go, such as the index from mDefineSubstance.
    short shorts[64] = {};
    // 256 floats are far more than the index ranges in the calls ask for. With the zero ranges of
    // the table below, a function that wrongly went on would stay near the start of the array.
    float floats[256] = {};
    // Besides times and bases, this array is passed where the functions for variables of any type
    // expect their values. Double is the widest element type in this struct, so its size and
    // alignment also suit the narrower ones.
    double doubles[256] = {};
    // Needed by mVarInq and mVarInqI alone, whose last parameter is an unsigned array. The other
    // calls in the table do not touch it.
    uint32_t flags[8] = {};
};

using Call = std::pair<const char*, std::function<bool(int, Buffers&)>>;

// Every scheme-level flat function that takes a scheme identifier; each call
// returns true when it answered failure the way its result type does.
const std::vector<Call>& everySchemeFunction() {
    // The table is built on the first call and kept until the program ends, which is what makes
    // returning a reference to it valid. Its lambdas capture nothing, so they hold no identifier
    // from any test. Each one compares the result inside itself, with -1 for numbers and with
    // nullptr for strings, so callers get one bool whatever the function returns. The other
    // arguments are mere fillers, zeros and "x": a function can only pass if it looks at the
    // identifier before it objects to them. A new entry must name the function in its text, since
    // that is what a failure prints.
    static const std::vector<Call> calls = {
        {"mCloseScheme", [](int s, Buffers&) { return mCloseScheme(s) == -1; }},
        {"mCloseDS", [](int s, Buffers&) { return mCloseDS(s) == -1; }},
        {"mDefineMode", [](int s, Buffers&) { return mDefineMode(s) == -1; }},
        {"mEndDefineMode", [](int s, Buffers&) { return mEndDefineMode(s) == -1; }},
        {"mChangeDSName", [](int s, Buffers&) { return mChangeDSName(s, "x") == -1; }},
        {"mRenameScheme", [](int s, Buffers&) { return mRenameScheme(s, "x") == -1; }},
        {"mRenameDatasetI", [](int s, Buffers&) { return mRenameDatasetI(s, "x") == -1; }},
        {"mCreateDerivedDataset", [](int s, Buffers& b) { return mCreateDerivedDataset(s, 0, "x", 0, b.ints) == -1; }},
        {"mIsDerivedDataset", [](int s, Buffers&) { return mIsDerivedDataset(s) == -1; }},
        {"mSetSource", [](int s, Buffers&) { return mSetSource(s, "x") == -1; }},
        {"mSetModel", [](int s, Buffers&) { return mSetModel(s, "x") == -1; }},
        {"mSetSchemeDescript", [](int s, Buffers&) { return mSetSchemeDescript(s, "x", 0) == -1; }},
        {"mSetDatasetDescript", [](int s, Buffers&) { return mSetDatasetDescript(s, "x", 0) == -1; }},
        {"mGetName", [](int s, Buffers&) { return mGetName(s) == nullptr; }},
        {"mGetType", [](int s, Buffers&) { return mGetType(s) == nullptr; }},
        {"mGetDataClass", [](int s, Buffers&) { return mGetDataClass(s) == nullptr; }},
        {"mGetSchemeSource", [](int s, Buffers&) { return mGetSchemeSource(s) == nullptr; }},
        {"mGetDSSource", [](int s, Buffers&) { return mGetDSSource(s) == nullptr; }},
        {"mGetDatasetSource", [](int s, Buffers&) { return mGetDatasetSource(s) == nullptr; }},
        {"mGetSchemeModel", [](int s, Buffers&) { return mGetSchemeModel(s) == nullptr; }},
        {"mGetDatasetModel", [](int s, Buffers&) { return mGetDatasetModel(s) == nullptr; }},
        {"mGetModel", [](int s, Buffers&) { return mGetModel(s) == nullptr; }},
        {"mGetSchemeDescript", [](int s, Buffers&) { return mGetSchemeDescript(s) == nullptr; }},
        {"mGetDatasetDescript", [](int s, Buffers&) { return mGetDatasetDescript(s) == nullptr; }},
        {"mGetDescript", [](int s, Buffers&) { return mGetDescript(s) == nullptr; }},
        {"mSetBufferWrite", [](int s, Buffers&) { return mSetBufferWrite(s) == -1; }},
        {"mEndBufferWrite", [](int s, Buffers&) { return mEndBufferWrite(s) == -1; }},
        {"mSetMaxFileSize", [](int s, Buffers&) { return mSetMaxFileSize(s, 0) == -1; }},
        {"mShouldReportRangeError", [](int s, Buffers&) { return mShouldReportRangeError(s) == -1; }},
        {"mRangeErrorReportingOn", [](int s, Buffers&) { return mRangeErrorReportingOn(s) == -1; }},
        {"mRangeErrorReportingOff", [](int s, Buffers&) { return mRangeErrorReportingOff(s) == -1; }},
        {"mSetTimeBase", [](int s, Buffers&) { return mSetTimeBase(s, "x", 0, 0, 0, 0, 0, 0, 0, 0) == -1; }},
        {"mSetTimeBaseS", [](int s, Buffers&) { return mSetTimeBaseS(s, "x") == -1; }},
        {"mSetTimeBaseU", [](int s, Buffers&) { return mSetTimeBaseU(s, 0) == -1; }},
        {"mSetTimeStamp", [](int s, Buffers&) { return mSetTimeStamp(s, 0) == -1; }},
        {"mReSetTimeStamp", [](int s, Buffers&) { return mReSetTimeStamp(s, 0, 0) == -1; }},
        {"mSetTimeStampU", [](int s, Buffers&) { return mSetTimeStampU(s, 0, 0, 0, 0, 0, 0, 0, 0) == -1; }},
        {"mReSetTimeStampU", [](int s, Buffers&) { return mReSetTimeStampU(s, 0, 0, 0, 0, 0, 0, 0, 0, 0) == -1; }},
        {"mGetTimeBase", [](int s, Buffers& b) { return mGetTimeBase(s, b.text, b.ints, b.ints, b.ints, b.ints, b.ints, b.doubles, b.ints, b.ints) == -1; }},
        {"mGetTimeStamp", [](int s, Buffers& b) { return mGetTimeStamp(s, b.doubles) == -1; }},
        {"mGetTimeStampF", [](int s, Buffers& b) { return mGetTimeStampF(s, 0, b.doubles) == -1; }},
        {"mGetTimeStampU", [](int s, Buffers& b) { return mGetTimeStampU(s, b.ints, b.ints, b.ints, b.ints, b.ints, b.doubles, b.ints, b.ints) == -1; }},
        {"mGetTimeStampFU", [](int s, Buffers& b) { return mGetTimeStampFU(s, 0, b.ints, b.ints, b.ints, b.ints, b.ints, b.doubles, b.ints, b.ints) == -1; }},
        {"mGetNumFrames", [](int s, Buffers&) { return mGetNumFrames(s) == -1; }},
        {"mGetTimeChartSize", [](int s, Buffers&) { return mGetTimeChartSize(s) == -1; }},
        {"mGetTimeChart", [](int s, Buffers& b) { return mGetTimeChart(s, b.doubles) == -1; }},
        {"mGetFrameID", [](int s, Buffers& b) { return mGetFrameID(s, 0, b.ints) == -1; }},
        {"mGetFrameIDU", [](int s, Buffers& b) { return mGetFrameIDU(s, 0, 0, 0, 0, 0, 0, 0, 0, b.ints) == -1; }},
        {"mGetLastUpdateTime", [](int s, Buffers& b) { return mGetLastUpdateTime(s, b.ints, b.ints, b.ints, b.ints, b.ints, b.doubles, b.ints, b.ints) == -1; }},
        {"mGetModelRunning", [](int s, Buffers&) { return mGetModelRunning(s) == -1; }},
        {"mBeginModelling", [](int s, Buffers&) { return mBeginModelling(s) == -1; }},
        {"mEndModelling", [](int s, Buffers&) { return mEndModelling(s) == -1; }},
        {"mStartFrameW", [](int s, Buffers&) { return mStartFrameW(s) == -1; }},
        {"mStartFrameWF", [](int s, Buffers&) { return mStartFrameWF(s, 0) == -1; }},
        {"mStartFrameWCust", [](int s, Buffers&) { return mStartFrameWCust(s, 0, 0, 0) == -1; }},
        {"mStartFrameWCustF", [](int s, Buffers&) { return mStartFrameWCustF(s, 0, 0, 0, 0) == -1; }},
        {"mEndCurrentFrameW", [](int s, Buffers&) { return mEndCurrentFrameW(s) == -1; }},
        {"mSetReadFrame", [](int s, Buffers&) { return mSetReadFrame(s, 0) == -1; }},
        {"mReadNextFrame", [](int s, Buffers&) { return mReadNextFrame(s) == -1; }},
        {"mSetCoordSystem", [](int s, Buffers&) { return mSetCoordSystem(s, 0, "x") == -1; }},
        {"mSetCoordUnits", [](int s, Buffers&) { return mSetCoordUnits(s, "x") == -1; }},
        {"mSetCartesianAnchor", [](int s, Buffers&) { return mSetCartesianAnchor(s, 0, 0, 0) == -1; }},
        {"mConfigureLocations", [](int s, Buffers&) { return mConfigureLocations(s, 0, 0, "x") == -1; }},
        {"mSetXYZBase", [](int s, Buffers&) { return mSetXYZBase(s, 0, 0, 0) == -1; }},
        {"mSetXBase", [](int s, Buffers&) { return mSetXBase(s, 0) == -1; }},
        {"mSetYBase", [](int s, Buffers&) { return mSetYBase(s, 0) == -1; }},
        {"mSetZBase", [](int s, Buffers&) { return mSetZBase(s, 0) == -1; }},
        {"mGetCoordSystem", [](int s, Buffers&) { return mGetCoordSystem(s) == -1; }},
        {"mGetCoordUnits", [](int s, Buffers&) { return mGetCoordUnits(s) == -1; }},
        {"mGetCoordUnitsC", [](int s, Buffers& b) { return mGetCoordUnitsC(s, 0, b.text, b.text, b.text) == -1; }},
        {"mGetLocConfig", [](int s, Buffers& b) { return mGetLocConfig(s, b.ints, b.ints) == -1; }},
        {"mGetXYZBase", [](int s, Buffers& b) { return mGetXYZBase(s, b.doubles, b.doubles, b.doubles) == -1; }},
        {"mGetMaxXYZLocations", [](int s, Buffers& b) { return mGetMaxXYZLocations(s, b.floats, b.floats, b.floats) == -1; }},
        {"mGetMinXYZLocations", [](int s, Buffers& b) { return mGetMinXYZLocations(s, b.floats, b.floats, b.floats) == -1; }},
        {"mGetNumPoints", [](int s, Buffers& b) { return mGetNumPoints(s, b.ints, b.ints, b.ints) == -1; }},
        {"mGetNumPointsF", [](int s, Buffers& b) { return mGetNumPointsF(s, 0, b.ints, b.ints, b.ints) == -1; }},
        {"mGetNumPointsMaxMin", [](int s, Buffers& b) { return mGetNumPointsMaxMin(s, b.ints, b.ints, b.ints, b.ints, b.ints, b.ints) == -1; }},
        {"mSetXYZLocation", [](int s, Buffers&) { return mSetXYZLocation(s, 0, 0, 0, 0, 0, 0) == -1; }},
        {"mSetXYZLocations", [](int s, Buffers& b) { return mSetXYZLocations(s, 0, 0, 0, 0, 0, 0, b.floats, b.floats, b.floats) == -1; }},
        {"mSetXYZLocations3", [](int s, Buffers& b) { return mSetXYZLocations3(s, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetXYZLocation", [](int s, Buffers& b) { return mGetXYZLocation(s, 0, 0, 0, b.floats, b.floats, b.floats) == -1; }},
        {"mGetXYZLocation3", [](int s, Buffers& b) { return mGetXYZLocation3(s, 0, 0, 0, b.floats) == -1; }},
        {"mGetXYZLocations", [](int s, Buffers& b) { return mGetXYZLocations(s, 0, 0, 0, 0, 0, 0, b.floats, b.floats, b.floats) == -1; }},
        {"mGetXYZLocations3", [](int s, Buffers& b) { return mGetXYZLocations3(s, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mDefineScalar", [](int s, Buffers&) { return mDefineScalar(s, "x", "x", "x", "x", 0) == -1; }},
        {"mDefineScalarE", [](int s, Buffers&) { return mDefineScalarE(s, "x", "x", "x", "x", 0, 0) == -1; }},
        {"mDefineVector", [](int s, Buffers&) { return mDefineVector(s, "x", "x", "x", "x", "x") == -1; }},
        {"mDefineVectorI", [](int s, Buffers&) { return mDefineVectorI(s, "x", "x", 0, 0, 0) == -1; }},
        {"mDefineVariable", [](int s, Buffers&) { return mDefineVariable(s, "x", "x", 0, 0, 0, 0) == -1; }},
        {"mSetUnits", [](int s, Buffers&) { return mSetUnits(s, "x", "x") == -1; }},
        {"mSetComment", [](int s, Buffers&) { return mSetComment(s, "x", "x") == -1; }},
        {"mSetScalarFillVal", [](int s, Buffers&) { return mSetScalarFillVal(s, 0) == -1; }},
        {"mSetFillValue", [](int s, Buffers& b) { return mSetFillValue(s, 0, b.doubles) == -1; }},
        {"mGetScalarFill", [](int s, Buffers& b) { return mGetScalarFill(s, b.floats) == -1; }},
        {"mConfigureVarPacking", [](int s, Buffers&) { return mConfigureVarPacking(s, 0, 0, 0, 0) == -1; }},
        {"mGetVarPackingConfig", [](int s, Buffers& b) { return mGetVarPackingConfig(s, 0, b.floats, b.floats, b.floats, b.floats, b.ints) == -1; }},
        {"mIsVarPacked", [](int s, Buffers&) { return mIsVarPacked(s, 0) == -1; }},
        {"mGetNumScalars", [](int s, Buffers&) { return mGetNumScalars(s) == -1; }},
        {"mGetNumVectors", [](int s, Buffers&) { return mGetNumVectors(s) == -1; }},
        {"mGetNumVars", [](int s, Buffers&) { return mGetNumVars(s) == -1; }},
        {"mScalarInq", [](int s, Buffers& b) { return mScalarInq(s, "x", b.text, b.text, b.text, b.ints, b.ints) == -1; }},
        {"mScalarInqI", [](int s, Buffers& b) { return mScalarInqI(s, 0, b.text, b.text, b.text, b.text, b.ints, b.ints) == -1; }},
        {"mVectorInq", [](int s, Buffers& b) { return mVectorInq(s, "x", b.text, b.text, b.text) == -1; }},
        {"mVectorInqI", [](int s, Buffers& b) { return mVectorInqI(s, 0, b.text, b.text, b.text, b.text) == -1; }},
        {"mVarInq", [](int s, Buffers& b) { return mVarInq(s, "x", b.ints, b.ints, b.ints, b.ints, b.ints, b.flags) == -1; }},
        {"mVarInqI", [](int s, Buffers& b) { return mVarInqI(s, 0, b.text, b.ints, b.ints, b.ints, b.ints, b.ints, b.flags) == -1; }},
        {"mVarInqD", [](int s, Buffers& b) { return mVarInqD(s, 0, b.text, b.ints, b.ints, b.ints) == -1; }},
        {"mGetVarID", [](int s, Buffers&) { return mGetVarID(s, "x") == -1; }},
        {"mGetScalarListID", [](int s, Buffers&) { return mGetScalarListID(s, "x") == -1; }},
        {"mGetWriteDimLength", [](int s, Buffers&) { return mGetWriteDimLength(s, 0) == -1; }},
        {"mGetReadDimLength", [](int s, Buffers&) { return mGetReadDimLength(s, 0) == -1; }},
        {"mGetDimLengthF", [](int s, Buffers&) { return mGetDimLengthF(s, 0, 0) == -1; }},
        {"mGetUnits", [](int s, Buffers& b) { return mGetUnits(s, "x", b.text) == -1; }},
        {"mGetLongName", [](int s, Buffers& b) { return mGetLongName(s, "x", b.text) == -1; }},
        {"mGetHistory", [](int s, Buffers& b) { return mGetHistory(s, b.ints, b.text) == -1; }},
        {"mGetFillValue", [](int s, Buffers& b) { return mGetFillValue(s, "x", b.doubles) == -1; }},
        {"mGetMissingValue", [](int s, Buffers& b) { return mGetMissingValue(s, "x", b.doubles) == -1; }},
        {"mGetScaleOffset", [](int s, Buffers& b) { return mGetScaleOffset(s, "x", b.doubles, b.doubles) == -1; }},
        {"mGetValidRange", [](int s, Buffers& b) { return mGetValidRange(s, "x", b.floats, b.floats) == -1; }},
        {"mGetValidRangeI", [](int s, Buffers& b) { return mGetValidRangeI(s, 0, b.floats, b.floats) == -1; }},
        {"mDoLinesExist", [](int s, Buffers&) { return mDoLinesExist(s) == -1; }},
        {"mDoTagsExist", [](int s, Buffers&) { return mDoTagsExist(s) == -1; }},
        {"mGetLineElementID", [](int s, Buffers&) { return mGetLineElementID(s) == -1; }},
        {"mGetNodeElementID", [](int s, Buffers&) { return mGetNodeElementID(s) == -1; }},
        {"mGetTagElementID", [](int s, Buffers&) { return mGetTagElementID(s) == -1; }},
        {"mIsGriddedData", [](int s, Buffers&) { return mIsGriddedData(s) == -1; }},
        {"mGetNumScalarsOnGrid", [](int s, Buffers&) { return mGetNumScalarsOnGrid(s) == -1; }},
        {"mGetVarIDforElementScalar", [](int s, Buffers&) { return mGetVarIDforElementScalar(s, 0, 0) == -1; }},
        {"mGetNumScalarsOnElement", [](int s, Buffers&) { return mGetNumScalarsOnElement(s, 0) == -1; }},
        {"mGetVarIDforGridScalar", [](int s, Buffers&) { return mGetVarIDforGridScalar(s, 0) == -1; }},
        {"mWriteScalarPoint", [](int s, Buffers&) { return mWriteScalarPoint(s, "x", 0, 0, 0, 0) == -1; }},
        {"mWriteScalarPointI", [](int s, Buffers&) { return mWriteScalarPointI(s, 0, 0, 0, 0, 0) == -1; }},
        {"mWriteScalarArray", [](int s, Buffers& b) { return mWriteScalarArray(s, "x", 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mWriteScalarArrayI", [](int s, Buffers& b) { return mWriteScalarArrayI(s, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mWriteVarPoint", [](int s, Buffers& b) { return mWriteVarPoint(s, "x", 0, 0, 0, 0, b.doubles) == -1; }},
        {"mWriteVarPointI", [](int s, Buffers& b) { return mWriteVarPointI(s, 0, 0, 0, 0, 0, b.doubles) == -1; }},
        {"mWriteVarArray", [](int s, Buffers& b) { return mWriteVarArray(s, "x", 0, 0, 0, 0, 0, 0, 0, 0, b.doubles) == -1; }},
        {"mWriteVarArrayI", [](int s, Buffers& b) { return mWriteVarArrayI(s, 0, 0, 0, 0, 0, 0, 0, 0, 0, b.doubles) == -1; }},
        {"mGetScalar", [](int s, Buffers& b) { return mGetScalar(s, "x", 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetScalarI", [](int s, Buffers& b) { return mGetScalarI(s, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetVarAsScalar", [](int s, Buffers& b) { return mGetVarAsScalar(s, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetVar", [](int s, Buffers& b) { return mGetVar(s, "x", 0, 0, 0, 0, 0, 0, 0, 0, b.doubles) == -1; }},
        {"mGetVarI", [](int s, Buffers& b) { return mGetVarI(s, 0, 0, 0, 0, 0, 0, 0, 0, 0, b.doubles) == -1; }},
        {"mGetVarMaxMinI", [](int s, Buffers& b) { return mGetVarMaxMinI(s, 0, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetScGlobalMaxMin", [](int s, Buffers& b) { return mGetScGlobalMaxMin(s, "x", b.floats, b.floats) == -1; }},
        {"mGetScGlobalMaxMinI", [](int s, Buffers& b) { return mGetScGlobalMaxMinI(s, 0, b.floats, b.floats) == -1; }},
        {"mGetVeGlobalMaxMin", [](int s, Buffers& b) { return mGetVeGlobalMaxMin(s, "x", b.floats, b.floats) == -1; }},
        {"mGetVeGlobalMaxMinI", [](int s, Buffers& b) { return mGetVeGlobalMaxMinI(s, 0, b.floats, b.floats) == -1; }},
        {"mGetScalarMax", [](int s, Buffers& b) { return mGetScalarMax(s, "x", 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetScalarMaxI", [](int s, Buffers& b) { return mGetScalarMaxI(s, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetScalarMin", [](int s, Buffers& b) { return mGetScalarMin(s, "x", 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetScalarMinI", [](int s, Buffers& b) { return mGetScalarMinI(s, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetVectorMax", [](int s, Buffers& b) { return mGetVectorMax(s, "x", 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetVectorMaxI", [](int s, Buffers& b) { return mGetVectorMaxI(s, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetVectorMin", [](int s, Buffers& b) { return mGetVectorMin(s, "x", 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mGetVectorMinI", [](int s, Buffers& b) { return mGetVectorMinI(s, 0, 0, 0, 0, 0, 0, 0, b.floats) == -1; }},
        {"mSetMaxMinPath", [](int s, Buffers&) { return mSetMaxMinPath(s, "x") == -1; }},
        {"mMaxMinInq", [](int s, Buffers& b) { return mMaxMinInq(s, b.ints, b.ints) == -1; }},
        {"mConfigureMaxMins", [](int s, Buffers&) { return mConfigureMaxMins(s, 0) == -1; }},
        {"mConfigureSubstances", [](int s, Buffers&) { return mConfigureSubstances(s, 0) == -1; }},
        {"mDefineSubstance", [](int s, Buffers& b) { return mDefineSubstance(s, "x", "x", "x", b.shorts) == -1; }},
        {"mGetNumSubstances", [](int s, Buffers&) { return mGetNumSubstances(s) == -1; }},
        {"mGetSubstanceConfig", [](int s, Buffers& b) { return mGetSubstanceConfig(s, b.ints) == -1; }},
        {"mSubstanceInqI", [](int s, Buffers& b) { return mSubstanceInqI(s, 0, b.text, b.text, b.text) == -1; }},
        {"mSubstanceInq", [](int s, Buffers& b) { return mSubstanceInq(s, "x", b.text, b.text) == -1; }},
        {"mGetSubstance", [](int s, Buffers& b) { return mGetSubstance(s, 0, 0, 0, 0, 0, 0, b.shorts) == -1; }},
        {"mWriteSubstance", [](int s, Buffers& b) { return mWriteSubstance(s, 0, 0, 0, 0, 0, 0, b.shorts) == -1; }},
        {"mdStartFrameWCust", [](int s, Buffers&) { return mdStartFrameWCust(s, 0) == -1; }},
        {"mdSetXYZLocation", [](int s, Buffers&) { return mdSetXYZLocation(s, 0, 0, 0, 0) == -1; }},
        {"mdSetXYZLocation3", [](int s, Buffers& b) { return mdSetXYZLocation3(s, 0, b.floats) == -1; }},
        {"mdSetXYZLocations", [](int s, Buffers& b) { return mdSetXYZLocations(s, 0, 0, b.floats, b.floats, b.floats) == -1; }},
        {"mdSetXYZLocations3", [](int s, Buffers& b) { return mdSetXYZLocations3(s, 0, 0, b.floats) == -1; }},
        {"mGetPointLocation", [](int s, Buffers& b) { return mGetPointLocation(s, 0, b.floats, b.floats, b.floats) == -1; }},
        {"mGetPointLocation3", [](int s, Buffers& b) { return mGetPointLocation3(s, 0, b.floats) == -1; }},
        {"mGetPointLocations", [](int s, Buffers& b) { return mGetPointLocations(s, 0, 0, b.floats, b.floats, b.floats) == -1; }},
        {"mGetPointLocations3", [](int s, Buffers& b) { return mGetPointLocations3(s, 0, 0, b.floats) == -1; }},
        {"mdGetNumPoints", [](int s, Buffers&) { return mdGetNumPoints(s) == -1; }},
        {"mdGetNumPointsF", [](int s, Buffers&) { return mdGetNumPointsF(s, 0) == -1; }},
        {"mdGetNumPointsMaxMin", [](int s, Buffers& b) { return mdGetNumPointsMaxMin(s, b.ints, b.ints) == -1; }},
        {"mdWriteScalarPoint", [](int s, Buffers&) { return mdWriteScalarPoint(s, "x", 0, 0) == -1; }},
        {"mdWriteScalarPointI", [](int s, Buffers&) { return mdWriteScalarPointI(s, 0, 0, 0) == -1; }},
        {"mdWriteScalarArray", [](int s, Buffers& b) { return mdWriteScalarArray(s, "x", 0, 0, b.floats) == -1; }},
        {"mdWriteScalarArrayI", [](int s, Buffers& b) { return mdWriteScalarArrayI(s, 0, 0, 0, b.floats) == -1; }},
        {"mdWriteVarCell", [](int s, Buffers& b) { return mdWriteVarCell(s, "x", 0, 0, b.doubles) == -1; }},
        {"mdWriteVarCellI", [](int s, Buffers& b) { return mdWriteVarCellI(s, 0, 0, 0, b.doubles) == -1; }},
        {"mdWriteVarArray", [](int s, Buffers& b) { return mdWriteVarArray(s, "x", 0, 0, 0, 0, b.doubles) == -1; }},
        {"mdWriteVarArrayI", [](int s, Buffers& b) { return mdWriteVarArrayI(s, 0, 0, 0, 0, 0, b.doubles) == -1; }},
        {"mdWriteVarPoint", [](int s, Buffers& b) { return mdWriteVarPoint(s, "x", 0, 0, b.doubles) == -1; }},
        {"mdWriteVarPointI", [](int s, Buffers& b) { return mdWriteVarPointI(s, 0, 0, 0, b.doubles) == -1; }},
        {"mdGetScalar", [](int s, Buffers& b) { return mdGetScalar(s, "x", 0, 0, b.floats) == -1; }},
        {"mdGetScalarI", [](int s, Buffers& b) { return mdGetScalarI(s, 0, 0, 0, b.floats) == -1; }},
        {"mdGetVarAsScalar", [](int s, Buffers& b) { return mdGetVarAsScalar(s, 0, 0, 0, b.floats) == -1; }},
        {"mdGetVar", [](int s, Buffers& b) { return mdGetVar(s, "x", 0, 0, 0, 0, b.doubles) == -1; }},
        {"mdGetVarI", [](int s, Buffers& b) { return mdGetVarI(s, 0, 0, 0, 0, 0, b.doubles) == -1; }},
        {"mdGetScalarMax", [](int s, Buffers& b) { return mdGetScalarMax(s, "x", 0, 0, b.floats) == -1; }},
        {"mdGetScalarMaxI", [](int s, Buffers& b) { return mdGetScalarMaxI(s, 0, 0, 0, b.floats) == -1; }},
        {"mdGetScalarMin", [](int s, Buffers& b) { return mdGetScalarMin(s, "x", 0, 0, b.floats) == -1; }},
        {"mdGetScalarMinI", [](int s, Buffers& b) { return mdGetScalarMinI(s, 0, 0, 0, b.floats) == -1; }},
        {"mdGetVectorMax", [](int s, Buffers& b) { return mdGetVectorMax(s, "x", 0, 0, b.floats) == -1; }},
        {"mdGetVectorMaxI", [](int s, Buffers& b) { return mdGetVectorMaxI(s, 0, 0, 0, b.floats) == -1; }},
        {"mdGetVectorMin", [](int s, Buffers& b) { return mdGetVectorMin(s, "x", 0, 0, b.floats) == -1; }},
        {"mdGetVectorMinI", [](int s, Buffers& b) { return mdGetVectorMinI(s, 0, 0, 0, b.floats) == -1; }},
        {"mdGetSubstance", [](int s, Buffers& b) { return mdGetSubstance(s, 0, 0, b.shorts) == -1; }},
        {"mdWriteSubstance", [](int s, Buffers& b) { return mdWriteSubstance(s, 0, 0, b.shorts) == -1; }},
        {"mdDefineGroup", [](int s, Buffers&) { return mdDefineGroup(s, "x", 0, 0, "x") == -1; }},
        {"mdGetNumGroups", [](int s, Buffers&) { return mdGetNumGroups(s) == -1; }},
        {"mdGroupInq", [](int s, Buffers& b) { return mdGroupInq(s, "x", b.ints, b.ints, b.ints) == -1; }},
        {"mdGroupInqI", [](int s, Buffers& b) { return mdGroupInqI(s, 0, b.text, b.ints, b.ints, b.ints) == -1; }},
        {"mdGetGroupEntry", [](int s, Buffers& b) { return mdGetGroupEntry(s, "x", 0, 0, 0, b.ints) == -1; }},
        {"mDefineGroupVar", [](int s, Buffers&) { return mDefineGroupVar(s, "x", "x", "x", 0, 0, 0, "x") == -1; }},
        {"mDefineGroupVarI", [](int s, Buffers&) { return mDefineGroupVarI(s, 0, "x", "x", 0, 0, 0, "x") == -1; }},
        {"mdWriteGroupEntry", [](int s, Buffers& b) { return mdWriteGroupEntry(s, "x", 0, 0, 0, b.doubles) == -1; }},
        {"mdWriteGroup", [](int s, Buffers& b) { return mdWriteGroup(s, "x", 0, 0, 0, 0, b.doubles) == -1; }},
        {"mConfigureMasking", [](int s, Buffers&) { return mConfigureMasking(s) == -1; }},
        {"mExistsMaskforScheme", [](int s, Buffers&) { return mExistsMaskforScheme(s) == -1; }},
        {"mExistsMaskData", [](int s, Buffers&) { return mExistsMaskData(s) == -1; }},
        {"mExistsMaskforVar", [](int s, Buffers&) { return mExistsMaskforVar(s, 0) == -1; }},
        {"mToggleAutomaticVarMasking", [](int s, Buffers&) { return mToggleAutomaticVarMasking(s, 0) == -1; }},
        {"mGetNumMaskConditions", [](int s, Buffers&) { return mGetNumMaskConditions(s) == -1; }},
        {"mMaskConditionInq", [](int s, Buffers& b) { return mMaskConditionInq(s, 0, b.text, b.text, b.text, b.text, b.shorts, b.shorts) == -1; }},
        {"mDefineMaskCondition", [](int s, Buffers& b) { return mDefineMaskCondition(s, "x", "x", "x", "x", 0, b.shorts) == -1; }},
        {"mDefineVisualMask", [](int s, Buffers& b) { return mDefineVisualMask(s, b.shorts) == -1; }},
        {"mConfigureVarMask", [](int s, Buffers&) { return mConfigureVarMask(s, 0, 0) == -1; }},
        {"mWriteVarMask", [](int s, Buffers& b) { return mWriteVarMask(s, 0, 0, 0, b.shorts) == -1; }},
        {"mGetVarMask", [](int s, Buffers& b) { return mGetVarMask(s, 0, 0, 0, b.shorts) == -1; }},
        {"mConfigureLines", [](int s, Buffers&) { return mConfigureLines(s, 0, 0) == -1; }},
        {"mSetNumLinesforFrame", [](int s, Buffers&) { return mSetNumLinesforFrame(s, 0, 0) == -1; }},
        {"mWriteLineNodeIDs", [](int s, Buffers& b) { return mWriteLineNodeIDs(s, 0, 0, b.ints) == -1; }},
        {"mGetLineNodeIDs", [](int s, Buffers& b) { return mGetLineNodeIDs(s, 0, 0, b.ints) == -1; }},
        {"mGetNumLines", [](int s, Buffers&) { return mGetNumLines(s, 0) == -1; }},
        {"mGetNumLineVars", [](int s, Buffers&) { return mGetNumLineVars(s) == -1; }},
        {"mGetLineVarIDs", [](int s, Buffers& b) { return mGetLineVarIDs(s, b.ints) == -1; }},
        {"mAreLinesTimeVariable", [](int s, Buffers&) { return mAreLinesTimeVariable(s) == -1; }},
        {"mConfigureTags", [](int s, Buffers&) { return mConfigureTags(s, "x", 0, 0, 0, 0) == -1; }},
        {"mSetNumTagsforFrame", [](int s, Buffers&) { return mSetNumTagsforFrame(s, 0, 0) == -1; }},
        {"mWriteTagNodeIDs", [](int s, Buffers& b) { return mWriteTagNodeIDs(s, 0, 0, b.ints) == -1; }},
        {"mGetTagNodeIDs", [](int s, Buffers& b) { return mGetTagNodeIDs(s, 0, 0, b.ints) == -1; }},
        {"mGetNumTags", [](int s, Buffers&) { return mGetNumTags(s, 0) == -1; }},
        {"mAreTagValuesTimeVariable", [](int s, Buffers&) { return mAreTagValuesTimeVariable(s) == -1; }},
        {"mAreTagNodeIDsTimeVariable", [](int s, Buffers&) { return mAreTagNodeIDsTimeVariable(s) == -1; }},
        {"mGetMaxTagLength", [](int s, Buffers&) { return mGetMaxTagLength(s) == -1; }},
        {"mGetTagVarID", [](int s, Buffers&) { return mGetTagVarID(s) == -1; }},
        {"mtConfigureTIN", [](int s, Buffers&) { return mtConfigureTIN(s, 0, 0, 0, 0) == -1; }},
        {"mtConfigureTINLines", [](int s, Buffers&) { return mtConfigureTINLines(s, 0) == -1; }},
        {"mtSetNextFrameSize", [](int s, Buffers&) { return mtSetNextFrameSize(s, 0, 0) == -1; }},
        {"mtSetXYLocations", [](int s, Buffers& b) { return mtSetXYLocations(s, 0, 0, b.floats, b.floats) == -1; }},
        {"mtSetZLocations", [](int s, Buffers& b) { return mtSetZLocations(s, 0, 0, b.floats) == -1; }},
        {"mtWriteTINNodeIDs", [](int s, Buffers& b) { return mtWriteTINNodeIDs(s, 0, 0, b.ints) == -1; }},
        {"mtGetTINNodeIDs", [](int s, Buffers& b) { return mtGetTINNodeIDs(s, 0, 0, b.ints) == -1; }},
        {"mtLineNodeIDs", [](int s, Buffers& b) { return mtLineNodeIDs(s, 0, 0, b.ints) == -1; }},
        {"mtIsTINTimeVariable", [](int s, Buffers&) { return mtIsTINTimeVariable(s) == -1; }},
        {"mtGetNumLayers", [](int s, Buffers&) { return mtGetNumLayers(s, 0) == -1; }},
        {"mtGetNumNodesPerLayer", [](int s, Buffers&) { return mtGetNumNodesPerLayer(s, 0) == -1; }},
        {"mtGetNumTrianglesPerLayer", [](int s, Buffers&) { return mtGetNumTrianglesPerLayer(s, 0) == -1; }},
        {"mtGetTotalNumTriangles", [](int s, Buffers&) { return mtGetTotalNumTriangles(s, 0) == -1; }},
        {"mtGetLineElementID", [](int s, Buffers&) { return mtGetLineElementID(s) == -1; }},
        {"mtGetTINElementID", [](int s, Buffers&) { return mtGetTINElementID(s) == -1; }},
        {"mtGetBaseTINElementID", [](int s, Buffers&) { return mtGetBaseTINElementID(s) == -1; }},
        {"mConfigureParticles", [](int s, Buffers&) { return mConfigureParticles(s, 0, 0) == -1; }},
        {"mDefineSource", [](int s, Buffers& b) { return mDefineSource(s, "x", "x", "x", 0, 0, 0, 0, "x", b.shorts) == -1; }},
        {"mWriteSourceLocI", [](int s, Buffers&) { return mWriteSourceLocI(s, 0, 0, 0, 0) == -1; }},
        {"mWriteSourceLoc", [](int s, Buffers&) { return mWriteSourceLoc(s, "x", 0, 0, 0) == -1; }},
        {"mWriteParticle", [](int s, Buffers&) { return mWriteParticle(s, 0, 0, 0, 0) == -1; }},
        {"mWriteParticles", [](int s, Buffers& b) { return mWriteParticles(s, 0, 0, b.shorts, b.shorts, b.ints) == -1; }},
        {"mWriteParticleIDs", [](int s, Buffers& b) { return mWriteParticleIDs(s, 0, 0, b.doubles) == -1; }},
        {"mWriteSources", [](int s, Buffers& b) { return mWriteSources(s, 0, 0, b.doubles) == -1; }},
        {"mGetParticleConfig", [](int s, Buffers& b) { return mGetParticleConfig(s, b.ints, b.ints) == -1; }},
        {"mGetNumSources", [](int s, Buffers&) { return mGetNumSources(s) == -1; }},
        {"mSourceInqI", [](int s, Buffers& b) { return mSourceInqI(s, 0, b.text, b.text, b.ints, b.text) == -1; }},
        {"mSourceInq", [](int s, Buffers& b) { return mSourceInq(s, "x", b.text, b.ints, b.text) == -1; }},
        {"mGetSourceLocI", [](int s, Buffers& b) { return mGetSourceLocI(s, 0, b.floats, b.floats, b.floats) == -1; }},
        {"mGetSourceLoc", [](int s, Buffers& b) { return mGetSourceLoc(s, "x", b.floats, b.floats, b.floats) == -1; }},
        {"mGetSource", [](int s, Buffers& b) { return mGetSource(s, 0, 0, b.shorts) == -1; }},
        {"mGetPartID", [](int s, Buffers& b) { return mGetPartID(s, 0, 0, b.ints) == -1; }},
    };
    // Handing out a reference avoids copying a few hundred std::function objects for each of the
    // identifiers that the test loops over.
    return calls;
}

using BadSchemeInput = FlatFunctionsFixture;

// Runs the whole table once for each of four bad identifiers and asks for two things per call: the
// failure result and the exact message. An open scheme stays beside them throughout, so that the
// test also notices a function which falls back on some scheme that does exist.
TEST_F(BadSchemeInput, EveryFunctionRefusesIdentifiersThatHoldNoScheme) {
    // The data set comes from the fixture and has to stay open for the whole test, because closing
    // it would close the open scheme too and the last two checks would fail.
    const int file = createFile("ids");
    // Starting at -1 means that a create call which reported success without storing an identifier
    // would leave a value that the rest of the test cannot mistake for a scheme.
    int open = -1, closed = -1;
    // Creation returns 1 and delivers the identifier through the last pointer. ASSERT is used for
    // the setup because nothing that follows means anything without this scheme, and error() adds
    // the library's own explanation.
    ASSERT_EQ(mCreateGrid2(file, "Open", nullptr, "c", 2, 2, 1, "s", "m", &open), 1) << error();
    ASSERT_EQ(mCreateDisc(file, "Closed", nullptr, "c", 3, "s", "m", &closed), 1) << error();
    // The scheme is closed to obtain an identifier that was good a moment ago. No scheme is
    // created successfully after this line, so the freed identifier cannot be given out again and
    // become valid while the table runs.
    ASSERT_EQ(mCloseScheme(closed), 1);
    // Taken after the close, so it counts what is open when the refusals begin. The table contains
    // mCloseScheme, mCloseDS and mCreateDerivedDataset, which would lower or raise this number if
    // one of them acted on a bad identifier.
    const int count = TXSchemeHandles().count;
    // The four cases are a slot that was used and freed, a value below the range, a small value
    // that was never handed out here, and 1 << 30, which is 1073741824 and far beyond any table of
    // this size. The last one would lead to a read far out of bounds if only negative values were
    // checked.
    for (const int id : {closed, -1, 42, 1 << 30}) {
        for (const auto& [name, call] : everySchemeFunction()) {
            // A new set for each call, about 4.5 kilobytes of zeros, keeps anything one function
            // might write from becoming the input of the next.
            Buffers buffers;
            // mGetError gives access to the library's own message buffer, and writing a terminator
            // at its start empties it. This is needed because the expected text is the same for
            // the whole inner loop: without it, a function that failed silently would pass on the
            // message left by the one before.
            mGetError()[0] = '\0';
            // EXPECT rather than ASSERT lets the loop go on after a failure, so one run lists each
            // function that misbehaves together with the identifier that brought it out.
            EXPECT_TRUE(call(id, buffers)) << name << " with identifier " << id;
            // The identifier has to appear as the caller gave it, sign included: -1 gives "Scheme
            // ID -1 is invalid." and 1 << 30 gives "Scheme ID 1073741824 is invalid." The check
            // compares the full text, so changing the wording in the library means changing it
            // here.
            EXPECT_EQ(error(), "Scheme ID " + std::to_string(id) + " is invalid.")
                << name << " with identifier " << id;
        }
    }
    // A close that lowered the counter before checking its identifier would show up here, even if
    // it returned -1 and set the right message.
    EXPECT_EQ(TXSchemeHandles().count, count);
    // The count alone could still be right if one scheme had been swapped for another, so the
    // surviving identifier is asked for directly.
    EXPECT_EQ(mIsValid(open), 1);
}

// Both identifiers are good here and only the kind of scheme is wrong. Neither scheme has a
// variable, a frame, lines or particles, so a function has to check the kind before it looks for
// any of these; otherwise it would complain about the missing part instead.
TEST_F(BadSchemeInput, FunctionsOfOneKindRefuseSchemesOfAnother) {
    const int file = createFile("kinds");
    // One grid and one discrete scheme are enough for three kinds of refusal: discrete functions
    // are given the grid, while particle and TIN functions are given either of the two.
    int grid = -1, disc = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", &grid), 1) << error();
    ASSERT_EQ(mCreateDisc(file, "D", nullptr, "c", 3, "s", "m", &disc), 1) << error();
    // A single set serves all the cases, since the test looks only at results and messages and no
    // case depends on what the buffers hold.
    Buffers b;
    // Each entry holds the word expected in the message, the identifier expected in it, and the
    // call itself. The lambdas capture by reference, so the list must not outlive grid, disc and
    // b, which stand in the same scope. The result of mSourceInqI is cast because the entries
    // promise an int; a failure still arrives as -1.
    const std::vector<std::tuple<const char*, int, std::function<int()>>> cases = {
        {"discrete", grid, [&] { return mdGetNumPoints(grid); }},
        {"discrete", grid, [&] { return mdWriteScalarArray(grid, "T", 0, 1, b.floats); }},
        {"discrete", grid, [&] { return mdDefineGroup(grid, "G", 1, 1, "c"); }},
        {"discrete", grid, [&] { return mConfigureLines(grid, 2, 0); }},
        {"discrete", grid,
         [&] { return mGetPointLocation(grid, 0, b.floats, b.floats, b.floats); }},
        {"particle", disc, [&] { return mConfigureParticles(disc, 1, 1); }},
        {"particle", disc, [&] { return mWriteSources(disc, 0, 1, b.shorts); }},
        {"particle", grid,
         [&] { return static_cast<int>(mSourceInqI(grid, 0, b.text, b.text, b.ints, b.text)); }},
        {"TIN", disc, [&] { return mtConfigureTIN(disc, 0, 3, 1, 1); }},
        {"TIN", grid, [&] { return mtSetXYLocations(grid, 0, 1, b.floats, b.floats); }},
        {"TIN", disc, [&] { return mtGetNumLayers(disc, 0); }},
    };
    // The structured binding unpacks the three parts by reference, so the std::function objects
    // are not copied on each turn.
    for (const auto& [kind, id, call] : cases) {
        EXPECT_EQ(call(), -1) << kind;
        // The first part of the entry goes straight into the sentence. If the discrete scheme had
        // identifier 1, the TIN cases on it would expect "Scheme ID 1 is not a TIN scheme."
        EXPECT_EQ(error(), "Scheme ID " + std::to_string(id) + " is not a " + kind + " scheme.");
    }
    // A refusal for the wrong kind must not close or spoil the scheme it was given, so both
    // identifiers have to be good afterwards.
    EXPECT_EQ(mIsValid(grid), 1);
    EXPECT_EQ(mIsValid(disc), 1);
}

// Passes a null pointer to functions whose identifier and kind of scheme are right, and expects a
// message naming the argument. Both schemes are given a scalar and an open frame first, so that
// most write and read calls have nothing else to complain about.
TEST_F(BadSchemeInput, NullPointersAreRefusedWithTheirName) {
    const int file = createFile("nulls");
    int grid = -1, disc = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", &grid), 1) << error();
    ASSERT_EQ(mCreateDisc(file, "D", nullptr, "c", 3, "s", "m", &disc), 1) << error();
    // Defining calls return the index of the new variable, not a plain 1, so success is any value
    // from 0 upward. The write to "T" at the end of the test needs this variable.
    ASSERT_GE(mDefineScalar(grid, "T", "t", "K", "c", 1), 0) << error();
    ASSERT_GE(mDefineScalar(disc, "T", "t", "K", "c", 1), 0) << error();
    // The frame is started right after the definitions, with no call to mEndDefineMode between
    // them. It stays open during all the cases and is ended in the last line, so none of the
    // refused calls may close it.
    ASSERT_EQ(mStartFrameW(grid), 1) << error();
    // The discrete scheme is told its number of points when the frame starts. With 3 points the
    // valid indices run from 0 to 2, which is the range the array calls below use.
    ASSERT_EQ(mdStartFrameWCust(disc, 3), 1) << error();
    // Gives the last case a proper value to write, leaving the name as the only bad argument in
    // that call.
    float value = 0.0f;
    // The first part is the phrase the message must contain, and several functions share one, such
    // as "values". Some cases also lack what the function works on: no lines or substances were
    // configured on the discrete scheme and no mask on the grid. They still expect the complaint
    // about the pointer, which fixes that check as the earlier one. In mGetHistory both pointers
    // are null and the message names the length. The ranges are inclusive: 0 to 1, 0 to 1 and 0 to
    // 0 cover the 2 by 2 by 1 grid.
    const std::vector<std::pair<const char*, std::function<int()>>> cases = {
        {"variable name", [&] { return mWriteScalarPoint(grid, nullptr, 0, 0, 0, 1.0f); }},
        {"values", [&] { return mWriteScalarArray(grid, "T", 0, 1, 0, 1, 0, 0, nullptr); }},
        {"values", [&] { return mWriteScalarArrayI(grid, 3, 0, 1, 0, 1, 0, 0, nullptr); }},
        {"values", [&] { return mWriteVarArray(grid, "T", 0, 1, 0, 1, 0, 0, 0, 0, nullptr); }},
        {"values", [&] { return mGetScalar(grid, "T", 0, 1, 0, 1, 0, 0, nullptr); }},
        {"values", [&] { return mGetVarI(grid, 3, 0, 1, 0, 1, 0, 0, 0, 0, nullptr); }},
        {"variable name", [&] { return mGetVarID(grid, nullptr); }},
        {"time", [&] { return mGetTimeStamp(grid, nullptr); }},
        {"times", [&] { return mGetTimeChart(grid, nullptr); }},
        {"frame", [&] { return mGetFrameID(grid, 0.0, nullptr); }},
        {"calendar time",
         [&] {
             // One integer takes the place of all the outputs that are not null, as its value does
             // not matter. Only the third and the sixth pointer are null, which shows that the
             // function checks more than its first argument. The message speaks of the calendar
             // time as a whole and does not say which part was missing.
             int y = 0;
             return mGetLastUpdateTime(grid, &y, &y, nullptr, &y, &y, nullptr, &y, &y);
         }},
        {"source", [&] { return mSetSource(grid, nullptr); }},
        {"scheme name", [&] { return mRenameScheme(grid, nullptr); }},
        {"fill value", [&] { return mGetScalarFill(grid, nullptr); }},
        {"history length", [&] { return mGetHistory(grid, nullptr, nullptr); }},
        {"values", [&] { return mdWriteScalarArray(disc, "T", 0, 2, nullptr); }},
        {"values", [&] { return mdGetVar(disc, "T", 0, 2, 0, 0, nullptr); }},
        {"node identifiers", [&] { return mWriteLineNodeIDs(disc, 0, 1, nullptr); }},
        {"group name", [&] { return mdDefineGroup(disc, nullptr, 1, 1, "c"); }},
        {"mask values", [&] { return mWriteVarMask(grid, 3, 0, 1, nullptr); }},
        {"substances", [&] { return mdWriteSubstance(disc, 0, 1, nullptr); }},
        {"location", [&] { return mdSetXYZLocation3(disc, 0, nullptr); }},
        {"variable name", [&] { return mdWriteScalarPoint(disc, nullptr, 0, value); }},
    };
    // The name is a plain C string here, so the expected text below has to start from a
    // std::string before anything can be added to it.
    for (const auto& [what, call] : cases) {
        EXPECT_EQ(call(), -1) << what;
        // For the entry "fill value" this makes "NULL pointer passed for the fill value." Unlike
        // the messages about identifiers, this one does not mention the scheme.
        EXPECT_EQ(error(), std::string("NULL pointer passed for the ") + what + ".");
    }
    // The schemes are unharmed.
    EXPECT_EQ(mWriteScalarPoint(grid, "T", 0, 0, 0, 1.5f), 1) << error();
    // Ends the frame that was begun before the refusals. Together with the write just above, it
    // shows that the grid still accepts data and can finish its frame in the normal way.
    EXPECT_EQ(mEndCurrentFrameW(grid), 1) << error();
}

// Checks both sides of the length limits. One character too many must be refused with the limit in
// the message and leave nothing behind, and a text exactly at the limit must be stored in full.
TEST_F(BadSchemeInput, OverLongTextsAreRefusedNotCut) {
    const int file = createFile("long");
    // Three kinds of scheme are needed because groups and tags are defined on the discrete one and
    // sources on the particle one, and a wrong kind would be refused before the length of the text
    // came into play.
    int grid = -1, disc = -1, part = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", &grid), 1) << error();
    ASSERT_EQ(mCreateDisc(file, "D", nullptr, "c", 3, "s", "m", &disc), 1) << error();
    ASSERT_EQ(mCreatePart(file, "P", nullptr, "c", 3, "s", "m", &part), 1) << error();
    // Particles are configured beforehand so that mDefineSource is called on a scheme set up for
    // it, and the long name is what remains to be refused.
    ASSERT_EQ(mConfigureParticles(part, 1, 1), 1) << error();
    // Round brackets choose the constructor that takes a count and a character. Braces would
    // select the one for a list of characters and would not give a string of n letters.
    const auto text = [](size_t n) { return std::string(n, 'x'); };
    // The define calls for substances, mask conditions and sources report an index through a
    // pointer and need somewhere to put it. It is not checked, because these calls are judged by
    // their return value.
    short index = -1;
    // Each text is one character longer than the scheme keeps.
    const std::vector<std::tuple<std::string, std::function<int(const char*)>, size_t>> cases = {
        {"variable name", [&](const char* t) { return mDefineScalar(grid, t, "l", "K", "c", 1); },
         257},
        {"long name", [&](const char* t) { return mDefineScalar(grid, "T", t, "K", "c", 1); }, 257},
        {"units", [&](const char* t) { return mDefineScalar(grid, "T", "l", t, "c", 1); }, 31},
        {"comment", [&](const char* t) { return mDefineScalarE(grid, "T", "l", "K", t, 1, 0); },
         257},
        {"long name", [&](const char* t) { return mDefineVector(grid, "V", t, "a", "b", "c"); },
         257},
        {"variable name", [&](const char* t) { return mDefineVariable(grid, t, "l", 5, 1, 1, 1); },
         257},
        {"units", [&](const char* t) { return mSetUnits(grid, "X-Loc", t); }, 31},
        {"comment", [&](const char* t) { return mSetComment(grid, "X-Loc", t); }, 257},
        {"source", [&](const char* t) { return mSetSource(grid, t); }, 257},
        {"model", [&](const char* t) { return mSetModel(grid, t); }, 257},
        {"description", [&](const char* t) { return mSetSchemeDescript(grid, t, 0); }, 257},
        {"scheme name", [&](const char* t) { return mRenameScheme(grid, t); }, 257},
        {"scheme name", [&](const char* t) { return mChangeDSName(grid, t); }, 257},
        {"time unit",
         [&](const char* t) { return mSetTimeBase(grid, t, 2001, 1, 1, 0, 0, 0.0, 0, 0); }, 36},
        {"time base", [&](const char* t) { return mSetTimeBaseS(grid, t); }, 101},
        {"units", [&](const char* t) { return mSetCoordUnits(grid, t); }, 31},
        {"units", [&](const char* t) { return mConfigureLocations(grid, 0, 1, t); }, 31},
        {"substance name",
         [&](const char* t) { return mDefineSubstance(grid, t, "l", "c", &index); }, 257},
        {"message",
         [&](const char* t) { return mDefineMaskCondition(grid, "C", "l", t, "c", 0, &index); },
         257},
        {"group name", [&](const char* t) { return mdDefineGroup(disc, t, 2, 1, "c"); }, 251},
        {"long name", [&](const char* t) { return mConfigureTags(disc, t, 2, 0, 0, 8); }, 257},
        {"source name",
         [&](const char* t) {
             // Only the name is too long here. Its length of 252 makes 251 the longest source name
             // allowed, a little less than the 256 of most other texts and one more than the 250
             // of a group name.
             return mDefineSource(part, t, "l", "c", 0, 0.0f, 0.0f, 0.0f, "c", &index);
         },
         252},
    };
    // Many cases use the same grid and the same variable name "T". This works because each attempt
    // is expected to leave nothing behind: if one were accepted, later definitions of "T" would
    // meet a name already in use.
    for (const auto& [what, call, length] : cases) {
        // The temporary string lives until the end of this statement, so the pointer from c_str()
        // is valid for the whole call but would not be if it were kept for later.
        EXPECT_EQ(call(text(length).c_str()), -1) << what;
        // The message states the limit, not the length that was passed, hence the subtraction.
        // Units of 31 characters give "The units is longer than 30 characters.", and a time base
        // of 101 gives a limit of 100.
        EXPECT_EQ(error(),
                  "The " + what + " is longer than " + std::to_string(length - 1) + " characters.");
    }
    // mRenameScheme and mChangeDSName were both tried with long names above. The old name must
    // still be there in full, neither replaced nor overwritten at its start.
    EXPECT_STREQ(mGetName(grid), "G");
    // Three calls of mDefineScalar and one of mDefineScalarE were refused above. A count of 0
    // shows that none of them had registered its variable before it noticed the long text.
    EXPECT_EQ(mGetNumScalars(grid), 0);
    // At the limit the texts are taken whole (names have the data set's own
    // limit, 64 characters here).
    EXPECT_GE(mDefineScalar(grid, "T", text(256).c_str(), text(30).c_str(), text(256).c_str(), 1),
              0)
        << error();
    // A name of 65 characters is well within the 256 that the scheme itself allows but one beyond
    // the 64 of the data set, so the refusal has to come from the second limit. Only the result is
    // checked, not the wording.
    EXPECT_EQ(mDefineScalar(grid, text(65).c_str(), "l", "K", "c", 1), -1);
    // Leaving define mode must succeed although the definition just before it failed, so the
    // refused variable may not stay behind half made. The long texts of "T" are kept from here on
    // and can be read back.
    EXPECT_EQ(mEndDefineMode(grid), 1) << error();
    // The getter is given no size, so the caller must provide enough room. The 30 characters
    // expected here need 31 bytes with the terminator, and the buffer is much larger.
    char units[257] = "";
    EXPECT_EQ(mGetUnits(grid, "T", units), 1) << error();
    // Comparing the whole string shows that the last of the 30 characters was kept. A text cut to
    // 29 would still look right at its start.
    EXPECT_EQ(std::string(units), text(30));
    // A group name of any length builds its variable name whole, and the
    // scheme answers that no such variable exists.
    ASSERT_EQ(mdStartFrameWCust(disc, 3), 1) << error();
    // Both ranges in the call below run from 0 to 1 inclusive, which makes 2 times 2 entries, so
    // the array has exactly four values.
    const int32_t entries[4] = {1, 2, 3, 4};
    // The 2000 characters are far above the 250 that mdDefineGroup accepts, but this function only
    // looks a group up. The long name must therefore fail as an unknown one and must not overrun a
    // buffer of fixed size on the way.
    EXPECT_EQ(mdWriteGroup(disc, text(2000).c_str(), 0, 1, 0, 1, entries), -1);
    // The exact wording is left open. It only has to differ from the text that stands for the
    // absence of an error.
    EXPECT_NE(error(), "No Error Reported");
}

// Follows the number of open schemes through closes of a scheme, of its data set, and of things
// already closed. The counts are absolute, so the test needs a table that is empty when it starts.
TEST_F(BadSchemeInput, ClosingSchemesAndDataSetsInAnyOrderKeepsTheCount) {
    const int file = createFile("order");
    int first = -1, second = -1, derived = -1;
    ASSERT_EQ(mCreateGrid2(file, "A", nullptr, "c", 2, 2, 1, "s", "m", &first), 1) << error();
    ASSERT_EQ(mCreateGrid2(file, "B", nullptr, "c", 2, 2, 1, "s", "m", &second), 1) << error();
    // The derived scheme is placed in the same data set as its source. Passing no name makes the
    // library build one from the name of the source, which the check of "A-derived" below relies
    // on.
    ASSERT_EQ(mCreateDerivedDataset(first, file, nullptr, 0, &derived), 1) << error();
    EXPECT_EQ(mIsDerivedDataset(derived), 1);
    EXPECT_STREQ(mGetName(derived), "A-derived");
    // The three are A, B and the derived scheme, which takes a place in the table like any other.
    EXPECT_EQ(TXSchemeHandles().count, 3);
    // The source is closed while the scheme derived from it is still open, an order that must be
    // allowed. The count falls from 3 to 2.
    EXPECT_EQ(mCloseScheme(first), 1);
    EXPECT_EQ(TXSchemeHandles().count, 2);
    // A repeated close must be refused without counting down again. If it did count, the check two
    // lines on would find 1 instead of 2.
    EXPECT_EQ(mCloseScheme(first), -1);
    EXPECT_EQ(error(), "Scheme ID " + std::to_string(first) + " is invalid.");
    EXPECT_EQ(TXSchemeHandles().count, 2);
    // Closing the data set closes what it owns and frees those identifiers.
    EXPECT_EQ(mCloseDataFile(file), 1);
    // This scheme was never closed by its own identifier. The call has to find that the identifier
    // is empty and return -1, not reach for an object that went away with the data set.
    EXPECT_EQ(mGetNumScalars(second), -1);
    // The data set still owned two schemes, B and the derived one, so the count drops from 2 to 0
    // in one step.
    EXPECT_EQ(TXSchemeHandles().count, 0);
    // Closing a scheme after its data set is the opposite order to the one above. The identifier
    // is already free, so this is an ordinary refusal.
    EXPECT_EQ(mCloseScheme(derived), -1);
    // The count must stay at 0. A second release of the same place would take it to -1.
    EXPECT_EQ(TXSchemeHandles().count, 0);
    // Repeats creating and closing on the same path, so places in the table have to be used again
    // and again. If a place were lost in a round, the count at the end of that round would show it
    // at once.
    for (int round = 0; round < 120; ++round) {
        int set = -1, scheme = -1;
        // The same file name is used in every round, so the data set from the round before must be
        // fully closed and creating over an existing file must be accepted.
        ASSERT_EQ(mCreateDataFile(path("again").c_str(), "Lab", 1, &set), 1) << error();
        ASSERT_EQ(mCreateDisc(set, "D", nullptr, "c", 3, "s", "m", &scheme), 1)
            << "round " << round << ": " << error();
        // Even rounds close the scheme first and then the data set; odd rounds leave the scheme to
        // the data set. Of the 120 rounds, 60 go each way, and the two ways follow each other
        // directly.
        if (round % 2 == 0) {
            ASSERT_EQ(mCloseScheme(scheme), 1);
        }
        ASSERT_EQ(mCloseDataFile(set), 1);
        // Both ways have to end at 0. In an even round the scheme is already gone when the data
        // set closes and must not be counted twice; in an odd round closing the data set alone has
        // to bring the count from 1 to 0.
        ASSERT_EQ(TXSchemeHandles().count, 0) << "round " << round;
    }
}

// Takes the arguments of mCreateDerivedDataset one at a time, each wrong while the others are
// good, and then a data set that is valid but opened for reading. It also records what happens to
// the output in each case.
TEST_F(BadSchemeInput, DerivedDataSetNeedsGoodIdentifiersAndAWritableDataSet) {
    const int file = createFile("derived");
    int grid = -1;
    ASSERT_EQ(mCreateGrid2(file, "A", nullptr, "c", 2, 2, 1, "s", "m", &grid), 1) << error();
    // 9 is a marker that is neither the -1 of a failure nor a value the calls below should store,
    // so it shows whether the output was touched.
    int derived = 9;
    // The source scheme is unknown while the target data set is good, so the message must speak of
    // the scheme.
    EXPECT_EQ(mCreateDerivedDataset(77, file, nullptr, 0, &derived), -1);
    EXPECT_EQ(error(), "Scheme ID 77 is invalid.");
    // With a bad identifier the function gives up before it writes to the output, so the marker is
    // still there.
    EXPECT_EQ(derived, 9);
    // Now the scheme is good and the data set is not. The message changes from "Scheme ID" to
    // "DataSet ID", which tells the caller which of the two numbers to look at.
    EXPECT_EQ(mCreateDerivedDataset(grid, 55, nullptr, 0, &derived), -1);
    EXPECT_EQ(error(), "DataSet ID 55 is invalid.");
    EXPECT_EQ(derived, 9);
    // Without a place for the new identifier, the caller could never close the scheme by it, so
    // the call is refused even though both identifiers are good.
    EXPECT_EQ(mCreateDerivedDataset(grid, file, nullptr, 0, nullptr), -1);
    EXPECT_EQ(error(), "NULL pointer passed for the scheme identifier.");
    // The scheme and its data set are closed before the file is opened again below, so the reader
    // finds a finished file and no writer is still holding it.
    ASSERT_EQ(mCloseScheme(grid), 1);
    ASSERT_EQ(mCloseDataFile(file), 1);
    int reader = -1, opened = -1;
    // The second argument of 0 opens the file without write access, which is the condition the
    // last refusal depends on.
    ASSERT_EQ(mOpenDataFile(path("derived").c_str(), 0, &reader), 1) << error();
    // The scheme is opened by its position in the file. Position 0 must exist, because the grid
    // was created there and none of the failed attempts should have added another.
    ASSERT_EQ(mOpenSchemeI(reader, 0, &opened), 1) << error();
    // Both identifiers and the pointer are good this time, so the refusal can only come from the
    // way the data set was opened.
    EXPECT_EQ(mCreateDerivedDataset(opened, reader, nullptr, 0, &derived), -1);
    // Here the output does change, from 9 to -1. A caller must therefore not count on its old
    // value surviving every failure: bad identifiers leave it alone, but this later failure
    // overwrites it.
    EXPECT_EQ(derived, -1);
    // Searching for the sentence instead of comparing the full text lets the message carry further
    // details around it. Only the reason for the refusal is fixed.
    EXPECT_NE(error().find("Datafile must be opened for WRITE to add a dataset"), std::string::npos)
        << error();
}

} // namespace
