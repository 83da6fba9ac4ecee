#include "server/macro_file.h"

#include "server/config_blocks.h"
#include "server/data_objects.h"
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

namespace {

enum MacroItemCode : int32_t {
    kItemName = 0,
    kEndOfList = 1,
    kDefinitionWritten = 6,
};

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
        for (int i = 0; i < operators.Count(); ++i)
            info.operators.push_back({operators[i]->GetType(), operators[i]->GetId()});
        return true;
    };
    access.removeObject = [](int32_t id) { RemoveObject(id); };
    return access;
}

// How macros reach the data objects: installed for the process, not a part
// of any scene.
MacroObjectAccess& Access() {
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
    for (int id : macro.usedObjects) {
        try {
            MacroObjectInfo info;
            if (!FindObject(id, info))
                continue;
            for (const MacroObjectInfo::Operator& op : info.operators) {
                if (!Contains(macro.addedOperators, op.id))
                    continue;
                OperatorStateMsg message;
                message.objectClass = info.objectClass;
                message.objectId = info.objectId;
                message.operatorKind = op.kind;
                message.operatorId = op.id;
                message.shown = 0;
                message.dataSetId = info.dataSetId;
                message.variableId = -1;
                SndBackMsg(message);
            }
        } catch (ssError&) {
        }
    }
}

void Repaint() {
    SGLPostEvent(SGLRepaint, 0);
}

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
    SendItem(kDefinitionWritten, "");
}

void ListItems() {
    const MacroObjectAccess& access = Access();
    if (access.listForMacro)
        access.listForMacro();
    SendItem(kEndOfList, "");
}

} // namespace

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
    if (macro_ != nullptr)
        macro_->usedObjects.push_back(id);
}

void MacroFile_c::NoteNewOperator(int id) {
    if (macro_ != nullptr)
        macro_->addedOperators.push_back(id);
}

void LoadMacro(Scene& scene, const char* path) {
    if (path == nullptr)
        path = "";
    MacroFile_c file;
    std::unique_ptr<MacroRecord> macro;
    try {
        macro = std::make_unique<MacroRecord>();
        macro->name.assign(path, strnlen(path, MacroFile_c::kNameSize - 1));
    } catch (const std::bad_alloc&) {
        puprintf(0, 0, 0, "Unable to allocate memory for new macro");
        return;
    }
    file.SetMacro(macro.get());

    // Whatever ends the loading early, what it had added goes again.
    struct Abandon {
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
        file.OpenRead(path);
        if (ReadSceneBlocks(file, MacroFileKind) == SceneReadEnd::UnrecognizedKind) {
            msgprintf(0, 0, "Unrecognized Start Code in '%s'. Unable to continue.\n", path);
            puprintf(0, 0, 0, "Unrecognized Start Code in '%s'. Unable to continue.\n", path);
            return;
        }
    } catch (ssError& error) {
        ReportUnreported(error);
        return;
    }
    abandon.macro = nullptr;
    file.SetMacro(nullptr);
    scene.Macros().loaded.push_back(std::move(macro));
    Repaint();
}

void UnloadMacro(Scene& scene, const char* name) {
    if (name == nullptr)
        return;
    auto& loaded = scene.Macros().loaded;
    const auto found = std::find_if(loaded.begin(), loaded.end(),
                                    [name](const auto& macro) { return macro->name == name; });
    if (found == loaded.end())
        return;
    const std::unique_ptr<MacroRecord> macro = std::move(*found);
    loaded.erase(found);
    TakeOut(*macro);
    Repaint();
}

void MacroCommand(Scene& scene, const MacroCmd& command) {
    MacroList& macros = scene.Macros();
    const char* text = command.name.c_str();
    switch (command.subKind) {
    case 0:
        AddDefinitionItem(macros, text);
        break;
    case 1:
        WriteDefinition(macros);
        break;
    case 2:
        LoadMacro(scene, text);
        break;
    case 4:
        ListItems();
        break;
    case 5:
        BeginDefinition(macros, text);
        break;
    case 7:
        UnloadMacro(scene, text);
        break;
    default:
        break;
    }
}

void InstallMacroObjectAccess(const MacroObjectAccess& access) {
    MacroObjectAccess& installed = Access();
    if (access.listForMacro)
        installed.listForMacro = access.listForMacro;
    if (access.findObject)
        installed.findObject = access.findObject;
    if (access.removeObject)
        installed.removeObject = access.removeObject;
}

void ResetMacroObjectAccess() {
    Access() = DataObjectAccess();
}
