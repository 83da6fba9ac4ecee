#pragma once

// The paths of the two layout archives start-up chose by the screen's size: the main one (the
// main menu, the control panel, the data tree) and the pop-ups one (every other dialog).

#include <string>

// Each path, or null before start-up chose them.
const char* GetMainRscFile();
const char* GetPopupsRscFile();
void SetResourceFiles(const std::string& mainArchive, const std::string& popupsArchive);
