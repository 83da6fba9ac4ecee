// Default names of new slices and isosurfaces, and the name dialog's exchange with the server.
#include "front_end_fixture.h"

namespace {

using front_end_test::FrontEndTest;

class ObjectNames : public FrontEndTest {};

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
    NameDialogCreate(mainWindow.get(), front_end_test::MainArchive());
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
    Picture(dialog, "NameDialog");

    // A taken name: the pop-up, and the dialog stays open with the edited name.
    gui::SetText(dialog->NameLine(), "Taken");
    dialog->OkPressed();
    ASSERT_EQ(Sent(45).size(), 1u);
    const NameCheckCmd check = NameCheckCmd::From(Sent(45)[0].frame);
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
    EXPECT_EQ(NameCheckCmd::From(Sent(45).back().frame).name, std::string(255, 'n'));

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
