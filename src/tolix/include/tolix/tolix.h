#pragma once

// Umbrella header of the TOLIX data library's C++ interface.

#include "tolix/tolixc.h"
#include "tolix/version.h"
