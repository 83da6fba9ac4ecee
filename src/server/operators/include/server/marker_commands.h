#pragma once

// The commands of what the scene draws beside the data objects: the bounds boxes' options, and
// the icons and lines the front end places.

class CommandTable;

void HandleMarkerCommands(CommandTable& table);
