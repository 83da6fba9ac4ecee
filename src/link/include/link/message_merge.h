#pragma once

#include "link/message_frame.h"

#include <cstdint>
#include <functional>

// Nonzero for a command that a newer command of the same kind may replace
// when both are waiting: frame steps, redraws, rotations, translations and
// the slicer's requests that set a plane up at a slider position.
int IsCollapsible(const MsgFrame_c& frame);
// Nonzero when the newer command replaces the older one.
int SameKind(const MsgFrame_c& older, const MsgFrame_c& newer);

// Reads commands and merges each run of waiting commands of one collapsible
// kind into its newest member. The frame that ends a run is held over and
// delivered by the next call, so the order between different commands stays.
class MsgReceiver_c {
public:
    // Takes the next frame: 1 when one was read, -2 when none is waiting, -1
    // when the link is not open.
    using Source = std::function<int(MsgFrame_c& frame)>;
    // Where the receive error line goes; without one it is written to the
    // debug log.
    using Reporter = std::function<void(const char* text)>;

    explicit MsgReceiver_c(Source source, Reporter report = {});

    // 1 with the next command in destination; -2 when none is waiting; -1
    // when the link is not open, or when it failed while merging (the run
    // read so far is dropped and "Message receive error\n" reported).
    int Receive(MsgFrame_c& destination);
    bool HasHeldOver() const { return heldOver_ != 0; }

private:
    Source source_;
    Reporter report_;
    MsgFrame_c current_;
    MsgFrame_c next_;
    MsgFrame_c held_;
    int16_t heldOver_ = 0;
};
