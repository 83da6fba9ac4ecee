#pragma once

namespace platform {

// The processor cores this process may run on (its affinity), at least 1.
int UsableCores();

} // namespace platform
