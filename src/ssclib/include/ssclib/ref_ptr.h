#pragma once

#include "ssclib/ss_error.h"
#include "ssclib/ss_string.h"

#include <new>
#include <utility>

// Where the pointer's errors say they were raised.
inline constexpr const char* ssRefPtrSource = "ssClib\\ssRefPtr";

// Raises ssRefPtr_Alloc (area 11, code 7) with the given source file and
// line; used when a shared reference count cannot be allocated.
[[noreturn]] void ssRefPtr_DoErrorThrow(const char* file, int line);

// The integrity guard of every reference-counting pointer: a check value and
// the object's own address.
class ssRefPtrBase {
public:
    // Verifies the check value and the self address; prints what is wrong on
    // the standard error stream and aborts. Returns the pointer itself.
    const ssRefPtrBase* Check() const;

protected:
    ssRefPtrBase() : check_(ssLiveCheckValue), self_(this) {}
    // A copy is a new object with its own guard.
    ssRefPtrBase(const ssRefPtrBase&) : ssRefPtrBase() {}
    ssRefPtrBase& operator=(const ssRefPtrBase&) { return *this; }
    ~ssRefPtrBase() = default;

    // A volatile store: the dead marker must survive optimisation so that a
    // later use of this storage is caught.
    void MarkDead() { *static_cast<volatile int*>(&check_) = ssDeadCheckValue; }

private:
    int check_;
    const ssRefPtrBase* self_;
};

// A reference-counting pointer. All copies that go back to the same first
// pointer share one count; the copy that drops it to zero deletes the object
// (an owner that needs a release step first puts it in T's destructor).
template <class T> class ssRefPtr : public ssRefPtrBase {
public:
    ssRefPtr() = default;

    // Takes ownership of the object. When the count cannot be allocated the
    // object is deleted and ssRefPtr_Alloc raised.
    explicit ssRefPtr(T* object) { Adopt(object); }

    ssRefPtr(const ssRefPtr& other) : ssRefPtrBase(other) {
        other.Check();
        object_ = other.object_;
        count_ = other.count_;
        if (count_)
            ++*count_;
    }

    ssRefPtr& operator=(const ssRefPtr& other) {
        other.Check();
        Check();
        if (this == &other)
            return *this;
        // Take the new reference before dropping the old one, so that the
        // source stays alive even when the old object owned it.
        T* object = other.object_;
        int* count = other.count_;
        if (count)
            ++*count;
        Release();
        object_ = object;
        count_ = count;
        return *this;
    }

    // Drops the current reference and takes ownership of the object (null
    // leaves the pointer empty). Assigning the object already held changes
    // nothing.
    ssRefPtr& operator=(T* object) {
        Check();
        if (object != nullptr && object == object_)
            return *this;
        ssRefPtr fresh(object);
        std::swap(object_, fresh.object_);
        std::swap(count_, fresh.count_);
        return *this;
    }

    ~ssRefPtr() {
        Check();
        MarkDead();
        Release();
    }

    // The object when a count is held, else null.
    T* Get() const {
        Check();
        return count_ ? object_ : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    // References sharing the object; 0 when empty.
    int RefCount() const {
        Check();
        return count_ ? *count_ : 0;
    }

private:
    void Adopt(T* object) {
        if (object == nullptr)
            return;
        int* count = new (std::nothrow) int(1);
        if (count == nullptr) {
            delete object;
            ssRefPtr_DoErrorThrow(ssRefPtrSource, __LINE__);
        }
        object_ = object;
        count_ = count;
    }

    void Release() {
        if (count_ != nullptr && --*count_ == 0) {
            delete object_;
            delete count_;
        }
        object_ = nullptr;
        count_ = nullptr;
    }

    T* object_ = nullptr;
    int* count_ = nullptr;
};
