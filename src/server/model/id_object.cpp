#include "server/id_object.h"

#include "server/data_model.h"

namespace {

// The scene's counter; main thread only, like every maker of items.
int32_t TakeId() {
    return DataModel::Current().nextId++;
}

} // namespace

IdObject_c::IdObject_c() : id_(TakeId()) {}

IdObject_c::IdObject_c(const char* name) : id_(TakeId()), name_(name) {}

IdObject_c::IdObject_c(const ssString& name) : id_(TakeId()), name_(name) {}

IdObject_c::~IdObject_c() = default;

const char* IdObject_c::GetNameText() const {
    const char* text = name_;
    return text ? text : "";
}

int32_t IdObject_c::PeekNextId() {
    return DataModel::Current().nextId;
}
