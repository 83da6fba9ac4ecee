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

// Whether a drawer draws in the current pass: one that draws in the last pass
// (see-through drawing while there are two) asks for another pass until that
// comes; any other draws in the first.
inline bool DrawsInPass(PassRecord& pass, bool inLastPass) {
    if (!inLastPass)
        return pass.pass == 1;
    if (pass.pass < pass.count) {
        pass.more = 0;
        return false;
    }
    return true;
}
