#pragma once

// The kernel's process file system (/proc), through which this process reaches its own open
// descriptors by path and reads what the kernel tells of it. It is believed only where statfs says
// that the folder opened as /proc is that file system: a chroot's or a container's /proc may be an
// ordinary folder, one that others may write into too, whose "self/status" or "self/fd/N" would
// say or lead wherever they chose. Elsewhere the callers follow the rules that hold without /proc.

#include <string>

namespace platform {

// /proc, open as a path, where it is the kernel's process file system; -1 where it is not, or is
// not there. Opened and checked once, on the first call, and held open from then on: every later
// look goes through this very descriptor.
int ProcFolder();

// The same with only calls that a signal handler may make: -1 until `ProcFolder` was called once.
int ProcFolderIfChecked();

// Opens `name` of /proc (such as "self/status"), with `flags`, and keeps it only where what was
// opened is of the kernel's process file system too: /proc may be the kernel's while a file or a
// folder bound over one of its entries (in a mount namespace) says or leads wherever its maker
// chose. The descriptor, or -1 with errno set (ENOENT where /proc or the entry is not the
// kernel's). Opened without waiting (O_NONBLOCK).
int OpenProcEntry(const char* name, int flags);

// The same with only calls that a signal handler may make: -1 until `ProcFolder` was called once.
int OpenProcEntryIfChecked(const char* name, int flags);

// The path by which the kernel shows this process's open descriptor (/proc/self/fd/N), for a call
// or a writer that takes a path: opening it reaches what the descriptor holds, however long that
// file's own path, or whether it has one. Empty where /proc, or the folder of descriptors that the
// path names, is not the kernel's, or the path does not reach what the descriptor holds.
std::string DescriptorPath(int fd);

// Opens what the descriptor holds anew, with `flags` (O_CLOEXEC added): the new descriptor, or -1
// with errno set (ENOENT where /proc is not the kernel's).
int ReopenDescriptor(int fd, int flags);

// Where the kernel says the file open as `fd` is: its path, with " (deleted)" after it where the
// name it was opened by is gone; empty where /proc is not the kernel's or does not tell.
std::string KernelNameOf(int fd);

} // namespace platform
