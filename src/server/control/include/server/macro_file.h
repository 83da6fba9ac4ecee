#pragma once

// Macro files: a chosen set of data objects and operators, written from the
// running scene and loaded into it again as a unit that can be taken out. A
// macro file is a record file behind the header "{Quor_Macro}" / "{1.1}" and
// holds top-level blocks of the kinds 1, 4, 8, 9, 10 and 11.
//
// The front end drives macros with command 44; the console commands
// LoadMacro and UnloadMacro reach the same loading and unloading. Main
// thread only.

#include "server/config_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Scene;
struct MacroCmd;

// An operator of a data object as it was before a macro loaded into the
// object: what puts it back.
struct KeptOperator {
    int32_t objectId = 0;
    int32_t operatorId = 0;
    bool enabled = false;
    int32_t colorBlockId = -1; // -1: none
    std::string variableName;
};

// One loaded macro: what loading it added to the scene, and how the operators
// it configured were before.
struct MacroRecord {
    std::string name;                // the macro file's path as given
    std::vector<int> createdObjects; // data objects the load made
    std::vector<int> usedObjects;    // data objects that existed and got operators
    std::vector<int> addedOperators; // operators the load made or configured
    // The operators of the used objects as they were when the load reached
    // them; an added operator among them was configured, the others were made.
    std::vector<KeptOperator> keptOperators;
};

// The macro kind of record file: writes only the items it was given, and
// while loading notes what the object loaders make in its macro record.
class MacroFile_c : public SceneFile_c {
public:
    static constexpr size_t kNameSize = 512;

    MacroFile_c() : SceneFile_c("{Quor_Macro}") {}

    // 1 when the name equals one of the item names (exactly, case
    // included); an empty item matches only when no name is given.
    int Includes(const char* name) override;
    void NoteNewObject(int id) override;
    void NoteUsedObject(int id) override;
    void NoteNewOperator(int id) override;

    // A macro is taken out of the scene again: loading it leaves the
    // operators that objects show as they are and makes its own beside them.
    bool AddsAlongside() const override { return true; }

    void AddItemName(const char* name) { items_.emplace_back(name ? name : ""); }
    // The record that loading fills (null: none).
    void SetMacro(MacroRecord* macro) { macro_ = macro; }

private:
    std::vector<std::string> items_;
    MacroRecord* macro_ = nullptr;
};

// The macros of one scene: those loaded, in load order, and the definition
// that command 44 is filling, with the path it goes to. The scene owns it.
struct MacroList {
    std::vector<std::unique_ptr<MacroRecord>> loaded;
    std::unique_ptr<MacroFile_c> definition;
    std::string definitionPath;
};

// Loads a macro file into the scene and remembers what it added under the
// path; true when it did. A file that cannot be opened is told on the error
// stream. A block the macro cannot hold stops the loading ("Unrecognized Start
// Code in '%s'. Unable to continue.") and an error of a loader ends it; in
// each of these cases what the load had added is taken out again, no macro is
// remembered, and the answer is false (stand-alone, the block's words also go
// to the error stream). A file cut short inside a block or a
// record (CutShortText) is loaded as far as it goes, remembered and told in
// the messages window and a pop-up; stand-alone it is refused whole, its words
// on the error stream, and the answer is false.
bool LoadMacro(Scene& scene, const char* path);
// Takes the first loaded macro of that name (compared exactly) out of the
// scene: in stand-alone mode its objects are removed at once; linked, the
// front end is asked to remove them (back-message 24). The operators it made
// on objects that were there before are removed (the front end hears it by
// back-message 27), and those it configured are put back as they were (the
// front end hears their state by back-message 26). True when a macro was
// taken out; an unknown name does nothing and answers false.
bool UnloadMacro(Scene& scene, const char* name);
// Command 44: 0 add an item name to the definition, 1 write the definition,
// 2 LoadMacro, 4 list the scene's items, 5 begin a definition written to the
// text, 7 UnloadMacro; other sub-types do nothing.
void MacroCommand(Scene& scene, const MacroCmd& command);

// What macros need of the data objects: the server's own data objects unless
// something else is installed (tests install stand-ins).
struct MacroObjectInfo {
    struct Operator {
        int32_t kind = 0;
        int32_t id = 0;
    };
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t dataSetId = -1;
    std::vector<Operator> operators; // in the object's order
};
struct MacroObjectAccess {
    // Every data object, in the order of the global list, reports its item
    // names (back-message 22, code 0).
    std::function<void()> listForMacro;
    // The data object with the id: false (or a server error) when none has it.
    std::function<bool(int32_t objectId, MacroObjectInfo& info)> findObject;
    // Deletes the data object with the id; nothing when none has it.
    std::function<void(int32_t objectId)> removeObject;
    // Appends how each operator of the data object is now (nothing when none
    // has the id).
    std::function<void(int32_t objectId, std::vector<KeptOperator>& kept)> keepOperators;
    // Puts an operator back as it was kept, and tells the front end its state.
    std::function<void(const KeptOperator& kept)> restoreOperator;
    // Removes an operator from the data object, telling the front end.
    std::function<void(int32_t objectId, int32_t operatorId)> removeOperator;
};
// Installs the members that are set (the others keep what they had) and
// returns the access in use before, every member set: installed again, it is
// put back whole. For tests.
MacroObjectAccess InstallMacroObjectAccess(const MacroObjectAccess& access);
