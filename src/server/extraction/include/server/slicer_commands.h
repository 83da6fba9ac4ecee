#pragma once

// The slicer's command: the data set chosen in the data browser, whose grid the slicer takes.

class CommandTable;

void HandleSlicerCommands(CommandTable& table);
