// Back-messages reach their receivers by record type: each frame decoded once and handed to the
// receivers of its type in the order they subscribed; every back-message the server sends is
// received by the installed front end or stands on the list of those it ignores.

#include "front_end_fakes.h"

#include "core/back_message_receivers.h"
#include "core/messages.h"

#include "link/back_messages.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

template <class... Records> std::vector<int32_t> TypesOf(std::tuple<Records...>*) {
    return {Records::kType...};
}

TEST(BackMessageReceivers, ARecordReachesItsReceiversInTheOrderTheySubscribed) {
    BackMessageReceivers receivers;
    std::vector<std::string> calls;
    receivers.Subscribe<AnnotationItemMsg>(
        [&](const AnnotationItemMsg& item) { calls.push_back("first " + item.text); });
    receivers.Subscribe<AnnotationItemMsg>(
        [&](const AnnotationItemMsg& item) { calls.push_back("second " + item.text); });
    receivers.Subscribe<BoundsBoxMsg>([&](const BoundsBoxMsg&) { calls.push_back("bounds"); });
    AnnotationItemMsg item;
    item.subKind = 1;
    item.text = "Cold front";
    EXPECT_TRUE(receivers.Receives(AnnotationItemMsg::kType));
    EXPECT_TRUE(receivers.Deliver(item.ToFrame()));
    EXPECT_EQ(calls, (std::vector<std::string>{"first Cold front", "second Cold front"}));
    EXPECT_FALSE(receivers.Receives(StatusTextMsg::kType));
    EXPECT_FALSE(receivers.Deliver(StatusTextMsg{"Ready"}.ToFrame()));
    EXPECT_EQ(calls.size(), 2u);
}

// A second record of a type already received would decode its frames another way.
struct AnnotationAsWords {
    static constexpr int32_t kType = AnnotationItemMsg::kType;
    static AnnotationAsWords From(const MsgFrame_c&) { return {}; }
};

TEST(BackMessageReceivers, ATypeIsDecodedAsOneRecord) {
    BackMessageReceivers receivers;
    receivers.Subscribe<AnnotationItemMsg>([](const AnnotationItemMsg&) {});
    EXPECT_THROW(receivers.Subscribe<AnnotationAsWords>([](const AnnotationAsWords&) {}),
                 std::logic_error);
}

TEST(BackMessageReceivers, EveryBackMessageTheServerSendsIsReceivedOrIgnored) {
    const BackMessageReceivers& installed = InstalledBackMessageReceivers();
    for (const int32_t type : TypesOf(static_cast<BackMessageRecords*>(nullptr))) {
        const bool received = installed.Receives(type);
        const bool ignored = IsIgnoredBackMessage(type);
        EXPECT_TRUE(received || ignored) << "back-message " << type << " has no receiver";
        EXPECT_FALSE(received && ignored) << "back-message " << type << " is received and ignored";
    }
    // The ignored ones are back-messages of the link.
    for (const int32_t type : TypesOf(static_cast<IgnoredBackMessages*>(nullptr)))
        EXPECT_GE(BackMessagePayloadSize(type), 0) << type;
}

// The program without its units: a back-message that goes to a unit and to the core alike still
// does the core's part.
TEST(BackMessageReceivers, BackMessagesOfUnitsLeftOutDoTheCoresPart) {
    testing_support::GuiApplication();
    BackMessageReceivers installed =
        std::exchange(InstalledBackMessageReceivers(), CoreBackMessageReceivers());
    MessageLines lines;
    MessageTextMsg message;
    message.text = "Dump written";
    DispatchBackMsg(message.ToFrame());
    InstalledBackMessageReceivers() = std::move(installed);
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{"Dump written"});
}

} // namespace
