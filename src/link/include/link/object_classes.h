#pragma once

#include <cstdint>

// The classes of the server's data objects; the numbers travel in messages and configuration
// files.
enum ObjectClass : int32_t {
    ObjectIsosurface = 0,
    ObjectMap = 1,
    ObjectParticles = 2,
    ObjectSetOfPoints = 3,
    ObjectSlice = 4,
};
