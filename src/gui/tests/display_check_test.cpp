// Whether the platform Qt would start has a display, asked as Qt chooses the platform: the
// -platform argument, QT_QPA_PLATFORM, else X (with Wayland first in a Wayland session); each
// platform tried is named in the answer, and one that is not asked about (offscreen, minimal)
// leaves the answer to Qt.
#include "gui/display_check.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// The window system's variables for one case, the others unset; the test's own come back after.
class WindowSystemVariables {
public:
    WindowSystemVariables() {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                saved_[name] = value;
    }
    ~WindowSystemVariables() { Set(saved_); }
    // These set, the others unset.
    static void Set(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames)
            unsetenv(name);
        for (const auto& [name, value] : values)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY",         "WAYLAND_DISPLAY",
                                             "WAYLAND_SOCKET",  "XDG_SESSION_TYPE",
                                             "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"};
    std::map<std::string, std::string> saved_;
};

// An X display number that no server holds: no socket and no lock of it.
std::string FreeXDisplay() {
    for (int number = 5000;; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
            !std::filesystem::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
}

// A socket that takes connections, as a Wayland compositor's does.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~ListeningSocket() { close(fd_); }

private:
    int fd_ = -1;
};

TEST(DisplayCheck, NamesEveryPlatformTriedThatCannotOpenItsDisplay) {
    quor_test::ScratchDir scratch;
    const std::string runtime = scratch.path().string();
    ListeningSocket compositor(runtime + "/wayland-test");
    const std::string x = FreeXDisplay();
    const std::string noX = "the X display '" + x + "' (DISPLAY) cannot be opened";
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing set", {}, {}, "DISPLAY is not set"},
        {"a display nobody serves", {{"DISPLAY", x}}, {}, noX},
        {"the -display argument",
         {},
         {"--display", x},
         "the X display '" + x + "' (-display) cannot be opened"},
        {"the off-screen platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
        {"the -platform argument before the variable",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {"-platform", "offscreen"},
         ""},
        {"a platform with options", {}, {"--platform", "minimal:enable_fonts"}, ""},
        {"a platform after X in the list", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, ""},
        {"the named platform alone", {{"QT_QPA_PLATFORM", "XCB"}, {"DISPLAY", x}}, {}, noX},
        {"a Wayland session without its display",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", runtime}},
         {},
         "the Wayland display 'wayland-0' (WAYLAND_DISPLAY is not set) cannot be reached; DISPLAY "
         "is not set"},
        {"a Wayland session with its display",
         {{"XDG_SESSION_TYPE", "wayland"},
          {"XDG_RUNTIME_DIR", runtime},
          {"WAYLAND_DISPLAY", "wayland-test"}},
         {},
         ""},
        {"a Wayland display named by its path",
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", runtime + "/wayland-test"}},
         {},
         ""},
        {"a Wayland display that is gone",
         {{"QT_QPA_PLATFORM", "wayland"},
          {"XDG_RUNTIME_DIR", runtime},
          {"WAYLAND_DISPLAY", "wayland-gone"}},
         {},
         "the Wayland display 'wayland-gone' cannot be reached"},
        {"Wayland outside a Wayland session",
         {{"XDG_SESSION_TYPE", "x11"},
          {"XDG_RUNTIME_DIR", runtime},
          {"WAYLAND_DISPLAY", "wayland-test"}},
         {},
         "DISPLAY is not set"},
    };
    WindowSystemVariables variables;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        variables.Set(c.variables);
        std::vector<const char*> argv{"quor3D"};
        for (const std::string& argument : c.arguments)
            argv.push_back(argument.c_str());
        EXPECT_EQ(gui::MissingDisplay(static_cast<int>(argv.size()), argv.data()), c.expected);
    }
}

} // namespace
