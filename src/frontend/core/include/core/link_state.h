#pragma once

// What back-messages change in the link itself.

#include <cstdint>

// Back-message 35: the server takes commands now; the queue goes out at once.
void MarkServerReady();
// Back-message 45: the graphics window's handle, kept.
void KeepGraphicsWindowHandle(int32_t handle);
