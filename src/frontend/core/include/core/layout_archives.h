#pragma once

// The paths of the two layout archives that start-up chose by the screen's size: the main one and
// the one of the pop-up dialogs.

#include <string>

// Each path, or null before start-up chose them.
const char* GetMainRscFile();
const char* GetPopupsRscFile();
void SetResourceFiles(const std::string& mainArchive, const std::string& popupsArchive);
