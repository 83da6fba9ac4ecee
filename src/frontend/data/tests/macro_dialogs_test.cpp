// The macro list and macro definition dialogs: rows following the scroll bar, loading and
// unloading with the check boxes, entries whose macro file is missing kept and saved, deleting
// that names the file and removes only macro files, list files opened and started, and a
// definition made from the server's object lines, validated, sent and added to the list.

#include "front_end_fakes.h"
#include "layout_archives.h"

#include "core/layout_archives.h"
#include "core/messages.h"
#include "data/macro_define_dialog.h"
#include "data/macro_list_dialog.h"
#include "gui/modal.h"
#include "link/back_messages.h"
#include "ssclib/debug_log.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"
#include "text_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

using data_test::kMainArchive;
using data_test::kPopupsArchive;

using data_test::ReadText;
using data_test::WriteText;

// Drives the macro list and macro definition dialogs through their own buttons, check boxes and
// scroll bar, inside a scratch folder that stands as the root folder. Pop-ups, questions and file
// selections go to one answerer, which records them and replies from values the test has set
// beforehand; commands meant for the server are caught by a CommandWatch, and the server's replies
// are played back as back-messages. A definition runs in a fixed order: Create, the object lines,
// the end of the lines, OK, then the reply that the macro is written, which puts it in the list
// and saves the list file. The dialogs, the folder names and the filling flag are global, so each
// test must hand them back as it found them.
bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// A pop-up's text as it was formatted (pop-ups break long lines at blanks).
std::string Flat(std::string text) {
    // Each line break becomes one blank, so a text compares equal wherever the pop-up broke it.
    // Breaks that belonged to the text itself are flattened too.
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// Fixture shared by both dialogs. The members below the helpers are the script of a test: it fills
// the reply queues, presses a button, then looks at what was asked and told. The answerer holds a
// pointer to the fixture, so it must not outlive it.
class MacroDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        // Both folder names are globals that outlive the test; TearDown puts them back.
        savedRoot_ = RootFolder;
        savedUserFolder_ = UserFolder;
        RootFolder = scratch.path().string();
        // With no user's folder the list is read from and saved to macros/default.mcl under the
        // root, which is where most tests place their list. A test about the user's folder sets
        // this again before it raises the dialog.
        UserFolder.clear();
        // Saving a list needs this folder to exist when the user has none; one test removes it to
        // make the save fail.
        std::filesystem::create_directory(scratch.file("macros"));
        SetResourceFiles(kMainArchive, kPopupsArchive);
        popupParent_ = std::make_unique<QWidget>();
        SetPopupParent(popupParent_.get());
        // Every request is recorded first, whatever its kind, so the size of `requests` counts all
        // that the user would have seen, while `popups` holds only the messages that ask nothing.
        // The reply then depends on the kind: a question takes from `answers`, a file selection
        // from `paths`, anything else gets `choice`.
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            requests.push_back(request);
            gui::ModalAnswer answer;
            if (request.kind == gui::ModalRequest::Kind::MessageBox) {
                // Questions are kept out of `popups`, so a test can demand exactly one message
                // even when a question came before it.
                if (request.box != gui::BoxKind::Question) {
                    popups.push_back(Flat(request.text));
                } else if (!answers.empty()) {
                    answer.answer = answers.front();
                    answers.pop_front();
                } else {
                    // With nothing queued the question gets its own default. That is No for
                    // deleting a macro, so those tests must queue a Yes, but Yes for replacing a
                    // file, so there a refusal must be queued.
                    answer.answer = request.defaultAnswer;
                }
            } else if (request.kind == gui::ModalRequest::Kind::FileSelect) {
                // An empty queue leaves the path unset, which the dialogs take as a cancelled
                // selection. Paths are used up one by one, so a dialog that asks again gets the
                // next one.
                if (!paths.empty()) {
                    answer.path = paths.front();
                    paths.pop_front();
                }
                answer.filterIndex = filterChosen;
            } else {
                answer.index = choice;
            }
            return answer;
        });
    }
    void TearDown() override {
        // The windows are global and would otherwise carry their entries into the next test.
        // Deleting null does nothing, so a test skipped before it raised them passes through here
        // as well.
        delete MacroListWindow();
        delete MacroDefineWindow();
        // Create sets this flag and the end of the server's lines clears it; a test that stopped
        // in between would leave it set for the next one.
        MacroFilling = 0;
        // The answerer captured `this`, so it has to go before the fixture does.
        gui::SetModalAnswerer({});
        // The parent is owned by the fixture and destroyed with it, so the global pointer is
        // cleared first.
        SetPopupParent(nullptr);
        RootFolder = savedRoot_;
        UserFolder = savedUserFolder_;
    }

    // A macro file as the server writes it.
    std::string Macro(const std::string& name) {
        const std::string path = scratch.file(name);
        WriteText(path, "{Quor_Macro}\n{1.1}\n");
        return path;
    }
    // A list file of macros named M0, M1, ... whose files are made beside it.
    std::string List(const std::string& file, int count, const std::string& extra = "") {
        // An entry is a start marker, the name, the macro file's path, the description, the object
        // marker, the object lines and an end marker. For i = 0 that gives M0, the path of m0.mcr,
        // "macro 0" and the two lines of Plume. The macro files are written to the scratch folder
        // itself, whichever folder the list is in. A count of 0 leaves just the header, a valid
        // empty list, and `extra` is appended as it stands.
        std::string text = "{MACRO_LIST_FILE_1.0}\n";
        for (int i = 0; i < count; ++i)
            text += "%%Start Model%%\nM" + std::to_string(i) + "\n" +
                    Macro("m" + std::to_string(i) + ".mcr") + "\nmacro " + std::to_string(i) +
                    "\n%%Object List%%\nPlume\n    Plume::Isosurface\n%%End Model%%\n";
        WriteText(file, text + extra);
        return file;
    }
    // Raising the list also makes the definition dialog, which is what lets Define return it
    // without opening it on its own.
    MacroListDialog& Raise() {
        MacroListRaise();
        EXPECT_NE(MacroListWindow(), nullptr);
        EXPECT_NE(MacroDefineWindow(), nullptr);
        return *MacroListWindow();
    }
    // Rows count from 0 here but the controls from 1: Row(0) is "MacroCheckBox1". The control is
    // looked up on each call, so the result is right even after the window was deleted and raised
    // again.
    gui::CheckBox* Row(int row) {
        return MacroListWindow()->Find<gui::CheckBox>("MacroCheckBox" + std::to_string(row + 1));
    }
    gui::ScrollBar* Scroll() { return MacroListWindow()->Find<gui::ScrollBar>("MacroScrollBar"); }
    // Goes through click(), so the dialog's own handler runs; Qt ignores click() on a disabled
    // button. The ASSERT leaves only this helper, and the calling test goes on.
    void Press(QWidget* dialog, const char* name) {
        auto* button = dynamic_cast<gui::Dialog*>(dialog)->Find<gui::PushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // The names the visible rows show.
    std::vector<std::string> VisibleRows() {
        // isHidden() tells whether the row itself was hidden, not whether it is on screen, so the
        // answer does not depend on the dialog being open.
        std::vector<std::string> names;
        for (int row = 0; row < MacroListDialog::kRows; ++row)
            if (!Row(row)->isHidden())
                names.push_back(Row(row)->text().toStdString());
        return names;
    }
    // Packs the reply into a frame and dispatches it like any message from the server. The codes
    // used here are 0 for one object line, 1 for the end of the lines and 6 for a macro file that
    // has been written.
    static void Back(int32_t code, const std::string& text = "") {
        MacroItemMsg message;
        message.code = code;
        message.name = text;
        DispatchBackMsg(message.ToFrame());
    }

    quor_test::ScratchDir scratch;
    std::vector<gui::ModalRequest> requests;
    std::vector<std::string> popups;
    // Taken from the front and used up. What a press does not consume stays for the next one, so
    // tests assign a whole new queue rather than add to the old.
    std::deque<gui::BoxAnswer> answers;
    std::deque<std::string> paths;
    int filterChosen = -1; // the filter a file selection answers with; negative: the one shown
    // The index picked in a list selection; negative picks nothing and counts as cancelling.
    // Unlike the queues it is not used up and holds until a test changes it.
    int choice = -1;

private:
    std::string savedRoot_;
    std::string savedUserFolder_;
    std::unique_ptr<QWidget> popupParent_;
};

TEST_F(MacroDialogs, DefaultListIsReadAndRowsFollowTheScrollBar) {
    List(scratch.file("macros/default.mcl"), 7);
    MacroListDialog& list = Raise();
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.Entries().size(), 7u);
    EXPECT_EQ(Scroll()->minimum(), 0);
    // Seven entries over five rows leave 7 - 5 = 2 positions to scroll.
    EXPECT_EQ(Scroll()->maximum(), 2);
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"M0", "M1", "M2", "M3", "M4"}));
    // At position 2 row r shows entry 2 + r, so the five rows end exactly on the last entry, M6.
    Scroll()->setValue(2);
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"M2", "M3", "M4", "M5", "M6"}));

    // A shorter list hides the rows it does not fill.
    paths = {List(scratch.file("three.mcl"), 3)};
    // The bar still stands at 2 when the shorter list arrives. Three entries fit in five rows, so
    // both the position and the range must fall back to 0, or the first rows would start at M2.
    Press(&list, "LoadListPushButton");
    EXPECT_EQ(list.ListPath(), scratch.file("three.mcl"));
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"M0", "M1", "M2"}));
    EXPECT_EQ(Scroll()->maximum(), 0);
    EXPECT_TRUE(Row(3)->isHidden());
    EXPECT_TRUE(Row(4)->isHidden());
}

TEST_F(MacroDialogs, CheckingARowLoadsItsMacroAndUncheckingUnloadsIt) {
    List(scratch.file("macros/default.mcl"), 7);
    MacroListDialog& list = Raise();
    // Scrolled on purpose, so that a row and its entry differ: Row(1) now stands for entry 2 + 1 =
    // 3, whose file is m3.mcr. A handler that forgot the scroll position would load m1.mcr
    // instead.
    Scroll()->setValue(2);
    CommandWatch watch;
    Row(1)->click();
    EXPECT_EQ(list.Entries()[3]->loaded, 1);
    Row(1)->click();
    EXPECT_EQ(list.Entries()[3]->loaded, 0);
    // Two clicks give three commands: the load, then a notice carrying the list's handle, then the
    // unload. The order is part of what is checked.
    ASSERT_EQ(watch.Types(), (KindsOf<MacroCmd, DialogClosedCmd, MacroCmd>()));
    EXPECT_EQ(watch.Sent<MacroCmd>(0),
              (MacroCmd{.subKind = kMacroLoad, .name = scratch.file("m3.mcr")}));
    EXPECT_EQ(watch.Sent<DialogClosedCmd>(1).handle, list.Handle());
    EXPECT_EQ(watch.Sent<MacroCmd>(2),
              (MacroCmd{.subKind = kMacroUnload, .name = scratch.file("m3.mcr")}));

    // The loaded flags survive closing and raising again.
    CommandWatch more;
    // Row(0) is entry 2 here. It shows as checked after closing and raising only if both the
    // entry's loaded flag and the scroll position were kept, since entry 0 was never loaded.
    Row(0)->click();
    Press(&list, "ClosePushButton");
    EXPECT_FALSE(list.isVisible());
    MacroListRaise();
    EXPECT_TRUE(Row(0)->isChecked());
}

TEST_F(MacroDialogs, CloseButtonAndCloseBoxHideTheListAndTellTheServer) {
    // The debug log goes to the scratch folder for this test, so that its text can be searched at
    // the end.
    ssDebugWriteTo(scratch.file("DEBUG.OUT").c_str());
    ssDebugAlwaysFlush(1);
    MacroListDialog& list = Raise();
    for (const bool closeBox : {false, true}) {
        // The previous pass hid the dialog, so each way of closing starts from a raised one.
        MacroListRaise();
        ASSERT_TRUE(list.isVisible());
        CommandWatch watch;
        if (closeBox)
            list.close();
        else
            Press(&list, "ClosePushButton");
        EXPECT_FALSE(list.isVisible()) << closeBox;
        // Exactly one notice, whichever way it is closed: the button and the close box must not
        // each add their own.
        ASSERT_EQ(watch.Types(), KindsOf<DialogClosedCmd>()) << closeBox;
        EXPECT_EQ(watch.Sent<DialogClosedCmd>(0).handle, list.Handle());
    }
    // Closed before it is read, and before the scratch folder that holds it is removed.
    ssDebugClose();
    const std::string log = ReadText(scratch.file("DEBUG.OUT"));
    EXPECT_NE(log.find("Called CloseCB"), std::string::npos) << log;
}

TEST_F(MacroDialogs, EntryWithAMissingMacroIsKeptMarkedNotLoadedAndSaved) {
    const std::string listFile =
        List(scratch.file("macros/default.mcl"), 2,
             "%%Start Model%%\nAway\n/mnt/away/away.mcr\nOn a disk not mounted\n%%Object List%%\n"
             "Terrain\n%%End Model%%\n");
    MacroListDialog& list = Raise();
    ASSERT_EQ(list.Entries().size(), 3u);
    EXPECT_TRUE(list.Entries()[2]->missing);
    // A missing entry is shown by RowText, which marks it; the next check makes sure that the text
    // really differs from the bare name.
    EXPECT_EQ(VisibleRows()[2], MacroListDialog::RowText(*list.Entries()[2]));
    EXPECT_NE(VisibleRows()[2], "Away");

    // Loading it is refused with a reason; nothing reaches the server.
    {
        CommandWatch watch;
        // Clicking flips the check box before the dialog has a say. A refused load must therefore
        // also set the box back, which is checked below along with the entry's flag.
        Row(2)->click();
        EXPECT_TRUE(watch.commands.empty());
    }
    EXPECT_FALSE(Row(2)->isChecked());
    EXPECT_EQ(list.Entries()[2]->loaded, 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("/mnt/away/away.mcr"), std::string::npos) << popups[0];

    // A save (here after deleting another macro) writes it back unchanged.
    choice = 0;
    // Choice 0 deletes M0, and deleting saves the list. Away moves from third to second place, yet
    // its lines in the file must be the same, without the mark that its row shows.
    answers = {gui::BoxAnswer::Yes};
    Press(&list, "DeletePushButton");
    EXPECT_NE(ReadText(listFile).find("%%Start Model%%\nAway\n/mnt/away/away.mcr\n"
                                      "On a disk not mounted\n%%Object List%%\nTerrain\n"
                                      "%%End Model%%\n"),
              std::string::npos)
        << ReadText(listFile);
}

TEST_F(MacroDialogs, DeleteNamesTheFileAndRemovesOnlyMacroFiles) {
    struct Case {
        const char* what;
        std::string body; // the file the entry names; empty: none
        gui::BoxAnswer answer;
        bool entryGoes;
        bool fileGoes;
    };
    // The answer decides whether the entry goes; the file goes only if its content is also that of
    // a macro. In the last case the entry points at a file reading "keep me": the entry leaves the
    // list and the file stays on disk.
    const Case cases[] = {
        {"macro, yes", "{Quor_Macro}\n{1.1}\n", gui::BoxAnswer::Yes, true, true},
        {"macro, no", "{Quor_Macro}\n{1.1}\n", gui::BoxAnswer::No, false, false},
        {"not a macro", "keep me\n", gui::BoxAnswer::Yes, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = scratch.file("target.mcr");
        WriteText(target, c.body);
        const std::string listFile = scratch.file("macros/default.mcl");
        List(listFile, 1,
             "%%Start Model%%\nTarget\n" + target + "\n\n%%Object List%%\nPlume\n%%End Model%%\n");
        MacroListDialog& list = Raise();
        ASSERT_EQ(list.Entries().size(), 2u);
        requests.clear();
        // M0 comes first in the list and Target second, so index 1 picks Target.
        choice = 1;
        answers = {c.answer};
        Press(&list, "DeletePushButton");
        // One selection and one question. The index checks below rely on this order, and on
        // `requests` having been cleared after the dialog was raised.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].kind, gui::ModalRequest::Kind::ListSelect);
        EXPECT_EQ(requests[0].title, "Select Macro Object");
        EXPECT_EQ(requests[0].items, (std::vector<std::string>{"M0", "Target"}));
        EXPECT_EQ(requests[1].box, gui::BoxKind::Question);
        // Deleting cannot be undone, so the default answer has to be the one that keeps the macro.
        EXPECT_EQ(requests[1].defaultAnswer, gui::BoxAnswer::No);
        EXPECT_NE(requests[1].text.find(target), std::string::npos) << requests[1].text;
        EXPECT_NE(requests[1].text.find("This will permanently remove this macro definition."),
                  std::string::npos);
        EXPECT_EQ(list.Entries().size(), c.entryGoes ? 1u : 2u);
        EXPECT_EQ(Exists(target), !c.fileGoes);
        // Read back from disk, to see that the deletion was saved at once. The search is
        // case-sensitive and so finds the entry's name, not the "target.mcr" in its path.
        EXPECT_EQ(ReadText(listFile).find("Target") == std::string::npos, c.entryGoes);
        EXPECT_TRUE(Exists(scratch.file("m0.mcr")));
        // With the window gone, the next pass reads the list file it has just written instead of
        // keeping the entries of this one.
        delete MacroListWindow();
    }
    // Cancelling the choice does nothing.
    MacroListDialog& list = Raise();
    // The last case took Target out of the saved list, so only M0 is left. A cancelled selection
    // must end there: one request and no question.
    choice = -1;
    requests.clear();
    Press(&list, "DeletePushButton");
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(list.Entries().size(), 1u);
}

TEST_F(MacroDialogs, LoadListAndNewList) {
    List(scratch.file("macros/default.mcl"), 2);
    MacroListDialog& list = Raise();

    // A list file that is not there: told, the list kept.
    paths = {scratch.file("absent.mcl")};
    Press(&list, "LoadListPushButton");
    EXPECT_EQ(list.Entries().size(), 2u);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Unable to load new macro list file '" + scratch.file("absent.mcl") +
                             "'.  File does not exist ");
    // Nothing was cleared since the fixture was made, so index 0 also shows that raising the
    // dialog asked nothing.
    EXPECT_EQ(requests[0].file.caption, "Load Macro List File");
    EXPECT_EQ(requests[0].file.filter, "Macro List Files (*.mcl)|*.mcl|All Files (*.*)|*.*");

    // A file that is not a list empties the list.
    WriteText(scratch.file("other.mcl"), "{MACRO_LIST_FILE_1.0} \n");
    // The header differs from a real one by a single trailing blank, which is enough for the file
    // not to count as a list.
    paths = {scratch.file("other.mcl")};
    Press(&list, "LoadListPushButton");
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_TRUE(VisibleRows().empty());

    // New list: a folder chosen asks again; no extension gets ".mcl"; nothing written yet.
    List(scratch.file("macros/default.mcl"), 2);
    paths = {scratch.file("macros/default.mcl")};
    Press(&list, "LoadListPushButton");
    ASSERT_EQ(list.Entries().size(), 2u);
    requests.clear();
    // The first path is an existing folder, so the dialog asks a second time; "fresh" then becomes
    // fresh.mcl.
    paths = {scratch.file("macros"), scratch.file("fresh")};
    Press(&list, "NewListPushButton");
    ASSERT_EQ(requests.size(), 2u);
    // A save dialog, titled for what it does.
    EXPECT_EQ(requests[0].file.caption, "New Macro List File");
    EXPECT_EQ(requests[0].file.mode, gui::FileSelectRequest::Mode::Save);
    EXPECT_EQ(list.ListPath(), scratch.file("fresh.mcl"));
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_FALSE(Exists(scratch.file("fresh.mcl")));

    // A folder that does not exist, and an existing file not to be replaced, keep the list.
    List(scratch.file("keep.mcl"), 1);
    paths = {scratch.file("keep.mcl")};
    Press(&list, "LoadListPushButton");
    ASSERT_EQ(list.Entries().size(), 1u);
    popups.clear();
    // Here the folder is missing rather than the file, so the refusal comes as a message, before
    // any question about replacing.
    paths = {scratch.file("nowhere/new.mcl")};
    Press(&list, "NewListPushButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Unable to create new macro list file '" +
                             scratch.file("nowhere/new.mcl") + "'.  Directory does not exist ");
    requests.clear();
    paths = {scratch.file("m0.mcl")};
    WriteText(scratch.file("m0.mcl"), "");
    // Yes is the default for this question, so the refusal has to be queued.
    answers = {gui::BoxAnswer::No};
    Press(&list, "NewListPushButton");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].text, "The file '" + scratch.file("m0.mcl") +
                                    "' already exists.  Do you want to replace it?");
    EXPECT_EQ(requests[1].defaultAnswer, gui::BoxAnswer::Yes);
    EXPECT_EQ(list.Entries().size(), 1u);
    // Both the entries and the path must stay those of keep.mcl: a path changed too early would
    // send the next save to the wrong file.
    EXPECT_EQ(list.ListPath(), scratch.file("keep.mcl"));
}

// Starts a definition and answers it with the server's lines.
class MacroDefinition : public MacroDialogs {
protected:
    // Create sends a single request for the object lines and sets MacroFilling to 1; the lines
    // then arrive one by one, and the closing message clears the flag and opens the dialog. With
    // no lines only the closing message comes, and the dialog stays shut. The watch ends before
    // the replies are played.
    MacroDefineDialog& Define(const std::vector<std::string>& lines) {
        MacroListDialog& list = Raise();
        {
            CommandWatch watch;
            Press(&list, "CreatePushButton");
            EXPECT_EQ(watch.Types(), KindsOf<MacroCmd>());
            EXPECT_EQ(watch.Sent<MacroCmd>(0), MacroCmd{.subKind = kMacroListItems});
        }
        EXPECT_EQ(MacroFilling, 1);
        for (const std::string& line : lines)
            Back(0, line);
        Back(1);
        return *MacroDefineWindow();
    }
    gui::ListBox* Objects() { return MacroDefineWindow()->Find<gui::ListBox>("ObjectListBox"); }
    // Read from the list box, so it shows what the user sees. The dialog keeps its own flags in
    // Working(), and the two have to agree.
    std::vector<int> Selected() {
        std::vector<int> flags;
        for (int i = 0; i < Objects()->count(); ++i)
            flags.push_back(Objects()->item(i)->isSelected() ? 1 : 0);
        return flags;
    }
    // Toggles the line as a click would. The dialog may react by changing other lines, so a test
    // should compare the whole set and not just the line clicked.
    void Click(int line) {
        QListWidgetItem* item = Objects()->item(line);
        item->setSelected(!item->isSelected());
    }
    void Fill(const std::string& name, const std::string& path, const std::string& text) {
        gui::SetText(MacroDefineWindow()->Find<gui::EditLine>("NameEditLine"), name);
        gui::SetText(MacroDefineWindow()->Find<gui::EditLine>("FileNameEditLine"), path);
        gui::SetText(MacroDefineWindow()->Find<gui::TextEditor>("DescribeEditBox"), text);
    }
    const std::vector<std::string> kLines = {"Plume", "    Plume::Isosurface", "    Plume::Contour",
                                             "Terrain", "    Terrain::Drape Map"};
};

TEST_F(MacroDefinition, ServerLinesOpenTheDialogAllSelected) {
    MacroDefineDialog& define = Define(kLines);
    EXPECT_TRUE(define.isVisible());
    // The end of the lines has arrived, so a new one would no longer be part of this definition.
    EXPECT_EQ(MacroFilling, 0);
    ASSERT_EQ(Objects()->count(), 5);
    // The indentation is kept in the list box, since it is what tells an operator from an object.
    EXPECT_EQ(Objects()->item(1)->text().toStdString(), "    Plume::Isosurface");
    EXPECT_EQ(Selected(), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_FALSE(define.Find<gui::PushButton>("OkButton")->isHidden());
}

TEST_F(MacroDefinition, NoObjectsOpensNothing) {
    MacroDefineDialog& define = Define({});
    EXPECT_FALSE(define.isVisible());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Unable to create macro object. No objects currently loaded. ");
}

TEST_F(MacroDefinition, OperatorLinesNeedTheirObjectLine) {
    struct Case {
        const char* what;
        std::vector<int> clicks;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {"object off takes its operators", {0}, {0, 0, 0, 1, 1}},
        {"object on again leaves them off", {0, 0}, {1, 0, 0, 1, 1}},
        {"operator without object stays off", {0, 1}, {0, 0, 0, 1, 1}},
        {"object first, then operator", {0, 0, 1}, {1, 1, 0, 1, 1}},
        {"object without its operators", {1, 2}, {1, 0, 0, 1, 1}},
        {"other object untouched", {3}, {1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroDefineDialog& define = Define(kLines);
        for (int line : c.clicks)
            Click(line);
        EXPECT_EQ(Selected(), c.selected);
        // The macro is made from the working copy, not from the list box, so the flags there must
        // follow each change too, including those the dialog made itself.
        std::vector<int> flags;
        for (const MacroItem_c& item : define.Working().items)
            flags.push_back(item.selected);
        EXPECT_EQ(flags, c.selected);
        delete MacroListWindow();
    }
}

TEST_F(MacroDefinition, OkRefusesWhatCannotBeSaved) {
    List(scratch.file("macros/default.mcl"), 1); // a macro named "M0" at m0.mcr
    struct Case {
        const char* what;
        std::string name;
        std::string path;
        std::vector<int> deselect;
        std::string popup; // empty: no pop-up
    };
    const std::string fresh = scratch.file("fresh.mcr");
    // The file name alone has 300 + 4 = 304 characters, before the folder is added.
    const std::string longPath = scratch.file(std::string(300, 'x') + ".mcr");
    // Each case breaks one rule and keeps the others, so the pop-up can only come from that rule.
    // For "nothing selected", clicking the objects 0 and 3 is enough, as their operators 1, 2 and
    // 4 go off with them.
    const Case cases[] = {
        {"no name", "", fresh, {}, "Macro definition must have a name. "},
        {"name taken",
         "M0",
         fresh,
         {},
         "Macro name must be unique within macro list. Please respecify. "},
        {"no folder",
         "New",
         scratch.file("nowhere/a.mcr"),
         {},
         "Macro filename is invalid. Please respecify "},
        {"no file name",
         "New",
         scratch.file("macros") + "/",
         {},
         "Macro filename is invalid. Please respecify "},
        {"a folder",
         "New",
         scratch.file("macros"),
         {},
         "Macro filename is invalid. Please respecify "},
        {"longer than the server's field",
         "New",
         longPath,
         {},
         "Macro filename is invalid. Please respecify "},
        {"name of two lines",
         "two\nlines",
         fresh,
         {},
         "Macro name must be one line of text. Please respecify. "},
        {"name with a return",
         "New\r",
         fresh,
         {},
         "Macro name must be one line of text. Please respecify. "},
        {"path of two lines",
         "New",
         scratch.file("a\nb.mcr"),
         {},
         "Macro filename is invalid. Please respecify "},
        {"nothing selected",
         "New",
         fresh,
         {0, 3},
         "No Objects selected in Macro.  Macro cannot not be saved "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroDefineDialog& define = Define(kLines);
        for (int line : c.deselect)
            Click(line);
        Fill(c.name, c.path, "");
        popups.clear();
        CommandWatch watch;
        Press(&define, "OkButton");
        // The checks come before the first command. Once a definition had been begun, a refusal
        // would leave the server with half of one.
        EXPECT_TRUE(watch.commands.empty());
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0], c.popup);
        EXPECT_TRUE(define.isVisible());
        delete MacroListWindow();
    }

    // An existing file is replaced only when the user agrees (the default).
    for (const gui::BoxAnswer answer : {gui::BoxAnswer::No, gui::BoxAnswer::Yes}) {
        MacroDefineDialog& define = Define(kLines);
        // The list holds "M0", so this name passes only because names are compared with case. The
        // path is that of M0's existing file, which brings up the question.
        Fill("m0", scratch.file("m0.mcr"), ""); // case differs: the name is unique
        requests.clear();
        popups.clear();
        answers = {answer};
        CommandWatch watch;
        Press(&define, "OkButton");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].text, "The specified file exists. Do you want to over write it?");
        EXPECT_EQ(requests[0].defaultAnswer, gui::BoxAnswer::Yes);
        EXPECT_TRUE(popups.empty());
        // No must send nothing at all; Yes lets the definition go out.
        EXPECT_EQ(watch.commands.empty(), answer == gui::BoxAnswer::No);
        delete MacroListWindow();
    }
}

TEST_F(MacroDefinition, OkSendsTheSelectedLinesAndTheSavedMacroJoinsTheList) {
    MacroDefineDialog& define = Define(kLines);
    Click(2); // without the contours
    Click(3); // without the terrain and its drape
    // A path typed without extension is sent as typed.
    const std::string path = scratch.file("plume view");
    Fill("Plume view", path, "The plume\nfrom above");
    CommandWatch watch;
    Press(&define, "OkButton");
    // One command to begin, one for each of the two selected lines, one to write: four in all. The
    // file's path travels with the first, and the items keep their indentation.
    ASSERT_EQ(watch.Types(), (KindsOf<MacroCmd, MacroCmd, MacroCmd, MacroCmd>()));
    const MacroCmd expected[] = {{.subKind = kMacroBeginDefinition, .name = path},
                                 {.subKind = kMacroAddItem, .name = "Plume"},
                                 {.subKind = kMacroAddItem, .name = "    Plume::Isosurface"},
                                 {.subKind = kMacroWriteDefinition}};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(watch.Sent<MacroCmd>(i), expected[i]) << i;
    // OK alone does not finish the definition; the dialog waits for the server's reply before it
    // closes and the macro is listed.
    EXPECT_TRUE(define.isVisible());

    // The server wrote the file: the macro joins the list, which is saved at once.
    Back(6);
    EXPECT_FALSE(define.isVisible());
    MacroListDialog& list = *MacroListWindow();
    ASSERT_EQ(list.Entries().size(), 1u);
    const MacroEntry_c& entry = *list.Entries()[0];
    EXPECT_EQ(entry.name, "Plume view");
    EXPECT_EQ(entry.loaded, 0);
    ASSERT_EQ(entry.items.size(), 2u);
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"Plume view"}));
    // There was no list file before this save, so the whole text is compared. A description takes
    // one line in the file, so the break typed after "plume" is written as a blank.
    EXPECT_EQ(ReadText(scratch.file("macros/default.mcl")),
              "{MACRO_LIST_FILE_1.0}\n%%Start Model%%\nPlume view\n" + path +
                  "\nThe plume from above\n%%Object List%%\nPlume\n    Plume::Isosurface\n"
                  "%%End Model%%\n");

    // Show: the entry read-only, without OK; the list box shows only its lines.
    choice = 0;
    Press(&list, "ShowPushButton");
    EXPECT_TRUE(define.isVisible());
    EXPECT_TRUE(define.Find<gui::PushButton>("OkButton")->isHidden());
    EXPECT_TRUE(define.Find<gui::TextEditor>("DescribeEditBox")->isReadOnly());
    EXPECT_EQ(gui::TextOf(define.Find<gui::EditLine>("NameEditLine")), "Plume view");
    // The server offered five lines; the entry holds the two that were selected, and only these
    // are shown.
    EXPECT_EQ(Objects()->count(), 2);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 1}));

    // Create again brings OK back and an editable description.
    Define(kLines);
    EXPECT_FALSE(define.Find<gui::PushButton>("OkButton")->isHidden());
    EXPECT_FALSE(define.Find<gui::TextEditor>("DescribeEditBox")->isReadOnly());
    EXPECT_EQ(gui::TextOf(define.Find<gui::EditLine>("NameEditLine")), "");
}

TEST_F(MacroDefinition, ObjectsNamedAsTheListsMarkersComeBackWithTheList) {
    // The user named objects as the list file's own lines; a macro of them, with one saved after
    // it, reads back whole when the list is opened again.
    List(scratch.file("macros/default.mcl"), 0);
    // The objects carry the text of the file's own markers, one of them also as an operator.
    // Written as they are, the first would end its entry early and the fourth would start another.
    const std::vector<std::string> lines = {"%%End Model%%", "    %%End Model%%::Contour",
                                            "%%Object List%%", "%%Start Model%%", "Terrain"};
    for (const char* name : {"Markers", "After"}) {
        MacroDefineDialog& define = Define(lines);
        Fill(name, scratch.file(std::string(name) + ".mcr"), name);
        Press(&define, "OkButton");
        // Stands in for the file the server writes. Without it the entry would be marked missing
        // when the list is read again, and its row would not show the bare name.
        Macro(std::string(name) + ".mcr");
        Back(6);
    }
    MacroListDialog& list = *MacroListWindow();
    ASSERT_EQ(list.Entries().size(), 2u);
    popups.clear();
    paths = {scratch.file("macros/default.mcl")};
    // Replaces the entries in memory with those read from disk, so the checks below see what the
    // file holds.
    Press(&list, "LoadListPushButton");
    EXPECT_TRUE(popups.empty());
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"Markers", "After"}));
    for (const auto& entry : list.Entries()) {
        SCOPED_TRACE(entry->name);
        std::vector<std::string> items;
        for (const MacroItem_c& item : entry->items)
            items.push_back(item.text);
        // Both macros were given the same lines. The second coming back whole shows that the
        // reader found the true end of the first.
        EXPECT_EQ(items, lines);
        EXPECT_EQ(entry->description, entry->name);
    }
    // Shown, the first macro lists every one of its lines.
    choice = 0;
    Press(&list, "ShowPushButton");
    ASSERT_EQ(Objects()->count(), static_cast<int>(lines.size()));
    EXPECT_EQ(Objects()->item(4)->text().toStdString(), "Terrain");
}

TEST_F(MacroDefinition, ASaveInAFullFolderLeavesTheOldListWholeAndTellsTheUser) {
    // Filling a file system needs one small enough to fill, mounted for this test; where that
    // cannot be done the test is skipped.
    quor_test::SmallFileSystem small;
    if (!small.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    // A list longer than one block of the file system.
    const std::string listFile = List(small.file("team.mcl"), 40);
    const std::string before = ReadText(listFile);
    // The list has to take more than one block, or a save might still fit in space the file
    // already has.
    ASSERT_GT(before.size(), 4096u);
    MacroListDialog& list = Raise();
    paths = {listFile};
    Press(&list, "LoadListPushButton");
    ASSERT_EQ(list.Entries().size(), 40u);

    MacroDefineDialog& define = Define(kLines);
    // The macro's own path lies outside the small file system, so only the saving of the list
    // meets the full one.
    Fill("Plume view", scratch.file("plume.mcr"), "");
    Press(&define, "OkButton");
    // Filled after OK but before the reply, because it is the reply that makes the dialog save the
    // list.
    small.Fill();
    popups.clear();
    Back(6);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0],
              "Unable to save macro list file " + listFile + ". No space left on device ");
    // The old file must be intact to the byte: a save that wrote over it directly would have cut
    // it short when the room ran out.
    EXPECT_EQ(ReadText(listFile), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(small.path()))
        names.push_back(entry.path().filename().string());
    // Directory entries come in no set order. Sorted, they show just the filler and the list, so
    // the failed save left no partial file behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "team.mcl"}));
    // The new macro is still listed, and saved once there is room.
    ASSERT_EQ(list.Entries().size(), 41u);
    // The failed save kept the macro in memory, 40 + 1 = 41 entries, so a second save with room
    // available must write them all.
    small.MakeWritable();
    popups.clear();
    list.SaveList();
    EXPECT_TRUE(popups.empty());
    MacroEntries read;
    ASSERT_EQ(ReadMacroList(listFile, read), 1);
    ASSERT_EQ(read.size(), 41u);
    EXPECT_EQ(read.back()->name, "Plume view");
}

TEST_F(MacroDefinition, TheUsersListIsReadFirstElseTheRootsAndIsSavedInTheUsersFolder) {
    // The root's list, as an installation ships it; the user has no folder yet.
    const std::string rootList = List(scratch.file("macros/default.mcl"), 2);
    const std::string rootText = ReadText(rootList);
    UserFolder = scratch.file("data/quor");
    const std::string userList = scratch.file("data/quor/macros/default.mcl");
    MacroListDialog& list = Raise();
    // The path is already the user's although the entries came from the root's list, so the next
    // save goes to the user's folder.
    EXPECT_EQ(list.ListPath(), userList);
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"M0", "M1"}));
    // Reading alone must not make folders; they come with the first save.
    EXPECT_FALSE(Exists(scratch.file("data")));

    // A new macro is saved in the user's list, with the root's, in folders made for the user
    // alone; the root's list stays as it was.
    const mode_t mask = ::umask(022);
    MacroDefineDialog& define = Define(kLines);
    // The macro file exists already, so OK asks whether to write over it; with no answer queued it
    // gets the default, Yes.
    Fill("Plume view", Macro("plume.mcr"), "");
    Press(&define, "OkButton");
    popups.clear();
    Back(6);
    ::umask(mask);
    EXPECT_TRUE(popups.empty()) << popups.front();
    MacroEntries saved;
    ASSERT_EQ(ReadMacroList(userList, saved), 1);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[2]->name, "Plume view");
    // Each level is checked, since the save had to make all three folders.
    for (const char* folder : {"data", "data/quor", "data/quor/macros"})
        EXPECT_EQ(std::filesystem::status(scratch.file(folder)).permissions(),
                  std::filesystem::perms::owner_all)
            << folder;
    EXPECT_EQ(ReadText(rootList), rootText);

    // Opened again, the list is the user's: a macro the user deleted stays deleted.
    choice = 0;
    // Deletes M0 from the user's list only. After the window is made anew, M0 would come back if
    // the root's list were still read or merged in.
    answers = {gui::BoxAnswer::Yes};
    Press(MacroListWindow(), "DeletePushButton");
    delete MacroListWindow();
    Raise();
    EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"M1", "Plume view"}));
}

TEST_F(MacroDefinition, AListThatCannotBeSavedIsToldWithTheReason) {
    // filesystem::remove takes away a folder only when it is empty, as it is here: no list has
    // been written yet.
    std::filesystem::remove(scratch.file("macros"));
    // A path that goes through this plain file cannot be made into folders, which gives the second
    // case its "Not a directory".
    WriteText(scratch.file("plain"), "a file where a folder would go");
    const struct Case {
        const char* name;
        std::string userFolder;
        std::string list;
        std::string reason;
    } cases[] = {
        // A root without its macros folder, and no user's folder: the message says which
        // variables name one.
        {"the root's", "", scratch.file("macros/default.mcl"),
         "No such file or directory. Neither XDG_DATA_HOME nor HOME gives an absolute path for "
         "the user's data folder, where the list would be kept"},
        {"the user's", scratch.file("plain/quor"), scratch.file("plain/quor/macros/default.mcl"),
         "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserFolder = c.userFolder;
        Raise();
        MacroDefineDialog& define = Define(kLines);
        Fill("Plume view", Macro("plume.mcr"), "");
        Press(&define, "OkButton");
        popups.clear();
        Back(6);
        ASSERT_EQ(popups.size(), 1u);
        // The message names the list file and gives the system's reason. Only when there is no
        // user's folder does it add which variables would provide one.
        EXPECT_EQ(popups[0], "Unable to save macro list file " + c.list + ". " + c.reason + " ");
        // The macro stays listed for the rest of the run.
        EXPECT_EQ(VisibleRows(), (std::vector<std::string>{"Plume view"}));
        delete MacroListWindow();
    }
}

TEST_F(MacroDefinition, SelectChoosesTheMacroFile) {
    MacroDefineDialog& define = Define(kLines);
    // A folder chosen asks again; a name without extension gets ".mcr".
    paths = {scratch.file("macros"), scratch.file("macros/winds")};
    requests.clear();
    // One press uses up both queued paths: the folder is turned down, then the bare name is taken
    // and completed to winds.mcr.
    Press(&define, "SelectPushButton");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].file.caption, "Select Macro Object File");
    EXPECT_EQ(requests[0].file.filter, "Macro List Files (*.mcr)|*.mcr|All Files (*.*)|*.*");
    EXPECT_EQ(requests[0].file.start, scratch.file("macros"));
    EXPECT_EQ(gui::TextOf(define.Find<gui::EditLine>("FileNameEditLine")),
              scratch.file("macros/winds.mcr"));
    EXPECT_EQ(define.Working().path, scratch.file("macros/winds.mcr"));
    // Cancelling changes nothing.
    Press(&define, "SelectPushButton");
    // The queue is empty by now, so the second press was a cancel, and the path chosen before has
    // to stay.
    EXPECT_EQ(define.Working().path, scratch.file("macros/winds.mcr"));
}

// The filter the user chose last opens the next selection, for the rest of the run.
TEST_F(MacroDefinition, SelectKeepsTheLastFilterForTheRun) {
    MacroDefineDialog& define = Define(kLines);
    struct Round {
        int chosen;   // the filter the user picks; negative: leaves the one shown
        int expected; // the filter the next selection opens on
    };
    // Each round makes a choice and then opens one more selection to see where it starts. Picking
    // 1 gives 1, leaving it keeps 1, picking 0 gives 0, leaving it keeps 0. The first round picks
    // a filter itself, so the outcome does not depend on which one was shown before.
    const Round rounds[] = {{1, 1}, {-1, 1}, {0, 0}, {-1, 0}};
    paths = {scratch.file("macros/first.mcr")};
    requests.clear();
    Press(&define, "SelectPushButton");
    for (const Round& round : rounds) {
        filterChosen = round.chosen;
        paths = {scratch.file("macros/winds.mcr")};
        Press(&define, "SelectPushButton");
        // The second selection only looks, so it must leave the filter alone, or it would alter
        // what the next round starts from.
        filterChosen = -1;
        paths = {scratch.file("macros/winds.mcr")};
        // Drops the request of the choosing selection, so that index 0 is the one whose starting
        // filter is checked.
        requests.clear();
        Press(&define, "SelectPushButton");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].file.filterIndex, round.expected) << round.chosen;
    }
}

} // namespace
