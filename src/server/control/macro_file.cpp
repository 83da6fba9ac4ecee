/*
 * Writes chosen items of the running scene to a macro file, loads such a file back, and takes a
 * loaded macro out again. Loading ties a MacroRecord to the file being read, and the Note methods
 * fill it as objects and operators are made or reused. TakeOut works from that record, both for
 * unloading and for undoing a load that ended early. A definition is built by a begin, then item
 * names, then a write; the last two do nothing without the first. Data objects are reached through
 * one process-wide table of functions, which tests can replace.
 */
#include "server/macro_file.h"

#include "server/colour_manager.h"
#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/exit_codes.h"
#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/operators.h"
#include "server/scene.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "sgl/sgl.h"

#include "ssclib/ss_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// The server's data objects, as macros reach them.
MacroObjectAccess DataObjectAccess() {
    MacroObjectAccess access;
    access.listForMacro = [] {
        for (int i = 0; i < DataObjectCount(); ++i)
            DataObjectAt(i)->ListForMacro();
    };
    access.findObject = [](int32_t id, MacroObjectInfo& info) {
        DataObject_c* object = FindDataObject(id);
        info.objectClass = object->GetObjectClass();
        info.objectId = object->GetId();
        info.dataSetId = object->GetDataSetId();
        ssInfArray<Operator_c*>& operators = object->Operators();
        // Kinds and ids are copied, not pointers, so TakeOut can remove operators from the object
        // while it walks this list.
        for (int i = 0; i < operators.Count(); ++i)
            info.operators.push_back({operators[i]->GetType(), operators[i]->GetId()});
        return true;
    };
    access.removeObject = [](int32_t id) { RemoveObject(id); };
    access.keepOperators = [](int32_t id, std::vector<KeptOperator>& kept) {
        DataObject_c* object = FindDataObject(id);
        ssInfArray<Operator_c*>& operators = object->Operators();
        for (int i = 0; i < operators.Count(); ++i) {
            Operator_c* op = operators[i];
            KeptOperator entry;
            entry.objectId = id;
            entry.operatorId = op->GetId();
            entry.enabled = op->IsEnabled() != 0;
            // Without a colour block the id stays -1, and an operator that is no PlotOperator_c
            // keeps an empty variable name; restoring makes the same cast, so that empty name is
            // not applied to it.
            if (ColorBlock_c* block = op->GetColorBlock())
                entry.colorBlockId = block->BlockId();
            if (auto* plot = dynamic_cast<PlotOperator_c*>(op))
                entry.variableName = static_cast<const char*>(plot->GetVariableName());
            kept.push_back(std::move(entry));
        }
    };
    access.restoreOperator = [](const KeptOperator& kept) {
        DataObject_c* object = FindDataObject(kept.objectId);
        Operator_c* op = object->GetOperator(kept.operatorId);
        if (op == nullptr)
            return;
        // The order matters: an operator that must end disabled is disabled before its variable
        // and colour block change, and one that must end enabled is enabled only after them. Kept
        // as disabled with block 3 and now enabled with block 5, it is disabled, gets its name and
        // block 3 back, and is reported with state 0.
        if (op->IsEnabled() && !kept.enabled)
            op->Disable();
        if (auto* plot = dynamic_cast<PlotOperator_c*>(op))
            plot->SetVariableName(kept.variableName.c_str());
        ColorBlock_c* block = op->GetColorBlock();
        if (kept.colorBlockId >= 0 && (block == nullptr || block->BlockId() != kept.colorBlockId))
            op->NewColorBlock(kept.colorBlockId);
        if (op->IsEnabled() == 0 && kept.enabled)
            op->Enable();
        SendOperatorState(*op, op->IsEnabled() ? 1 : 0, object->GetDataSetId(), -1);
    };
    access.removeOperator = [](int32_t objectId, int32_t operatorId) {
        RemoveObjectOperator(objectId, operatorId);
    };
    return access;
}

// How macros reach the data objects: installed for the process, not a part
// of any scene.
MacroObjectAccess& Access() {
    // Built on the first call and shared from then on; the reference is to the table itself, so
    // what InstallMacroObjectAccess writes through it is seen by later calls.
    static MacroObjectAccess access = DataObjectAccess();
    return access;
}

void ReportUnreported(ssError& error) {
    if (!error.Reported())
        std::fprintf(stderr, "%s\n", static_cast<const char*>(error.GetText()));
}

bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// False when no finder is set or the finder answers false. A finder may raise a server error
// instead, which passes through, so callers need a try block around this.
bool FindObject(int32_t id, MacroObjectInfo& info) {
    const MacroObjectAccess& access = Access();
    return access.findObject && access.findObject(id, info);
}

void SendItem(int32_t code, const char* name) {
    MacroItemMsg message;
    message.code = code;
    message.name = name;
    SndBackMsg(message);
}

// Takes what a macro added out of the scene again. An object or operator
// that is gone already, and any error while one entry is handled, is passed
// over.
void TakeOut(const MacroRecord& macro) {
    // Nothing here may be cut short by a command: what stays half taken out
    // would be lost to the macro.
    SigHoldQuiet hold;
    const MacroObjectAccess& access = Access();
    for (int id : macro.createdObjects) {
        try {
            MacroObjectInfo info;
            if (!FindObject(id, info))
                continue;
            // Stand-alone, the object is removed here. Linked, only the request goes out, filled
            // from the details just looked up, so the object can still be in the scene when this
            // function returns.
            if (StandAloneMode()) {
                if (access.removeObject)
                    access.removeObject(id);
            } else {
                RemoveObjectMsg message;
                message.objectClass = info.objectClass;
                message.objectId = info.objectId;
                message.third = info.dataSetId;
                SndBackMsg(message);
            }
        } catch (ssError&) {
        }
    }
    // On the objects that were there, the operators the macro made go, and
    // those it configured are put back as they were kept.
    std::vector<int> done;
    // NoteUsedObject adds an id each time it is called, so the list may read 7, 7, 9. The done
    // list handles 7 once; otherwise its configured operators would be restored, and their state
    // sent, a second time.
    for (int id : macro.usedObjects) {
        if (Contains(done, id))
            continue;
        done.push_back(id);
        try {
            MacroObjectInfo info;
            if (!FindObject(id, info))
                continue;
            // Example: object 7 had operators 1 and 2, and the macro configured 2 and made 5. The
            // kept operators are 1 and 2, the added ones 2 and 5. Operator 1 is skipped as not
            // added, 2 is found among the kept and restored, and 5 is not found there and is
            // removed.
            for (const MacroObjectInfo::Operator& op : info.operators) {
                if (!Contains(macro.addedOperators, op.id))
                    continue;
                try {
                    const auto kept =
                        std::find_if(macro.keptOperators.begin(), macro.keptOperators.end(),
                                     [&](const KeptOperator& k) {
                                         return k.objectId == id && k.operatorId == op.id;
                                     });
                    if (kept != macro.keptOperators.end()) {
                        if (access.restoreOperator)
                            access.restoreOperator(*kept);
                    } else if (access.removeOperator) {
                        access.removeOperator(id, op.id);
                    }
                } catch (ssError&) {
                }
            }
        } catch (ssError&) {
        }
    }
}

// Posts an event instead of drawing here; the main loop draws later and merges runs of repaints
// into one.
void Repaint() {
    SGLPostEvent(SGLRepaint, 0);
}

// Starting a definition drops one still being filled, with its item names, and writes nothing of
// it.
void BeginDefinition(MacroList& state, const char* path) {
    state.definition.reset();
    state.definitionPath.clear();
    state.definition = std::make_unique<MacroFile_c>();
    state.definitionPath = path;
}

void AddDefinitionItem(MacroList& state, const char* name) {
    if (MacroFile_c* definition = state.definition.get())
        definition->AddItemName(name);
}

void WriteDefinition(MacroList& state) {
    if (!state.definition)
        return;
    {
        // Moving the definition out of the state ends it whichever way the write goes: after a
        // failure there is nothing left to write again, and a new one must be begun. The inner
        // scope destroys the file object before the front end is sent its answer.
        std::unique_ptr<MacroFile_c> definition = std::move(state.definition);
        try {
            if (definition->OpenWrite(state.definitionPath.c_str()))
                SaveConfigBlocks(*definition, kDataObjectBlock, kSaveMacro);
            definition->FinishSave();
        } catch (ssError& error) {
            ReportUnreported(error);
            definition->AbandonSave(static_cast<const char*>(error.GetText()));
        }
    }
    state.definitionPath.clear();
    // Sent after a failed write too, so it marks the end of the attempt, not its success. With no
    // definition open, nothing is sent.
    SendItem(kMacroDefinitionWritten, "");
}

void ListItems() {
    const MacroObjectAccess& access = Access();
    if (access.listForMacro)
        access.listForMacro();
    // Closes the list even when no object reported an item, so the receiver can tell an empty list
    // from one still arriving.
    SendItem(kMacroEndOfList, "");
}

} // namespace

// With the items "Iso" and "", the names "Iso", "" and null give 1 and "iso" gives 0. Without
// items every name gives 0.
int MacroFile_c::Includes(const char* name) {
    for (const std::string& item : items_) {
        if (item.empty() ? (name == nullptr || *name == '\0') : (name != nullptr && item == name))
            return 1;
    }
    return 0;
}

void MacroFile_c::NoteNewObject(int id) {
    if (macro_ != nullptr)
        macro_->createdObjects.push_back(id);
}

void MacroFile_c::NoteUsedObject(int id) {
    if (macro_ == nullptr)
        return;
    // The object's operators are kept as they are before the macro's reach
    // them, once per object.
    if (!Contains(macro_->usedObjects, id)) {
        // This must run before the loader touches the object's operators. A second snapshot, taken
        // later in the load, would also hold operators the macro had made, and TakeOut would then
        // restore them instead of removing them.
        const MacroObjectAccess& access = Access();
        if (access.keepOperators) {
            try {
                access.keepOperators(id, macro_->keptOperators);
            } catch (ssError&) {
            }
        }
    }
    macro_->usedObjects.push_back(id);
}

void MacroFile_c::NoteNewOperator(int id) {
    if (macro_ != nullptr)
        macro_->addedOperators.push_back(id);
}

bool LoadMacro(Scene& scene, const char* path) {
    if (path == nullptr)
        path = "";
    MacroFile_c file;
    std::unique_ptr<MacroRecord> macro;
    try {
        macro = std::make_unique<MacroRecord>();
        macro->name.assign(path, strnlen(path, MacroFile_c::kNameSize - 1));
    } catch (const std::bad_alloc&) {
        puprintf(0, 0, kServerPopupFailure, "Unable to allocate memory for new macro");
        return false;
    }
    // Without a record the Note methods drop what they are told, and nothing could be taken out
    // again.
    file.SetMacro(macro.get());

    // Whatever ends the loading early, what it had added goes again.
    struct Abandon {
        // Declared after the file and the record, so it is destroyed first, while the record still
        // exists. It acts on each early return and also on exceptions the catch below does not
        // handle. Its own errors are swallowed because an exception leaving a destructor ends the
        // program.
        const MacroRecord* macro;
        ~Abandon() {
            if (macro == nullptr)
                return;
            try {
                TakeOut(*macro);
            } catch (...) {
            }
        }
    } abandon{macro.get()};

    try {
        // The file tells why it cannot be opened, once, on the error stream.
        if (!file.OpenRead(path))
            return false;
        // A cut macro would add part of its objects as though it were whole: a stand-alone run
        // refuses the line, a linked one loads what there is and tells.
        const std::string cut = CutShortText(file, "macro", path);
        // Checked before any block is read, so a refused stand-alone load has added nothing yet. A
        // linked run goes on and tells of the cut only once the loading has succeeded.
        if (!cut.empty() && StandAloneMode()) {
            NoteStandAloneFailure(kExitControlLineFailed, (cut + " Unable to continue.").c_str());
            return false;
        }
        const SceneReadEnd end = ReadSceneBlocks(file, MacroFileKind);
        if (TellRefusal(file, "macro", path, kExitControlLineFailed))
            return false;
        if (end == SceneReadEnd::UnrecognizedKind) {
            msgprintf(0, 0, "Unrecognized Start Code in '%s'. Unable to continue.\n", path);
            puprintf(0, 0, kServerPopupFailure,
                     "Unrecognized Start Code in '%s'. Unable to continue.\n", path);
            // A stand-alone run has no pop-up: the reason goes to the error stream.
            NoteStandAloneFailure(
                kExitControlLineFailed,
                ("Unrecognized Start Code in '" + std::string(path) + "'. Unable to continue.")
                    .c_str());
            return false;
        }
        // An object of the macro that could not be made was told as it was met: the rest of
        // the macro stays loaded, and a stand-alone run tells the line as not carried out.
        for (const std::string& told : file.ObjectsLeftOut())
            NoteStandAloneFailure(kExitControlLineFailed, told.c_str());
        if (!cut.empty()) {
            msgprintf(0, 0, "%s\n", cut.c_str());
            puprintf(0, 0, kServerPopupFailure, "%s What it holds up to there is loaded.\n",
                     cut.c_str());
        }
    } catch (ssError& error) {
        ReportUnreported(error);
        return false;
    }
    // Disarms the guard; otherwise returning would take out the macro just loaded. The file lets
    // go of the record as well, since the scene's list owns it from here on.
    abandon.macro = nullptr;
    file.SetMacro(nullptr);
    scene.Macros().loaded.push_back(std::move(macro));
    Repaint();
    return true;
}

bool UnloadMacro(Scene& scene, const char* name) {
    if (name == nullptr)
        return false;
    auto& loaded = scene.Macros().loaded;
    const auto found = std::find_if(loaded.begin(), loaded.end(),
                                    [name](const auto& macro) { return macro->name == name; });
    if (found == loaded.end())
        return false;
    // The record leaves the list before its contents leave the scene, and this pointer keeps it
    // alive meanwhile. A path loaded twice has two records; each call takes out the earliest one
    // left.
    const std::unique_ptr<MacroRecord> macro = std::move(*found);
    loaded.erase(found);
    TakeOut(*macro);
    Repaint();
    return true;
}

void MacroCommand(Scene& scene, const MacroCmd& command) {
    MacroList& macros = scene.Macros();
    const char* text = command.name.c_str();
    switch (command.subKind) {
    case kMacroAddItem:
        AddDefinitionItem(macros, text);
        break;
    case kMacroWriteDefinition:
        WriteDefinition(macros);
        break;
    case kMacroLoad:
        // The answer is dropped here: LoadMacro tells its failures itself, while unloading an
        // unknown name stays silent.
        LoadMacro(scene, text);
        break;
    case kMacroListItems:
        ListItems();
        break;
    case kMacroBeginDefinition:
        BeginDefinition(macros, text);
        break;
    case kMacroUnload:
        UnloadMacro(scene, text);
        break;
    default:
        break;
    }
}

MacroObjectAccess InstallMacroObjectAccess(const MacroObjectAccess& access) {
    MacroObjectAccess& installed = Access();
    // Copied before anything is overwritten, so it holds the complete earlier table. Empty members
    // are skipped below, so an installed function can be replaced but not cleared.
    MacroObjectAccess before = installed;
    if (access.listForMacro)
        installed.listForMacro = access.listForMacro;
    if (access.findObject)
        installed.findObject = access.findObject;
    if (access.removeObject)
        installed.removeObject = access.removeObject;
    if (access.keepOperators)
        installed.keepOperators = access.keepOperators;
    if (access.restoreOperator)
        installed.restoreOperator = access.restoreOperator;
    if (access.removeOperator)
        installed.removeOperator = access.removeOperator;
    return before;
}
