// The vector definition dialog: the component buttons, the refusals of OK,
// the record stored in vectors.drvd, and the list following the derived
// scalars in use.
#include <QListWidget>

#include "dialog_fixture.h"
#include "vector_dialog.h"

namespace fs = std::filesystem;
using derived_dialog_test::Archive;

namespace {

class VectorDialogTest : public derived_dialog_test::DialogTest {
protected:
    // The dialog registers itself as TheVectorDialog() in its constructor only when its layout has
    // loaded, so both checks must pass before a test may use it. A failed ASSERT here makes
    // googletest skip the test body.
    void SetUp() override {
        DialogTest::SetUp();
        OpenSmallBase();
        dialog_ = std::make_unique<DerivedVectorDialog>(nullptr, Archive("popups1280.vrf"));
        ASSERT_EQ(dialog_->Loaded(), 1);
        ASSERT_EQ(TheVectorDialog(), dialog_.get());
        // In the program UseScalar adds and removes derived names in this list; here the fixture
        // fills it by hand. The four names are what the later count check starts from.
        for (const char* name : {"U", "V", "W", "Temp"})
            dialog_->AddScalarName(name);
    }
    void TearDown() override {
        // Reset runs the destructor while the fixture is still set up, which is the reverse of the
        // order in SetUp. The null check after it holds because the destructor clears the
        // process-wide pointer.
        dialog_.reset();
        EXPECT_EQ(TheVectorDialog(), nullptr);
        DialogTest::TearDown();
    }

    gui::EditLine* Line(const char* name) const { return dialog_->Find<gui::EditLine>(name); }
    gui::ListBox* List() const { return dialog_->Find<gui::ListBox>("ScalarList"); }

    // Fills the name and component lines and presses OK.
    void Define(const std::string& name, const std::string& x, const std::string& y,
                const std::string& z) {
        // All four lines are overwritten, so text left by an earlier refused entry can't reach
        // Accept.
        gui::SetText(Line("NameEditLine"), name);
        gui::SetText(Line("XScalarEditLine"), x);
        gui::SetText(Line("YScalarEditLine"), y);
        gui::SetText(Line("ZScalarEditLine"), z);
        QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    }

    // Built without a parent widget, so this pointer is the only owner.
    std::unique_ptr<DerivedVectorDialog> dialog_;
};

TEST_F(VectorDialogTest, ComponentButtonsCopyTheSelectedScalar) {
    struct Case {
        const char* pick; // null: nothing selected
        const char* button;
        const char* line;
        const char* result;
    };
    const Case cases[] = {
        {"U", "XScalarButton", "XScalarEditLine", "U"},
        {"Temp", "YScalarButton", "YScalarEditLine", "Temp"},
        {"W", "ZScalarButton", "ZScalarEditLine", "W"},
        {nullptr, "XScalarButton", "XScalarEditLine", "kept"},
    };
    // Each line starts as "kept", so a button that copies nothing can be told from one that copies
    // an empty text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        gui::SetText(Line(c.line), "kept");
        // Qt's clearSelection leaves the current item as it is. In the last case W is therefore
        // still current from the case before, but not selected, and the button must leave the line
        // alone.
        List()->clearSelection();
        if (c.pick != nullptr)
            List()->setCurrentItem(List()->findItems(c.pick, Qt::MatchExactly).front());
        QTest::mouseClick(dialog_->Find<gui::PushButton>(c.button), Qt::LeftButton);
        EXPECT_EQ(gui::TextOf(Line(c.line)), c.result);
    }
}

TEST_F(VectorDialogTest, RefusedEntriesKeepTheDialogOpenAndStoreNothing) {
    // The record defines Speed without putting it in use, so Speed must still be refused as a
    // component in the loop below.
    ReadScalarRecord(ComposeScalarRecord("Speed", "m", "", "U[] + V[]", {"U", "V"}));
    struct Case {
        const char* name;
        const char* x;
        const char* y;
        const char* z;
        std::string text; // the start of the box's text
    };
    const Case cases[] = {
        {"", "U", "V", "W", "You must provide a Vector name."},
        {"Wind", "", "V", "W", "You must provide an scalar for the X component of the new Vector."},
        {"Wind", "U", "", "W", "You must provide an scalar for the Y component of the new Vector."},
        {"Wind", "U", "V", "", "You must provide an scalar for the Z component of the new Vector."},
        {"Wind", "Gust", "V", "W",
         "The X component scalar name doesn't exist. Please select one from the list of scalars "
         "provided."},
        {"Wind", "U", "u", "W",
         "The Y component scalar name doesn't exist. Please select one "
         "from the list of scalars provided."},
        // A derived scalar counts only while it is in use.
        {"Wind", "U", "V", "Speed",
         "The Z component scalar name doesn't exist. Please select "
         "one from the list of scalars provided."},
        // A name that would not read back from the record.
        {"my wind", "U", "V", "W", "The vector my wind from U, V and W cannot be stored"},
        {"Wind{", "U", "V", "W", "The vector Wind{ from U, V and W cannot be stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.x + " " + c.y + " " + c.z);
        // Emptied for each case, so the size check counts only the boxes of this entry.
        boxes_.clear();
        // Blanks the lines and forgets any edited definition, so each case is tried as a new
        // vector.
        dialog_->ShowFor(nullptr);
        Define(c.name, c.x, c.y, c.z);
        EXPECT_TRUE(dialog_->isVisible());
        // An ASSERT rather than an EXPECT, because the lines below index the first box.
        ASSERT_EQ(boxes_.size(), 1u) << Shown();
        EXPECT_EQ(boxes_[0].kind, gui::BoxKind::Plain);
        EXPECT_EQ(boxes_[0].caption, "Vector Definition Error");
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix and lets the rest of the message vary.
        EXPECT_EQ(boxes_[0].text.rfind(c.text, 0), 0u) << boxes_[0].text;
        // Accept returns from a refusal before it appends a definition or writes the file, so
        // neither may show a trace of the entry.
        EXPECT_TRUE(VectorDefs.empty());
        EXPECT_FALSE(fs::exists(bin_ / "vectors.drvd"));
    }

    // Once the derived scalar is in use it is accepted.
    ScalarDefs.front()->inUse = 1;
    // The last refused case left its box here and the dialog open, so the boxes are emptied and
    // the same dialog is used again without ShowFor.
    boxes_.clear();
    Define("Wind", "U", "V", "Speed");
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(dialog_->isVisible());
    ASSERT_EQ(VectorDefs.size(), 1u);
    EXPECT_EQ(VectorDefs[0]->z, "Speed");
}

TEST_F(VectorDialogTest, VectorsAreStoredAsTheirRecordsAndEditedInPlace) {
    dialog_->ShowFor(nullptr);
    Define("Wind", "U", "V", "W");
    // Enter presses OK as well; two vectors may share a name.
    dialog_->ShowFor(nullptr);
    gui::SetText(Line("NameEditLine"), "Wind");
    gui::SetText(Line("XScalarEditLine"), "V");
    gui::SetText(Line("YScalarEditLine"), "U");
    gui::SetText(Line("ZScalarEditLine"), "Temp");
    QTest::keyClick(Line("ZScalarEditLine"), Qt::Key_Enter);
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(dialog_->isVisible());
    ASSERT_EQ(VectorDefs.size(), 2u);
    // In a record the name ends with "[" and each component is followed by "[]"; "@" closes it.
    // Wind from U, V and W thus ends in "U[] V[] W[] @".
    const std::string first = "!\n{NAME}=Wind[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nU[] V[] W[] @\n";
    const std::string second = "!\n{NAME}=Wind[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nV[] U[] Temp[] @\n";
    EXPECT_EQ(VectorDefs[0]->record, first);
    // The file is the records joined in the order of VectorDefs, with nothing between them.
    EXPECT_EQ(FileText((bin_ / "vectors.drvd").string()), first + second);

    // Editing fills the lines and changes the definition in place.
    dialog_->ShowFor(VectorDefs[0].get());
    EXPECT_EQ(gui::TextOf(Line("NameEditLine")), "Wind");
    EXPECT_EQ(gui::TextOf(Line("XScalarEditLine")), "U");
    EXPECT_EQ(gui::TextOf(Line("ZScalarEditLine")), "W");
    Define("Flow", "U", "V", "Temp");
    // Still two: the edit reached the existing entry instead of appending a third.
    ASSERT_EQ(VectorDefs.size(), 2u);
    EXPECT_EQ(VectorDefs[0]->name, "Flow");
    const std::string edited = "!\n{NAME}=Flow[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nU[] V[] Temp[] @\n";
    // Flow takes the place Wind had, so the edited record comes first and the second is unchanged.
    EXPECT_EQ(FileText((bin_ / "vectors.drvd").string()), edited + second);
    // The file is replaced whole: no temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(bin_))
        EXPECT_NE(entry.path().extension(), ".new") << entry.path();

    // What was written reads back as the same vectors.
    ClearDefinitions();
    // With the definitions cleared, what is found afterwards can only come from the file.
    ReadVectorDefs();
    ASSERT_EQ(VectorDefs.size(), 2u);
    EXPECT_EQ(VectorDefs[0]->name, "Flow");
    EXPECT_EQ(VectorDefs[1]->name, "Wind");
    EXPECT_EQ(VectorDefs[1]->z, "Temp");

    // An edited definition that has been removed meanwhile is defined anew.
    dialog_->ShowFor(VectorDefs[1].get());
    // The dialog still holds the address of the erased definition. Accept no longer finds it in
    // VectorDefs and appends a new entry, which lands at position 1 behind Flow.
    VectorDefs.erase(VectorDefs.begin() + 1);
    Define("Wind", "U", "V", "W");
    ASSERT_EQ(VectorDefs.size(), 2u);
    EXPECT_EQ(VectorDefs[1]->record, first);

    // The lines still hold the last entry, so this shows that ShowFor with null both blanks them
    // and drops the edited definition.
    dialog_->ShowFor(nullptr);
    EXPECT_EQ(dialog_->EditedDefinition(), nullptr);
    EXPECT_EQ(gui::TextOf(Line("NameEditLine")), "");
    EXPECT_EQ(gui::TextOf(Line("YScalarEditLine")), "");
}

TEST_F(VectorDialogTest, ADerivedScalarOutOfUseLeavesTheListAndTakesItsVectorsOutOfUse) {
    ReadScalarRecord(ComposeScalarRecord("Speed", "m", "", "U[] + V[]", {"U", "V"}));
    ScalarDefs[0]->inUse = 1;
    dialog_->AddScalarName("Speed");
    // Lift and Other use Speed, Plain does not. Only the first element names std::pair; it fixes
    // the element type, so the others can be plain braces.
    for (const auto& [name, z] : {std::pair{"Lift", "Speed"}, {"Plain", "W"}, {"Other", "Speed"}})
        ReadVectorRecord("!\n{NAME}=" + std::string(name) +
                         "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n"
                         "U[] V[] " +
                         z + "[] @\n");
    ASSERT_EQ(VectorDefs.size(), 3u);
    for (const auto& vector : VectorDefs)
        vector->inUse = 1;
    // Other starts out of use, to show that removing the scalar doesn't switch it on.
    VectorDefs[2]->inUse = 0;

    // Same order as in UseScalar: the flag is cleared first, then the vector dialog is told.
    ScalarDefs[0]->inUse = 0;
    dialog_->RemoveScalarName("Speed");
    EXPECT_TRUE(List()->findItems("Speed", Qt::MatchExactly).isEmpty());
    // The four names from SetUp remain of five.
    EXPECT_EQ(List()->count(), 4);
    EXPECT_EQ(VectorDefs[0]->inUse, 0);
    EXPECT_EQ(VectorDefs[1]->inUse, 1);
    EXPECT_EQ(VectorDefs[2]->inUse, 0);
}

TEST_F(VectorDialogTest, EveryScreenClassHoldsTheDialogWithAllItsControls) {
    for (const char* archive : {"popups1280.vrf", "popups1024.vrf", "NT800.vrf"}) {
        SCOPED_TRACE(archive);
        // Loading replaces the fixture's dialog as TheVectorDialog(), and destroying this one
        // leaves null. TearDown still passes, since the fixture dialog's destructor clears the
        // pointer only if it is its own.
        DerivedVectorDialog dialog(nullptr, Archive(archive));
        ASSERT_EQ(dialog.Loaded(), 1);
        for (const char* name :
             {"NameEditLine", "XScalarEditLine", "YScalarEditLine", "ZScalarEditLine"})
            EXPECT_NE(dialog.Find<gui::EditLine>(name), nullptr) << name;
        for (const char* name :
             {"XScalarButton", "YScalarButton", "ZScalarButton", "OkButton", "CancelButton"}) {
            const auto* button = dialog.Find<gui::PushButton>(name);
            ASSERT_NE(button, nullptr) << name;
            // The caption, measured in the button's own font, must fit its width in each layout.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
                << name;
        }
        EXPECT_NE(dialog.Find<gui::ListBox>("ScalarList"), nullptr);
    }
}

} // namespace
