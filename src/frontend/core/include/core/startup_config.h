#pragma once

// Start-up configurations: the server's binary configuration files, passed on
// by path, and the front end's own small text language of settings and data
// files, read here.

#include "link/command_messages.h"

#include <cstdint>
#include <string>
#include <string_view>

// The settings the language collects for command 52.
struct StartupSettings_t {
    int32_t coordinateKind = kCoordinatesUnstated;
    float xMax = 0, xMin = 0, yMax = 0, yMin = 0, zMax = 0, zMin = 0;
    float topParticleClip = kUnsetFloat; // no clip
    float bottomParticleClip = -kUnsetFloat;
    int32_t memoryMax = -1; // bytes; -1 no limit
    int32_t reserved = 0;
};
extern StartupSettings_t StartupSettings;

// Whether the file begins with "{Quor_Config}" and a zero byte (the server's configuration).
bool IsConfigFile(const std::string& path);
// Loads a configuration: resets the scene, then hands a binary configuration to the server or
// reads a text configuration here.
void LoadConfigFile(const std::string& path);
void ApplyStartupConfig(const std::string& path);
// 1 read, -1 the file cannot be opened (gone, unreadable, or no regular file: a FIFO is never
// waited on; the pop-up of ApplyStartupConfig gives the reason), -2 the read was abandoned.
int ReadStartupConfig(const std::string& path);
void CheckInitialBounds();
// Sends command 52 with the settings.
void SendInitialSettings();

// The errors of the last read: their count and the first five texts.
int ConfigErrorCount();
// The kept texts, each after `indent` blanks, one per line.
std::string JoinConfigErrors(int indent);
// The kept errors of a file read whole are shown once, by the first EndWait after the read.
bool TakeConfigErrorsToShow();
// The pop-up of the kept errors, naming the file they were read from.
void ShowConfigErrors();
// The text as it can be shown: printable ASCII and whole UTF-8 characters as they are, every other
// byte (control characters, bytes of no character) as "\xNN".
std::string PrintableText(std::string_view text);

// The reader's state the parser's actions use.
void ConfigSyntaxError(const char* tokenText);
void StoreConfigError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Loads the file a statement names (the data tree tells what it is): looked for and its path
// taken as the server does for a file its configuration names (FindConfiguredFile of
// link/configured_files.h). Found nowhere, a pop-up names it as written and each place looked in.
void LoadConfigDataFile(const std::string& folder, const std::string& name);
