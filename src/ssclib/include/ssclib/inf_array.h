#pragma once

#include "ssclib/ss_error.h"

#include <climits>
#include <cstddef>
#include <new>
#include <utility>

// Where the array's errors say they were raised.
inline constexpr const char* ssInfArraySource = "ssClib\\ssInfArray";
inline constexpr int ssInfArrayAllocLine = 158;
inline constexpr int ssInfArrayBadEntryLine = 261;

// A growable array. Each growth adds a step that then grows by half (10, 15,
// 22, 33 ... from the default step), so reallocations stay few while small
// arrays stay small. The buffer never shrinks. A pending count stands for
// fill items that the array holds before its first element access.
template <class T> class ssInfArray {
public:
    explicit ssInfArray(int growBy = 10, const T& fill = T(), int pending = 0)
        : fill_(fill), growBy_(growBy), pending_(pending > 0 ? pending : 0) {}

    ssInfArray(const ssInfArray& other)
        : fill_(other.fill_), growBy_(other.growBy_), pending_(other.pending_) {
        CopyFrom(other);
    }

    ssInfArray& operator=(const ssInfArray& other) {
        if (this == &other)
            return *this;
        ssInfArray copy(other);
        std::swap(items_, copy.items_);
        std::swap(count_, copy.count_);
        std::swap(capacity_, copy.capacity_);
        fill_ = other.fill_;
        growBy_ = other.growBy_;
        pending_ = other.pending_;
        return *this;
    }

    // Pointer elements are not deleted: their owners do that.
    ~ssInfArray() { delete[] items_; }

    // Stores the item at the end, growing first when the array is full;
    // returns the new count.
    int Append(const T& item) {
        if (count_ >= capacity_) {
            // The item may be one of our own elements: copy it before the
            // buffer moves.
            T copy(item);
            Grow();
            items_[count_] = copy;
        } else {
            items_[count_] = item;
        }
        return ++count_;
    }

    // Checked access. An empty array with a pending count first takes its
    // pending fill items; an index still outside 0..count-1 raises
    // ssInfAry_BadEntry.
    T& operator[](int index) {
        if ((index < 0 || index >= count_) && count_ == 0 && pending_ > 0)
            FillPending();
        if (index < 0 || index >= count_)
            throw ssInfAry_BadEntry(ssInfArraySource, ssInfArrayBadEntryLine);
        return items_[index];
    }

    // Read access with the same bounds; pending fill items read as the fill
    // value.
    const T& operator[](int index) const {
        if (count_ == 0 && index >= 0 && index < pending_)
            return fill_;
        if (index < 0 || index >= count_)
            throw ssInfAry_BadEntry(ssInfArraySource, ssInfArrayBadEntryLine);
        return items_[index];
    }

    // Removes the element at index, moving the later ones down and writing
    // the fill value into the freed last slot; returns the new count. Any
    // other index changes nothing and is returned.
    int RemoveAt(int index) {
        if (index < 0 || index >= count_)
            return index;
        for (int i = index; i + 1 < count_; ++i)
            items_[i] = items_[i + 1];
        --count_;
        items_[count_] = fill_;
        return count_;
    }

    // Removes and returns the last element, writing the fill value into its
    // slot; an empty array returns the fill value and changes nothing.
    T Pop() {
        if (count_ == 0)
            return fill_;
        T last = items_[count_ - 1];
        --count_;
        items_[count_] = fill_;
        return last;
    }

    // Sets every element to the fill value and the count to 0; the buffer
    // stays.
    void Clear() {
        for (int i = 0; i < count_; ++i)
            items_[i] = fill_;
        count_ = 0;
    }

    // Appends the fill value once per pending item, then clears the count.
    void FillPending() {
        const int n = pending_;
        for (int i = 0; i < n; ++i)
            Append(fill_);
        pending_ = 0;
    }

    // Adds the current step to the capacity and makes the step half as large
    // again. A failed allocation raises ssInfAry_Alloc and keeps the old
    // buffer and its elements.
    void Grow() {
        pending_ = 0;
        const int step = growBy_ > 0 ? growBy_ : 1;
        if (step > INT_MAX - capacity_)
            throw ssInfAry_Alloc(ssInfArraySource, ssInfArrayAllocLine);
        const int newCapacity = capacity_ + step;
        // The count is taken before the allocation: the copy below moves exactly the elements the
        // new size was chosen for (count <= capacity < newCapacity), whatever the allocation call
        // may be assumed to touch.
        const int count = count_;
        T* fresh = new (std::nothrow) T[static_cast<std::size_t>(newCapacity)]();
        if (fresh == nullptr)
            throw ssInfAry_Alloc(ssInfArraySource, ssInfArrayAllocLine);
        try {
            for (int i = 0; i < count; ++i)
                fresh[i] = items_[i];
        } catch (...) {
            delete[] fresh;
            throw;
        }
        delete[] items_;
        items_ = fresh;
        capacity_ = newCapacity;
        const long long nextStep = static_cast<long long>(step) * 3 / 2;
        growBy_ = nextStep > INT_MAX ? INT_MAX : static_cast<int>(nextStep);
    }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    int GrowBy() const { return growBy_; }
    int Pending() const { return pending_; }
    const T& Fill() const { return fill_; }

private:
    void CopyFrom(const ssInfArray& other) {
        if (other.capacity_ == 0)
            return;
        items_ = new (std::nothrow) T[static_cast<std::size_t>(other.capacity_)]();
        if (items_ == nullptr)
            throw ssInfAry_Alloc(ssInfArraySource, ssInfArrayAllocLine);
        try {
            for (int i = 0; i < other.count_; ++i)
                items_[i] = other.items_[i];
        } catch (...) {
            delete[] items_;
            items_ = nullptr;
            throw;
        }
        count_ = other.count_;
        capacity_ = other.capacity_;
    }

    T* items_ = nullptr;
    T fill_;
    int count_ = 0;
    int capacity_ = 0;
    int growBy_;
    int pending_;
};
