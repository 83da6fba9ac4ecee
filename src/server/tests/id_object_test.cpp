#include "server/id_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Two unrelated kinds of item share the counter.
class ItemA : public IdObject_c {
public:
    using IdObject_c::IdObject_c;
};
class ItemB : public IdObject_c {
public:
    explicit ItemB(const char* name) : IdObject_c(name) { SetSecondId(77); }
};

TEST(IdObject, EveryItemOfEveryKindTakesTheNextIdAndIdsAreNeverReused) {
    const int32_t first = IdObject_c::PeekNextId();
    auto a = std::make_unique<ItemA>("a");
    auto b = std::make_unique<ItemB>("b");
    EXPECT_EQ(a->GetId(), first);
    EXPECT_EQ(b->GetId(), first + 1);
    a.reset();
    // Destroying an item gives nothing back to the counter.
    ItemA c;
    EXPECT_EQ(c.GetId(), first + 2);
    EXPECT_EQ(IdObject_c::PeekNextId(), first + 3);
}

TEST(IdObject, SecondIdStartsAtMinusOneAndNameIsCopied) {
    char name[] = "temperature";
    ItemA item(name);
    std::strcpy(name, "changed");
    EXPECT_EQ(item.GetSecondId(), -1);
    EXPECT_STREQ(item.GetNameText(), "temperature");
    ItemB other("other");
    EXPECT_EQ(other.GetSecondId(), 77);

    // An item made without a name answers an empty text, not a null one.
    ItemA unnamed;
    EXPECT_EQ(static_cast<const char*>(unnamed.GetName()), nullptr);
    EXPECT_STREQ(unnamed.GetNameText(), "");
}

} // namespace
