#pragma once

#include "platform/descriptor.h"

#include <string>
#include <vector>

namespace platform {

// A folder that files are saved into, resolved once, as a save resolves a file's folder (its
// links followed as the kernel follows them, another user's link in a folder with the sticky bit
// that all may write into refused: "Permission denied"), and held open from then on: what is
// checked, made and placed in it later is checked, made and placed in this very folder, however
// it or a folder above it is renamed meanwhile, whatever is put in their names.
class HeldFolder {
public:
    explicit HeldFolder(const std::string& path);
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Whether it was found and opened, and the system's text for why not.
    bool IsOpen() const { return static_cast<bool>(folder_); }
    const std::string& Error() const { return error_; }

    // The folder, open as a path: names are looked up, made and renamed relative to it.
    int FolderDescriptor() const { return folder_.get(); }
    // Its path as given, without the links that led to it (for messages, and for a writer that
    // reaches a file by its path where /proc is not mounted).
    const std::string& Path() const { return path_; }

    // The names in it that begin with `prefix`; false, with errno set, where it cannot be read.
    bool NamesBeginningWith(const std::string& prefix, std::vector<std::string>& names) const;
    // Whether the name `name` in it (its links followed, as a save follows them) leads to the
    // very file (device and inode) that `path` leads to.
    bool LeadsToFileOf(const std::string& name, const std::string& path) const;

private:
    Descriptor folder_;
    std::string path_;
    std::string error_;
};

} // namespace platform
