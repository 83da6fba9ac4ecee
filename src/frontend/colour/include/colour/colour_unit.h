#pragma once

// The colour unit as the program installs it: the back-messages its controls and editors receive
// (colour blocks, parameter scales, the colour table) and the menu item it owns (the reserved
// colours).

// Once, before the front end starts.
void InstallColourUnit();
