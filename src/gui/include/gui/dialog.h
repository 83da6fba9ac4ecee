#pragma once

// A dialog window whose contents are a layout loaded by name from a layout
// archive. Controls are found by name and kind after loading.

#include "gui/controls.h"

#include <QDialog>

#include <cstdint>
#include <string>

namespace gui {

class Dialog : public QDialog {
    Q_OBJECT
public:
    // A modeless dialog, a top-level window of its own that the parent owns (the parent deletes
    // it); it is minimised, and shown again, on its own.
    explicit Dialog(QWidget* parent = nullptr);
    ~Dialog() override;

    // Loads the named layout from the archive into the dialog, which takes the layout's size and
    // title. False when the archive cannot be opened or has no such layout; the dialog then
    // stays empty. None of its push buttons is a default button that Enter would click.
    bool LoadLayout(const std::string& archivePath, const std::string& layoutName);
    bool LayoutLoaded() const { return form_ != nullptr; }
    // The widget holding the layout's controls (null before a layout is loaded).
    QWidget* Form() const { return form_; }

    // The control named `name` of the given kind, or null.
    template <class Kind> Kind* Find(const std::string& name) const {
        return FindControl<Kind>(const_cast<Dialog*>(this), name);
    }

    void SetTitle(const std::string& title);
    // Shows the dialog (restored when it was minimised) and brings it to the top.
    void ShowAndRaise();

    // A small number naming this window to the graphics server (command 77); unique in the
    // process and never 0.
    int32_t Handle() const { return handle_; }

protected:
    // The window's close box was used. The dialog hides itself unless this is overridden.
    virtual void OnWindowClose();
    // Escape in a modeless dialog: the same as the close box.
    void reject() override;

private:
    void closeEvent(QCloseEvent* event) override;

    QWidget* form_ = nullptr;
    int32_t handle_ = 0;
};

} // namespace gui
