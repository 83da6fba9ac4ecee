#pragma once

// The controls tests' runs with the real graphics server under Xvfb: the link pumped by the test,
// the graphics window as the X server shows it, and the sample data set loaded.

#include "link/back_messages.h"
#include "link/message_frame.h"
#include "testing/test_support.h"

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace controls_test {

// The link pumped by the test: every back-message is kept and handed to the windows as the
// communications timer would. The run works in a folder of its own and starts the server.
class ServerRun {
public:
    ServerRun();
    ~ServerRun();
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;

    // Pumps the link until the test holds or the time runs out; answers the test.
    bool Pump(const std::function<bool()>& done, int milliseconds);
    // Waits until the server has carried out every command sent so far and the windows have
    // what it answered (an acknowledgement asked for and come back); whether it came.
    bool Settled(int milliseconds = 60000);
    // Asks the server to draw and waits for a picture of the scene as the commands sent so far
    // made it (front_end_test::DrawnSince); whether it came.
    bool Drawn(int milliseconds = 60000);
    const MsgFrame_c* Find(const std::function<bool(const MsgFrame_c&)>& test) const;
    // The first back-message of the record's kind that passes the test (any, without one), read
    // as its record.
    template <class Message>
    std::optional<Message> Find(const std::function<bool(const Message&)>& test = {}) const {
        for (const MsgFrame_c& frame : received)
            if (frame.type == Message::kType) {
                Message message = Message::From(frame);
                if (!test || test(message))
                    return message;
            }
        return std::nullopt;
    }
    std::string File(const std::string& name) const { return scratch_.file(name); }

    std::vector<MsgFrame_c> received;

private:
    quor_test::ScratchDir scratch_;
};

// The graphics window as the X server shows it; a null picture when there is no such window
// (import given no window would wait for the user to pick one).
QImage GraphicsWindowPicture(const std::string& path);
// The same once two pictures in a row agree (the window shows what was drawn last).
QImage SteadyGraphicsWindowPicture(const std::string& path);

int DifferingPixels(const QImage& a, const QImage& b);

// Once the server is ready, opens its graphics window, writes the sample data set into the run's
// folder and asks the server to load it.
bool ShowSample(ServerRun& run);

} // namespace controls_test
