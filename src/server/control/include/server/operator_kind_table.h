#pragma once

#include "server/operator_kinds.h"

#include <span>

// The server's operator kinds, one row each: what start-up hands the factory.
std::span<const OperatorKind> ServerOperatorKinds();
