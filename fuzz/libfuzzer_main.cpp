// libFuzzer's entry for one target, named by QUOR_FUZZ_TARGET at build time.
#include <cstddef>
#include <cstdint>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return quor_fuzz::QUOR_FUZZ_TARGET(data, size);
}
