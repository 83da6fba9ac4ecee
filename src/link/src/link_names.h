#pragma once

#include <string>

// The names of the link's system objects that this process created. The
// creator removes them when it closes them, and, should it end without
// closing them, when it exits; a process forked from the creator never does.
enum class LinkObjectKind { Block, Event };

void RemoveAtExit(LinkObjectKind kind, const std::string& name);
void KeepAtExit(LinkObjectKind kind, const std::string& name);
// Removes the name now (only in the process that created it) and forgets it.
void RemoveNow(LinkObjectKind kind, const std::string& name);
