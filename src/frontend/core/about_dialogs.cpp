#include "core/about_dialogs.h"

#include "core/dialog_bases.h"
#include "core/program_globals.h"

#include "ssclib/debug_log.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

const char* const kAboutLayouts[] = {"AboutDialog", "AboutAutoDialog", "AboutKsrDialog",
                                     "AboutMorexDialog"};
const char* const kNoticeLayouts[] = {"StartupDialog", "StartupAutoDialog", "StartupKsrDialog",
                                      "StartupMorexDialog"};
constexpr const char* kVersionControl = "About_Version_ID";

int Variant(int variant) {
    return variant >= 0 && variant <= 3 ? variant : 0;
}

void ReportMissing(const RscDialog_c& dialog, const char* control) {
    ssDebugPrintf("Error Reading the resource file '%s'. Unable to find '%s' for '%s'\n",
                  dialog.ArchivePath().c_str(), control, dialog.LayoutName().c_str());
}

// The product's own windows stand in the middle of the screen, clear of the small main window.
void CenterOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - window.rect().center());
    }
}

// Puts the version text into the dialog's version control.
void ShowVersion(RscDialog_c& dialog) {
    if (gui::TextBox* version = dialog.Find<gui::TextBox>(kVersionControl))
        gui::SetText(version, VersionText());
    else
        ReportMissing(dialog, kVersionControl);
}

class AboutDialog_c : public RscDialog_c {
public:
    AboutDialog_c(QWidget* parent, const std::string& archive)
        : RscDialog_c(parent, archive, AboutLayoutName(ProductVariant)) {
        ShowVersion(*this);
        if (gui::PushButton* ok = Find<gui::PushButton>("OkButton")) {
            connect(ok, &QPushButton::clicked, this, [this] { Close(); });
            ok->setDefault(true);
        } else {
            ReportMissing(*this, "OkButton");
        }
    }
};

QPointer<RscDialog_c> aboutDialog;
QPointer<RscDialog_c> startupNotice;

} // namespace

std::string VersionText() {
    return std::string("Version 2.3  ") + "      " + __DATE__ + " " + __TIME__;
}

std::string AboutLayoutName(int variant) {
    return kAboutLayouts[Variant(variant)];
}

std::string StartupNoticeLayoutName(int variant) {
    return kNoticeLayouts[Variant(variant)];
}

RscDialog_c* ShowAboutDialog(QWidget* parent, const std::string& popupsArchive) {
    if (!aboutDialog)
        aboutDialog = new AboutDialog_c(parent, popupsArchive);
    aboutDialog->ShowAndRaise();
    aboutDialog->SetUp(1);
    return aboutDialog;
}

void CreateStartupNotice(QWidget* parent, const std::string& popupsArchive,
                         std::chrono::milliseconds shown) {
    if (startupNotice)
        return;
    auto* notice = new RscDialog_c(parent, popupsArchive, StartupNoticeLayoutName(ProductVariant));
    ShowVersion(*notice);
    CenterOnScreen(*notice);
    // Above every window for its two seconds, the graphics window that opens meanwhile too.
    notice->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    notice->ShowAndRaise();
    notice->SetUp(1);
    startupNotice = notice;
    // Its time runs from when events are first handled, which puts it on the screen (start-up
    // takes a moment before). A timer of its own takes it down, not the link's, which waits while
    // a modal box is open: a start-up pop-up may wait long. On the notice, the timers go with a
    // notice destroyed sooner.
    QTimer::singleShot(0, notice, [notice, shown] {
        QTimer::singleShot(shown, notice, [] { DestroyStartupNotice(); });
    });
}

RscDialog_c* AboutDialog() {
    return aboutDialog;
}

RscDialog_c* StartupNotice() {
    return startupNotice;
}

void DestroyStartupNotice() {
    delete startupNotice.data();
    startupNotice = nullptr;
}
