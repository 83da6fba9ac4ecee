/*
 * Shows the derived scalars and vectors in two lists and turns the user's choices into changes of
 * ScalarDefs and VectorDefs, which hold the real state. A button or double-click maps the selected
 * entry back to a position in those vectors, the matching method changes the definition there, and
 * the lists are then rebuilt from it. Scalars and vectors are linked: putting a scalar in or out
 * of use also updates the vector dialog's name list and the vectors built on it. OK runs the
 * calculation and ends the program with its result, and Cancel ends it at once.
 */
#include "var_select_dialog.h"

#include <algorithm>

#include "calculation.h"
#include "definition_files.h"
#include "definitions.h"
#include "gui/application.h"
#include "gui/message_box.h"
#include "link/derived_exit_codes.h"
#include "messages.h"
#include "scalar_dialog.h"
#include "vector_dialog.h"

namespace {

// Set by the constructor once the layout has loaded and cleared by the destructor of that same
// dialog; a later dialog that loads takes its place.
DerivedVarSelectDialog* theSelectDialog = nullptr;

constexpr const char* SelectLayout = "DerivedVarSelectDialog";

std::string MissingScalarText(const char* kind, const std::string& name) {
    return std::string("You cannot use the ") + kind + " " + name +
           " as defined because not all of the" + " required scalars exist in the base data file.";
}

// The entry of a definition in its list: "*" before the name when in use.
QString EntryText(const std::string& name, int inUse) {
    // Speed in use becomes "*Speed"; SelectedIn strips the mark again to find the definition.
    return QString::fromStdString((inUse != 0 ? "*" : "") + name);
}

// The position of the first definition of the list whose name is the
// selected entry's text without its "*"; -1 for none.
template <class Definitions>
int SelectedIn(const gui::ListBox* list, const Definitions& definitions) {
    // Qt can have a current item that isn't selected, so both are asked for.
    if (list == nullptr || list->currentItem() == nullptr || !list->currentItem()->isSelected())
        return -1;
    std::string text = list->currentItem()->text().toStdString();
    if (!text.empty() && text.front() == '*')
        text.erase(0, 1);
    // The row can't serve as the position, because the list leaves out definitions that fail their
    // check. If the first of three is left out, row 0 shows position 1.
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [&text](const auto& d) { return d->name == text; });
    return found == definitions.end() ? -1 : static_cast<int>(found - definitions.begin());
}

// Rebuilds a list from the definitions that pass the check, keeping the
// selected row where it was (the first row when it no longer exists).
template <class Definitions, class Check>
void RefreshList(gui::ListBox* list, const Definitions& definitions, Check listed) {
    if (list == nullptr)
        return;
    // Read before clear(), which loses the current row.
    const int selected = list->currentRow();
    list->clear();
    for (const auto& definition : definitions)
        if (listed(*definition))
            list->addItem(EntryText(definition->name, definition->inUse));
    if (list->count() == 0)
        return;
    // It is the row that is kept, not the entry. With row 2 of three selected and one entry gone,
    // two rows remain, 2 is out of range and row 0 is taken; a row of -1 (none) also gives 0.
    list->setCurrentRow(selected >= 0 && selected < list->count() ? selected : 0);
}

// The kind is "Scalar" or "Vector": it goes into the caption as it is, and its first letter picks
// the lower-case word for the question. Only a Yes lets the removal go on.
bool AskToRemove(QWidget* parent, const char* kind) {
    const std::string caption = std::string("Remove ") + kind + " Definition";
    const std::string text = std::string("Are you sure you want to permanently remove this ") +
                             (kind[0] == 'S' ? "scalar" : "vector") + " definition?";
    return gui::ShowMessageBox(parent, gui::BoxKind::Question, caption, text,
                               gui::BoxAnswer::Yes) == gui::BoxAnswer::Yes;
}

} // namespace

DerivedVarSelectDialog* TheVarSelectDialog() {
    return theSelectDialog;
}

DerivedVarSelectDialog::DerivedVarSelectDialog(QWidget* parent, const std::string& archivePath)
    : DOkDialog_c(parent, archivePath, SelectLayout) {
    // Without its layout the dialog isn't registered and both list pointers stay null, which the
    // list helpers accept as nothing to show or select.
    if (!Loaded())
        return;
    theSelectDialog = this;
    SetDefinitionListView(this);
    scalarList_ = Control<gui::ListBox>("ScalarListBox");
    vectorList_ = Control<gui::ListBox>("VectorListBox");
    // A button the layout lacks is skipped. With the dialog as context object, Qt drops the
    // connection when the dialog is destroyed.
    auto bind = [this](const char* name, auto action) {
        if (gui::PushButton* button = Control<gui::PushButton>(name))
            QObject::connect(button, &QPushButton::clicked, this, action);
    };
    // The selection is read inside the lambda, at the time of the click.
    bind("ScalarUseButton", [this] { UseScalar(SelectedScalar()); });
    bind("ScalarEditButton", [this] { EditScalar(); });
    bind("ScalarRemoveButton", [this] { RemoveScalar(); });
    bind("ScalarDefButton", [this] { DefineScalar(); });
    bind("VectorUseButton", [this] { UseVector(SelectedVector()); });
    bind("VectorEditButton", [this] { EditVector(); });
    bind("VectorRemoveButton", [this] { RemoveVector(); });
    bind("VectorDefButton", [this] { DefineVector(); });
    if (scalarList_ != nullptr)
        QObject::connect(scalarList_, &QListWidget::itemDoubleClicked, this,
                         [this] { UseScalar(SelectedScalar()); });
    if (vectorList_ != nullptr)
        QObject::connect(vectorList_, &QListWidget::itemDoubleClicked, this,
                         [this] { UseVector(SelectedVector()); });
}

DerivedVarSelectDialog::~DerivedVarSelectDialog() {
    // Another dialog may have registered since, and its pointer must survive this destructor; the
    // same goes for the list view below.
    if (theSelectDialog == this)
        theSelectDialog = nullptr;
    if (TheDefinitionListView() == this)
        SetDefinitionListView(nullptr);
}

// The position is set only while the dialog is hidden, so raising an open one leaves it where the
// user has moved it.
void DerivedVarSelectDialog::Raise() {
    // Below the main window, which stays in sight above it.
    if (const QWidget* main = parentWidget(); main != nullptr && !isVisible())
        move(main->frameGeometry().left(), main->frameGeometry().bottom() + 24);
    ShowAndRaise();
}

void DerivedVarSelectDialog::RefreshScalarList() {
    RefreshList(scalarList_, ScalarDefs,
                [](const ScalarDef_c& definition) { return definition.RequiredScalarsExist(); });
}

void DerivedVarSelectDialog::RefreshVectorList() {
    RefreshList(vectorList_, VectorDefs,
                [](const VectorDef_c& definition) { return definition.ComponentsExist(); });
}

int DerivedVarSelectDialog::SelectedScalar() const {
    return SelectedIn(scalarList_, ScalarDefs);
}

int DerivedVarSelectDialog::SelectedVector() const {
    return SelectedIn(vectorList_, VectorDefs);
}

// An unknown name does nothing. A known one goes through UseScalar, with the same check and
// message as the button.
void DerivedVarSelectDialog::UseScalarByName(const std::string& name) {
    const auto found = std::find_if(ScalarDefs.begin(), ScalarDefs.end(),
                                    [&name](const auto& d) { return d->name == name; });
    if (found != ScalarDefs.end())
        UseScalar(static_cast<int>(found - ScalarDefs.begin()));
}

void DerivedVarSelectDialog::UseVectorByName(const std::string& name) {
    const auto found = std::find_if(VectorDefs.begin(), VectorDefs.end(),
                                    [&name](const auto& d) { return d->name == name; });
    if (found != VectorDefs.end())
        UseVector(static_cast<int>(found - VectorDefs.begin()));
}

void DerivedVarSelectDialog::UseScalar(int position) {
    // Also catches the -1 that SelectedScalar returns when nothing is selected.
    if (position < 0 || position >= static_cast<int>(ScalarDefs.size()))
        return;
    ScalarDef_c& definition = *ScalarDefs[static_cast<size_t>(position)];
    // The list shows only definitions that pass this check, but UseScalarByName can reach the
    // others too.
    if (!definition.RequiredScalarsExist()) {
        ReportMessage("Missing Scalar Error", MissingScalarText("scalar", definition.name));
        return;
    }
    if (definition.inUse != 0) {
        // Cleared before the vectors are looked at, because ComponentsExist depends on which
        // derived scalars are in use. The loop below repeats part of what RemoveScalarName does,
        // and is what covers the case of no vector dialog.
        definition.inUse = 0;
        if (DerivedVectorDialog* vectors = TheVectorDialog())
            vectors->RemoveScalarName(definition.name);
        // A vector built on the scalar cannot be computed without it.
        for (const auto& vector : VectorDefs)
            if (vector->inUse != 0 && !vector->ComponentsExist())
                vector->inUse = 0;
    } else {
        definition.inUse = 1;
        if (DerivedVectorDialog* vectors = TheVectorDialog())
            vectors->AddScalarName(definition.name);
    }
    // The vector list is rebuilt as well, since a scalar coming into use can let vectors built on
    // it appear, and one going out can hide them.
    RefreshScalarList();
    RefreshVectorList();
}

void DerivedVarSelectDialog::UseVector(int position) {
    if (position < 0 || position >= static_cast<int>(VectorDefs.size()))
        return;
    VectorDef_c& definition = *VectorDefs[static_cast<size_t>(position)];
    if (!definition.ComponentsExist()) {
        ReportMessage("Missing Scalar Error", MissingScalarText("vector", definition.name));
        return;
    }
    definition.inUse = definition.inUse != 0 ? 0 : 1;
    // Only this vector's mark has changed, so the scalar list is left alone.
    RefreshVectorList();
}

void DerivedVarSelectDialog::EditScalar() {
    const int position = SelectedScalar();
    if (position < 0)
        return;
    // The dialog gets a plain pointer; ScalarDefs keeps ownership of the definition.
    if (DerivedScalarDialog* dialog = TheScalarDialog())
        dialog->ShowFor(ScalarDefs[static_cast<size_t>(position)].get());
}

void DerivedVarSelectDialog::EditVector() {
    const int position = SelectedVector();
    if (position < 0)
        return;
    if (DerivedVectorDialog* dialog = TheVectorDialog())
        dialog->ShowFor(VectorDefs[static_cast<size_t>(position)].get());
}

void DerivedVarSelectDialog::DefineScalar() {
    if (DerivedScalarDialog* dialog = TheScalarDialog())
        dialog->ShowFor(nullptr);
}

void DerivedVarSelectDialog::DefineVector() {
    // Null means a new vector: the lines start blank and OK appends a definition.
    if (DerivedVectorDialog* dialog = TheVectorDialog())
        dialog->ShowFor(nullptr);
}

void DerivedVarSelectDialog::RemoveScalar() {
    const int position = SelectedScalar();
    // With nothing selected the question isn't asked.
    if (position < 0 || !AskToRemove(this, "Scalar"))
        return;
    // A definition in use goes out of use first, and the vectors built on it
    // with it.
    if (ScalarDefs[static_cast<size_t>(position)]->inUse != 0)
        UseScalar(position);
    // The position still holds after UseScalar, which changes flags but neither adds nor removes
    // definitions.
    ScalarDefs.erase(ScalarDefs.begin() + position);
    WriteScalarDefs();
    RefreshScalarList();
    // Vectors built on the removed scalar stay defined; the rebuilt list leaves them out while a
    // component is missing.
    RefreshVectorList();
}

// There is no step out of use first, as in RemoveScalar, because no other definition here is built
// on a vector.
void DerivedVarSelectDialog::RemoveVector() {
    const int position = SelectedVector();
    if (position < 0 || !AskToRemove(this, "Vector"))
        return;
    VectorDefs.erase(VectorDefs.begin() + position);
    WriteVectorDefs();
    RefreshVectorList();
}

bool DerivedVarSelectDialog::Accept() {
    // With nothing in use there is nothing to compute: the run would end without a word. It is
    // said, and the dialog stays for the choice.
    const auto inUse = [](const auto& definition) { return definition->inUse != 0; };
    // One definition in use, scalar or vector, is enough to go on.
    if (std::none_of(ScalarDefs.begin(), ScalarDefs.end(), inUse) &&
        std::none_of(VectorDefs.begin(), VectorDefs.end(), inUse)) {
        gui::ShowMessageBox(this, gui::BoxKind::Warning, "Nothing To Compute",
                            "No derived variable is in use. Put one in use with its Use button "
                            "or a double-click (its name then shows a leading \"*\"), or end "
                            "with Cancel.");
        return false;
    }
    hide();
    CalcStatusWindow_c* window = TheStatusWindow();
    // Calculate runs to its end before the program is told to exit, and its result becomes the
    // exit code. With no status window nothing is computed and the code is that of Cancel.
    EndProgram(window != nullptr ? window->Calculate() : kExitFinished);
    return true;
}

void DerivedVarSelectDialog::OnCancel() {
    hide();
    EndProgram(kExitFinished);
}

void DerivedVarSelectDialog::EndProgram(int code) {
    // Stored first, so ExitCode() gives the outcome even when there is no application object to
    // end.
    exitCode_ = code;
    if (gui::Application* application = gui::Application::Instance())
        application->Exit(code);
}
