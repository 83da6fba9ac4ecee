#pragma once

// Copying a save's content into the old file itself, for files that keep what they are only so:
// room for the whole content is made before the first old byte is overwritten, a refusal gives
// back what it took, and a failing disk is told with what it left in the file.

#include "give_back.h"
#include "held_blocks.h"
#include "platform/signal_cleanup.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace platform {

// A copy of `source`'s whole content into `target` (open for writing) in two steps, so that the
// room of several files may be taken before the first of them changes: `MakeRoom` takes room for
// the whole content before the first old byte is overwritten, and `Overwrite` overwrites the old
// bytes, cuts the file to the new length and syncs it. Room made and never overwritten is given
// back (`GiveBack`, or when the copy goes). Signals wait from the room's making until the copy is
// done or the room given back, on the thread that makes it, which takes every step.
class InPlaceCopy {
public:
    InPlaceCopy(int source, int target);
    ~InPlaceCopy();
    InPlaceCopy(const InPlaceCopy&) = delete;
    InPlaceCopy& operator=(const InPlaceCopy&) = delete;

    // 0, or why the room cannot be had (a refusal: what it took is given back at once, and `left`
    // tells what could not be).
    int MakeRoom(std::string& left);
    // 0, or the error of a failing disk, with what the file was left with in `left`.
    int Overwrite(std::string& left);
    // Gives back the room made and not overwritten; what could not be given back, in words for
    // the user, or empty.
    std::string GiveBack();

private:
    SaveTaken Taken() const;

    int source_;
    int target_;
    struct stat staged_ {};
    struct stat old_ {};
    struct statfs system_ {};
    HeldBlocks before_;
    // The length the writes beyond the old end made the file (the old length where they made
    // none), and the end of the room reserved (0 where none was).
    off_t madeLength_ = 0;
    off_t reservedTo_ = 0;
    bool roomMade_ = false;
    std::unique_ptr<SignalsHeld> held_;
};

} // namespace platform
