#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back the whole 2 MB stretches of a large block with
// large pages, so that the first touch of the block costs a few page faults
// instead of one per 4 KB. Blocks too small to hold such a stretch, and
// systems without large pages, are left as they are; the block's contents
// and use do not change.
void AdviseLargePages(void* block, std::size_t bytes);

// Makes the whole pages inside a block present and writable in one request
// to the system, so that writing the block for the first time takes no page
// fault per page. Meant for blocks about to be written throughout. Advice
// only: where the system cannot, the pages come on first touch as before;
// the block's contents do not change.
void PrefaultPages(void* block, std::size_t bytes);

} // namespace platform
