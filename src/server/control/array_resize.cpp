/*
 * Sizes a raw array to suit the index about to be used, growing by whole steps and cutting back
 * when more than one step would lie spare. Only added elements are initialised. The block may
 * move, so the caller must go on with the returned pointer.
 */
#include "server/array_resize.h"

#include "server/memory_manager.h"

namespace {

void Initialise(void* array, size_t elementSize, int from, int to,
                void (*initialiser)(void* element)) {
    if (initialiser == nullptr)
        return;
    auto* bytes = static_cast<unsigned char*>(array);
    for (int i = from; i < to; ++i)
        initialiser(bytes + static_cast<size_t>(i) * elementSize);
}

} // namespace

void* ResizeArrayFor(void* array, size_t elementSize, int step, int* capacity, int index,
                     void (*initialiser)(void* element)) {
    if (step < 1)
        step = 1;
    if (index < 0)
        index = 0;
    int have = array == nullptr ? 0 : *capacity;
    if (have == 0) {
        array = MLmalloc(elementSize * static_cast<size_t>(step), __FILE__, __LINE__);
        Initialise(array, elementSize, 0, step, initialiser);
        have = step;
        *capacity = have;
    }
    if (index >= have) {
        // Grown in whole steps until the index lies inside, however far it
        // is beyond the end.
        const int wanted = have + step * ((index - have) / step + 1);
        // With step 10, capacity 10 and index 25, wanted is 30.
        array = MLrealloc(array, elementSize * static_cast<size_t>(wanted), __FILE__, __LINE__);
        Initialise(array, elementSize, have, wanted, initialiser);
        *capacity = wanted;
    } else if (have - (index + 1) > step) {
        // With step 10, capacity 30 and index 5, 24 elements are spare, so 6 remain.
        array = MLrealloc(array, elementSize * static_cast<size_t>(index + 1), __FILE__, __LINE__);
        *capacity = index + 1;
    }
    return array;
}
