#pragma once

// Splits a time-zone text such as "EST-5" into its zone name, the first three
// characters, and the hours that follow them, returned as seconds.  A missing
// or empty text gives an empty name and 0.  zonename, when given, must hold at
// least four bytes.
void ParseTimeZone(const char* text, char* zonename, int* offset);
