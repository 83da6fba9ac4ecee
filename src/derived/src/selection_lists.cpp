/*
 * Forwards rebuild requests to one view held by a plain, non-owning pointer, so the view must be
 * unset before it is destroyed.
 */
#include "selection_lists.h"

namespace {
DefinitionListView* listView = nullptr;
}

void SetDefinitionListView(DefinitionListView* view) {
    listView = view;
}

DefinitionListView* TheDefinitionListView() {
    return listView;
}

void RefreshScalarListView() {
    if (listView != nullptr)
        listView->RefreshScalarList();
}

void RefreshVectorListView() {
    if (listView != nullptr)
        listView->RefreshVectorList();
}
