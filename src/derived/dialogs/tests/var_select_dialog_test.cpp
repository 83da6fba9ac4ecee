// The selection dialog: the lists of the definitions that can be computed,
// putting definitions in use and out of it, editing, defining and removing
// them, and OK and Cancel ending the program with or without an output.
#include <QListWidget>
#include <QTest>

#include <fstream>

#include "calculation.h"
#include "command_line.h"
#include "dialog_fixture.h"
#include "link/derived_exit_codes.h"
#include "scalar_dialog.h"
#include "status_window_view.h"
#include "var_select_dialog.h"
#include "vector_dialog.h"

using derived_dialog_test::Archive;

namespace {

// Builds the text of a scalar definition by hand, so the expected files do not come from the code
// under test. The count is taken from the list and so agrees with the lines after it: {"V", "U"}
// gives 2 and then V before U.
std::string ScalarRecord(const std::string& name, const std::string& formula,
                         const std::vector<std::string>& required) {
    std::string record = "!\n{NAME}=" + name + "[\n{UNITS}=\"u\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=" +
                         std::to_string(required.size()) + "\n";
    for (const std::string& scalar : required)
        record += "{RSCALAR}=\"" + scalar + "\"\n";
    return record + "$" + formula + "#\n@\n";
}

// A vector has no count and no formula, just its three components on the closing line: Flow ends
// in "U[] V[] Double[] @".
std::string VectorRecord(const std::string& name, const std::string& x, const std::string& y,
                         const std::string& z) {
    return "!\n{NAME}=" + name + "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n" + x + "[] " + y + "[] " + z +
           "[] @\n";
}

// A record as a rewritten definition file holds it: from its "!" through its
// "@".
std::string AsStored(std::string record) {
    // Cuts the newline after the last "@", so records joined in a rewritten file meet as "@!". For
    // a text without "@", rfind gives npos, adding 1 wraps to 0 and the result is empty.
    return record.substr(0, record.rfind('@') + 1);
}

// Sets up the objects the selection dialog works with: the calculation window, its view and the
// two definition dialogs. The tests then act on the lists and buttons and check the global
// definitions, the files and the exit code.
class VarSelectDialogTest : public derived_dialog_test::DialogTest {
protected:
    void SetUp() override {
        // Comes first because the lines below need the scratch_ and bin_ folders it prepares.
        DialogTest::SetUp();
        OpenSmallBase();
        // Double and Sum can be computed; NeedsRain needs a scalar the base
        // lacks.  Flow is built on Double, Plain on base scalars, Orphan on
        // a scalar the base lacks.
        scalars_ = ScalarRecord("Double", "U[] * 2", {"U"}) +
                   ScalarRecord("NeedsRain", "Rain[] + 1", {"Rain"}) +
                   ScalarRecord("Sum", "U[] + V[]", {"V", "U"});
        vectors_ = VectorRecord("Flow", "U", "V", "Double") + VectorRecord("Plain", "U", "V", "W") +
                   VectorRecord("Orphan", "U", "V", "Rain");
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before they are read below. The strings are kept as members to tell later whether a file
        // was touched.
        std::ofstream(bin_ / "scalars.drvd", std::ios::binary) << scalars_;
        std::ofstream(bin_ / "vectors.drvd", std::ios::binary) << vectors_;

        // Set explicitly, because another display mode would keep the status window hidden during
        // a calculation.
        Settings().displayMode = 0;
        // The name given here decides the output: a calculation leaves out.tlx, out.1.1 and
        // out.1.MXM in the scratch folder.
        window_ = std::make_unique<CalcStatusWindow_c>(scratch_.file("out.tlx"));
        SetStatusWindow(window_.get());
        // The view works on *window_, so the window has to outlive it.
        view_ = std::make_unique<StatusWindowView>(*window_);
        scalarDialog_ =
            std::make_unique<DerivedScalarDialog>(view_.get(), Archive("popups1280.vrf"));
        vectorDialog_ =
            std::make_unique<DerivedVectorDialog>(view_.get(), Archive("popups1280.vrf"));
        dialog_ = std::make_unique<DerivedVarSelectDialog>(view_.get(), Archive("popups1280.vrf"));
        ASSERT_EQ(dialog_->Loaded(), 1);
        ASSERT_EQ(TheVarSelectDialog(), dialog_.get());
        // The scalars of the small base, entered by hand in both definition dialogs. Rain is
        // absent on purpose: NeedsRain and Orphan depend on it.
        for (const char* name : {"U", "V", "W", "Temp"}) {
            scalarDialog_->AddScalarName(name);
            vectorDialog_->AddScalarName(name);
        }
        ReadScalarDefs();
        ReadVectorDefs();
        // The lists are filled from the definitions just read, so these calls must follow the two
        // reads. Scalars are refreshed before the vectors that may be built on them.
        dialog_->RefreshScalarList();
        dialog_->RefreshVectorList();
        dialog_->Raise();
    }
    void TearDown() override {
        // Taken down in the reverse of the order of SetUp. The dialogs were made on the view, and
        // a Qt parent deletes the children it still has, so they must be gone before the view is.
        // Resetting a pointer that a test has already emptied does nothing.
        dialog_.reset();
        EXPECT_EQ(TheVarSelectDialog(), nullptr);
        vectorDialog_.reset();
        scalarDialog_.reset();
        view_.reset();
        // Clears the global pointer before the window it refers to is destroyed.
        SetStatusWindow(nullptr);
        window_.reset();
        DialogTest::TearDown();
    }

    // Looked up afresh on every call, because some tests replace dialog_ and a kept pointer would
    // then dangle.
    gui::ListBox* ScalarList() const { return dialog_->Find<gui::ListBox>("ScalarListBox"); }
    gui::ListBox* VectorList() const { return dialog_->Find<gui::ListBox>("VectorListBox"); }
    void Press(const char* button) const {
        gui::PushButton* found = dialog_->Find<gui::PushButton>(button);
        ASSERT_NE(found, nullptr) << button;
        QTest::mouseClick(found, Qt::LeftButton);
    }
    // Selects the entry with this text.
    void Select(gui::ListBox* list, const std::string& text) const {
        // The text must match as listed, mark included: a scalar in use is found as "*Double", not
        // as "Double".
        const auto items = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text;
        list->setCurrentItem(items.front());
    }
    void DoubleClick(gui::ListBox* list, const std::string& text) const {
        Select(list, text);
        QListWidgetItem* item = list->currentItem();
        // An item view takes its mouse events on the viewport, and visualItemRect is given in the
        // viewport's coordinates, so the point fits without conversion.
        const QPoint at = list->visualItemRect(item).center();
        // A double-click begins with a press of the first click.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // The texts in row order, so a comparison checks the order and the "*" marks along with the
    // names.
    static std::vector<std::string> Entries(const gui::ListBox* list) {
        std::vector<std::string> entries;
        for (int row = 0; row < list->count(); ++row)
            entries.push_back(list->item(row)->text().toStdString());
        return entries;
    }
    // Finds the definition whether it is listed or not. An unknown name throws, which ends the
    // test as failed instead of handing out a null to follow. The reference holds until that
    // definition is removed.
    static ScalarDef_c& Scalar(const std::string& name) {
        for (const auto& definition : ScalarDefs)
            if (definition->name == name)
                return *definition;
        throw std::runtime_error("no scalar " + name);
    }
    static VectorDef_c& Vector(const std::string& name) {
        for (const auto& definition : VectorDefs)
            if (definition->name == name)
                return *definition;
        throw std::runtime_error("no vector " + name);
    }
    using Entries_t = std::vector<std::string>;

    // The records as first written to scalars.drvd and vectors.drvd.
    std::string scalars_, vectors_;
    // Declared in the order they are built. Members are destroyed in reverse, so the dialogs would
    // still go before the view and the view before the window.
    std::unique_ptr<CalcStatusWindow_c> window_;
    std::unique_ptr<StatusWindowView> view_;
    std::unique_ptr<DerivedScalarDialog> scalarDialog_;
    std::unique_ptr<DerivedVectorDialog> vectorDialog_;
    std::unique_ptr<DerivedVarSelectDialog> dialog_;
};

TEST_F(VarSelectDialogTest, ListsOnlyWhatTheBaseCanCompute) {
    EXPECT_TRUE(dialog_->isVisible());
    // NeedsRain is not listed, yet stays a definition; so do Flow (Double is
    // not in use) and Orphan.
    EXPECT_EQ(Entries(ScalarList()), (Entries_t{"Double", "Sum"}));
    // A filled list starts with its first row current, so the buttons have something to act on at
    // once.
    EXPECT_EQ(ScalarList()->currentRow(), 0);
    EXPECT_EQ(Entries(VectorList()), (Entries_t{"Plain"}));
    // Leaving a definition out of the list must not drop it, since the definition files are
    // rewritten from these lists.
    EXPECT_EQ(ScalarDefs.size(), 3u);
    EXPECT_EQ(VectorDefs.size(), 3u);
}

TEST_F(VarSelectDialogTest, UsingADerivedScalarListsTheVectorsBuiltOnIt) {
    // In use by a double-click: the vector dialog offers it, Flow is listed.
    DoubleClick(ScalarList(), "Double");
    EXPECT_EQ(Entries(ScalarList()), (Entries_t{"*Double", "Sum"}));
    EXPECT_EQ(ScalarList()->currentRow(), 0);
    // Flow stands before Plain, as in the file, and has no mark: being listed makes it available,
    // not used.
    EXPECT_EQ(Entries(VectorList()), (Entries_t{"Flow", "Plain"}));
    // A derived scalar in use can serve as a component of new vectors, so the vector dialog has to
    // offer it.
    EXPECT_FALSE(vectorDialog_->Find<gui::ListBox>("ScalarList")
                     ->findItems("Double", Qt::MatchExactly)
                     .isEmpty());
    Select(VectorList(), "Flow");
    Press("VectorUseButton");
    EXPECT_EQ(Entries(VectorList()), (Entries_t{"*Flow", "Plain"}));
    EXPECT_EQ(Vector("Flow").inUse, 1);

    // Out of use by the button: Flow goes out of use and out of the list.
    Select(ScalarList(), "*Double");
    Press("ScalarUseButton");
    EXPECT_EQ(Entries(ScalarList()), (Entries_t{"Double", "Sum"}));
    EXPECT_EQ(Entries(VectorList()), (Entries_t{"Plain"}));
    // Taking Double out of use has three effects: Flow loses its own use, leaves the list, and
    // Double is withdrawn from the vector dialog.
    EXPECT_EQ(Vector("Flow").inUse, 0);
    EXPECT_TRUE(vectorDialog_->Find<gui::ListBox>("ScalarList")
                    ->findItems("Double", Qt::MatchExactly)
                    .isEmpty());
    // The vector goes out of use without a box to say so.
    EXPECT_EQ(Shown(), "");
}

TEST_F(VarSelectDialogTest, UsingByNameTogglesAndRefusesWhatTheBaseLacks) {
    // The names in scalars and vectors are used in turn; the entries are the lists expected
    // afterwards, and box is all that the message boxes said, empty for none.
    struct Case {
        std::vector<const char*> scalars, vectors;
        Entries_t scalarEntries, vectorEntries;
        const char* box;
    };
    // Each use flips the state, so Sum named twice goes from 0 to 1 and back to 0. Flow is
    // accepted when Double is put in use before it and refused when Double is not. An unknown name
    // changes nothing and brings up no box.
    const Case cases[] = {
        {{"Sum"}, {}, {"Double", "*Sum"}, {"Plain"}, ""},
        // Named twice: out of use again.
        {{"Sum", "Sum"}, {}, {"Double", "Sum"}, {"Plain"}, ""},
        {{"Double"}, {"Flow", "Plain"}, {"*Double", "Sum"}, {"*Flow", "*Plain"}, ""},
        {{"NeedsRain"},
         {},
         {"Double", "Sum"},
         {"Plain"},
         "Missing Scalar Error: You cannot use the scalar NeedsRain as defined because not all "
         "of the required scalars exist in the base data file.\n"},
        {{},
         {"Orphan"},
         {"Double", "Sum"},
         {"Plain"},
         "Missing Scalar Error: You cannot use the vector Orphan as defined because not all "
         "of the required scalars exist in the base data file.\n"},
        // A vector on a derived scalar out of use is refused too.
        {{},
         {"Flow"},
         {"Double", "Sum"},
         {"Plain"},
         "Missing Scalar Error: You cannot use the vector Flow as defined because not all "
         "of the required scalars exist in the base data file.\n"},
        {{"NoSuchName"}, {"NoSuchName"}, {"Double", "Sum"}, {"Plain"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.scalarEntries) +
                     ::testing::PrintToString(c.vectorEntries));
        // The cases share one dialog and one set of definitions, so the use left by the case
        // before is cleared directly in the definitions.
        for (const auto& definition : ScalarDefs)
            definition->inUse = 0;
        for (const auto& definition : VectorDefs)
            definition->inUse = 0;
        boxes_.clear();
        // Scalars go first, since a vector such as Flow is judged by the derived scalars in use at
        // that moment.
        for (const char* name : c.scalars)
            dialog_->UseScalarByName(name);
        for (const char* name : c.vectors)
            dialog_->UseVectorByName(name);
        // inUse was reset behind the dialog's back, so the lists are rebuilt before they are
        // compared, even where a case puts nothing in use.
        dialog_->RefreshScalarList();
        dialog_->RefreshVectorList();
        EXPECT_EQ(Entries(ScalarList()), c.scalarEntries);
        EXPECT_EQ(Entries(VectorList()), c.vectorEntries);
        EXPECT_EQ(Shown(), c.box);
    }
}

TEST_F(VarSelectDialogTest, EditAndNewOpenTheDefinitionDialogs) {
    Select(ScalarList(), "Sum");
    Press("ScalarEditButton");
    EXPECT_TRUE(scalarDialog_->isVisible());
    // Compares addresses: the dialog must edit the stored definition itself, not a copy.
    EXPECT_EQ(scalarDialog_->EditedDefinition(), &Scalar("Sum"));
    EXPECT_EQ(gui::TextOf(scalarDialog_->Find<gui::EditLine>("NameEditLine")), "Sum");
    // Hidden again so that the next visibility check proves that the definition button opened it.
    scalarDialog_->hide();
    Press("ScalarDefButton");
    EXPECT_TRUE(scalarDialog_->isVisible());
    // The edit of Sum before must not carry over: a null here means that OK would add a new
    // definition.
    EXPECT_EQ(scalarDialog_->EditedDefinition(), nullptr);

    Select(VectorList(), "Plain");
    Press("VectorEditButton");
    EXPECT_TRUE(vectorDialog_->isVisible());
    EXPECT_EQ(vectorDialog_->EditedDefinition(), &Vector("Plain"));
    vectorDialog_->hide();
    Press("VectorDefButton");
    EXPECT_TRUE(vectorDialog_->isVisible());
    EXPECT_EQ(vectorDialog_->EditedDefinition(), nullptr);
}

TEST_F(VarSelectDialogTest, RemovingAsksAndRewritesTheFile) {
    // No: nothing changes.
    answers_ = {gui::BoxAnswer::No};
    Select(ScalarList(), "Sum");
    Press("ScalarRemoveButton");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, gui::BoxKind::Question);
    EXPECT_EQ(boxes_[0].caption, "Remove Scalar Definition");
    EXPECT_EQ(boxes_[0].text,
              "Are you sure you want to permanently remove this scalar definition?");
    EXPECT_EQ(boxes_[0].defaultAnswer, gui::BoxAnswer::Yes);
    EXPECT_EQ(ScalarDefs.size(), 3u);
    // Equal to the text written by SetUp, newlines after each "@" included. A rewrite would have
    // dropped them, so this also shows that the file was left alone.
    EXPECT_EQ(FileText((bin_ / "scalars.drvd").string()), scalars_);

    // Yes: gone from the list and the file; the unlisted one stays.
    Press("ScalarRemoveButton");
    // The single No was used up by the first press, and this question is answered with Yes. Sum
    // was still selected, so no new Select was needed.
    EXPECT_EQ(Entries(ScalarList()), (Entries_t{"Double"}));
    // Sum stood in row 1; after its removal the selection falls back to the remaining row.
    EXPECT_EQ(ScalarList()->currentRow(), 0);
    // The rewritten file comes from all remaining definitions, not from the list on the screen,
    // which is why NeedsRain is in it.
    EXPECT_EQ(FileText((bin_ / "scalars.drvd").string()),
              AsStored(ScalarRecord("Double", "U[] * 2", {"U"})) +
                  AsStored(ScalarRecord("NeedsRain", "Rain[] + 1", {"Rain"})));

    // Removing a scalar in use takes the vectors built on it out of use.
    DoubleClick(ScalarList(), "Double");
    // Flow can be selected here because the double-click on Double has just brought it into the
    // list.
    Select(VectorList(), "Flow");
    Press("VectorUseButton");
    Select(ScalarList(), "*Double");
    Press("ScalarRemoveButton");
    EXPECT_EQ(Entries(ScalarList()), Entries_t{});
    // Qt's value for no current row, which the presses below depend on.
    EXPECT_EQ(ScalarList()->currentRow(), -1);
    EXPECT_EQ(Vector("Flow").inUse, 0);
    EXPECT_EQ(Entries(VectorList()), (Entries_t{"Plain"}));

    // With nothing selected, Remove, Edit and Use do nothing.
    boxes_.clear();
    // The selection is checked before the question is asked: not even the box of Remove may
    // appear.
    for (const char* button : {"ScalarRemoveButton", "ScalarEditButton", "ScalarUseButton"})
        Press(button);
    EXPECT_EQ(boxes_.size(), 0u);
    EXPECT_FALSE(scalarDialog_->isVisible());

    Select(VectorList(), "Plain");
    Press("VectorRemoveButton");
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back().caption, "Remove Vector Definition");
    EXPECT_EQ(boxes_.back().text,
              "Are you sure you want to permanently remove this vector definition?");
    EXPECT_EQ(Entries(VectorList()), Entries_t{});
    // Flow and Orphan stay in the file although neither is listed, and Flow does so even though
    // Double, its component, has been removed.
    EXPECT_EQ(FileText((bin_ / "vectors.drvd").string()),
              AsStored(VectorRecord("Flow", "U", "V", "Double")) +
                  AsStored(VectorRecord("Orphan", "U", "V", "Rain")));
}

TEST_F(VarSelectDialogTest, OkComputesTheDefinitionsInUseAndEndsWithOne) {
    DoubleClick(ScalarList(), "Sum");
    Press("OkButton");
    // OK runs the calculation before the press returns, so the exit code and the output files can
    // be checked at once.
    EXPECT_EQ(dialog_->ExitCode(), kExitFinished) << Shown();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(FilesNamed("out."), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.tlx"}));
    // Putting a scalar in use is not part of its record, so computing leaves the definition file
    // as it was.
    EXPECT_EQ(FileText((bin_ / "scalars.drvd").string()), scalars_);
}

TEST_F(VarSelectDialogTest, OkWithNothingInUseSaysSoAndTheDialogStays) {
    Press("OkButton");
    // -1 stands for a dialog that has not ended yet.
    EXPECT_EQ(dialog_->ExitCode(), -1);
    EXPECT_TRUE(dialog_->isVisible());
    ASSERT_EQ(boxes_.size(), 1u) << Shown();
    EXPECT_EQ(boxes_.back().caption, "Nothing To Compute");
    EXPECT_EQ(boxes_.back().text,
              "No derived variable is in use. Put one in use with its Use button or a "
              "double-click (its name then shows a leading \"*\"), or end with Cancel.");
    // The refusal comes before any output file is created.
    EXPECT_EQ(FilesNamed("out."), std::vector<std::string>{});
    // Once one is in use, OK computes it.
    DoubleClick(ScalarList(), "Sum");
    Press("OkButton");
    EXPECT_EQ(dialog_->ExitCode(), kExitFinished) << Shown();
    EXPECT_EQ(FilesNamed("out."), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.tlx"}));
}

TEST_F(VarSelectDialogTest, CancelAndTheCloseBoxEndWithOneAndNoOutput) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        // The old dialog is destroyed before the new one is made, so the two do not exist at the
        // same time. A fresh one is needed in each round because the exit code belongs to the
        // dialog.
        dialog_.reset();
        dialog_ = std::make_unique<DerivedVarSelectDialog>(view_.get(), Archive("popups1280.vrf"));
        dialog_->RefreshScalarList();
        dialog_->RefreshVectorList();
        dialog_->Raise();
        EXPECT_EQ(dialog_->ExitCode(), -1);
        // A different scalar in each round: use is kept in the definition, not in the dialog, so
        // Sum could still be listed as "*Sum" in the second round and would not be found.
        DoubleClick(ScalarList(), closeBox ? "Double" : "Sum");
        if (closeBox)
            dialog_->close();
        else
            Press("CancelButton");
        // The same code as after OK. The missing output is what tells the two endings apart.
        EXPECT_EQ(dialog_->ExitCode(), kExitFinished);
        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_EQ(FilesNamed("out."), std::vector<std::string>{});
        EXPECT_EQ(FileText((bin_ / "scalars.drvd").string()), scalars_);
        EXPECT_EQ(FileText((bin_ / "vectors.drvd").string()), vectors_);
    }
}

TEST_F(VarSelectDialogTest, AnArchiveWithoutTheLayoutGivesADialogWithNoControls) {
    // Removed first, so that the check of TheVarSelectDialog() below speaks for the empty dialog
    // alone.
    dialog_.reset();
    DerivedVarSelectDialog empty(nullptr, (scratch_.path() / "none.vrf").string());
    EXPECT_EQ(empty.Loaded(), 0);
    // A dialog whose layout did not load does not make itself known as the current one.
    EXPECT_EQ(TheVarSelectDialog(), nullptr);
    // Nothing to show or to act on, and nothing breaks.
    empty.RefreshScalarList();
    empty.RefreshVectorList();
    empty.UseScalarByName("Sum");
    empty.EditScalar();
    empty.RemoveVector();
    // Using by name works on the definitions and not on the list, so Sum is put in use even
    // without controls.
    EXPECT_EQ(Scalar("Sum").inUse, 1);
    // RemoveVector found no list and so no selection, and did not get as far as its question.
    EXPECT_EQ(boxes_.size(), 0u);
}

TEST_F(VarSelectDialogTest, EveryScreenClassHoldsTheDialogWithAllItsControls) {
    // The fixture's dialog goes first, so that the dialogs made below are not created beside it.
    dialog_.reset();
    const char* const buttons[] = {"ScalarUseButton",    "ScalarEditButton", "ScalarRemoveButton",
                                   "ScalarDefButton",    "VectorUseButton",  "VectorEditButton",
                                   "VectorRemoveButton", "VectorDefButton",  "OkButton",
                                   "CancelButton"};
    for (const char* archive : {"popups1280.vrf", "popups1024.vrf", "NT800.vrf"}) {
        SCOPED_TRACE(archive);
        // Lives for one round, so each archive's dialog is gone before the next is loaded.
        DerivedVarSelectDialog dialog(nullptr, Archive(archive));
        ASSERT_EQ(dialog.Loaded(), 1);
        EXPECT_NE(dialog.Find<gui::ListBox>("ScalarListBox"), nullptr);
        EXPECT_NE(dialog.Find<gui::ListBox>("VectorListBox"), nullptr);
        for (const char* name : buttons) {
            const auto* button = dialog.Find<gui::PushButton>(name);
            ASSERT_NE(button, nullptr) << name;
            // Every label fits its button.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
                << name;
        }
        // The help line fits the dialog.
        const auto* help = dialog.Find<gui::TextBox>("HelpTextBox");
        // Fatal, because the width check below uses the pointer.
        ASSERT_NE(help, nullptr);
        EXPECT_LE(help->fontMetrics().horizontalAdvance(help->text()), help->width());
    }
}

} // namespace
