#pragma once

// The lists from which the user chooses the definitions to compute (the
// selection dialog, in dialog mode).  Whatever changes the definitions asks
// them to be rebuilt; without a view nothing is shown and nothing is asked.

class DefinitionListView {
public:
    virtual ~DefinitionListView() = default;
    virtual void RefreshScalarList() = 0;
    virtual void RefreshVectorList() = 0;
};

// The process-wide view (null when there is none); setting null removes it.
void SetDefinitionListView(DefinitionListView* view);
DefinitionListView* TheDefinitionListView();

// Rebuild the view's list of that kind, when there is a view.
void RefreshScalarListView();
void RefreshVectorListView();
