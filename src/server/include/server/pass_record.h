#pragma once

#include <cstdint>

// One redraw's passes over the scene's objects: the pass number counts from
// 1 to the pass count (2 while transparent surfaces are drawn in a second
// pass); a drawer clears `more` to ask for another pass.
struct PassRecord {
    int32_t more = 1;
    int32_t pass = 1;
    int32_t count = 1;
};
