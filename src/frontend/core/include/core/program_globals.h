#pragma once

// Program-wide values that start-up settles and every unit reads.

#include <cstdint>
#include <string>

// 0 quor3D, 1 zel, 2 Rasko, 3 morex3D: from the program's own name.
extern int ProductVariant;
// Bit N set by "-debug N"; 0x08: no server, 0x80: start the helper in the server's place.
extern int32_t DebugFlags;
inline constexpr int32_t kDebugNoServer = 0x08;
inline constexpr int32_t kDebugHelperProgram = 0x80;
inline bool NoServerMode() {
    return (DebugFlags & kDebugNoServer) != 0;
}

// The program's name as started, without folder and cut at its first '.'.
extern std::string ProgramName;
extern std::string RootFolder;
// The folder of what the user makes ("$XDG_DATA_HOME/quor", "~/.local/share/zel", ...; see
// platform/user_data_folder.h); empty when none can be named, and the root's files serve then.
extern std::string UserFolder;
extern std::string InputFolder;
extern std::string OutputFolder;
