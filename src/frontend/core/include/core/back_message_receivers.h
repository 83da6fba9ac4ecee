#pragma once

// Back-messages reach the units by record type. A unit subscribes to the records it handles when
// the program installs it (SubscribeBackMessage<Record>); the core's dispatch decodes each frame
// once, as its record of the link (link/back_messages.h), and hands the record to the receivers of
// its type in the order they subscribed. The core's own receivers (the link's state, the messages
// window, the control panel and the data tree it keeps) come first. A back-message the front end
// does not act on stands on the list below; one with no receiver and not on the list is reported
// as unknown.

#include "link/back_messages.h"
#include "link/message_frame.h"
#include "link/message_records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

// The back-messages the front end receives and ignores.
using IgnoredBackMessages = std::tuple<ConfigurationReadMsg, IconMadeMsg, Unused18Msg,
                                       OptionsCopyMsg, ObjectDataMsg, Unused31Msg>;
bool IsIgnoredBackMessage(int32_t type);

class BackMessageReceivers {
public:
    template <typename Record> void Subscribe(std::function<void(const Record&)> receiver) {
        Subscribe(Record::kType, &DecodeAndHand<Record>,
                  [receiver = std::move(receiver)](const void* record) {
                      receiver(*static_cast<const Record*>(record));
                  });
    }
    // Whether a back-message type has a receiver.
    bool Receives(int32_t type) const { return byType_.count(type) != 0; }
    // Decodes the frame once and hands the record to every receiver of its type; false when the
    // type has none.
    bool Deliver(const MsgFrame_c& frame) const;

private:
    using ErasedReceiver = std::function<void(const void* record)>;
    using Delivery = void (*)(const MsgFrame_c& frame,
                              const std::vector<ErasedReceiver>& receivers);
    struct Receivers {
        Delivery delivery = nullptr;
        std::vector<ErasedReceiver> receivers;
    };

    template <typename Record>
    static void DecodeAndHand(const MsgFrame_c& frame,
                              const std::vector<ErasedReceiver>& receivers) {
        const Record record = Record::From(frame);
        for (const ErasedReceiver& receiver : receivers)
            receiver(&record);
    }
    void Subscribe(int32_t type, Delivery delivery, ErasedReceiver receiver);

    std::map<int32_t, Receivers> byType_;
};

// The core's own receivers alone, as a program without units would have them.
BackMessageReceivers CoreBackMessageReceivers();
// The receivers the dispatch hands back-messages to: the core's own, then those the units
// subscribed when the program installed them.
BackMessageReceivers& InstalledBackMessageReceivers();

template <typename Record> void SubscribeBackMessage(std::function<void(const Record&)> receiver) {
    InstalledBackMessageReceivers().Subscribe<Record>(std::move(receiver));
}
