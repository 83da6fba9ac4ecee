#pragma once

#include "server/macro_file.h"
#include "server/scene_part.h"

#include <memory>
#include <string>
#include <vector>

// The macros of one scene: those loaded, in load order, and the definition
// being filled with item names with the path it is written to. A scene owns
// one and makes it the one in use; the macro functions work on the one in
// use. Main thread only.
class MacroList : public ScenePart<MacroList> {
public:
    MacroList();
    ~MacroList();
    MacroList(const MacroList&) = delete;
    MacroList& operator=(const MacroList&) = delete;

    // Forgets every loaded macro and the open definition.
    void Clear();

    std::vector<std::unique_ptr<MacroRecord>> loaded;
    std::unique_ptr<MacroFile_c> definition;
    std::string definitionPath;
};
