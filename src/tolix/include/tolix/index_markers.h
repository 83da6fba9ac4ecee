#pragma once

// Indices and identifiers that stand for a whole set rather than one member, one name for each
// meaning.  Each is -9: callers of the C entry points pass a last index of -9 as a number, and
// the server and the calculator clear an error stack with -9.

// An upper bound of an index range that stands for the last index there is: the last point
// along an axis, frame, element, member, layer or depth of the current read frame.
inline constexpr int TXLastIndex = -9;

// A variable identifier that stands for every variable of the scheme (the max/min records).
inline constexpr int TXAllVariables = -9;

// The base element type of the element type "NumberofPoints", whose members are the scheme's
// points themselves; also its member dimension, which it has none of its own.
inline constexpr int TXSchemePoints = -9;

// The index of TXErr::KillErr that clears every entry of the stack.
inline constexpr int TXAllErrors = -9;
