#include <cstdlib>

namespace {

// Mesa's software renderer runs a fixed number of threads in the tests, so
// that runs are alike on every machine. Set before any rendering context.
const bool renderThreads = [] { return setenv("LP_NUM_THREADS", "2", 0) == 0; }();

} // namespace
