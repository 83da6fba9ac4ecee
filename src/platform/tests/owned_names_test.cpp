// Who removes the name of a shared-memory block or an event: the process that
// created it, when it closes it or when it exits; never another process, not
// even one forked from the creator.

#include "system_names.h"

#include "platform/auto_reset_event.h"
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A named object of either kind, made, opened and closed alike.
class Named {
public:
    virtual ~Named() = default;
    virtual int Create(const std::string& name) = 0;
    virtual int Open(const std::string& name) = 0;
    virtual void Close() = 0;
};

class NamedBlock : public Named {
public:
    int Create(const std::string& name) override {
        int error = block_.Create(name, 4096);
        return error != 0 ? error : block_.Map(4096);
    }
    int Open(const std::string& name) override { return block_.Open(name); }
    void Close() override { block_.Close(); }

private:
    platform::SharedMemory block_;
};

class NamedEvent : public Named {
public:
    int Create(const std::string& name) override { return event_.Create(name); }
    int Open(const std::string& name) override { return event_.Open(name); }
    void Close() override { event_.Close(); }

private:
    platform::AutoResetEvent event_;
};

struct Kind {
    const char* what;
    std::unique_ptr<Named> (*make)();
    bool (*exists)(const std::string& name);
};

const Kind kKinds[] = {
    {"block", []() -> std::unique_ptr<Named> { return std::make_unique<NamedBlock>(); },
     BlockExists},
    {"event", []() -> std::unique_ptr<Named> { return std::make_unique<NamedEvent>(); },
     EventExists},
};

using OwnedNames = SystemNameTest;
using OwnedNamesDeathTest = SystemNameTest;

TEST_F(OwnedNames, OnlyTheCreatorsCloseRemovesTheName) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const std::string name = NewName();
        auto owner = kind.make();
        ASSERT_EQ(owner->Create(name), 0);
        EXPECT_TRUE(kind.exists(name));
        {
            auto opener = kind.make();
            ASSERT_EQ(opener->Open(name), 0);
            opener->Close();
            EXPECT_TRUE(kind.exists(name));
            ASSERT_EQ(opener->Open(name), 0);
        } // the destructor closes it
        EXPECT_TRUE(kind.exists(name));
        owner->Close();
        EXPECT_FALSE(kind.exists(name));
        EXPECT_EQ(kind.make()->Open(name), ENOENT);
        // Closing again removes nothing more.
        owner->Close();
    }
}

TEST_F(OwnedNamesDeathTest, CreatorThatExitsWithoutClosingRemovesTheName) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const std::string name = NewName();
        EXPECT_EXIT(
            {
                // Kept reachable and never closed, so that only the exit
                // removes the name.
                static std::unique_ptr<Named>* kept = new std::unique_ptr<Named>(kind.make());
                std::exit((*kept)->Create(name) == 0 && kind.exists(name) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_FALSE(kind.exists(name));
    }
}

TEST_F(OwnedNamesDeathTest, ForkedProcessNeverRemovesTheName) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const std::string name = NewName();
        auto owner = kind.make();
        ASSERT_EQ(owner->Create(name), 0);
        // A forked process that closes the creator's copy, and one that exits
        // with it still open.
        EXPECT_EXIT(
            {
                owner->Close();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
        EXPECT_TRUE(kind.exists(name));
        owner->Close();
        EXPECT_FALSE(kind.exists(name));
    }
}

} // namespace
