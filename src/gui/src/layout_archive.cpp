/*
 * Reads layouts, bitmaps and menus out of a Qt resource file. The constructor registers the file
 * under a root of its own, or takes over the root an earlier object got for the same path, and
 * everything else reads through paths below that root. The load methods first check that the entry
 * exists and report failure by null or false. Forms and menus are built by ControlLoader, which
 * makes registered classes through their factories and leaves the others to Qt.
 */
#include "gui/layout_archive.h"

#include "gui/control_classes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QResource>
#include <QToolButton>
#include <QUiLoader>

#include <map>
#include <memory>

namespace gui {

namespace {

// Every archive path is mapped once, to a resource root of its own, and stays mapped: dialogs
// made from it may load pictures later.
std::map<std::string, std::string>& MappedArchives() {
    static std::map<std::string, std::string> mapped;
    return mapped;
}

// The loader that makes registered own controls by class name.
class ControlLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        // The registry is asked first, so a registered name wins over a Qt class of the same name.
        if (IsControlClassRegistered(className.toStdString())) {
            QWidget* control = MakeRegisteredControl(className.toStdString(), parent);
            if (control) {
                // Qt's loader names the widgets it makes itself; one from a factory must get its
                // name here, or it could not be found by name in the form.
                control->setObjectName(name);
                // The class the layout names, whatever the factory's own class is called.
                control->setProperty("controlClass", className);
            }
            // Null when the factory is empty or makes nothing: Qt's loader is not tried for a
            // registered name.
            return control;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

} // namespace

LayoutArchive::LayoutArchive(const std::string& path) : path_(path) {
    if (path.empty())
        return;
    // The absolute path is the key, so a relative and a full path to the same file share one
    // mapping.
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    const std::string key = absolute.toStdString();
    auto& mapped = MappedArchives();
    if (auto found = mapped.find(key); found != mapped.end()) {
        root_ = found->second;
        return;
    }
    // Failures return without an entry in the map and with root_ not set, so a later object with
    // the same path tries again.
    if (!QFileInfo(absolute).isFile())
        return;
    // Numbers follow the count of mapped archives: the first gets "/archive1", the second
    // "/archive2". Entries are only added, so a root in use is not given out twice.
    const std::string root = "/archive" + std::to_string(mapped.size() + 1);
    if (!QResource::registerResource(absolute, QString::fromStdString(root)))
        return;
    mapped.emplace(key, root);
    root_ = root;
}

// With root "/archive1", folder "layouts", name "main" and suffix ".ui" this gives
// ":/archive1/layouts/main.ui"; the leading colon is what makes Qt look among its resources.
std::string LayoutArchive::Entry(const char* folder, const std::string& name,
                                 const char* suffix) const {
    return ":" + root_ + "/" + folder + "/" + name + suffix;
}

bool LayoutArchive::HasLayout(const std::string& name) const {
    return IsOpen() && QFile::exists(QString::fromStdString(Entry("layouts", name, ".ui")));
}

bool LayoutArchive::HasBitmap(const std::string& name) const {
    return IsOpen() && QFile::exists(QString::fromStdString(Entry("bitmaps", name, ".png")));
}

bool LayoutArchive::HasMenu(const std::string& name) const {
    return IsOpen() && QFile::exists(QString::fromStdString(Entry("menus", name, ".ui")));
}

std::vector<std::string> LayoutArchive::LayoutNames() const {
    std::vector<std::string> names;
    if (!IsOpen())
        return names;
    QDir folder(QString::fromStdString(":" + root_ + "/layouts"));
    // Sorted by name. Only the last suffix is dropped, so "a.b.ui" is listed as "a.b", the name
    // that leads back to the entry.
    for (const QString& file : folder.entryList({"*.ui"}, QDir::Files, QDir::Name))
        names.push_back(QFileInfo(file).completeBaseName().toStdString());
    return names;
}

// The form becomes a child of the parent, which then owns it; with a null parent it belongs to the
// caller.
QWidget* LayoutArchive::LoadLayout(const std::string& name, QWidget* parent) const {
    if (!HasLayout(name))
        return nullptr;
    QFile file(QString::fromStdString(Entry("layouts", name, ".ui")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    ControlLoader loader;
    QWidget* form = loader.load(&file, parent);
    // Bitmap buttons show the picture their layout names.
    if (form) {
        for (QToolButton* button : form->findChildren<QToolButton*>()) {
            const QString picture = button->property("picture").toString();
            QImage image;
            // A button that names no picture, or one that cannot be loaded, keeps the icon it has.
            // The icon size follows the picture so that it is not scaled down.
            if (!picture.isEmpty() && LoadBitmap(picture.toStdString(), image)) {
                button->setIcon(QPixmap::fromImage(image));
                button->setIconSize(image.size());
            }
        }
    }
    return form;
}

// The caller's image is written only on success; after false it holds what it held before.
bool LayoutArchive::LoadBitmap(const std::string& name, QImage& image) const {
    if (!HasBitmap(name))
        return false;
    QImage loaded(QString::fromStdString(Entry("bitmaps", name, ".png")));
    if (loaded.isNull())
        return false;
    // Every bitmap is handed out in one format of 32 bits a pixel, whatever the file uses; this
    // format has no alpha channel.
    image = loaded.convertToFormat(QImage::Format_RGB32);
    return true;
}

QMenuBar* LayoutArchive::LoadMenu(const std::string& name, QWidget* parent) const {
    if (!HasMenu(name))
        return nullptr;
    QFile file(QString::fromStdString(Entry("menus", name, ".ui")));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // A menu is kept as the menu bar of a main-window layout; the bar moves to the parent.
    ControlLoader loader;
    // Owns the temporary window, so every return below destroys it with whatever is still its
    // child.
    std::unique_ptr<QWidget> holder(loader.load(&file, nullptr));
    auto* window = qobject_cast<QMainWindow*>(holder.get());
    if (!window || !window->menuBar())
        return nullptr;
    QMenuBar* bar = window->menuBar();
    // Must come before the holder goes: a bar that was still the window's child would be deleted
    // with it.
    bar->setParent(parent);
    // The items belong to the layout's window: they go with the bar.
    for (QAction* action : holder->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        action->setParent(bar);
    return bar;
}

} // namespace gui
