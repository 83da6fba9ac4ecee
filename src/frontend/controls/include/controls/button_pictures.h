#pragma once

// Bitmap buttons with two pictures: picture 0 is the normal look the layout
// names, picture 1 (the same name followed by "Active") marks the mode or tool
// that is on.

#include <string>

class QToolButton;

// Shows picture 0 or 1 of the button from the layout archive; the button keeps the number in its
// "shownPicture" property. A null button or a missing picture changes nothing else.
void ShowButtonPicture(QToolButton* button, const std::string& archivePath, int picture);
// The picture the button shows (0 when none was chosen).
int ShownButtonPicture(const QToolButton* button);
