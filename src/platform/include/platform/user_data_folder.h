#pragma once

#include <string>

namespace platform {

// The folder where the programs keep what a user makes (the macro list, the saved derived
// definitions), by the desktop's convention for a user's data: "$XDG_DATA_HOME/<name>", else
// "$HOME/.local/share/<name>". A variable that is unset, empty or not an absolute path is passed
// over, as the convention asks. Empty when neither variable gives a folder.
std::string UserDataFolder(const std::string& name);

// Of a file that a user may keep a copy of: the user's own where it exists, else the one in the
// installation's root folder. An empty user's path gives the root's.
std::string UserFileOrShared(const std::string& userFile, const std::string& sharedFile);

// Makes the folder and every missing folder above it; each one made is for the user alone (mode
// 0700, as the convention asks), and folders already there keep their modes. False, with the
// system's reason in `error` when given, when one cannot be made or is no folder.
bool MakeUserFolder(const std::string& folder, std::string* error = nullptr);

} // namespace platform
