/*
 * Keeps a table from back-message type to one decoding function and the receivers subscribed to
 * it. Subscribing fills the table, and delivery looks up the frame's type and passes the frame
 * with the whole receiver list to that function.
 */
#include "core/back_message_receivers.h"

#include <stdexcept>
#include <string>

namespace {

// The null pointer only carries the tuple's type for deduction and is not read; an empty list
// gives false.
template <class... Records> bool IsOneOf(int32_t type, std::tuple<Records...>*) {
    return ((type == Records::kType) || ...);
}

} // namespace

bool IsIgnoredBackMessage(int32_t type) {
    return IsOneOf(type, static_cast<IgnoredBackMessages*>(nullptr));
}

void BackMessageReceivers::Subscribe(int32_t type, Delivery delivery, ErasedReceiver receiver) {
    Receivers& receivers = byType_[type];
    // A type is decoded as one record, whoever receives it.
    if (receivers.delivery && receivers.delivery != delivery)
        throw std::logic_error("back-message " + std::to_string(type) +
                               " subscribed to as two records");
    receivers.delivery = delivery;
    receivers.receivers.push_back(std::move(receiver));
}

bool BackMessageReceivers::Deliver(const MsgFrame_c& frame) const {
    const auto found = byType_.find(frame.type);
    // False tells the caller that nothing has subscribed to this type.
    if (found == byType_.end())
        return false;
    found->second.delivery(frame, found->second.receivers);
    return true;
}

BackMessageReceivers& InstalledBackMessageReceivers() {
    // Made on first use, with the core's own receivers first.
    static BackMessageReceivers receivers = CoreBackMessageReceivers();
    return receivers;
}
