#pragma once

// Umbrella header of the TOLIX data library's C++ interface.

#include "tolix/file_names.h"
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
