/*
 * Switches a tool button between its plain bitmap and the "Active" one, and keeps the requested
 * number in a property on the button even when no bitmap loads, so ShownButtonPicture reports the
 * last request, not the icon on screen.
 */
#include "controls/button_pictures.h"

#include "gui/layout_archive.h"

#include <QImage>
#include <QPixmap>
#include <QToolButton>

void ShowButtonPicture(QToolButton* button, const std::string& archivePath, int picture) {
    if (!button)
        return;
    button->setProperty("shownPicture", picture);
    const std::string base = button->property("picture").toString().toStdString();
    if (base.empty())
        return;
    QImage image;
    if (gui::LayoutArchive(archivePath).LoadBitmap(picture == 1 ? base + "Active" : base, image)) {
        button->setIcon(QPixmap::fromImage(image));
        button->setIconSize(image.size());
    }
}

int ShownButtonPicture(const QToolButton* button) {
    return button ? button->property("shownPicture").toInt() : 0;
}
