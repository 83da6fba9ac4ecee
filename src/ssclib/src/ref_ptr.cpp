/*
 * Throws the reference pointer's allocation error and checks that a counted object is live and
 * still at its own address.
 */
#include "ssclib/ref_ptr.h"

#include <cstdio>
#include <cstdlib>

void ssRefPtr_DoErrorThrow(const char* file, int line) {
    throw ssRefPtr_Alloc(file, line);
}

const ssRefPtrBase* ssRefPtrBase::Check() const {
    bool failed = false;
    if (check_ != ssLiveCheckValue) {
        std::fprintf(stderr, "ssRefPtrBase: Bad check value (%d)\n", check_);
        failed = true;
    }
    if (self_ != this) {
        std::fprintf(stderr,
                     "ssRefPtrBase: Inconsistent This value (may have been bitwise copied)\n");
        failed = true;
    }
    // Aborting only here lets both messages appear when both tests fail.
    if (failed)
        std::abort();
    return this;
}
