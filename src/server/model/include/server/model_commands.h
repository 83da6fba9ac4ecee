#pragma once

// The commands of the loaded data: loading, unloading and saving data files, the current data
// class, the selected scalar and vector, derived variables, the time line's range and following
// the models that still write their files.

class CommandTable;

void HandleModelCommands(CommandTable& table);
