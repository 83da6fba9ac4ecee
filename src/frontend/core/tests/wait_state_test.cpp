// The end of a wait: the configuration's errors reported once, the control panel enabled.

#include "front_end_fakes.h"

#include "core/messages.h"
#include "core/startup_config.h"
#include "core/wait_state.h"

#include "gui/modal.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(WaitState, EndWaitReportsTheConfigurationsErrorsOnceAndEnablesThePanel) {
    testing_support::GuiApplication();
    quor_test::ScratchDir scratch;
    const std::string path = scratch.file("errors.cfg");
    std::ofstream(path) << "aspeed = 2\nfoo = 1\nxmax = = 3\n";
    std::vector<std::string> popups;
    gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
        popups.push_back(request.text);
        return gui::ModalAnswer{};
    });
    QWidget parent;
    SetPopupParent(&parent);
    FakeControlPanel panel;
    CommandWatch watch;
    ASSERT_EQ(ReadStartupConfig(path), 1);
    panel.Window()->setEnabled(false);
    // The first call takes the pending errors and shows them. The second finds none left; were
    // they not taken, popups would hold two texts.
    EndWait();
    EndWait();
    // The parent and the popups vector are locals, so both hooks are undone before the next
    // ASSERT, which leaves the test when it fails.
    SetPopupParent(nullptr);
    gui::SetModalAnswerer({});
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], BreakPopupText("The configuration file '" + path +
                                        "' contained errors:\n\n  Line 2: Undefined Identifier "
                                        "'foo'\n  Line 3: Syntax Error near '='"));
    EXPECT_TRUE(panel.Window()->isEnabled());
}

} // namespace
