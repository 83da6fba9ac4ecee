#pragma once

// One sample of every command and back-message with a distinct value in each
// field. The peer program frames_peer.py holds the same samples, so that what
// one language packs is checked field by field against what the other expects.

#include "link/message_frame.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MessageSample {
    int32_t type = 0;
    int32_t payloadSize = 0;
    std::string name;
    // The sample's frame as the struct encodes it.
    std::function<MsgFrame_c()> encode;
    // True when the struct decodes the frame to the sample.
    std::function<bool(const MsgFrame_c&)> decodesToSample;
    // True when the struct's default value equals the sample (a sample that
    // leaves every field at zero would show no offset slip).
    std::function<bool()> sampleIsDefault;
};

std::vector<MessageSample> CommandSamples();
std::vector<MessageSample> BackMessageSamples();
