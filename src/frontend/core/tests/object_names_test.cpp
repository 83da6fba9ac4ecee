// Default names of new slices and isosurfaces, and the name dialog's exchange with the server.
#include "front_end_fakes.h"

#include "core/messages.h"
#include "core/object_names.h"

#include "gui/controls.h"
#include "gui/modal.h"
#include "link/back_messages.h"
#include "link/command_messages.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// A main window for the name dialog, the pop-ups it shows (answered at once, their runs of blanks
// and line breaks made one blank) and the commands it sends.
class ObjectNames : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        mainWindow = std::make_unique<QWidget>();
        SetPopupParent(mainWindow.get());
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            popups.push_back(std::regex_replace(request.text, std::regex("\\s+"), " "));
            return gui::ModalAnswer{};
        });
    }
    void TearDown() override {
        NameDialogDestroy();
        ResetObjectNames();
        gui::SetModalAnswerer({});
        SetPopupParent(nullptr);
        mainWindow.reset();
    }
    std::vector<NameCheckCmd> NameChecks() const {
        std::vector<NameCheckCmd> checks;
        for (const WatchedCommand& command : watch.commands)
            if (command.frame.type == NameCheckCmd::kType)
                checks.push_back(NameCheckCmd::From(command.frame));
        return checks;
    }

    std::unique_ptr<QWidget> mainWindow;
    std::vector<std::string> popups;
    CommandWatch watch;
};

MsgFrame_c NameReply(const std::string& name, int32_t unique) {
    NameCheckReplyMsg reply;
    reply.name = name;
    reply.unique = unique;
    return reply.ToFrame();
}

TEST_F(ObjectNames, ProposalsSkipNamesInUseAndComeBackWhenAbandoned) {
    AddUsedSliceName("Slice 1");
    AddUsedSliceName("Slice 2");
    AddUsedSliceName("slice 4");
    EXPECT_EQ(NextSliceName(), "Slice 3");
    EXPECT_EQ(NextSliceName(), "Slice 4"); // comparison is case-sensitive
    EXPECT_EQ(NextIsosurfaceName(), "Isosurface 1");
    EXPECT_EQ(NextIsosurfaceName(), "Isosurface 2");
    EXPECT_EQ(NextIsosurfaceName(), "Isosurface 3");
    StepBackObjectName();
    EXPECT_EQ(NextIsosurfaceName(), "Isosurface 3");
    // The step back follows the kind proposed last.
    EXPECT_EQ(NextSliceName(), "Slice 5");
    StepBackObjectName();
    EXPECT_EQ(NextSliceName(), "Slice 5");
    EXPECT_EQ(NextIsosurfaceName(), "Isosurface 4");
}

TEST_F(ObjectNames, TheNameDialogAsksTheServerAndHandsBackTheAcceptedName) {
    NameDialogCreate(mainWindow.get(), std::string(QUOR_BINARY_DIR) + "/lib/NT1280.vrf");
    NameDialog* dialog = GetNameDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Loaded(), 1);
    EXPECT_TRUE(dialog->isHidden());

    std::vector<std::string> accepted;
    int cancelled = 0;
    auto callback = [&](const std::optional<std::string>& name) {
        if (name)
            accepted.push_back(*name);
        else
            ++cancelled;
    };
    NameDialogRaise(NextIsosurfaceName(), callback);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gui::TextOf(dialog->NameLine()), "Isosurface 1");
    // A picture of the dialog as it shows, kept beside the build for review.
    const std::filesystem::path pictures =
        std::filesystem::path(QUOR_BINARY_DIR) / "screenshots" / "frontend_dialogs";
    std::error_code error;
    std::filesystem::create_directories(pictures, error);
    dialog->grab().save(QString::fromStdString((pictures / "NameDialog.png").string()));

    // A taken name: the pop-up, and the dialog stays open with the edited name.
    gui::SetText(dialog->NameLine(), "Taken");
    dialog->OkPressed();
    ASSERT_EQ(NameChecks().size(), 1u);
    const NameCheckCmd check = NameChecks()[0];
    EXPECT_EQ(check.name, "Taken");
    EXPECT_EQ(check.requestWord, 0);
    const MsgFrame_c taken = NameReply("Taken", 0);
    NameDialogReply(NameCheckReplyMsg::From(taken));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "'Taken' is not a unique name. Please try again.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gui::TextOf(dialog->NameLine()), "Taken");
    EXPECT_TRUE(accepted.empty());

    // A long name is cut to 255 characters.
    gui::SetText(dialog->NameLine(), std::string(300, 'n'));
    dialog->OkPressed();
    EXPECT_EQ(NameChecks().back().name, std::string(255, 'n'));

    const MsgFrame_c free = NameReply("Free", 1);
    NameDialogReply(NameCheckReplyMsg::From(free));
    EXPECT_EQ(accepted, std::vector<std::string>{"Free"});
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(cancelled, 0);

    // Cancel hands back no name and gives the proposal back.
    NameDialogRaise(NextIsosurfaceName(), callback);
    EXPECT_EQ(gui::TextOf(dialog->NameLine()), "Isosurface 2");
    dialog->CancelPressed();
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(dialog->isHidden());
    EXPECT_EQ(NextIsosurfaceName(), "Isosurface 2");

    // An answer while nobody waits only closes the dialog (or shows the pop-up).
    NameDialogReply(NameCheckReplyMsg::From(free));
    EXPECT_EQ(accepted.size(), 1u);
}

} // namespace
