// The marker of the library's static construction.
#include "ssclib/global_static.h"

// Constant-initialised, so it reads 1 before any constructor of the library
// has run.
int ssGlobalStatic_c::Virgin = 1;

ssGlobalStatic_c::ssGlobalStatic_c() {
    Virgin = 0;
}

namespace {

const ssGlobalStatic_c libraryStatics;

} // namespace
