// The scalar definition dialog: the keypad, the checks of OK, the check-mode
// parse of the formula, and the definition stored in scalars.drvd as the
// batch path reads and computes it.
#include <QListWidget>

#include <fstream>

#include "dialog_fixture.h"
#include "scalar_dialog.h"

namespace fs = std::filesystem;
using derived_dialog_test::Archive;

namespace {

// Each test owns its dialog and drives it through controls looked up by name, as a user would.
// What comes of it is read back from ScalarDefs, from scalars.drvd in bin_ and from the message
// boxes collected in boxes_. The helpers are static and take the dialog, so they keep no state
// between calls.
class ScalarDialogTest : public derived_dialog_test::DialogTest {
protected:
    // The dialog over the small base, its list offering the base scalars.
    std::unique_ptr<DerivedScalarDialog> MakeDialog() {
        // Made with a null first argument, so no parent widget shares the ownership and the
        // unique_ptr alone deletes the dialog.
        auto dialog = std::make_unique<DerivedScalarDialog>(nullptr, Archive("popups1280.vrf"));
        EXPECT_EQ(dialog->Loaded(), 1);
        EXPECT_EQ(TheScalarDialog(), dialog.get());
        // The names come from the base that is open at this moment, so a test opens its base
        // before it calls MakeDialog. With no base the list stays empty.
        if (base_ != nullptr)
            for (int n = 0; n < base_->NumScalars(); ++n)
                dialog->AddScalarName(base_->Scalar(n)->Name());
        return dialog;
    }

    // ASSERT_NE needs a function returning void and leaves just this helper. After a missing
    // button the test itself runs on, with the failure recorded under the button's name.
    static void Press(const DerivedScalarDialog& dialog, const char* button) {
        auto* control = dialog.Find<gui::PushButton>(button);
        ASSERT_NE(control, nullptr) << button;
        QTest::mouseClick(control, Qt::LeftButton);
    }

    // The keys are sent one by one, so the line handles them as real input. keyClicks adds to what
    // is there, hence the clear() first; an empty text therefore leaves the line empty.
    static void Type(const DerivedScalarDialog& dialog, const char* line, const std::string& text) {
        auto* control = dialog.Find<gui::EditLine>(line);
        ASSERT_NE(control, nullptr) << line;
        control->clear();
        QTest::keyClicks(control, QString::fromStdString(text));
    }

    // Exactly one match is required: no match would leave nothing to make current, and a name
    // listed twice would make the choice ambiguous.
    static void PickScalar(const DerivedScalarDialog& dialog, const char* name) {
        auto* list = dialog.Find<gui::ListBox>("ScalarList");
        ASSERT_NE(list, nullptr);
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        list->setCurrentItem(found.front());
    }

    static gui::TextEditor* Editor(const DerivedScalarDialog& dialog) {
        return dialog.Find<gui::TextEditor>("FunctionTextEdit");
    }

    // Fills the four entries and presses Enter in the name line.
    static void Define(DerivedScalarDialog& dialog, const std::string& name,
                       const std::string& units, const std::string& description,
                       const std::string& formula) {
        // All four entries are overwritten, so whatever an earlier call or ShowFor left in them
        // has no effect on the result.
        Type(dialog, "NameEditLine", name);
        Type(dialog, "UnitsEditLine", units);
        Type(dialog, "DescriptionEditLine", description);
        gui::SetText(Editor(dialog), formula);
        // Return in the name line stands in for the OK button and runs the same checks. The helper
        // reports nothing itself: callers see from isVisible() whether the definition was
        // accepted, and from boxes_ why it was not.
        QTest::keyClick(dialog.Find<gui::EditLine>("NameEditLine"), Qt::Key_Return);
    }
};

// Single quotes keep a path with spaces together as one shell word. The text must not contain a
// single quote itself, as that would end the word early.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// One definition goes the whole way: built by keypad, stored by OK, written as a record, then read
// by the batch program from a copy of that record and compared with the same formula worked out in
// Python.
TEST_F(ScalarDialogTest, AKeypadSessionDefinesAScalarThatTheBatchPathComputes) {
    // The sample program gets the path without an extension; the base opened below is the
    // Sample.TLX it leaves there.
    const auto made =
        quor_test::runCommand(Quote(TOLIX_SAMPLE_PROGRAM) + " " + Quote(scratch_.file("Sample")));
    ASSERT_EQ(made.status, 0) << made.output;
    OpenBase(scratch_.file("Sample.TLX"));
    auto dialog = MakeDialog();
    dialog->ShowFor(nullptr);
    ASSERT_TRUE(dialog->isVisible());

    Type(*dialog, "NameEditLine", "WindSpeed");
    Type(*dialog, "UnitsEditLine", "m/s");
    Type(*dialog, "DescriptionEditLine", "horizontal speed");
    // From here each press adds its piece at the caret: "U[]", " ^ ", "2", " + ", then "V[]", " ^
    // ", "2". The blanks come with the operators, so the test types none.
    PickScalar(*dialog, "U");
    Press(*dialog, "UseScalarButton");
    Press(*dialog, "PowerButton");
    Press(*dialog, "Button2");
    Press(*dialog, "PlusButton");
    // A double-click on a name does what the button does.
    auto* list = dialog->Find<gui::ListBox>("ScalarList");
    PickScalar(*dialog, "V");
    // The signal is emitted directly, which runs the connected handler without depending on where
    // the item lies on the screen.
    Q_EMIT list->itemDoubleClicked(list->currentItem());
    Press(*dialog, "PowerButton");
    Press(*dialog, "Button2");
    // The function buttons wrap a selection, so everything is selected first. Without it Sqrt
    // would go in as an empty call at the caret and leave the sum outside the parentheses.
    Editor(*dialog)->selectAll();
    Press(*dialog, "SqrtButton");
    EXPECT_EQ(gui::TextOf(Editor(*dialog)), "Sqrt( U[] ^ 2 + V[] ^ 2 )");

    Press(*dialog, "OkButton");
    // An empty string means that no message box came up.
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(dialog->isVisible());
    // The layout the reader depends on: "[" ends the name, "$" and "#" enclose the formula and "@"
    // closes the record. The required scalars come out as V, U although the formula names U first,
    // and their count must match the lines that follow.
    const std::string record = "!\n{NAME}=WindSpeed[\n{UNITS}=\"m/s\"\n"
                               "{COMMENT}=\"horizontal speed\"\n{NUMRSCALARS}=2\n"
                               "{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n"
                               "$Sqrt( U[] ^ 2 + V[] ^ 2 )#\n@\n";
    EXPECT_EQ(FileText((bin_ / "scalars.drvd").string()), record);
    // A fatal check, because front() on an empty list is undefined.
    ASSERT_EQ(ScalarDefs.size(), 1u);
    const ScalarDef_c& stored = *ScalarDefs.front();
    EXPECT_EQ(stored.name, "WindSpeed");
    EXPECT_EQ(stored.units, "m/s");
    EXPECT_EQ(stored.comment, "horizontal speed");
    EXPECT_EQ(stored.function, "Sqrt( U[] ^ 2 + V[] ^ 2 )");
    EXPECT_EQ(stored.requiredScalars, (std::vector<std::string>{"V", "U"}));
    EXPECT_FALSE(stored.program.empty());

    // The batch path reads the saved file and computes the definition that
    // the server hands back.
    std::ofstream(scratch_.file("config.drvd"), std::ios::binary) << record;
    // The cd lets the relative names Sample.TLX, out and config.drvd resolve in the scratch
    // folder. QUOR_PATH is set for this one command, and 2>&1 brings the error output into
    // run.output, where a failed check prints it.
    const std::string command = "cd " + Quote(scratch_.path().string()) +
                                " && QUOR_PATH=" + Quote((scratch_.path() / "root").string()) +
                                " " + Quote(DERIVED_PROGRAM) +
                                " -f Sample.TLX -o out -c config.drvd -i 0 2>&1";
    const auto run = quor_test::runCommand(command);
    // A finished batch run ends with 1, not with the usual 0.
    ASSERT_EQ(run.status, 1) << run.output;
    std::ofstream(scratch_.file("check.py")) << derived_test::PythonPrelude << R"(
u = usable(frames('Anomaly.1', 'U'))
v = usable(frames('Anomaly.1', 'V'))
ok = check('WindSpeed', frames('out.1', 'WindSpeed'), np.sqrt(u * u + v * v))
record = nc.Dataset('out.1.1').variables['WindSpeed'].DerivedVarDefinition
if record + '\n' != open('config.drvd').read():
    print('record', repr(record)); ok = False
sys.exit(0 if ok else 1)
)";
    // Run in the scratch folder too, as the script opens its files by relative names. It exits
    // with 0 when the values agree and the record stored with the output variable, plus one
    // newline, equals config.drvd.
    const auto check = quor_test::runCommand("cd " + Quote(scratch_.path().string()) + " && " +
                                             quor_test::python() + " check.py 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    // A batch run never rewrites the saved definitions.
    EXPECT_EQ(FileText((bin_ / "scalars.drvd").string()), record);
}

TEST_F(ScalarDialogTest, TheKeypadWrapsOrReplacesTheSelection) {
    OpenSmallBase();
    auto dialog = MakeDialog();
    // start and end give the selection before the press, as character positions; equal values mean
    // a plain caret. caret is the position expected afterwards.
    struct Case {
        const char* text;
        int start, end;
        const char* button;
        const char* result;
        int caret;
    };
    // The caret ends behind the inserted text. Sin puts 5 characters before the 9 selected and 2
    // after them, which gives 16. With Range, "..." goes in at 6, between the brackets, and the
    // caret moves to 9. Operators, digits and the comma replace a selection instead of wrapping
    // it: the blank at 3 to 4 becomes ", " and the caret stands at 5.
    const Case cases[] = {
        {"a[] + b[]", 0, 9, "SinButton", "Sin( a[] + b[] )", 16},
        {"a[] + b[]", 0, 9, "PlusButton", " + ", 3},
        {"2", 0, 1, "e2xButton", "2.718281828459 ^ 2", 18},
        {"U[] * ", 6, 6, "Button7", "U[] * 7", 7},
        {"Max(U[])", 6, 6, "RangeButton", "Max(U[...])", 9},
        {"U[]", 2, 2, "TnButton", "U[Tn]", 4},
        {"x", 1, 1, "Log10Button", "xLog10(  )", 10},
        {"U[] V[]", 3, 4, "CommaButton", "U[], V[]", 5},
    };
    // The same dialog serves all cases; SetText replaces the whole formula each time, so no case
    // depends on the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " on " + c.text);
        gui::TextEditor* editor = Editor(*dialog);
        gui::SetText(editor, c.text);
        // textCursor() hands out a copy. The first setPosition places the anchor, the second drags
        // the caret away from it, and nothing changes in the editor until setTextCursor puts the
        // copy back.
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(c.start);
        cursor.setPosition(c.end, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        Press(*dialog, c.button);
        EXPECT_EQ(gui::TextOf(editor), c.result);
        EXPECT_EQ(editor->textCursor().position(), c.caret);
        EXPECT_FALSE(editor->textCursor().hasSelection());
    }
    // With no scalar selected the scalar button puts nothing in.
    gui::SetText(Editor(*dialog), "1");
    dialog->Find<gui::ListBox>("ScalarList")->clearSelection();
    Press(*dialog, "UseScalarButton");
    EXPECT_EQ(gui::TextOf(Editor(*dialog)), "1");
}

TEST_F(ScalarDialogTest, EntriesThatFailTheCheckKeepTheDialogOpenAndStoreNothing) {
    OpenSmallBase();
    auto dialog = MakeDialog();
    struct Case {
        const char* name;
        const char* units;
        std::string formula;
        gui::BoxKind kind;
        const char* caption;
        std::string text; // the start of the box's text
    };
    // Each case spoils a single entry and leaves the others acceptable, so the box can be blamed
    // on that entry. The characters refused in the units and the formula are among those that
    // delimit a stored record. The last formula has 1106 characters and passes as syntax; it is
    // refused for its length, under the caption of the entry checks rather than that of the parse.
    const Case cases[] = {
        {"", "m", "U[]", gui::BoxKind::Plain, "Scalar Definition Error",
         "You must provide a scalar name."},
        {"Speed", "", "U[]", gui::BoxKind::Plain, "Scalar Definition Error",
         "You must provide units for the new scalar."},
        {"Temp", "K", "U[]", gui::BoxKind::Warning, "Scalar Definition Error",
         "The scalar name 'Temp' is already used in the data file.  Please provide a unique "
         "scalar name."},
        {"Speed", "m", "", gui::BoxKind::Plain, "Scalar Definition Error",
         "You must provide a function for calculating the new scalar."},
        // The check-mode parse: a syntax error shows the line and a caret.
        {"Speed", "m", "U[] + * V[]", gui::BoxKind::Plain, "Definition Error",
         "Definition Error: "},
        {"Speed", "m", "Missing[] + 1", gui::BoxKind::Plain, "Definition Error",
         "Definition Error: Scalar 'Missing' is not defined."},
        {"my var", "m", "U[]", gui::BoxKind::Plain, "Definition Error", "Definition Error: "},
        {"Speed", "m\"s", "U[]", gui::BoxKind::Plain, "Definition Error", "Definition Error: "},
        {"Speed", "m@s", "U[]", gui::BoxKind::Plain, "Definition Error", "Definition Error: "},
        {"Speed", "m!s", "U[]", gui::BoxKind::Plain, "Definition Error", "Definition Error: "},
        {"Speed", "m$s", "U[]", gui::BoxKind::Plain, "Definition Error", "Definition Error: "},
        {"Speed", "m", "U[] @ V[]", gui::BoxKind::Plain, "Definition Error", "Definition Error: "},
        {"Speed", "m", "U[] # V[]", gui::BoxKind::Plain, "Definition Error", "Definition Error: "},
        {"Speed", "m", "U[] + " + std::string(1100, '1'), gui::BoxKind::Plain,
         "Scalar Definition Error", "The definition of Speed is "},
    };
    // Nothing is cleared from ScalarDefs between cases, so a definition that slipped through in
    // one case would also fail the checks of the later ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.units + " / " + c.formula.substr(0, 20));
        boxes_.clear();
        // Starts each case as a new definition, so the name is not treated as an edit of a stored
        // one.
        dialog->ShowFor(nullptr);
        Define(*dialog, c.name, c.units, "", c.formula);
        EXPECT_TRUE(dialog->isVisible());
        // Fatal, because the lines below read front().
        ASSERT_FALSE(boxes_.empty());
        EXPECT_EQ(boxes_.front().kind, c.kind);
        EXPECT_EQ(boxes_.front().caption, c.caption);
        // rfind with position 0 can match just at the start, so this asks whether the box's text
        // begins with c.text without fixing what follows.
        EXPECT_EQ(boxes_.front().text.rfind(c.text, 0), 0u) << boxes_.front().text;
        EXPECT_TRUE(ScalarDefs.empty());
        EXPECT_FALSE(fs::exists(bin_ / "scalars.drvd"));
    }
    // The syntax error's box shows the formula's line with a caret after the "*".
    boxes_.clear();
    Define(*dialog, "Speed", "m", "", "U[] + * V[]");
    ASSERT_FALSE(boxes_.empty());
    // Counting from 0, the "*" is character 6 of the formula; seven blanks put the caret mark in
    // column 7, right behind it.
    EXPECT_NE(boxes_.front().text.find("U[] + * V[]\n       ^"), std::string::npos)
        << boxes_.front().text;
}

TEST_F(ScalarDialogTest, ReplacingAndEditingKeepTheDefinitionInItsPlace) {
    OpenSmallBase();
    // Read in as records, the three definitions exist in memory while no file is written yet,
    // which the check after the answer No relies on. Speed stands in the middle so that a change
    // of order would show.
    for (const char* name : {"First", "Speed", "Last"})
        ReadScalarRecord(ComposeScalarRecord(name, "u", "", "U[] + 1", {"U"}));
    ASSERT_EQ(ScalarDefs.size(), 3u);
    auto dialog = MakeDialog();

    // Another definition of the same name: No keeps the dialog open, Yes replaces it.
    dialog->ShowFor(nullptr);
    // The answer is set before the entry is confirmed, because the question is asked and answered
    // inside Define.
    answers_ = {gui::BoxAnswer::No};
    Define(*dialog, "Speed", "m/s", "sum", "U[] + V[]");
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, gui::BoxKind::Question);
    EXPECT_EQ(boxes_[0].caption, "Replace Scalar Definition");
    EXPECT_EQ(boxes_[0].defaultAnswer, gui::BoxAnswer::Yes);
    EXPECT_EQ(boxes_[0].text,
              "The derived scalar 'Speed' already exists. Do you want to replace its definition?  "
              "If not, you will have to rename this derived scalar.");
    // After No the old formula is still there, and no file has been written.
    EXPECT_EQ(ScalarDefs[1]->function, "U[] + 1");
    EXPECT_FALSE(fs::exists(bin_ / "scalars.drvd"));

    answers_ = {gui::BoxAnswer::Yes};
    Define(*dialog, "Speed", "m/s", "sum", "U[] + V[]");
    EXPECT_FALSE(dialog->isVisible());
    // Still three: the new definition took the place of the old one at index 1 and was not added
    // at the end.
    ASSERT_EQ(ScalarDefs.size(), 3u);
    EXPECT_EQ(ScalarDefs[1]->name, "Speed");
    EXPECT_EQ(ScalarDefs[1]->function, "U[] + V[]");
    EXPECT_EQ(ScalarDefs[1]->requiredScalars, (std::vector<std::string>{"V", "U"}));

    // Editing fills the entries; OK changes the definition in place, even
    // under a new name, without a question.
    boxes_.clear();
    // ShowFor with a stored definition starts an edit of that very entry. This is why the new name
    // below changes index 1 instead of adding a fourth definition.
    dialog->ShowFor(ScalarDefs[1].get());
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("NameEditLine")), "Speed");
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("UnitsEditLine")), "m/s");
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("DescriptionEditLine")), "sum");
    EXPECT_EQ(gui::TextOf(Editor(*dialog)), "U[] + V[]");
    Define(*dialog, "Change", "K", "step", "Temp[] - Temp[T-1]");
    EXPECT_EQ(Shown(), "");
    ASSERT_EQ(ScalarDefs.size(), 3u);
    EXPECT_EQ(ScalarDefs[1]->name, "Change");
    // A scalar is listed once for each mention in the formula, not once for each name: Temp[] and
    // Temp[T-1] give two lines and a count of 2.
    EXPECT_EQ(ScalarDefs[1]->record,
              "!\n{NAME}=Change[\n{UNITS}=\"K\"\n{COMMENT}=\"step\"\n{NUMRSCALARS}=2\n"
              "{RSCALAR}=\"Temp\"\n{RSCALAR}=\"Temp\"\n$Temp[] - Temp[T-1]#\n@\n");
    // Saving writes the whole list in its order, so First and Last are in the file too, although
    // they were never entered in the dialog.
    std::string expected;
    for (const auto& definition : ScalarDefs)
        expected += definition->record;
    EXPECT_EQ(FileText((bin_ / "scalars.drvd").string()), expected);

    // Empty entries for a new definition.
    dialog->ShowFor(nullptr);
    // The edit before must leave no trace; a pointer kept here would turn the next new definition
    // into a change of the old one.
    EXPECT_EQ(dialog->EditedDefinition(), nullptr);
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("NameEditLine")), "");
    EXPECT_EQ(gui::TextOf(Editor(*dialog)), "");
}

TEST_F(ScalarDialogTest, ADefinitionFileThatCannotBeWrittenIsReportedInAWarningBox) {
    OpenSmallBase();
    auto dialog = MakeDialog();
    // The parent folder "missing" does not exist either, and opening a file for writing creates no
    // folders, so the save is bound to fail.
    SetDefinitionFolder((scratch_.path() / "missing" / "bin").string());
    dialog->ShowFor(nullptr);
    Define(*dialog, "Speed", "m", "", "U[] + V[]");
    // The definition is kept for this run; the user hears that it is not saved.
    EXPECT_FALSE(dialog->isVisible());
    // A failed save does not undo the definition: it is stored in memory first and stays usable.
    ASSERT_EQ(ScalarDefs.size(), 1u);
    ASSERT_EQ(boxes_.size(), 1u) << Shown();
    EXPECT_EQ(boxes_[0].kind, gui::BoxKind::Warning);
    EXPECT_EQ(boxes_[0].caption, "File Write Error");
    EXPECT_EQ(boxes_[0].text.rfind("Error: Unable to open scalar definition file for writing ", 0),
              0u)
        << boxes_[0].text;
    // The failed save must not have created the folder on the way.
    EXPECT_FALSE(fs::exists(scratch_.path() / "missing"));
}

TEST_F(ScalarDialogTest, EveryScreenClassHoldsTheDialogWithAllItsControls) {
    // The names are kept apart by kind of control, because Find is asked for a type as well as a
    // name.
    const std::vector<std::string> edits = {"NameEditLine", "DescriptionEditLine", "UnitsEditLine"};
    std::vector<std::string> buttons = {"OkButton", "CancelButton", "UseScalarButton"};
    for (int digit = 0; digit <= 9; ++digit)
        buttons.push_back("Button" + std::to_string(digit));
    for (const char* name :
         {"e2xButton",       "PlusButton",  "SubtractButton", "MultiplyButton", "DivideButton",
          "PowerButton",     "SinButton",   "CosButton",      "TanButton",      "aSinButton",
          "aCosButton",      "aTanButton",  "MaxButton",      "MinButton",      "SumButton",
          "AvgButton",       "Log10Button", "LnButton",       "SqrtButton",     "TButton",
          "T1Button",        "TnButton",    "IButton",        "I1Button",       "InButton",
          "JButton",         "J1Button",    "JnButton",       "KButton",        "K1Button",
          "KnButton",        "CommaButton", "RangeButton",    "PointButton",    "OpenParenButton",
          "CloseParenButton"})
        buttons.push_back(name);
    // Each archive holds its own layout of the same dialog, so a control missing or too narrow in
    // one of them shows up under that archive's name.
    for (const char* archive : {"popups1280.vrf", "popups1024.vrf", "NT800.vrf"}) {
        SCOPED_TRACE(archive);
        DerivedScalarDialog dialog(nullptr, Archive(archive));
        ASSERT_EQ(dialog.Loaded(), 1);
        for (const std::string& name : edits)
            EXPECT_NE(dialog.Find<gui::EditLine>(name), nullptr) << name;
        for (const std::string& name : buttons) {
            const auto* button = dialog.Find<gui::PushButton>(name);
            // Fatal, unlike the check of the edit lines above, because the button is used right
            // after it.
            ASSERT_NE(button, nullptr) << name;
            // Every label fits its button.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
                << name;
        }
        for (const char* name :
             {"NameTextBox", "UnitsTextBox", "DescriptionTextBox", "FunctionTextBox"}) {
            const auto* label = dialog.Find<gui::TextBox>(name);
            ASSERT_NE(label, nullptr) << name;
            // The width is measured in the label's own font, so the check follows the font each
            // layout really gives it.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << name;
        }
        EXPECT_NE(dialog.Find<gui::TextEditor>("FunctionTextEdit"), nullptr);
        EXPECT_NE(dialog.Find<gui::ListBox>("ScalarList"), nullptr);
    }
}

} // namespace
