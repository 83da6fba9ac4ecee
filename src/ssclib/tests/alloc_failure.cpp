#include "alloc_failure.h"

#include <new>

namespace {

// -1: no failure armed; otherwise the number of allocations still to pass.
int allocationsToPass = -1;
bool fired = false;

bool ShouldFail() {
    if (allocationsToPass < 0)
        return false;
    if (allocationsToPass > 0) {
        --allocationsToPass;
        return false;
    }
    allocationsToPass = -1;
    fired = true;
    return true;
}

} // namespace

// The replaced non-throwing forms hand out memory from the ordinary forms, so
// the matching delete releases it and the sanitizer keeps track of it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (ShouldFail())
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (ShouldFail())
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace ssclib_test {

FailNothrowAllocation::FailNothrowAllocation(int skip) {
    allocationsToPass = skip;
    fired = false;
}

FailNothrowAllocation::~FailNothrowAllocation() {
    allocationsToPass = -1;
}

bool FailNothrowAllocation::Fired() const {
    return fired;
}

} // namespace ssclib_test
