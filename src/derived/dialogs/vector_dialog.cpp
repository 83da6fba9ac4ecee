/*
 * Lets the user define or change a vector by naming it and choosing three component scalars.
 * ShowFor fills the lines and remembers which definition is edited, the component buttons copy the
 * selected scalar into a line, and Accept checks everything before it touches VectorDefs, then
 * refreshes the view and writes the file. The scalar list isn't filled here: callers add and
 * remove names as scalars come in and out of use.
 */
#include "vector_dialog.h"

#include <QListWidget>

#include <algorithm>

#include "definition_files.h"
#include "definitions.h"
#include "gui/message_box.h"
#include "selection_lists.h"

namespace {

DerivedVectorDialog* vectorDialog = nullptr;

} // namespace

DerivedVectorDialog* TheVectorDialog() {
    return vectorDialog;
}

DerivedVectorDialog::DerivedVectorDialog(QWidget* parent, const std::string& archivePath)
    : DOkDialog_c(parent, archivePath, "DerivedVectorDialog") {
    // A dialog without its layout never becomes TheVectorDialog(), and its control pointers aren't
    // looked up.
    if (Loaded() == 0)
        return;
    vectorDialog = this;
    nameLine_ = Control<gui::EditLine>("NameEditLine");
    xLine_ = Control<gui::EditLine>("XScalarEditLine");
    yLine_ = Control<gui::EditLine>("YScalarEditLine");
    zLine_ = Control<gui::EditLine>("ZScalarEditLine");
    scalarList_ = Control<gui::ListBox>("ScalarList");
    const std::pair<const char*, gui::EditLine*> buttons[] = {
        {"XScalarButton", xLine_}, {"YScalarButton", yLine_}, {"ZScalarButton", zLine_}};
    // The capture is written "line = line" because C++17 doesn't let a lambda capture a structured
    // binding by name.
    for (const auto& [name, line] : buttons)
        if (gui::PushButton* button = Control<gui::PushButton>(name))
            connect(button, &QPushButton::clicked, this,
                    [this, line = line] { CopySelectedScalar(line); });
}

DerivedVectorDialog::~DerivedVectorDialog() {
    if (vectorDialog == this)
        vectorDialog = nullptr;
}

// Appends without looking for the same name, and RemoveScalarName takes out one entry, so each add
// needs one matching removal.
void DerivedVectorDialog::AddScalarName(const std::string& name) {
    if (scalarList_ != nullptr)
        scalarList_->addItem(QString::fromStdString(name));
}

void DerivedVectorDialog::RemoveScalarName(const std::string& name) {
    if (scalarList_ != nullptr) {
        const QString text = QString::fromStdString(name);
        for (int row = 0; row < scalarList_->count(); ++row) {
            if (scalarList_->item(row)->text() == text) {
                // takeItem hands the item over to the caller, who must delete it.
                delete scalarList_->takeItem(row);
                break;
            }
        }
    }
    // Runs even without a list. The vectors only go out of use; their definitions stay.
    for (const auto& vector : VectorDefs)
        if (vector->inUse != 0 && (vector->x == name || vector->y == name || vector->z == name))
            vector->inUse = 0;
}

void DerivedVectorDialog::CopySelectedScalar(gui::EditLine* line) {
    const std::string name = SelectedText(scalarList_);
    // With no scalar selected, the line keeps its text.
    if (line != nullptr && !name.empty())
        gui::SetText(line, name);
}

void DerivedVectorDialog::ShowFor(VectorDef_c* definition) {
    // Not owned, and it may be removed from VectorDefs while the dialog is open; Accept looks it
    // up again before using it.
    edited_ = definition;
    const std::pair<gui::EditLine*, std::string> fills[] = {
        {nameLine_, definition != nullptr ? definition->name : ""},
        {xLine_, definition != nullptr ? definition->x : ""},
        {yLine_, definition != nullptr ? definition->y : ""},
        {zLine_, definition != nullptr ? definition->z : ""}};
    for (const auto& [line, text] : fills)
        if (line != nullptr)
            gui::SetText(line, text);
    ShowAndRaise();
}

bool DerivedVectorDialog::Accept() {
    const std::string name = gui::TextOf(nameLine_);
    const std::string x = gui::TextOf(xLine_);
    const std::string y = gui::TextOf(yLine_);
    const std::string z = gui::TextOf(zLine_);
    auto refuse = [this](const std::string& text) {
        gui::ShowMessageBox(this, gui::BoxKind::Plain, "Vector Definition Error", text);
        return false;
    };
    if (name.empty())
        return refuse("You must provide a Vector name.");
    const std::pair<const char*, const std::string*> components[] = {
        {"X", &x}, {"Y", &y}, {"Z", &z}};
    // A loop of its own, so an empty component is reported before an unknown one: with X "Gust"
    // and Z empty, the message is about Z.
    for (const auto& [axis, component] : components)
        if (component->empty())
            return refuse(std::string("You must provide an scalar for the ") + axis +
                          " component of the new Vector.");
    for (const auto& [axis, component] : components)
        if (!IsComponentScalar(*component))
            return refuse(std::string("The ") + axis +
                          " component scalar name doesn't exist. Please select one from the list "
                          "of scalars provided.");

    // A record that would not read back as this vector is refused (with its
    // own message) rather than stored.
    const std::string record = ComposeVectorRecord(name, x, y, z);
    if (record.empty())
        return false;

    // An edited definition removed meanwhile is defined anew.
    VectorDef_c* target = edited_;
    // Compares addresses only and doesn't read through the pointer. Null, for a new vector,
    // matches no entry either.
    if (std::none_of(VectorDefs.begin(), VectorDefs.end(),
                     [target](const auto& vector) { return vector.get() == target; }))
        target = nullptr;
    if (target == nullptr) {
        // The vector holds unique_ptrs, so growing it doesn't move the definitions that others
        // point to.
        VectorDefs.push_back(std::make_unique<VectorDef_c>());
        target = VectorDefs.back().get();
    }
    // The inUse flag isn't touched, so an edited vector stays in or out of use as before.
    target->name = name;
    target->x = x;
    target->y = y;
    target->z = z;
    target->record = record;

    RefreshVectorListView();
    WriteVectorDefs();
    return true;
}
