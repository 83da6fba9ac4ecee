#pragma once

// Copying a save's content into the old file itself, for files that keep what they are only so:
// room for the whole content is made before the first old byte is overwritten, a refusal gives
// back what it took, and a failing disk is told with what it left in the file.

#include <string>

namespace platform {

// Copies the whole content of `source` into `target` (open for writing), cut to its length, and
// syncs it. Signals wait until it is done. 0, or the error: a refusal (the room lacking) leaves
// the file as it was; where a failing disk stopped it, or a refusal could not be undone, `left`
// tells what the file was left with.
int CopyIntoPlace(int source, int target, std::string& left);

} // namespace platform
