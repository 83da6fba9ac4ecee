/*
 * Tells whether an X or a Wayland display can be reached by connecting to it and closing the
 * connection at once.
 */
#include "platform/display_reach.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

bool XDisplayOpens(const std::string& name) {
    if (name.empty())
        return false;
    // The connection Qt's X platform makes, which also fails when the display refuses us.
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    // xcb_connect returns an object even on failure, so the error is read from it and it is
    // disconnected either way.
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

std::string WaylandDisplayName() {
    const std::string name = Variable("WAYLAND_DISPLAY");
    return name.empty() ? "wayland-0" : name;
}

bool WaylandDisplayConnects() {
    // libwayland takes WAYLAND_SOCKET as a descriptor already connected, before any name, so it
    // counts as reachable untested.
    if (!Variable("WAYLAND_SOCKET").empty())
        return true;
    const std::string name = WaylandDisplayName();
    std::string path = name;
    // The name is never empty, as WaylandDisplayName falls back to "wayland-0", so front() is
    // valid.
    if (name.front() != '/') {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The ending null must fit too: with Linux's 108 bytes, 107 is the longest path taken.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return false;
    const bool connected =
        connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(socketFd);
    return connected;
}

} // namespace platform
