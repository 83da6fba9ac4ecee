#pragma once

#include <functional>
#include <string>

// The two forms of a path.  Paths are stored (in data files, settings and the
// programs' messages) with backslash separators; the host's file calls take
// slashes.  Each form is made only where a path crosses that boundary.

// The host form of a stored path: backslashes become slashes.  A null path
// gives the empty text.
std::string HostPath(const char* path);

// The stored form of a host path: slashes become backslashes.
std::string StoredPath(std::string path);

// Whether a character separates folders in either form: a slash or a backslash.
bool IsPathSeparator(char c);

// The name a program goes by in its messages, log names and variant detection, from the path it
// was started by: the part after the last separator of either form, less a trailing ".exe" in any
// letter case (a name that is only ".exe" keeps it). Every other dot stays, so that "quor3D.debug"
// is a program of its own name.  A null path gives the empty text.
std::string ProgramNameOf(const char* path);

// The host path of the entry that `path` (a host path) names but for the letter case of its
// names: each name of the path that is not there as written becomes the entry of its folder that
// matches it without regard to case, the first in the folder's order; for the last name, the
// first such entry that `accept` takes (any, when `accept` is empty). The path as written when it
// is there, or when a name of it matches no entry (or none that `accept` takes).
std::string PathInOtherCase(const std::string& path,
                            const std::function<bool(const std::string&)>& accept = {});
