// Pending attributes of variables.
#include "tolix/attribute.h"

#include <cstring>
#include <new>

#include "tolix/netcdf_io.h"

namespace {

// A copy of `length` values of `type`, or null when there is nothing to copy
// or no memory.
std::unique_ptr<unsigned char[]> copyValues(nc_type type, int32_t length, const void* data) {
    // The product is formed in 64 bits, so a large length cannot overflow it: 3 values of 4 bytes
    // give 12. A zero or negative result yields null.
    const int64_t bytes = static_cast<int64_t>(TXTypeSize(type)) * length;
    if (data == nullptr || bytes <= 0)
        return nullptr;
    std::unique_ptr<unsigned char[]> block(
        new (std::nothrow) unsigned char[static_cast<size_t>(bytes)]);
    if (block)
        std::memcpy(block.get(), data, static_cast<size_t>(bytes));
    return block;
}

// The strict comparison leaves room for the closing zero byte.
bool nameFits(const char* text) {
    return std::strlen(text) < static_cast<size_t>(TXAttribute_c::NameSize);
}

} // namespace

TXAttribute_c::TXAttribute_c(const char* attributeName, nc_type valueType, int32_t count,
                             const void* values) {
    // Starting from the empty state means each early return below leaves a nameless attribute of
    // length 0 without data, which is the only sign of failure.
    Initialize();
    if (attributeName == nullptr || values == nullptr || !nameFits(attributeName))
        return;
    data = copyValues(valueType, count, values);
    if (!data)
        return;
    std::memcpy(name, attributeName, std::strlen(attributeName) + 1);
    type = valueType;
    length = count;
}

TXAttribute_c::~TXAttribute_c() {
    Initialize();
}

void TXAttribute_c::Initialize() {
    name[0] = '\0';
    type = 0;
    length = 0;
    data.reset();
}

int TXAttribute_c::GetAttribute(char* nameOut, nc_type* typeOut, int32_t* lengthOut,
                                void** dataOut) const {
    if (nameOut != nullptr)
        std::memcpy(nameOut, name, std::strlen(name) + 1);
    if (typeOut != nullptr)
        *typeOut = type;
    if (lengthOut != nullptr)
        *lengthOut = length;
    // The caller gets the attribute's own block, not a copy. It must not free it, and the pointer
    // goes stale once ChangeAttribute or the destructor runs.
    if (dataOut != nullptr)
        *dataOut = data.get();
    return 1;
}

int TXAttribute_c::ChangeAttribute(const char* attributeName, nc_type valueType, int32_t count,
                                   const void* values) {
    if (attributeName == nullptr || !nameFits(attributeName))
        return -1;
    std::unique_ptr<unsigned char[]> block = copyValues(valueType, count, values);
    // A null block is an error only if there were bytes to copy: a count of 0 is accepted, but
    // null for three 4-byte values means memory ran out. The old contents are still intact here.
    if (values != nullptr && !block && TXTypeSize(valueType) * static_cast<int64_t>(count) > 0)
        return -1;
    // memmove allows attributeName to point into name itself. Likewise values may point into the
    // old block, because the copy was made before data is replaced.
    std::memmove(name, attributeName, std::strlen(attributeName) + 1);
    type = valueType;
    length = count;
    data = std::move(block);
    return 1;
}
