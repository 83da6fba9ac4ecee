#pragma once

// Umbrella header of the TOLIX data library's C++ interface.

#include "tolix/buffers.h"
#include "tolix/data_set.h"
#include "tolix/error_stack.h"
#include "tolix/file_dimensions.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/handle_tables.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"
#include "tolix/version.h"

// Variables of a scheme and what they own.
#include "tolix/attribute.h"
#include "tolix/element.h"
#include "tolix/grib_gds.h"
#include "tolix/index_mappers.h"
#include "tolix/mask_condition.h"
#include "tolix/mask_info.h"
#include "tolix/packing.h"
#include "tolix/scalars_vectors.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"
#include "tolix/virtual_variables.h"
