// Stand-ins for data/ (data tree, inspection, macros, derived-variable requests, soundings) until
// it is built.
#include "core/front_end_windows.h"
#include "data/data_list.h"

DataTreeWindow* DataTreeCreate(QWidget*, const std::string&) {
    return nullptr;
}
void InspectClear() {}
void InspectAddRow(const std::string&, const std::string&, const std::string&, const std::string&) {
}
void InspectShow() {}
void MacroMsg(const unsigned char*, int32_t) {}
void MacroListClose() {}
void MacroListRaise() {}
void DerivedDialogRaise(QWidget*, const std::string&, const std::string&) {}
void SkewDialogMsg(const unsigned char*, int32_t) {}
void SkewDialogRaise(const unsigned char*, int32_t) {}
DataList_c* DT_GetFileList() {
    return nullptr;
}
DataList_c* DT_CurClassList() {
    return nullptr;
}
DataList_c* DT_CurDataSetList() {
    return nullptr;
}
DataList_c* DT_CurScalarList() {
    return nullptr;
}
DataList_c* DT_CurVectorList() {
    return nullptr;
}
DataList_c* DT_FindDataSetList(int32_t) {
    return nullptr;
}
DataList_c* DT_FindScalarList(int32_t) {
    return nullptr;
}
DataList_c* DT_FindVectorList(int32_t) {
    return nullptr;
}
void DT_UnloadAll() {}

#include "core/layout_expectations.h"
std::vector<ExpectedLayout> DataLayouts() {
    return {};
}
