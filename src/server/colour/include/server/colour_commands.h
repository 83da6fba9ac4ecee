#pragma once

// The commands of colour: an operator's colour bar and colour block, a block's default colours,
// the colour table's new entries, and the value scales of the parameters.

class CommandTable;

void HandleColourCommands(CommandTable& table);
