#pragma once

#include <cstddef>
#include <string>

// The host and stored forms of a path (HostPath, StoredPath) are the
// utilities', for every component alike.
#include "ssclib/path_forms.h"

// Joins a folder and a file name: after a backslash when the folder has the
// stored form with backslashes only ("C:\\scenes"), else after '/', the
// host's separator.  A name that is absolute (a leading backslash or
// slash, or a drive colon as its second or third character) is returned alone,
// without its leading white space; so is a name when no folder is given or the
// joined text would pass 512 characters.  A missing name, or one longer than 512
// characters, gives the empty text.  The result lives in a buffer of the
// calling thread that the next call overwrites.
const char* PathJoin(const char* dir, const char* name);
// Joins as PathJoin does, at any length: a missing name gives the empty text.
std::string JoinedPath(const char* dir, const char* name);

// Splits a path at its last backslash (failing that its last colon, failing
// that its last slash) into the folder before it and the file name after it.
// Without a separator the folder is empty and the name is the whole path; a
// separator at the very start gives that root as the folder.  Each part is cut
// to its buffer (size counts the terminating NUL); a buffer may be null.
void PathSplit(const char* path, char* dirbuf, size_t dirsize, char* namebuf, size_t namesize);
