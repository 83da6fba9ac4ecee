/*
 * Defines the program-wide settings and folders with their starting values.
 */
#include "core/program_globals.h"

int ProductVariant = 0;
int32_t DebugFlags = 0;
std::string ProgramName = "quor3D";
std::string RootFolder;
std::string UserFolder;
std::string InputFolder;
std::string OutputFolder;
