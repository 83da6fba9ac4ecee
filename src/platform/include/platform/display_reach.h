#pragma once

// Whether a window system's display takes a connection: asked before a toolkit that ends the
// program when it cannot reach one.

#include <string>

namespace platform {

// Whether the X display of that name (as DISPLAY names one) takes a connection, its
// authorisation included.
bool XDisplayOpens(const std::string& name);

// The Wayland display a client connects to: WAYLAND_DISPLAY, else "wayland-0".
std::string WaylandDisplayName();

// Whether the Wayland display takes a connection: a socket handed over in WAYLAND_SOCKET, or the
// display's socket (a relative name under XDG_RUNTIME_DIR, which must then be set).
bool WaylandDisplayConnects();

} // namespace platform
