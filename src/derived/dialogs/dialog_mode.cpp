#include "dialog_mode.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base_data_set.h"
#include "calculation.h"
#include "command_line.h"
#include "definition_files.h"
#include "dialog_messages.h"
#include "gui/application.h"
#include "gui/display_check.h"
#include "gui/message_box.h"
#include "link/derived_exit_codes.h"
#include "messages.h"
#include "scalar_dialog.h"
#include "ssclib/debug_log.h"
#include "status_window_view.h"
#include "var_select_dialog.h"
#include "vector_dialog.h"

namespace {

void LogArchive(const std::string& archive) {
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    ssDebugPrintf("vrf file %.900s", archive.c_str());
}

// Restores the process state that the dialog mode changes, however it ends.
struct DialogModeState {
    ~DialogModeState() {
        SetBaseDataSet(nullptr);
        SetStatusWindow(nullptr);
        SetMessageSink(nullptr);
    }
};

} // namespace

int RunDialogMode(int& argc, char** argv, const std::string& argumentError,
                  const std::string& libraryFolder) {
    // Qt would end the run by SIGABRT where no display can be opened: a display named that cannot
    // be reached is no screen either.
    if (!gui::MissingDisplay(argc, argv).empty()) {
        if (!argumentError.empty()) {
            ReportMessage("Format Error", ArgumentErrorText(argumentError));
            return kExitBadCommandLine;
        }
        LogArchive("");
        ReportMessage("Screen Error", "The dialogs need a screen of at least 700 x 600 pixels, "
                                      "and none is available; run with -c for a batch run");
        return kExitScreenTooSmall;
    }
    gui::Application application(argc, argv);
    // The run ends when the calculation or the user ends it, not when a
    // window happens to be the last one closed.
    QApplication::setQuitOnLastWindowClosed(false);
    DialogModeState state;

    if (!argumentError.empty()) {
        // The main window does not exist yet: the box has no parent.
        LogMessage("Format Error", ArgumentErrorText(argumentError));
        gui::ShowMessageBox(nullptr, gui::BoxKind::Warning, "Format Error",
                            ArgumentErrorText(argumentError));
        return kExitBadCommandLine;
    }
    const QSize screen = application.ScreenSize();
    const std::string archiveName = ResourceArchiveFor(screen.width(), screen.height());
    if (archiveName.empty()) {
        LogArchive("");
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("The screen of %d x %d pixels is too small for the dialogs", screen.width(),
                      screen.height());
        return kExitScreenTooSmall;
    }
    const std::string archive = (std::filesystem::path(libraryFolder) / archiveName).string();
    LogArchive(archive);

    const ProgramSettings& settings = Settings();
    CalcStatusWindow_c window(settings.outputFile);
    SetStatusWindow(&window);
    StatusWindowView view(window);
    // Every message is a box from here on.
    SetMessageSink(ShowMessageInBox);

    DerivedScalarDialog scalarDialog(&view, archive);
    DerivedVectorDialog vectorDialog(&view, archive);
    DerivedVarSelectDialog select(&view, archive);

    std::unique_ptr<BaseDataSet_c> base;
    if (const int failed = OpenRunBase(settings.baseFile, settings.schemeIndex, window, base))
        return failed;

    // The base scalars are the names the formulas and the vectors may use.
    for (int n = 0; n < base->NumScalars(); ++n) {
        scalarDialog.AddScalarName(base->Scalar(n)->Name());
        vectorDialog.AddScalarName(base->Scalar(n)->Name());
    }
    ReadScalarDefs();
    ReadVectorDefs();
    select.RefreshScalarList();
    select.RefreshVectorList();

    view.show();
    select.Raise();
    return application.Run();
}
