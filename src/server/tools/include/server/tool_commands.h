#pragma once

// The commands of the interactive tools: making, deleting and selecting a tool, and the columns
// of a sounding.

class CommandTable;

void HandleToolCommands(CommandTable& table);
