#pragma once

#include "server/object_config.h"

#include <span>

// The server's kinds of data object, one row each: what start-up hands the
// objects' configuration reader and command 40.
std::span<const ObjectKind> ServerObjectKinds();
