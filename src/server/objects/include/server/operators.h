#pragma once

#include "server/id_object.h"
#include "server/pass_record.h"

#include "link/back_messages.h"
#include "link/operator_options.h"
#include "ssclib/ss_string.h"

#include <array>
#include <cstdint>

class AnalObject_c;
class ColorBlock_c;
class DataObject_c;
class DataSet;
class RecordFile_c;

// Drawing modes of Draw and Plot.
enum OperatorDrawMode : int {
    OperatorDrawing = 0,
    OperatorPicking = 1,
    OperatorPreparing = 2, // compute what the drawing needs, draw nothing
};

// Variable kinds of a plot operator.
enum OperatorVariableKind : int32_t {
    VariableUnset = -1,
    VariableScalar = 0,
    VariableVector = 1,
    VariableNone = 2,
};

// The words of command 43 that carry an operator's option record (link/operator_options.h), and
// the reply of command 42.
using OperatorOptionWords = OptionWords;
using OperatorOptionsReply = OptionsReplyMsg;

// Something attached to an object that draws it one way. It joins its
// object's operator list and the global operator list when made and leaves
// them when destroyed; it starts switched off. Main thread only.
class Operator_c : public IdObject_c {
public:
    Operator_c(const char* name, AnalObject_c* object);
    ~Operator_c() override;

    // The kind's drawing of the data set handed, showing the variable;
    // nothing here. A plot operator's Draw hands its object's data set; an
    // operator drawn on no data set is handed null.
    virtual void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode);
    virtual AnalObject_c* GetAnalObject();
    // The operator's colour block; none here.
    virtual ColorBlock_c* GetColorBlock();
    // Binds another colour block (command 10); here only a debug-log line.
    virtual void NewColorBlock(int32_t blockId);
    // Makes a colour bar and returns its id; throws ErrObject_NoColorBar here.
    virtual int32_t MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // When switched on: Plot(null, "", pass, mode).
    virtual void Draw(PassRecord& pass, int mode);
    virtual void OnEnable() = 0;
    virtual void OnDisable() = 0;
    // Switch on (flag, then OnEnable) and off (flag, then OnDisable).
    virtual void Enable();
    virtual void Disable();
    // Whether the operator can give a scaled colour block now; 0 here.
    virtual int IsScalable();
    // Command 43's option record.
    virtual void SetOptions(const OperatorOptionWords& words) = 0;
    // Command 42: fills the option words after the four request words and
    // sends the reply as back-message 21.
    virtual void SendOptions(OperatorOptionsReply& reply) = 0;
    // Reads the operator's block (kOperatorBlock) after its start record.
    virtual void LoadConfig(RecordFile_c& file, int32_t type, int counter) = 0;
    virtual void SaveConfig(RecordFile_c& file, int context) = 0;
    // Back-message 22 with the macro name.
    virtual void ReportForMacro() = 0;

    // On the first call only: takes the type and sends back-message 27
    // {0, class, object id, type, id, name}.
    void Announce(int32_t type);
    // "    object::operator" in a static buffer that the next call overwrites.
    const char* MacroName();

    int32_t GetType() const { return type_; }
    AnalObject_c* GetObject() const { return object_; }
    // The object's name at construction, " -> " and the operator's name.
    const ssString& GetDisplayName() const { return displayName_; }
    int IsEnabled() const { return enabled_; }

private:
    int32_t type_ = -1;
    AnalObject_c* object_;
    ssString displayName_;
    int32_t enabled_ = 0;
};

// The base of every concrete operator: it draws a data object, showing one
// variable. It joins the data object's plot-operator list too.
class PlotOperator_c : public Operator_c {
public:
    PlotOperator_c(const char* name, DataObject_c* object);
    ~PlotOperator_c() override;

    // When switched on and the data set has the variable at the current
    // time (always for VariableNone): Plot(data set, variable, pass, mode),
    // with the object's data set looked up once here.
    void Draw(PassRecord& pass, int mode) override;
    // One user more (less) of the data set's frame list.
    void OnEnable() override;
    void OnDisable() override;
    void ReportForMacro() override;
    virtual DataObject_c* GetDataObject();

    const ssString& GetVariableName() const { return variableName_; }
    void SetVariableName(const char* name) { variableName_ = name; }
    int32_t GetVariableKind() const { return variableKind_; }
    void SetVariableKind(int32_t kind) { variableKind_ = kind; }

private:
    DataObject_c* dataObject_;
    ssString variableName_;
    int32_t variableKind_ = VariableUnset;
};

// Back-message 26: the operator's state (shown or not) on its object, with
// the data set and the variable it shows (-1: none).
void SendOperatorState(const Operator_c& op, int32_t shown, int32_t dataSetId = -1,
                       int32_t variableId = -1);

// The first operator of the global list with the id, or null.
Operator_c* FindOperator(int32_t id);
// How many operators there are.
int OperatorCount();

// The display name of an operator type: its kind's operator name
// (link/operator_names.h), "" for a type no kind has; the shapes name depends
// on the graphics window's width at the time.
const char* OperatorDisplayName(int32_t type);
// The name a kind is listed under (link/operator_names.h), long or short by
// the graphics window's width at the time.
const char* OperatorNameForWindow(int32_t type);

// Makes an operator of a kind on an object of one of the kind's classes,
// under the display name the factory hands it; null when the object is not
// of the kind's make. A maker attaches and announces the operator, as every
// operator constructor does. Each kind's row in the table of operator kinds
// (operator_kinds.h) names its maker.
using OperatorMakerFn = Operator_c* (*)(DataObject_c* object, const char* name);

// Makes an operator of the type on the object under a name of the caller's
// choosing (a data object's standard set names some of its operators itself);
// null when the object's class does not take the type.
Operator_c* MakeNamedOperator(DataObject_c* object, int32_t type, const char* name);

// The command handlers. Each finds the object (ErrObject_Find) and the
// operator (ErrOperator_Find) first; nothing changes before they throw.
void QueryOperatorOptions(int32_t requestWord, int32_t objectId, int32_t operatorId,
                          int32_t lastWord);
void SetOperatorOptions(int32_t objectId, int32_t operatorId, const OperatorOptionWords& words);
void SetOperatorVariable(int32_t objectId, int32_t operatorId, const char* name);
void SetOperatorState(int32_t objectId, int32_t operatorId, int32_t state);
Operator_c* AddObjectOperator(int32_t objectId, int32_t type);
int RemoveObjectOperator(int32_t objectId, int32_t operatorId);
// Command 9: an operator that exists makes a colour bar; false when no
// operator has the id.
bool MakeOperatorColorBar(int32_t operatorId, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Command 10 sub-type 7: an operator that exists binds the block.
void SetOperatorColorBlock(int32_t operatorId, int32_t blockId);
