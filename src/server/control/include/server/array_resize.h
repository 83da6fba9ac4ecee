#pragma once

#include <cstddef>

// Keeps an array of accounted memory (MLmalloc) sized for the element at
// `index`, growing and shrinking it in steps of `step` elements:
//   - an array of capacity 0 is allocated with `step` elements;
//   - while `index` is at or past the capacity, it grows by `step`;
//   - when more than `step` elements lie beyond `index`, it shrinks to
//     index + 1.
// New elements are handed to the initialiser (when given). Returns the array,
// which may have moved; `capacity` is updated. A failed allocation raises the
// memory manager's error and leaves the array and capacity as they were.
void* ResizeArrayFor(void* array, size_t elementSize, int step, int* capacity, int index,
                     void (*initialiser)(void* element));
