/*
 * Works out from the arguments and the environment whether one of the platforms Qt would try can
 * reach its display. PlatformsTried builds the ordered list, and MissingDisplay goes through it
 * until a platform shows no failure. An empty result means there is nothing to report; otherwise
 * it holds one reason for each platform tried, joined by "; ".
 */
#include "gui/display_check.h"

#include "platform/display_reach.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace gui {

namespace {

// An unset variable and one set to nothing both come back empty, so callers treat them alike.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of the last "-name value" (or "--name value") argument, as Qt reads its own.
std::string ArgumentValue(int argc, const char* const* argv, const std::string& name) {
    std::string value;
    // Stops one short of the end: a name in the last place has no value after it.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string word = argv[i] ? argv[i] : "";
        // Drops one of two dashes, so "--platform" compares equal to "-platform".
        if (word.rfind("--", 0) == 0)
            word.erase(0, 1);
        if (word == name)
            value = argv[++i] ? argv[i] : "";
    }
    return value;
}

// The platforms Qt tries, in order, each by its plugin's name (options after ':' left off).
std::vector<std::string> PlatformsTried(int argc, const char* const* argv) {
    // Each later source replaces the whole list, not just a part: session type, then
    // QT_QPA_PLATFORM, then the argument.
    std::string names = Variable("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    if (const std::string chosen = Variable("QT_QPA_PLATFORM"); !chosen.empty())
        names = chosen;
    if (const std::string argument = ArgumentValue(argc, argv, "-platform"); !argument.empty())
        names = argument;
    std::vector<std::string> platforms;
    std::istringstream list(names);
    for (std::string entry; std::getline(list, entry, ';');) {
        // With no ':' the whole entry is the name: "xcb:opt;offscreen" gives "xcb" and
        // "offscreen".
        std::string name = entry.substr(0, entry.find(':'));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!name.empty())
            platforms.push_back(name);
    }
    return platforms;
}

} // namespace

std::string MissingDisplay(int argc, const char* const* argv) {
    std::string tried;
    for (const std::string& platform : PlatformsTried(argc, argv)) {
        std::string failure;
        if (platform == "xcb") {
            // Qt's X platform takes a -display argument before DISPLAY.
            std::string name = ArgumentValue(argc, argv, "-display");
            const char* source = "-display";
            if (name.empty()) {
                name = Variable("DISPLAY");
                source = "DISPLAY";
            }
            if (name.empty())
                failure = "DISPLAY is not set";
            else if (!platform::XDisplayOpens(name))
                failure = "the X display '" + name + "' (" + source + ") cannot be opened";
        } else if (platform.rfind("wayland", 0) == 0) {
            if (!platform::WaylandDisplayConnects()) {
                const char* unset =
                    Variable("WAYLAND_DISPLAY").empty() ? " (WAYLAND_DISPLAY is not set)" : "";
                failure = "the Wayland display '" + platform::WaylandDisplayName() + "'" + unset +
                          " cannot be reached";
            }
        }
        // One platform without a failure is enough. A name that has no check above, such as
        // "offscreen", also ends here with an empty result.
        if (failure.empty())
            return {};
        tried += (tried.empty() ? "" : "; ") + failure;
    }
    return tried;
}

} // namespace gui
