#include "objects/object_entries.h"

#include "gui/application.h"
#include "link/operator_names.h"
#include "link/operator_options.h"

#include <algorithm>

namespace {

std::vector<ObjectEntry_c*> allObjects;
int32_t selectedObjectId = -1;
int32_t shownObjectId = -1;

// How the panel lists an operator of a kind, by the kind asked for (labels and shapes are asked
// for by several); its name is the kind's list name (link/operator_names.h).
struct OperatorKindRow {
    int32_t dataKind;
    int32_t rowMask;
};

constexpr OperatorKindRow kOperatorKinds[kLastOperatorType + 1] = {
    {OperatorVector, 15},     // arrows
    {OperatorScalar, 5},      // coloured fields
    {OperatorScalar, 5},      // contours
    {OperatorNoVariable, 15}, // drape map
    {OperatorScalar, 1},      // labels
    {OperatorScalar, 1},      // labels
    {OperatorScalar, 1},      // labels
    {OperatorScalar, 1},      // labels
    {OperatorScalar, 1},      // labels
    {OperatorNoVariable, 15}, // particles
    {OperatorNoVariable, 15}, // map
    {OperatorNoVariable, 15}, // reference lines
    {OperatorScalar, 5},      // isosurface
    {OperatorScalar, 1},      // shapes
    {OperatorScalar, 1},      // shapes
    {OperatorScalar, 1},      // shapes
    {OperatorScalar, 1},      // shapes
    {OperatorVector, 5},      // stream lines
    {OperatorScalar, 3},      // coloured lines
    {OperatorNoVariable, 3},  // connections
    {OperatorNoVariable, 15}, // tags
};

int ScreenWidth() {
    gui::Application* application = gui::Application::Instance();
    return application ? application->ScreenSize().width() : 1280;
}

} // namespace

ObjectEntry_c::ObjectEntry_c(int32_t objectClass, const std::string& name, int32_t objectId,
                             int32_t dataSetId, OperatorList_c* panel)
    : class_(objectClass), name_(name), id_(objectId), dataSetId_(dataSetId), panel_(panel) {
    allObjects.push_back(this);
}

ObjectEntry_c::~ObjectEntry_c() {
    if (panel_ && panel_->Shown() == &operators_)
        panel_->SetOperators(nullptr, nullptr);
    allObjects.erase(std::remove(allObjects.begin(), allObjects.end(), this), allObjects.end());
    operators_.clear();
}

const std::vector<ObjectEntry_c*>& ObjectEntry_c::All() {
    return allObjects;
}

int ObjectEntry_c::ShowOperators() {
    if (id_ == shownObjectId && panel_)
        panel_->SetOperators(&operators_, &firstRow_);
    return 1;
}

int ObjectEntry_c::CountOfKind(int32_t kind) const {
    return static_cast<int>(std::count_if(operators_.begin(), operators_.end(),
                                          [kind](const auto& op) { return op->Kind() == kind; }));
}

void ObjectEntry_c::AddOperator(int32_t kind, int32_t operatorId, const std::string& name) {
    if (kind < 0 || kind > kLastOperatorType)
        return;
    const OperatorKindRow& row = kOperatorKinds[kind];
    const int32_t stored = OperatorTypeMade(kind);
    // Shapes are listed under the name the server gave them: on a particle set they plot the
    // particles.
    const std::string listName =
        stored == OperatorShapes ? name : OperatorNameForWidth(kind, ScreenWidth());
    auto entry = std::make_unique<OperatorEntry_c>(listName, row.dataKind, row.rowMask, stored,
                                                   operatorId, dataSetId_, this);
    // Operators of one kind stay together, in the order they were announced.
    auto last = std::find_if(operators_.rbegin(), operators_.rend(),
                             [stored](const auto& op) { return op->Kind() == stored; });
    operators_.insert(last == operators_.rend() ? operators_.end() : last.base(), std::move(entry));
    ShowOperators();
}

void ObjectEntry_c::RemoveOperator(int32_t, int32_t operatorId) {
    // Take the entries out first, so that the panel never sees a half-removed one.
    OperatorEntries removed;
    for (auto it = operators_.begin(); it != operators_.end();) {
        if ((*it)->OperatorId() == operatorId) {
            removed.push_back(std::move(*it));
            it = operators_.erase(it);
        } else {
            ++it;
        }
    }
    if (panel_)
        for (const auto& entry : removed)
            panel_->Forget(entry.get());
    removed.clear();
    ShowOperators();
}

void ObjectEntry_c::UpdateOperator(int32_t, int32_t operatorId, int32_t setFlag, int32_t dataSetId,
                                   int32_t variableId, int isSelected) {
    OperatorEntry_c* entry = FindOperator(operatorId);
    if (!entry)
        return;
    if (setFlag != 0)
        entry->SetVariable(dataSetId, variableId, isSelected);
    else
        entry->Clear();
    if (isSelected && panel_)
        panel_->SetOperators(&operators_, &firstRow_);
}

OperatorEntry_c* ObjectEntry_c::FindOperator(int32_t operatorId) const {
    for (const auto& op : operators_)
        if (op->OperatorId() == operatorId)
            return op.get();
    return nullptr;
}

ObjectEntry_c* FindObjectEntry(int32_t objectId) {
    for (ObjectEntry_c* object : allObjects)
        if (object->Id() == objectId)
            return object;
    return nullptr;
}

OperatorEntry_c* FindOperatorEntry(int32_t operatorId) {
    for (ObjectEntry_c* object : allObjects)
        if (OperatorEntry_c* entry = object->FindOperator(operatorId))
            return entry;
    return nullptr;
}

int32_t SelectedObjectId() {
    return selectedObjectId;
}

int32_t ShownObjectId() {
    return shownObjectId;
}

void SetSelectedObjectId(int32_t objectId) {
    selectedObjectId = objectId;
}

void SetShownObjectId(int32_t objectId) {
    shownObjectId = objectId;
}
