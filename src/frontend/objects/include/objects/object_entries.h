#pragma once

// The front end's records of the server's data objects, each with its operators, and the
// registry of every record made: the objects the server announced, whatever class lists them.

#include "objects/operator_panel.h"

#include <cstdint>
#include <string>
#include <vector>

class ObjectEntry_c {
public:
    ObjectEntry_c(int32_t objectClass, const std::string& name, int32_t objectId, int32_t dataSetId,
                  OperatorList_c* panel);
    virtual ~ObjectEntry_c();
    ObjectEntry_c(const ObjectEntry_c&) = delete;
    ObjectEntry_c& operator=(const ObjectEntry_c&) = delete;

    int32_t GetClass() const { return class_; }
    // Hands the operators to the panel when this is the shown object.
    int ShowOperators();
    int CountOfKind(int32_t kind) const;
    void AddOperator(int32_t kind, int32_t operatorId, const std::string& name);
    void RemoveOperator(int32_t kind, int32_t operatorId);
    void UpdateOperator(int32_t kind, int32_t operatorId, int32_t setFlag, int32_t dataSetId,
                        int32_t variableId, int isSelected);
    OperatorEntry_c* FindOperator(int32_t operatorId) const;

    const std::string& Name() const { return name_; }
    int32_t Id() const { return id_; }
    int32_t DataSetId() const { return dataSetId_; }
    OperatorEntries& Operators() { return operators_; }
    int32_t FirstRow() const { return firstRow_; }

    // Every object entry, in the order made.
    static const std::vector<ObjectEntry_c*>& All();

private:
    int32_t class_;
    std::string name_;
    int32_t id_;
    int32_t dataSetId_;
    OperatorEntries operators_;
    int32_t firstRow_ = 0;
    OperatorList_c* panel_;
};

ObjectEntry_c* FindObjectEntry(int32_t objectId);
OperatorEntry_c* FindOperatorEntry(int32_t operatorId);

// The selected object (-1 when none) and the object whose operators were shown last.
int32_t SelectedObjectId();
int32_t ShownObjectId();
void SetSelectedObjectId(int32_t objectId);
void SetShownObjectId(int32_t objectId);
