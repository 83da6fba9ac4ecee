#pragma once

// Umbrella header of the TOLIX data library's C++ interface.

#include "tolix/file_names.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"
#include "tolix/version.h"
