#pragma once

// The names that processes share through the system (shared-memory blocks and named semaphores,
// which live side by side in /dev/shm, where every user may make a name): whose an object under
// such a name is.

#include <string>
#include <sys/stat.h>

namespace platform {

// Whether the status is that of a regular file of this process's user that no other user may
// read or write: one that a process of this user's made for itself.
bool IsOwnPrivateObject(const struct stat& status);

// The status of the file in which the C library keeps the named semaphore `name` ("/name"),
// looked at without following a link and without waiting on a FIFO. Returns 0 or the system's
// error number (ENOENT when there is none).
int SemaphoreStatus(const std::string& name, struct stat& status);

} // namespace platform
