#pragma once

// Packing a command's arguments into its frame, at the offsets of the link's
// command table.

#include "core/server_link.h"

#include <cstdint>
#include <initializer_list>
#include <string>

enum class PackResult {
    Packed,
    UnknownType, // outside 1-77, or 27
    BadArguments // too few or too many, or of a kind the field cannot take
};

// Fills the frame (cleared first) and its payload size. On BadArguments `problem` says which
// argument did not fit.
PackResult PackCommand(int type, std::initializer_list<MsgArg> args, MsgFrame_c& frame,
                       int32_t& payloadSize, std::string& problem);
