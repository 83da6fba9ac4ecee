#pragma once

#include "link/back_messages.h"

#include <cstdint>

// The kinds of data set the server holds. The number is the one a data set's
// block and an object's description of its data set store in configuration
// and macro files. It is not the kind back-message 9 announces to the front
// end (DataSetMessageKind, which numbers otherwise): AnnouncedKind gives that.
enum class DataSetKind : int32_t {
    Discrete = 0,
    Gridded = 1,
    Map = 2,
    Particle = 3,
    TIN = 4, // a layered triangulated mesh
};
// No kind: what a description of a data set holds until one is read.
inline constexpr auto kNoDataSetKind = static_cast<DataSetKind>(-1);

// The kind back-message 9 announces for a data set of that kind: `solid` for
// a grid whose three axes all have more than one point, or a mesh of more
// than one layer (other kinds ignore it).
DataSetMessageKind AnnouncedKind(DataSetKind kind, bool solid);
