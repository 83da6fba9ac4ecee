// Vectors: component resolution and the operations taken from the X component.
#include <cstdio>
#include <cstring>

#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"

// Finds the records of a vector's components when they are first needed, keeps them, and answers
// questions about shape and size from the X component. Records come from a stored ID, a stored
// name or, failing those, from the scheme's FindVectorComponents. The methods that read xComponent
// directly call IsVecValid first, because that call does the lookup. An unresolved vector gives
// -1, or 0 as its storage type. The destructor only clears the links and deletes no component
// record.
TXVector_c::~TXVector_c() {
    xComponentID = yComponentID = zComponentID = -1;
    xComponent = yComponent = zComponent = nullptr;
}

int TXVector_c::IsVecValid() {
    // GetXComponent must run first because it can also fill in yComponent, which is read directly
    // afterwards. Z is not required, so a two-dimensional vector is valid.
    return GetXComponent() != nullptr && yComponent != nullptr ? 1 : 0;
}

nc_type TXVector_c::GetStorageType() {
    return IsVecValid() == 1 ? NC_FLOAT : 0;
}

// This form reads nothing: it returns -1 and leaves the output untouched.
int TXVector_c::GetValues(int32_t, int, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          int32_t, int32_t, void*) {
    return -1;
}

int TXVector_c::GetValues(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                          int32_t toZ, int32_t, int32_t, void* values) {
    if (scheme == nullptr)
        return -1;
    // The output must be an array of float, whatever pointer type the caller started from. The two
    // unnamed arguments are ignored.
    return scheme->GetVector(this, fromX, toX, fromY, toY, fromZ, toZ, static_cast<float*>(values));
}

int TXVector_c::NetCDFWriteVar(int fileId, int netcdfId, int recordFlag, const long* start,
                               const long* count, const void* values) {
    if (IsVecValid() != 1)
        return -1;
    return TXFloatVar_c::NetCDFWriteVar(fileId, netcdfId, recordFlag, start, count, values);
}

int TXVector_c::NetCDFReadVar(int fileId, int netcdfId, int recordFlag, const long* start,
                              const long* count, void* values) {
    if (IsVecValid() != 1)
        return -1;
    return TXFloatVar_c::NetCDFReadVar(fileId, netcdfId, recordFlag, start, count, values);
}

int TXVector_c::ReadMaxMin(int max, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                           int32_t fromZ, int32_t toZ, float* values) {
    if (IsVecValid() != 1)
        return -1;
    return TXFloatVar_c::ReadMaxMin(max, fromX, toX, fromY, toY, fromZ, toZ, values);
}

int TXVector_c::GetElementID() {
    TXVar_c* x = GetXComponent();
    return x != nullptr ? x->GetElementID() : -1;
}

int TXVector_c::ConfigureMaxMin(int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
                                int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4,
                                long* start, long* count) {
    TXVar_c* x = GetXComponent();
    return x != nullptr ? x->ConfigureMaxMin(frame, fromX, toX, fromY, toY, fromZ, toZ, from4, to4,
                                             start, count)
                        : -1;
}

int TXVector_c::DoDimensionsVary() {
    TXVar_c* x = GetXComponent();
    return x != nullptr ? x->DoDimensionsVary() : -1;
}

int TXVector_c::IsTimeVar() {
    TXVar_c* x = GetXComponent();
    // The -1 for an unresolved X component counts as true in a plain test, so callers must compare
    // the value.
    return x != nullptr ? x->IsTimeVar() : -1;
}

int32_t TXVector_c::GetMaxSizeofVarPoints() {
    TXVar_c* x = GetXComponent();
    return x != nullptr ? x->GetMaxSizeofVarPoints() : -1;
}

int32_t TXVector_c::GetSizeofVarFramePoints(int32_t frame) {
    // A valid vector has a non-null xComponent. Validity also demands Y, while
    // GetMaxSizeofVarPoints needs only X.
    return IsVecValid() == 1 ? xComponent->GetSizeofVarFramePoints(frame) : -1;
}

int32_t TXVector_c::GetSizeofVarFrameBytes(int32_t frame) {
    return IsVecValid() == 1 ? xComponent->GetSizeofVarFrameBytes(frame) : -1;
}

int TXVector_c::IsFullyPointVar() {
    return IsVecValid() == 1 ? xComponent->IsFullyPointVar() : -1;
}

void TXVector_c::SetXCompName(const char* text) {
    // Text that is too long is cut to the field and still ends in a zero byte. Null is stored as
    // an empty name, which GetXCompName takes as a reason to ask the scheme.
    std::snprintf(xName, sizeof xName, "%s", text != nullptr ? text : "");
}
void TXVector_c::SetYCompName(const char* text) {
    std::snprintf(yName, sizeof yName, "%s", text != nullptr ? text : "");
}
void TXVector_c::SetZCompName(const char* text) {
    std::snprintf(zName, sizeof zName, "%s", text != nullptr ? text : "");
}

const char* TXVector_c::GetXCompName() {
    // The three null arguments ask for no component back; the call is made for what it fills in on
    // this vector. The name may still be empty afterwards.
    if (xName[0] == '\0' && scheme != nullptr)
        scheme->FindVectorComponents(this, nullptr, nullptr, nullptr);
    return xName;
}
const char* TXVector_c::GetYCompName() {
    if (yName[0] == '\0' && scheme != nullptr)
        scheme->FindVectorComponents(this, nullptr, nullptr, nullptr);
    return yName;
}
const char* TXVector_c::GetZCompName() {
    if (zName[0] == '\0' && scheme != nullptr)
        scheme->FindVectorComponents(this, nullptr, nullptr, nullptr);
    return zName;
}

// Records and IDs change together, with -1 for a null record, while the component names stay as
// they were.
void TXVector_c::SetComponents(TXVar_c* x, TXVar_c* y, TXVar_c* z) {
    xComponent = x;
    yComponent = y;
    zComponent = z;
    xComponentID = x != nullptr ? x->GetVarID() : -1;
    yComponentID = y != nullptr ? y->GetVarID() : -1;
    zComponentID = z != nullptr ? z->GetVarID() : -1;
}

// Only the IDs change. They matter while a record is still null, because Resolve prefers a record
// it already holds and sets the ID from it.
void TXVector_c::SetComponentIDs(int x, int y, int z) {
    xComponentID = x;
    yComponentID = y;
    zComponentID = z;
}

// record and id refer to the vector's own fields, so whatever is found here is kept for later
// calls.
TXVar_c* TXVector_c::Resolve(TXVar_c*& record, int& id, const char* componentName) {
    if (record == nullptr && scheme != nullptr) {
        // An ID of 0 or more takes precedence. If it leads to no record the name is not tried, and
        // the binding step below is next.
        if (id >= 0)
            record = scheme->GetVarRec(id);
        else if (componentName[0] != '\0')
            record = scheme->GetVectorComponentRec(componentName);
    }
    if (record == nullptr && scheme != nullptr) {
        // Binding the vector fills in every component record it can find.
        scheme->FindVectorComponents(this, nullptr, nullptr, nullptr);
    }
    // Keeps the ID in step with the record, also when the record was found by name.
    if (record != nullptr)
        id = record->GetVarID();
    return record;
}

TXVar_c* TXVector_c::GetXComponent() {
    // Y and Z are looked up by name before X, so that a call for X alone can make the whole vector
    // usable; IsVecValid depends on this for Y. The Z name "NULL" is a marker and is never looked
    // up.
    if (xComponent == nullptr && scheme != nullptr) {
        if (yComponent == nullptr && yName[0] != '\0')
            yComponent = scheme->GetVectorComponentRec(yName);
        if (zComponent == nullptr && zName[0] != '\0' && std::strcmp(zName, "NULL") != 0)
            zComponent = scheme->GetVectorComponentRec(zName);
    }
    return Resolve(xComponent, xComponentID, xName);
}

TXVar_c* TXVector_c::GetYComponent() {
    return Resolve(yComponent, yComponentID, yName);
}

TXVar_c* TXVector_c::GetZComponent() {
    // Without a Z name (or with "NULL") the vector is two-dimensional.
    if (zName[0] == '\0' || std::strcmp(zName, "NULL") == 0)
        return zComponent;
    return Resolve(zComponent, zComponentID, zName);
}

int TXVector_c::GetXcompID() {
    // The lookup runs only for its effect on xComponentID, which stays negative if no record is
    // found.
    if (xComponentID < 0)
        GetXComponent();
    return xComponentID;
}
int TXVector_c::GetYcompID() {
    if (yComponentID < 0)
        GetYComponent();
    return yComponentID;
}
int TXVector_c::GetZcompID() {
    if (zComponentID < 0)
        GetZComponent();
    return zComponentID;
}
