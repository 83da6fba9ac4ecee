#pragma once

// How a lower layer tells the layers above it that something happened without naming them: each
// receiver connects once (a unit, when the program installs it), and the signal calls every
// receiver in the order they connected.

#include <functional>
#include <utility>
#include <vector>

template <typename... Arguments> class Signal {
public:
    using Receiver = std::function<void(Arguments...)>;

    void Connect(Receiver receiver) { receivers_.push_back(std::move(receiver)); }
    // No receiver connects while the signal calls them.
    void operator()(Arguments... arguments) const {
        for (const Receiver& receiver : receivers_)
            receiver(arguments...);
    }

private:
    std::vector<Receiver> receivers_;
};
