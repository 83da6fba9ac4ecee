#pragma once

#include "server/config_blocks.h"

#include <span>

// The server's kinds of configuration block, one row each, in the order the
// configuration writer saves them: what start-up hands the block registry.
std::span<const ConfigBlockOwner> ServerConfigBlocks();
