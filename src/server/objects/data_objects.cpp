/*
 * Keeps every visible object in the current object model from construction to destruction,
 * together with the operators that draw it. Constructors register a name and join the lists;
 * destructors switch operators off, delete them and leave the lists again. A redraw walks those
 * lists, and each object passes the draw call on to its operators, where server and container
 * errors are caught one operator at a time. The remaining functions look objects up by id, make
 * and remove them on command, and keep the selection and the default scaling, which live in the
 * same model.
 */
#include "server/data_objects.h"

#include "server/exit_codes.h"
#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/object_data_sets.h"
#include "server/object_model.h"
#include "server/object_names.h"
#include "server/operators.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/undrawn_parts.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kServerArea = 10;
// The model is looked up on each call, so the caller works on the list of whichever model is
// current at that moment.
ssInfArray<AnalObject_c*>& ObjectList() {
    return ObjectModel::Current().objects;
}

ssInfArray<DataObject_c*>& DataObjectList() {
    return ObjectModel::Current().dataObjects;
}

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

// Null becomes an empty text because the results go to "%s" formats and string building. Use the
// pointer only while the string lives.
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

// An error of the table reported where it is found, never thrown.
void ReportBoth(int code, const char* first, const char* second = nullptr) {
    quorBothErr error(__FILE__, __LINE__, kServerArea, code,
                      second ? ssFormatError(ServerMessageTable, code, first, second)
                             : ssFormatError(ServerMessageTable, code, first));
    error.Report();
}

// An operator whose drawing failed is switched off and the front end told. A stand-alone run has
// nobody to switch it on again: there it stays on, so that the frames it can draw are drawn, and
// the picture drawn without it is told with the reason and gives the run the exit code of an
// output not made as asked.
void SwitchOffFailed(Operator_c& op, const char* objectName, const char* reason) {
    if (StandAloneMode()) {
        const std::string told =
            std::string(ssFormatError(ServerMessageTable, 57, op.GetNameText(), objectName)) +
            "\n" + reason;
        NoteStandAloneFailure(kExitOutputUnwritten, told.c_str());
        return;
    }
    msgprintf(0, 0, "%s: Disabling Operator: %s \n\n", Name(), op.GetNameText());
    op.Disable();
    SendOperatorState(op, 0);
}

// An operator that is on is switched off before it is destroyed, so that
// whatever it took when it was switched on (a user of its data set's frames,
// a colour range) is given back. A failure there is reported; the
// destruction goes on.
void SwitchOffBeforeDestruction(Operator_c& op) {
    // An operator that is off has nothing to give back.
    if (!op.IsEnabled())
        return;
    try {
        op.Disable();
    } catch (quorErr& error) {
        error.Report();
    } catch (clibError& error) {
        const ssString text = error.GetText();
        msgprintf(0, 0, "%s\n", Text(text));
    }
}

} // namespace

// ---- AnalObject_c ---------------------------------------------------------------------------

AnalObject_c::AnalObject_c(const char* name, int32_t objectClass)
    : IdObject_c(name), objectClass_(objectClass) {
    const char* requested = name ? name : "";
    // The object keeps the name asked for; the registry gets the first free
    // of the name, name " 2", name " 3" ...
    std::string chosen = requested;
    // Each candidate is built from the requested name, not from the last candidate: with "Plot"
    // and "Plot 2" taken, the next try is "Plot 3", not "Plot 2 3".
    for (int n = 2; !ONR_IsObjectNameUnique(chosen.c_str()); ++n) {
        // The longest suffix, a space and ten digits, needs 12 bytes with its terminator.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %d", n);
        chosen = std::string(requested) + suffix;
    }
    // Zero means the registry refused. The object is in no list yet, so there is nothing to undo
    // before the throw.
    if (ONR_RegisterObjectName(chosen.c_str()) == 0)
        throw ErrObject_Name(__FILE__, __LINE__, requested);
    try {
        ObjectList().Append(this);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the name has to
        // be given back here.
        ONR_UnregisterObjectName(chosen.c_str());
        throw;
    }
    scaling_ = ObjectModel::Current().defaultScaling;
}

// The object stays in the object list, and can be found by id, until its operators are gone. For a
// data object the operator list is already empty here, because the derived destructor has emptied
// it.
AnalObject_c::~AnalObject_c() {
    DestroyOperators();
    RemoveFirst<AnalObject_c*>(ObjectList(), this);
}

// The count is read afresh in each round because deleting an operator changes the list. The check
// after the delete makes sure the list shrinks; without it, an operator that stayed would be
// deleted a second time.
void AnalObject_c::DestroyOperators() {
    // Each operator leaves the list as it goes.
    while (operators_.Count() > 0) {
        Operator_c* last = operators_[operators_.Count() - 1];
        SwitchOffBeforeDestruction(*last);
        delete last;
        // An operator that did not leave is dropped all the same.
        if (operators_.Count() > 0 && operators_[operators_.Count() - 1] == last)
            operators_.Pop();
    }
}

// Mode 0 is normal drawing and mode 1 is picking. The mode selects the reported code, 57 or 58,
// and only mode 0 goes on to SwitchOffFailed.
void AnalObject_c::DrawOperators(PassRecord& pass, int mode) {
    const int count = operators_.Count();
    // The count taken at the start keeps operators added while drawing out of this pass; the live
    // count stops the loop from running past the end if the list shrinks.
    for (int i = 0; i < count && i < operators_.Count(); ++i) {
        Operator_c* op = operators_[i];
        try {
            // Only the two error types below are caught. Anything else ends the loop and leaves
            // through Draw or DrawForPick.
            op->Draw(pass, mode);
        } catch (quorErr& error) {
            ReportBoth(mode == 0 ? 57 : 58, op->GetNameText(), GetNameText());
            error.Report();
            if (mode == 0)
                SwitchOffFailed(*op, GetNameText(), Text(error.GetText()));
        } catch (clibError& error) {
            ReportBoth(mode == 0 ? 57 : 58, op->GetNameText(), GetNameText());
            if (mode == 0) {
                const ssString text = error.GetText();
                msgprintf(0, 0, "%s \n", Text(text));
                SwitchOffFailed(*op, GetNameText(), Text(text));
            }
        }
    }
}

void AnalObject_c::Draw(PassRecord& pass) {
    DrawOperators(pass, 0);
}

void AnalObject_c::DrawForPick(PassRecord& pass) {
    DrawOperators(pass, 1);
}

void AnalObject_c::GetDataXYZ(int32_t, float xyz[3]) {
    xyz[0] = xyz[1] = xyz[2] = NANQ_c::NaN.f;
}

void AnalObject_c::DrawOutline() {}

// A missing operator throws rather than giving null, so callers need no null check.
Operator_c* AnalObject_c::GetOperator(int32_t operatorId) {
    for (int i = 0; i < operators_.Count(); ++i) {
        if (operators_[i]->GetId() == operatorId)
            return operators_[i];
    }
    throw ErrOperator_Find(__FILE__, __LINE__, operatorId);
}

Operator_c* AnalObject_c::FindOperatorByType(int32_t type) {
    for (int i = 0; i < operators_.Count(); ++i) {
        if (operators_[i]->GetType() == type)
            return operators_[i];
    }
    throw ErrOperator_Find(__FILE__, __LINE__, type);
}

int AnalObject_c::RemoveOperator(int32_t operatorId) {
    if (Server().debugFlags != 0) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("AnalObject_c::RemoveOperator(%d)", operatorId);
    }
    for (int i = 0; i < operators_.Count(); ++i) {
        Operator_c* op = operators_[i];
        if (op->GetId() != operatorId)
            continue;
        // The message is filled and sent while the operator still exists, since its type, id and
        // name cannot be read after the delete.
        OperatorListMsg message;
        message.subKind = kOperatorRemoved;
        message.objectClass = objectClass_;
        message.objectId = GetId();
        message.operatorKind = op->GetType();
        message.operatorId = op->GetId();
        message.name = op->GetNameText();
        SndBackMsg(message);
        SwitchOffBeforeDestruction(*op);
        // Nothing here takes the pointer out of the list; that is left to the operator itself. The
        // return follows at once because the index no longer fits the changed list.
        delete op;
        return 1;
    }
    return 0;
}

// ---- DataObject_c ---------------------------------------------------------------------------

DataObject_c::DataObject_c(const char* name, int32_t dataClassId, int32_t objectClass,
                           int32_t dataSetId)
    : AnalObject_c(name, objectClass), dataClassId_(dataClassId), dataSetId_(dataSetId) {
    InstallObjectModelServices();
    try {
        DataObjectList().Append(this);
        ObjectDataSets().attachObject(dataSetId, this);
    } catch (...) {
        // If the append itself failed, no entry matches and the list is left as it is. The base
        // part is fully built, so its destructor runs after the rethrow and takes the object out
        // of the object list.
        RemoveFirst<DataObject_c*>(DataObjectList(), this);
        ONR_UnregisterObjectName(GetNameText());
        throw;
    }
}

// Leaves the data-object list and the data set first, so FindDataObject no longer finds the object
// while its operators go, though FindObject still does. The derived kind is already destroyed, so
// virtual calls made by departing operators do not reach its overrides.
DataObject_c::~DataObject_c() {
    RemoveFirst<DataObject_c*>(DataObjectList(), this);
    ObjectDataSets().detachObject(dataSetId_, this);
    ONR_UnregisterObjectName(GetNameText());
    // The plot-operator list stays whole until the last operator is gone.
    DestroyOperators();
}

void DataObject_c::Announce() {
    ObjectDataMsg message;
    message.first = 1;
    message.objectClass = GetObjectClass();
    message.objectId = GetId();
    // The fill comes first; after the id was stored it would overwrite it.
    message.words.fill(-1);
    message.words[0] = dataSetId_;
    SndBackMsg(message);
}

void DataObject_c::ListForMacro() {
    ssInfArray<Operator_c*>& ops = Operators();
    // A first pass is needed because the object's name must go out before the operators' items,
    // yet not at all when none is on. With three operators and only the second on, one name item
    // and one operator report are sent.
    bool anyOn = false;
    for (int i = 0; i < ops.Count() && !anyOn; ++i)
        anyOn = ops[i]->IsEnabled() != 0;
    if (!anyOn)
        return;
    MacroItemMsg item;
    item.code = kMacroItemName;
    item.name = MacroName();
    SndBackMsg(item);
    for (int i = 0; i < ops.Count(); ++i) {
        if (ops[i]->IsEnabled())
            ops[i]->ReportForMacro();
    }
}

const char* DataObject_c::MacroName() {
    // One buffer serves all objects, so copy the text before asking another object for its name.
    // Names longer than kObjectNameSize characters are cut.
    static char buffer[kObjectNameSize + 1];
    std::snprintf(buffer, sizeof buffer, "%s", GetNameText());
    return buffer;
}

int DataObject_c::DataSetIndex(int32_t) {
    return 0;
}

// Leaves both outputs untouched, so a caller that may reach this version must set them beforehand.
void DataObject_c::GetScalarRange(const char*, float*, float*) {}

void DataObject_c::GetVectorRange(const char*, float*, float*) {}

void DataObject_c::ReleaseXYZ(int, int) {}

void DataObject_c::ReleaseValues(int, int) {}

float DataObject_c::GetValueAt(int key, int variable, int32_t index) {
    // A negative index names no point (the kinds bound the rest by their
    // point counts).
    if (index < 0)
        return NANQ_c::NaN.f;
    // Null means there are no values, and then nothing is released. Otherwise the value is copied
    // out before the release, after which the array must not be read.
    const float* values = AcquireValues(key, variable);
    if (values == nullptr)
        return NANQ_c::NaN.f;
    const float value = values[index];
    ReleaseValues(key, variable);
    return value;
}

void DataObject_c::GetIJKdata(int32_t, IJKRow_t rows[3]) {
    for (int i = 0; i < 3; ++i) {
        rows[i].value = NANQ_c::NaN.f;
        rows[i].name = "N/A";
        rows[i].units = "N/A";
        rows[i].description = "N/A";
    }
}

// ---- Lists and look-ups ---------------------------------------------------------------------

AnalObject_c* FindObject(int32_t id) {
    ssInfArray<AnalObject_c*>& list = ObjectList();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i]->GetId() == id)
            return list[i];
    }
    throw ErrObject_Find(__FILE__, __LINE__, id);
}

DataObject_c* FindDataObject(int32_t id) {
    ssInfArray<DataObject_c*>& list = DataObjectList();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i]->GetId() == id)
            return list[i];
    }
    throw ErrObject_Find(__FILE__, __LINE__, id);
}

int ObjectCount() {
    return ObjectList().Count();
}

// The index runs from 0 to ObjectCount() - 1 and is not checked here. It is no lasting handle:
// destroying an object moves later ones down, so keep the id instead.
AnalObject_c* ObjectAt(int index) {
    return ObjectList()[index];
}

int DataObjectCount() {
    return DataObjectList().Count();
}

// Counts within the data-object list, so the same index may name a different object in ObjectAt.
DataObject_c* DataObjectAt(int index) {
    return DataObjectList()[index];
}

void DrawObjectOutlines() {
    ssInfArray<DataObject_c*>& list = DataObjectList();
    for (int i = 0; i < list.Count(); ++i) {
        DataObject_c* object = list[i];
        // The failure text is kept in the object itself, so each outline's state carries over from
        // one redraw to the next, apart from the others.
        DrawPart(object->OutlineFailure(),
                 std::string("the outline of object '") + object->GetNameText() + "'",
                 [object] { object->DrawOutline(); });
    }
}

void DrawObjects(PassRecord& pass) {
    ssInfArray<AnalObject_c*>& list = ObjectList();
    for (int i = 0; i < list.Count(); ++i)
        list[i]->Draw(pass);
}

// ---- Commands 40, 47, 49, 62 ----------------------------------------------------------------

AnalObject_c* CreateObject(const CreateObjectCmd& request) {
    // The row may be null, so each branch tests it before taking a maker from it.
    const ObjectKind* row = FindObjectKind(request.objectClass);
    if (request.objectClass == ObjectSlice) {
        ObjectMakerFn slicerRequest = row != nullptr ? row->maker : nullptr;
        if (slicerRequest == nullptr) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("%s: slices cannot be made yet; '%s' not created", Name(),
                          request.name.c_str());
            return nullptr;
        }
        // This call is outside the try block below, so an error thrown by the slice maker goes on
        // to the caller.
        return slicerRequest(request);
    }
    if (request.objectClass != ObjectIsosurface)
        return nullptr;
    try {
        // The hold is taken before the data set is asked for its kind and is released explicitly
        // once the maker has returned.
        SigHold hold;
        const DataSetKind kind = ObjectDataSets().kind(request.dataSetId);
        // A gridded set takes gridMaker and a TIN set takes meshMaker. Any other kind returns null
        // silently, while a known kind without a maker also leaves a debug line.
        ObjectMakerFn maker = nullptr;
        if (kind == DataSetKind::Gridded)
            maker = row != nullptr ? row->gridMaker : nullptr;
        else if (kind == DataSetKind::TIN)
            maker = row != nullptr ? row->meshMaker : nullptr;
        else
            return nullptr;
        if (maker == nullptr) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("%s: isosurfaces cannot be made yet; '%s' not created", Name(),
                          request.name.c_str());
            return nullptr;
        }
        AnalObject_c* made = maker(request);
        SigRelease(hold);
        return made;
    } catch (quorErr& error) {
        // The general message with the object's name comes first, then the error's own report with
        // the cause.
        ReportBoth(55, request.name.c_str());
        error.Report();
        return nullptr;
    }
}

void RemoveObject(int32_t id) {
    ssInfArray<AnalObject_c*>& list = ObjectList();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i]->GetId() == id) {
            // The destructor takes the object out of this very list, so the loop must not go on
            // after the delete.
            delete list[i];
            return;
        }
    }
}

// With ids 11 and 12 held under key 5, adding 13 under key 5 gives 3, while adding 20 under key 6
// empties the list first and gives 1. Repeated ids are kept, and ids are not checked against the
// object list.
int AddSelectedObject(int32_t key, int32_t id) {
    ObjectModel& objects = ObjectModel::Current();
    if (key != objects.selectionKey) {
        objects.selectionKey = key;
        objects.selectedIds.Clear();
    }
    return objects.selectedIds.Append(id);
}

// The key stays, so a later add under the same key starts from the empty list without a key
// change.
void ClearSelectedObjects() {
    ObjectModel::Current().selectedIds.Clear();
}

int SelectedObjectCount() {
    return ObjectModel::Current().selectedIds.Count();
}

int32_t SelectedObjectAt(int index) {
    return ObjectModel::Current().selectedIds[index];
}

int32_t SelectionKey() {
    return ObjectModel::Current().selectionKey;
}

void SetObjectScaling(int32_t flag) {
    ssInfArray<AnalObject_c*>& list = ObjectList();
    for (int i = 0; i < list.Count(); ++i)
        list[i]->SetScaling(flag);
    // The AnalObject_c constructor reads this default, which gives later objects the same flag.
    ObjectModel::Current().defaultScaling = flag;
}

// Gives the default for new objects; a single object may differ after its own SetScaling.
int32_t GetObjectScaling() {
    return ObjectModel::Current().defaultScaling;
}
