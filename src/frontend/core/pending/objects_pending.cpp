// Stand-ins for objects/ (option dialogs, object names, object and operator lists) until it is
// built.
#include "core/front_end_windows.h"

void PendingRequestsDispatch(const unsigned char*, int32_t) {}
void OT_NewObject(const unsigned char*, int32_t) {}
void OT_RemoveObject(int32_t, int32_t, int32_t) {}
void OT_OperatorUpdate(const int32_t*) {}
void OT_RemoveOperator(int32_t, int32_t, int32_t, int32_t) {}
void OT_AddOperator(int32_t, int32_t, int32_t, int32_t, const std::string&) {}
void NameDialogReply(const unsigned char*, int32_t) {}
void OperatorsDialogCreate(QWidget*, const std::string&) {}
QWidget* OperatorsDialogWindow() {
    return nullptr;
}
// The callback is dropped uncalled, so the caller hears of neither a name nor a cancel.
void NameDialogRaise(const std::string&, ObjectNameCallback) {}
// The same name on every call: no count is kept, so StepBackObjectName has nothing to undo.
std::string NextSliceName() {
    return "Slice 1";
}
std::string NextIsosurfaceName() {
    return "Isosurface 1";
}
void StepBackObjectName() {}
// The first call gives 1, the next 2; the count lasts for the whole run and has no reset.
int32_t NextToolId() {
    static int32_t next = 0;
    return ++next;
}
void ObjectWindowFillTypeList() {}
void ObjectWindowRemoveSchemeObjects(int32_t) {}
void OperatorRowsUpdate() {}

#include "core/layout_expectations.h"
std::vector<ExpectedLayout> ObjectsLayouts() {
    return {};
}
