/*
 * Owns one memory block through two pointers: the raw one, which is freed, and the data address,
 * which large blocks align to a page boundary.
 */
#include "server/written_block.h"

#include "server/memory_manager.h"

#include "platform/large_pages.h"

#include <cstdint>
#include <utility>

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

} // namespace

WrittenBlock::WrittenBlock(size_t bytes, size_t large) {
    if (bytes < large) {
        raw_ = MLmalloc(bytes > 0 ? bytes : 1, __FILE__, __LINE__);
        data_ = raw_;
        platform::PrefaultPages(data_, bytes);
        return;
    }
    // Rounds up to whole 2 MiB pages, 3 MiB becoming 4 MiB; the extra page allocated leaves room
    // to move data_ up to a boundary.
    const size_t span = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    raw_ = MLmalloc(span + kLargePage, __FILE__, __LINE__);
    data_ = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw_) + kLargePage - 1) &
                                    ~(kLargePage - 1));
    platform::AdviseLargePages(data_, span);
}

WrittenBlock::~WrittenBlock() {
    MLfree(raw_);
}

WrittenBlock::WrittenBlock(WrittenBlock&& other) noexcept
    : raw_(std::exchange(other.raw_, nullptr)), data_(std::exchange(other.data_, nullptr)) {}

// The swap leaves this object's former block to other, whose destructor frees it.
WrittenBlock& WrittenBlock::operator=(WrittenBlock&& other) noexcept {
    std::swap(raw_, other.raw_);
    std::swap(data_, other.data_);
    return *this;
}

// The caller takes over the raw pointer, which may lie below the aligned data address.
void* WrittenBlock::release() {
    data_ = nullptr;
    return std::exchange(raw_, nullptr);
}
