/*
 * Operators enter the list of the object they draw for and the current model's list when they are
 * constructed, and leave both when destroyed. Draw skips an operator that is off and otherwise
 * calls the virtual Plot; the plot variety first checks that its data set and variable have
 * something to show. Enable and Disable set the flag and then run their hooks, through which plot
 * operators attach to and detach from their data set's frames. Announce fixes the type and sends
 * the operator's particulars back.
 */
#include "server/operators.h"

#include "server/data_objects.h"
#include "server/message_output.h"
#include "server/object_data_sets.h"
#include "server/object_model.h"
#include "server/operator_kinds.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "ssclib/debug_log.h"
#include "ssclib/inf_array.h"

#include <cstdio>

namespace {

ssInfArray<Operator_c*>& OperatorList() {
    return ObjectModel::Current().operators;
}

// A null from the conversion becomes an empty string, so callers can pass the result on or look at
// its first character without a test.
const char* Text(const ssString& text) {
    const char* value = text;
    return value ? value : "";
}

// Removes the first entry equal to the item; later entries move down.
template <class T> void RemoveFirst(ssInfArray<T>& list, T item) {
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] == item) {
            list.RemoveAt(i);
            return;
        }
    }
}

ssString DisplayNameOf(AnalObject_c* object, const char* name) {
    ssString display(object ? object->GetNameText() : "");
    display += " -> ";
    display += name ? name : "";
    return display;
}

} // namespace

// ---- Operator_c -----------------------------------------------------------------------------

Operator_c::Operator_c(const char* name, AnalObject_c* object)
    : IdObject_c(name), object_(object), displayName_(DisplayNameOf(object, name)) {
    // The object must not be null from here on, although DisplayNameOf copes with a null one.
    object_->Operators().Append(this);
    try {
        OperatorList().Append(this);
    } catch (...) {
        // A constructor that throws does not get its destructor run, so the entry made above has
        // to be taken out here, or the object would keep a dangling pointer.
        RemoveFirst<Operator_c*>(object_->Operators(), this);
        throw;
    }
}

Operator_c::~Operator_c() {
    RemoveFirst<Operator_c*>(object_->Operators(), this);
    RemoveFirst<Operator_c*>(OperatorList(), this);
}

void Operator_c::Plot(DataSet*, const char*, PassRecord&, int) {}

AnalObject_c* Operator_c::GetAnalObject() {
    return object_;
}

ColorBlock_c* Operator_c::GetColorBlock() {
    return nullptr;
}

void Operator_c::NewColorBlock(int32_t) {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("Define NewColorBlock() for %s", GetNameText());
}

int32_t Operator_c::MakeColorBar(int32_t, int32_t, int32_t, int32_t) {
    throw ErrObject_NoColorBar(__FILE__, __LINE__, GetNameText());
}

// There is no data set at this level, so a Plot reached from here gets null for it.
void Operator_c::Draw(PassRecord& pass, int mode) {
    if (enabled_)
        Plot(nullptr, "", pass, mode);
}

void Operator_c::Enable() {
    enabled_ = 1;
    OnEnable();
}

void Operator_c::Disable() {
    enabled_ = 0;
    OnDisable();
}

int Operator_c::IsScalable() {
    return 0;
}

void SendOperatorState(const Operator_c& op, int32_t shown, int32_t dataSetId, int32_t variableId) {
    const AnalObject_c* object = op.GetObject();
    OperatorStateMsg message;
    message.objectClass = object != nullptr ? object->GetObjectClass() : 0;
    message.objectId = object != nullptr ? object->GetId() : 0;
    message.operatorKind = op.GetType();
    message.operatorId = op.GetId();
    message.shown = shown;
    message.dataSetId = dataSetId;
    message.variableId = variableId;
    SndBackMsg(message);
}

void Operator_c::Announce(int32_t type) {
    // A type other than -1 means that the operator was announced before. The first call in the
    // constructor chain therefore decides the type, and a later one from a derived class changes
    // and sends nothing.
    if (type_ != -1)
        return;
    type_ = type;
    OperatorListMsg message;
    message.subKind = kOperatorAdded;
    message.objectClass = object_->GetObjectClass();
    message.objectId = object_->GetId();
    message.operatorKind = type;
    message.operatorId = GetId();
    message.name = GetNameText();
    SndBackMsg(message);
}

const char* Operator_c::MacroName() {
    // The buffer is shared by all operators, so a returned name holds only until the next call.
    // Its 520 bytes leave 513 for both names after the four blanks, the two colons and the closing
    // zero; longer text is cut.
    static char buffer[2 * 256 + 8];
    std::snprintf(buffer, sizeof buffer, "    %s::%s", object_->GetNameText(), GetNameText());
    return buffer;
}

// ---- PlotOperator_c -------------------------------------------------------------------------

PlotOperator_c::PlotOperator_c(const char* name, DataObject_c* object)
    : Operator_c(name, object), dataObject_(object), variableName_("") {
    // When this throws, the Operator_c part leaves its lists as it goes.
    dataObject_->PlotOperators().Append(this);
}

PlotOperator_c::~PlotOperator_c() {
    // An operator destroyed while on no longer uses its data set's frames.
    // Its object switches it off before destroying it; this covers the rest.
    if (IsEnabled())
        PlotOperator_c::OnDisable();
    // Both this line and the base destructor reach into the object, so it has to outlive its
    // operators.
    RemoveFirst<PlotOperator_c*>(dataObject_->PlotOperators(), this);
}

void PlotOperator_c::Draw(PassRecord& pass, int mode) {
    if (!IsEnabled())
        return;
    const int32_t dataSetId = dataObject_->GetDataSetId();
    // A missing data set throws its own error, which the object reports.
    ObjectDataSets().kind(dataSetId);
    // An operator with a variable kind draws nothing while its variable has no current frame,
    // reported as -1. Without a kind the check is skipped.
    if (variableKind_ != VariableNone &&
        ObjectDataSets().currentFrameId(dataSetId, Text(variableName_), variableKind_) == -1)
        return;
    Plot(LoadedDataSet(dataSetId), Text(variableName_), pass, mode);
}

// Enable runs this hook on each call without comparing the earlier state, so Enable and Disable
// should be called in pairs.
void PlotOperator_c::OnEnable() {
    ObjectDataSets().attachFrameUser(dataObject_->GetDataSetId());
}

void PlotOperator_c::OnDisable() {
    ObjectDataSets().detachFrameUser(dataObject_->GetDataSetId());
}

void PlotOperator_c::ReportForMacro() {
    MacroItemMsg item;
    item.code = kMacroItemName;
    item.name = MacroName();
    SndBackMsg(item);
}

DataObject_c* PlotOperator_c::GetDataObject() {
    return dataObject_;
}

// ---- Look-ups -------------------------------------------------------------------------------

Operator_c* FindOperator(int32_t id) {
    // Searches the current object model only and gives null for an id it does not hold.
    ssInfArray<Operator_c*>& list = OperatorList();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i]->GetId() == id)
            return list[i];
    }
    return nullptr;
}

int OperatorCount() {
    return OperatorList().Count();
}
