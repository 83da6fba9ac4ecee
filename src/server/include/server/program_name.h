#pragma once

// The graphics server's own name as start-up records it: it prefixes the
// server's texts and names its log file. Main thread only.

// Records the name; at most 255 characters are kept. A null name clears it.
void SetServerProgramName(const char* name);

// The recorded name, or null while start-up has recorded none.
const char* ServerProgramName();
