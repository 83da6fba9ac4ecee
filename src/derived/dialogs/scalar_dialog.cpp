/*
 * Lets the user write or change a derived scalar and stores it once it has passed every check.
 * ShowFor picks the definition to edit and fills the entries; the keypad and the scalar list both
 * change the formula through InsertText. Accept then tests the entries from the cheapest check to
 * the dearest, parses the formula twice through the shared CurrentProgram, and only then touches
 * ScalarDefs and the definition file.
 */
#include "scalar_dialog.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <iterator>

#include "base_data_set.h"
#include "definition_files.h"
#include "definitions.h"
#include "formula_parser.h"
#include "gui/message_box.h"
#include "messages.h"
#include "selection_lists.h"
#include "ssclib/debug_log.h"

namespace {

// Not owned: the last dialog to load its layout puts itself here, and only that dialog's
// destructor clears it.
DerivedScalarDialog* scalarDialog = nullptr;

constexpr const char* ErrorCaption = "Scalar Definition Error";

// A keypad button and what it puts into the formula.
struct KeypadKey {
    const char* name;
    const char* text;
    // With wrap the selected text is kept between text and suffix: "U[]" selected and SinButton
    // pressed gives "Sin( U[] )".
    bool wrap;
    // Null where nothing has to be closed: e2xButton turns a selected 2 into "2.718281828459 ^ 2".
    const char* suffix;
};

// The keypad beyond the digits, in the order its buttons are looked up.
constexpr KeypadKey Keypad[] = {
    {"e2xButton", "2.718281828459 ^ ", true, nullptr},
    {"PlusButton", " + ", false, nullptr},
    {"SubtractButton", " - ", false, nullptr},
    {"MultiplyButton", " * ", false, nullptr},
    {"DivideButton", " / ", false, nullptr},
    {"PowerButton", " ^ ", false, nullptr},
    {"SinButton", "Sin( ", true, " )"},
    {"CosButton", "Cos( ", true, " )"},
    {"TanButton", "Tan( ", true, " )"},
    {"aSinButton", "aSin( ", true, " )"},
    {"aCosButton", "aCos( ", true, " )"},
    {"aTanButton", "aTan( ", true, " )"},
    {"MaxButton", "Max( ", true, " )"},
    {"MinButton", "Min( ", true, " )"},
    {"SumButton", "Sum( ", true, " )"},
    {"AvgButton", "Avg( ", true, " )"},
    {"Log10Button", "Log10( ", true, " )"},
    {"LnButton", "Ln( ", true, " )"},
    {"SqrtButton", "Sqrt( ", true, " )"},
    {"TButton", "T", false, nullptr},
    {"T1Button", "T1", false, nullptr},
    {"TnButton", "Tn", false, nullptr},
    {"IButton", "I", false, nullptr},
    {"I1Button", "I1", false, nullptr},
    {"InButton", "In", false, nullptr},
    {"JButton", "J", false, nullptr},
    {"J1Button", "J1", false, nullptr},
    {"JnButton", "Jn", false, nullptr},
    {"KButton", "K", false, nullptr},
    {"K1Button", "K1", false, nullptr},
    {"KnButton", "Kn", false, nullptr},
    {"CommaButton", ", ", false, nullptr},
    {"RangeButton", "...", false, nullptr},
    {"PointButton", ".", false, nullptr},
    {"OpenParenButton", "(", false, nullptr},
    {"CloseParenButton", ")", false, nullptr},
};

// These boxes go straight to the screen over the dialog, not through the message sink.
void ShowError(QWidget* parent, gui::BoxKind kind, const std::string& text) {
    gui::ShowMessageBox(parent, kind, ErrorCaption, text);
}

} // namespace

DerivedScalarDialog* TheScalarDialog() {
    return scalarDialog;
}

DerivedScalarDialog::DerivedScalarDialog(QWidget* parent, const std::string& archivePath)
    : DOkDialog_c(parent, archivePath, "DerivedScalarDialog") {
    // Without a layout the control pointers stay null and TheScalarDialog() keeps its former
    // value.
    if (Loaded() == 0)
        return;
    scalarDialog = this;
    nameLine_ = Control<gui::EditLine>("NameEditLine");
    descriptionLine_ = Control<gui::EditLine>("DescriptionEditLine");
    unitsLine_ = Control<gui::EditLine>("UnitsEditLine");
    formulaEditor_ = Control<gui::TextEditor>("FunctionTextEdit");
    scalarList_ = Control<gui::ListBox>("ScalarList");
    if (scalarList_ != nullptr)
        connect(scalarList_, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem*) { UseSelectedScalar(); });
    BindKeypad();
}

DerivedScalarDialog::~DerivedScalarDialog() {
    // A dialog that was replaced by a later one must not clear the later one's pointer.
    if (scalarDialog == this)
        scalarDialog = nullptr;
}

void DerivedScalarDialog::BindKeypad() {
    // A button the layout lacks is skipped, so the rest of the keypad still works. The dialog is
    // the context of each connection, which ends the connection with it.
    auto bind = [this](const std::string& name, auto action) {
        if (gui::PushButton* button = Control<gui::PushButton>(name))
            connect(button, &QPushButton::clicked, this, action);
    };
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string text = std::to_string(digit);
        // The text is captured by value because the click comes long after this loop has ended.
        bind("Button" + text, [this, text] { InsertText(text, false); });
    }
    for (const KeypadKey& key : Keypad)
        bind(key.name, [this, key] { InsertText(key.text, key.wrap, key.suffix); });
    bind("UseScalarButton", [this] { UseSelectedScalar(); });
}

void DerivedScalarDialog::AddScalarName(const std::string& name) {
    if (scalarList_ != nullptr)
        scalarList_->addItem(QString::fromStdString(name));
}

void DerivedScalarDialog::ShowFor(ScalarDef_c* definition) {
    // Kept without ownership. The definition may be removed while the dialog is open, so Accept
    // looks it up in ScalarDefs before using it.
    edited_ = definition;
    auto fill = [](gui::EditLine* line, const std::string& text) {
        if (line != nullptr)
            gui::SetText(line, text);
    };
    fill(nameLine_, definition != nullptr ? definition->name : "");
    fill(descriptionLine_, definition != nullptr ? definition->comment : "");
    fill(unitsLine_, definition != nullptr ? definition->units : "");
    if (formulaEditor_ != nullptr)
        gui::SetText(formulaEditor_, definition != nullptr ? definition->function : "");
    ShowAndRaise();
}

void DerivedScalarDialog::InsertText(const std::string& text, bool wrap, const char* suffix) {
    if (formulaEditor_ == nullptr)
        return;
    // Positions are the editor's own (characters, not bytes).
    const QString buffer = formulaEditor_->toPlainText();
    const QTextCursor cursor = formulaEditor_->textCursor();
    const int start = std::clamp(cursor.selectionStart(), 0, static_cast<int>(buffer.size()));
    // The lower bound is start, so the selected length, end - start, cannot be negative.
    const int end = std::clamp(cursor.selectionEnd(), start, static_cast<int>(buffer.size()));
    QString inserted = QString::fromStdString(text);
    if (wrap) {
        // Taken from the copy of the old text, before the editor's contents are replaced below.
        inserted += buffer.mid(start, end - start);
        if (suffix != nullptr)
            inserted += QString::fromUtf8(suffix);
    }
    // The whole text is set anew, which loses the caret, so it is placed by hand afterwards. With
    // "U[] + V[]", the first three characters selected and SinButton pressed, inserted is "Sin(
    // U[] )", the formula becomes "Sin( U[] ) + V[]" and the caret goes to 0 + 10.
    formulaEditor_->setPlainText(buffer.left(start) + inserted + buffer.mid(end));
    QTextCursor caret = formulaEditor_->textCursor();
    caret.setPosition(start + static_cast<int>(inserted.size()));
    formulaEditor_->setTextCursor(caret);
    formulaEditor_->ensureCursorVisible();
    // The click may have moved the focus to a button; this lets the user type on in the formula.
    formulaEditor_->setFocus();
}

void DerivedScalarDialog::UseSelectedScalar() {
    const std::string name = SelectedText(scalarList_);
    if (!name.empty())
        InsertText(name + "[]", false);
}

// A false result keeps the dialog open with the entries as typed. The target definition is written
// to only after the last check, so a refused entry does not leave it half changed.
bool DerivedScalarDialog::Accept() {
    const std::string name = gui::TextOf(nameLine_);
    const std::string description = gui::TextOf(descriptionLine_);
    const std::string units = gui::TextOf(unitsLine_);
    if (name.empty()) {
        ShowError(this, gui::BoxKind::Plain, "You must provide a scalar name.");
        return false;
    }
    if (units.empty()) {
        ShowError(this, gui::BoxKind::Plain, "You must provide units for the new scalar.");
        return false;
    }
    const BaseDataSet_c* base = TheBaseDataSet();
    // A derived scalar may not take a base scalar's name. With no base data set open this test is
    // skipped.
    if (base != nullptr && base->FindScalar(name) != nullptr) {
        ShowError(this, gui::BoxKind::Warning,
                  FormatText("The scalar name '%s' is already used in the data file.  Please "
                             "provide a unique scalar name.",
                             name.c_str()));
        return false;
    }

    // An edited definition removed meanwhile is defined anew.
    ScalarDef_c* target = edited_;
    // Only addresses are compared, so a stale edited_ is never dereferenced. A null edited_,
    // meaning a new scalar, also ends up as a null target.
    if (std::none_of(ScalarDefs.begin(), ScalarDefs.end(),
                     [target](const auto& other) { return other.get() == target; }))
        target = nullptr;
    if (target == nullptr) {
        const auto same = std::find_if(ScalarDefs.begin(), ScalarDefs.end(),
                                       [&name](const auto& other) { return other->name == name; });
        if (same != ScalarDefs.end()) {
            const std::string question =
                FormatText("The derived scalar '%s' already exists. ", name.c_str()) +
                "Do you want to replace its definition?  If not, you will have to rename this "
                "derived scalar.";
            if (gui::ShowMessageBox(this, gui::BoxKind::Question, "Replace Scalar Definition",
                                    question, gui::BoxAnswer::Yes) != gui::BoxAnswer::Yes)
                return false;
            // The existing object becomes the target, so it is redefined in its place in the list
            // and no second entry of that name is added.
            target = same->get();
        }
    }

    // A layout without the formula editor counts as an empty formula and is refused below.
    const std::string formula = formulaEditor_ != nullptr ? gui::TextOf(formulaEditor_) : "";
    if (formula.empty()) {
        ShowError(this, gui::BoxKind::Plain,
                  "You must provide a function for calculating the new scalar.");
        return false;
    }

    // The check: syntax, and every scalar the formula names is a base scalar.
    const std::string check = "!\n{NAME}=" + name + "[\n{UNITS}=\"" + units + "\"\n{COMMENT}=\"" +
                              description + "\"\n{NUMRSCALARS}=0\n$\n" + formula + "\n#\n@\n";
    // The scalars used are not known yet, so this first record states {NUMRSCALARS}=0. Parsing it
    // fills CurrentProgram, from which the references are gathered for the real record.
    if (!ParseDefinition(check, true)) {
        CurrentProgram.clear();
        return false;
    }
    std::vector<std::string> references;
    references.reserve(CurrentProgram.size());
    // Each node's name is taken, in program order and with repeats, before the program is cleared.
    for (const auto& node : CurrentProgram)
        references.push_back(node->Name());
    CurrentProgram.clear();
    const std::string record = ComposeScalarRecord(name, units, description, formula, references);
    // A record the definition files could not read back would be lost: from
    // its "!" through its "@" it must fit the readers.
    if (record.size() - 1 > MaxRecordLength) {
        // One character of the record lies outside that span, so a record of MaxRecordLength + 1
        // characters still passes, and the length shown is also one less than the record's size.
        ShowError(this, gui::BoxKind::Plain,
                  FormatText("The definition of %s is %zu characters long; a definition may "
                             "hold at most %zu. Please shorten the formula or the texts.",
                             name.c_str(), record.size() - 1, MaxRecordLength));
        return false;
    }
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    // Logged before the second parse, so a record refused there can still be found in the log, cut
    // at 1100 bytes.
    ssDebugPrintf("%.1100s", record.c_str());
    // The second parse reads the very text that will be stored. Only a failure clears
    // CurrentProgram here; after success it is left as the parse made it when Define runs.
    if (!ParseDefinition(record, false)) {
        CurrentProgram.clear();
        return false;
    }

    // Owns a new definition until it joins the list, so the list never holds one that is not yet
    // filled in.
    std::unique_ptr<ScalarDef_c> created;
    if (target == nullptr) {
        created = std::make_unique<ScalarDef_c>();
        target = created.get();
    }
    target->name = name;
    target->Define(units, description, formula, record);
    if (created != nullptr)
        ScalarDefs.push_back(std::move(created));

    // The view and the file follow the list, so both come after the new definition has been added.
    RefreshScalarListView();
    WriteScalarDefs();
    return true;
}
