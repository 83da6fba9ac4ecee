// The element table of a scheme: defining element types, finding them, and
// rebuilding the table from a scheme's files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tolix/element.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"

int TXScheme::DefineElement(const char* elementName, int baseId, int32_t count, int32_t members,
                            int timeFlag, int* idOut) {
    return DefineElement(elementName, baseId, count, members, timeFlag, 0, idOut);
}

// Creates a type, registers it in the table and then writes its definition to the file. Returns
// the element id, or -1 if any stage fails.
int TXScheme::DefineElement(const char* elementName, int baseId, int32_t count, int32_t members,
                            int timeFlag, int virtualFlag, int* idOut) {
    std::unique_ptr<mElement_c> element(new (std::nothrow) mElement_c());
    if (!element)
        return ErrorHandler("Mem Alloc Failed", "scheme3", __LINE__, TXGeneralError);
    element->SetErr(&err);
    mElement_c* raw = element.get();
    const size_t before = elements.size();
    // The table owns the element from the moment it is registered.
    pendingElement = std::move(element);
    const int id = raw->ConfigureElement(this, elementName, baseId, count, members, timeFlag,
                                         virtualFlag, idOut);
    // Does nothing after a successful registration, since AddElement has moved the element into
    // the table. Otherwise it frees the element.
    pendingElement.reset();
    // If the table did not grow, raw points to a deleted element, so this return must come before
    // any further use of raw.
    if (elements.size() == before)
        return -1;
    if (id < 0)
        return -1;
    return raw->AddElementToFile();
}

// Adds an element to the table and gives it its id. An element that is not the pending one is
// adopted by its raw pointer, so it must have been created with new and must not be deleted by the
// caller.
int TXScheme::AddElement(mElement_c* element) {
    if (element == nullptr)
        return -1;
    for (const auto& entry : elements)
        if (entry.get() == element || entry->name == element->name)
            return -1;
    try {
        if (pendingElement && pendingElement.get() == element)
            elements.push_back(std::move(pendingElement));
        else
            elements.emplace_back(element);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The id is the position in the table, and base ids refer to it, so entries must not be
    // removed or reordered.
    element->elementID = static_cast<int32_t>(elements.size()) - 1;
    return element->elementID;
}

int TXScheme::GetElementID(const char* elementName) {
    const char* wanted = elementName != nullptr ? elementName : "";
    for (size_t id = 0; id < elements.size(); ++id) {
        const std::string& typeName = elements[id]->name;
        // Types read from a file keep the "Element-" prefix in their name while newly defined ones
        // do not, so both forms are accepted: "Tri" finds "Tri" and "Element-Tri".
        if (typeName == wanted || (typeName.rfind("Element-", 0) == 0 &&
                                   typeName.compare(8, std::string::npos, wanted) == 0))
            return static_cast<int>(id);
    }
    return -1;
}

int TXScheme::AddElementToFile(int elementId) {
    mElement_c* element = GetElement(elementId);
    return element == nullptr ? -1 : element->AddElementToFile();
}

int TXScheme::DetermineElements() {
    // Appends one type read from the file, and only after it has been configured, so a failure
    // adds no entry for it.
    auto append = [this](const char* variableName) {
        std::unique_ptr<mElement_c> element(new (std::nothrow) mElement_c());
        if (!element)
            return ErrorHandler("Alloc Failed", "scheme3", __LINE__, TXGeneralError);
        element->SetErr(&err);
        if (element->ConfigureOldElement(variableName, this) != 1)
            return -1;
        element->elementID = static_cast<int32_t>(elements.size());
        elements.push_back(std::move(element));
        return 1;
    };
    // The points type goes in ahead of all others. Base ids in the file are table positions, so
    // the order of appending decides which type each id means.
    if (dimensions.GetDimID("NumberofPoints") >= 0 && append("NumberofPoints") == -1)
        return -1;
    for (int id = 0; id < GetNumVars(); ++id) {
        const TXVar_c* record = variables[static_cast<size_t>(id)].get();
        if (record != nullptr && std::strncmp(record->GetVarName(), "Element-", 8) == 0 &&
            append(record->GetVarName()) == -1)
            return -1;
    }
    // A chain of base types that loops or leaves the table is a corrupt file.
    for (const auto& element : elements)
        if (element->IntegrityCheck() != 1)
            return -1;
    for (auto& record : variables)
        if (record)
            record->ConfigureVarRecord();
    ReConfigureVectors();
    // Types that found their member variable by name in ConfigureOldElement keep it; the rest
    // search their own variable list.
    for (auto& element : elements)
        element->DetermineElementVarID();
    return 1;
}

int TXScheme::GetNumScalarsOnElement(int elementId) {
    mElement_c* element = GetElement(elementId);
    return element == nullptr ? -1 : element->GetNumScalars();
}

// Here n counts scalars from 0, not positions in the variable list. An unknown element id gives
// -1.
int TXScheme::GetVarIDforElementScalar(int elementId, int n) {
    mElement_c* element = GetElement(elementId);
    return element == nullptr ? -1 : element->GetVarIDforElementScalar(n);
}
