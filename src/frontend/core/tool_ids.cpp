/*
 * Numbers tools from one shared counter; the first id is 1.
 */
#include "core/tool_ids.h"

namespace {
int32_t toolIdCounter = 0;
} // namespace

int32_t NextToolId() {
    return ++toolIdCounter;
}
