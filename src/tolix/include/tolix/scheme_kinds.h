#pragma once

// The library's scheme kinds, and their registration as the makers by which
// a data set builds scheme objects from their type bits.

#include "tolix/discrete.h"
#include "tolix/grid.h"
#include "tolix/mesh.h"
#include "tolix/particle.h"
#include "tolix/tin.h"

// Registers the library's scheme kinds as the data set's makers (done when
// the library loads; callable again after a caller replaced them).
void TXUseLibrarySchemeKinds();
