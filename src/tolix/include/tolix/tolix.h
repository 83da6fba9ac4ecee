#pragma once

// Umbrella header of the TOLIX data library's C++ interface.

#include "tolix/ascii_reader.h"
#include "tolix/buffers.h"
#include "tolix/data_file_readers.h"
#include "tolix/data_set.h"
#include "tolix/error_stack.h"
#include "tolix/file_dimensions.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/grib_grid.h"
#include "tolix/handle_tables.h"
#include "tolix/map_projection.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"
#include "tolix/version.h"
