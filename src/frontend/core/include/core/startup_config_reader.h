#pragma once

// What the start-up configuration's scanner and parser share: the value of a
// token and the reader's state that the statements act on.

#include "link/command_messages.h"

#include <cstdio>
#include <string>

// The longest text a token's value cell holds.
inline constexpr size_t kConfigValueLength = 255;

// A token's value: a cell for its text and its NUL, and its number.
struct ConfigToken {
    char text[kConfigValueLength + 1];
    int integer;
    float number;
};

struct ConfigLocation {
    int first_line;
    int first_column;
    int last_line;
    int last_column;
};

// The reader's state for one file.
struct ConfigReader {
    std::string path;
    std::string folder;
    int line = 1;            // newlines read so far, plus one
    std::string tokenText;   // the text of the last token scanned, for error lines
    void* scanner = nullptr; // the scanner of this read
};

// Statement actions.
void ConfigAnimation(int direction, const char* message);
void ConfigAnimationSwitch(int on);
void ConfigModelSync(int on);
void ConfigShowBounds(int on);
void ConfigAnimationSpeed(float speed);
void ConfigLocalTimeZone();
void ConfigNamedTimeZone(const char* zone);
// A coordinate system of command 52: kCoordinatesCartesian or kCoordinatesSpherical.
void ConfigCoordinates(int kind);
// Bound 0-5: x max, x min, y max, y min, z max, z min; 6 top and 7 bottom particle clip.
void ConfigBound(int which, float value);
void ConfigInitialZStretch(float stretch);
void ConfigMemoryMax(int megabytes, int line);
void ConfigDataFile(const char* name);
void ConfigSignificantDigits(int digits, int line);
void ConfigUnknownIdentifier(const char* word, int line);
// A syntax error at the token scanned last (its line given); the token may hold any bytes.
void ConfigSyntaxErrorAt(const std::string& tokenText, int line);
// The parser's stack outgrew its limit.
void ConfigParserOverflow(int line);
