#pragma once

// The objects unit as the program installs it: the back-messages its object window, operator
// rows, option dialogs and selectors receive, the menu item it owns (the object window), the data
// tree's selection it follows, and the slicer its object window opens for a new slice (the
// controls unit's, handed over by the program).

class SlicerWindow;

// Once, before the front end starts.
void InstallObjectsUnit(SlicerWindow& slicer);
