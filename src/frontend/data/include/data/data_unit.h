#pragma once

// The data unit as the program installs it: the back-messages its windows receive (inspection,
// macros, soundings) and the menu items it owns (derived variables, the macro list). The data tree
// is made at start-up and kept by the core (core/front_end_windows.h).

// Once, before the front end starts.
void InstallDataUnit();
