#pragma once

// The commands of the view's settings: animation and rotation, the display switches, the home
// view, line width, the clip planes' values, significant digits, draw colours, time zone,
// two-pass drawing, vertical stretch and the dialogs the front end closed.

class CommandTable;

void HandleViewCommands(CommandTable& table);
