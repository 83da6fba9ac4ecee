#pragma once

// Umbrella header of the TOLIX data library's C++ interface.

#include "tolix/ascii_reader.h"
#include "tolix/data_file_readers.h"
#include "tolix/file_names.h"
#include "tolix/grib_grid.h"
#include "tolix/map_projection.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"
#include "tolix/version.h"
