#pragma once

// A layout archive: a Qt binary resource bundle that holds dialog layouts
// (Qt .ui files under layouts/), menus (menus/) and pictures (bitmaps/, PNG),
// each found by its name. Archives are opened once per path and stay open for
// the rest of the process.

#include <string>
#include <vector>

class QImage;
class QMenuBar;
class QWidget;

namespace gui {

class LayoutArchive {
public:
    // Opens the archive at the path; IsOpen tells whether it could be read.
    explicit LayoutArchive(const std::string& path);

    bool IsOpen() const { return !root_.empty(); }
    const std::string& Path() const { return path_; }

    bool HasLayout(const std::string& name) const;
    bool HasBitmap(const std::string& name) const;
    bool HasMenu(const std::string& name) const;
    std::vector<std::string> LayoutNames() const;

    // Builds the named layout as a new widget under the parent: its controls are children
    // named as in the layout; own controls are made by class name (control_classes.h) and carry
    // that name in their "controlClass" property; bitmap buttons show the picture that their
    // layout names (the "picture" property) when the archive has it. Null when the archive is not
    // open or has no such layout.
    QWidget* LoadLayout(const std::string& name, QWidget* parent) const;
    // Loads the named picture; false when it is missing.
    bool LoadBitmap(const std::string& name, QImage& image) const;
    // Builds the named menu bar under the parent; its items carry their numeric ids (menu_bar.h).
    QMenuBar* LoadMenu(const std::string& name, QWidget* parent) const;

private:
    std::string Entry(const char* folder, const std::string& name, const char* suffix) const;

    std::string path_;
    std::string root_; // resource root the archive is mapped to, empty when not open
};

} // namespace gui
