#pragma once

#include "server/id_object.h"
#include "server/pass_record.h"

#include "link/object_classes.h"

#include "ssclib/inf_array.h"
#include "ssclib/ss_string.h"

#include <cstdint>
#include <string>

class Operator_c;
class PlotOperator_c;
class RecordFile_c;
struct CreateObjectCmd;

// An object's edge list: edge i runs from point from[i] to point to[i].
struct DataEdges_t {
    int32_t* from = nullptr;
    int32_t* to = nullptr;
    int32_t count = 0;
};

// One row of the inspection tool's index read-out: a value (NaN when the row
// does not exist) with its name, units and description.
struct IJKRow_t {
    float value = 0.0f;
    ssString name;
    ssString units;
    ssString description;
};

// A visible thing built on loaded data. It carries a program-wide id and a
// name, knows its class, owns the operators attached to it and draws by
// letting each of them draw. Every object is in the object list from its
// construction to its destruction. Main thread only.
class AnalObject_c : public IdObject_c {
public:
    // Registers the name, or the first free of name " 2", name " 3" ...
    // (the object keeps the name asked for); throws ErrObject_Name when the
    // registry refuses. Joins the object list with the default scaling.
    AnalObject_c(const char* name, int32_t objectClass);
    ~AnalObject_c() override;

    // Lets every operator draw, in list order. An operator that fails with
    // a server or container error is reported, switched off and the front
    // end told (back-message 26); the interrupt passes through.
    virtual void Draw(PassRecord& pass);
    // The same in picking mode: failures are reported, nothing is switched off.
    virtual void DrawForPick(PassRecord& pass);
    // The coordinates of a data point; three NaN here.
    virtual void GetDataXYZ(int32_t index, float xyz[3]);
    // The quick drawing of outline-only redraws; nothing here.
    virtual void DrawOutline();
    virtual void SaveConfig(RecordFile_c& file, int context) = 0;
    virtual void ListForMacro() = 0;
    // The text the object is listed and saved under (a static buffer that the
    // next call overwrites).
    virtual const char* MacroName() = 0;
    // The operator factory: makes an operator of the type when the object's
    // class allows it, else returns null.
    virtual Operator_c* AddOperator(int32_t type);
    // Removes and destroys the operator: 1 when the object had it, else 0.
    virtual int RemoveOperator(int32_t operatorId);

    // The operator of this object with the id; throws ErrOperator_Find.
    Operator_c* GetOperator(int32_t operatorId);
    // The first operator of the type; throws ErrOperator_Find with the type.
    Operator_c* FindOperatorByType(int32_t type);

    int32_t GetObjectClass() const { return objectClass_; }
    int32_t GetScaling() const { return scaling_; }
    void SetScaling(int32_t scaling) { scaling_ = scaling; }
    // The attached operators in the order they were made. Operators add and
    // remove themselves.
    ssInfArray<Operator_c*>& Operators() { return operators_; }

protected:
    // Destroys the operators from the last to the first.
    void DestroyOperators();

private:
    void DrawOperators(PassRecord& pass, int mode);

    int32_t objectClass_;
    int32_t scaling_ = 1;
    ssInfArray<Operator_c*> operators_{25, nullptr};
};

// The base of the five kinds of objects: an object built on one data set of
// a data class. Joins the data-object list and its data set's object list.
class DataObject_c : public AnalObject_c {
public:
    // The data set must exist (callers have found it).
    DataObject_c(const char* name, int32_t dataClassId, int32_t objectClass, int32_t dataSetId);
    ~DataObject_c() override;

    // Back-message 25 {1, class, id, data set id, nine -1}.
    void Announce();

    // Back-message 22 with the object's name and then each switched-on
    // operator's; nothing when no operator is on.
    void ListForMacro() override;
    const char* MacroName() override;

    // The data access of operators, tools and picking. The kinds say what
    // key, frame and variable select; the base answers empty.
    virtual int DataSetIndex(int32_t dataSetId);
    virtual void GetScalarRange(const char* name, float* max, float* min);
    virtual void GetVectorRange(const char* name, float* max, float* min);
    virtual void ReleaseXYZ(int key, int frame);
    virtual float* AcquireXYZ(int key, int frame) = 0;
    virtual void ReleaseValues(int key, int variable);
    virtual float* AcquireValues(int key, int variable) = 0;
    virtual void ReleaseEdges(int frame) = 0;
    virtual DataEdges_t* AcquireEdges(int frame) = 0;
    virtual int32_t PointCount(int32_t dataSetId, int frame) = 0;
    // One value of AcquireValues (released again); NaN without values.
    virtual float GetValueAt(int key, int variable, int32_t index);
    // Three NaN rows with "N/A" texts here.
    virtual void GetIJKdata(int32_t index, IJKRow_t rows[3]);

    // The operator of this object with the id; throws ErrOperator_Find.
    Operator_c* GetOperator(int32_t operatorId) { return AnalObject_c::GetOperator(operatorId); }

    int32_t GetDataClassId() const { return dataClassId_; }
    int32_t GetDataSetId() const { return dataSetId_; }
    // The plot operators among the operators; they add and remove themselves.
    ssInfArray<PlotOperator_c*>& PlotOperators() { return plotOperators_; }
    // Why the outline could not be drawn when it was last tried; empty while it draws.
    std::string& OutlineFailure() { return outlineFailure_; }

private:
    int32_t dataClassId_;
    int32_t dataSetId_;
    ssInfArray<PlotOperator_c*> plotOperators_{25, nullptr};
    std::string outlineFailure_;
};

// The object with the id (first of the object list); throws ErrObject_Find.
AnalObject_c* FindObject(int32_t id);
// The same over the data-object list.
DataObject_c* FindDataObject(int32_t id);
// The objects in creation order.
int ObjectCount();
AnalObject_c* ObjectAt(int index);
int DataObjectCount();
DataObject_c* DataObjectAt(int index);

// The redraw's object passes: the outline of every data object, and the
// drawing of every object in the order of the object list. An outline whose
// data cannot be read is left out and told (server/undrawn_parts.h); the
// other outlines are drawn.
void DrawObjectOutlines();
void DrawObjects(PassRecord& pass);

// Command 40: a slice request goes to the slicer, an isosurface request is
// made by the data set's kind (the makers of the table of object kinds in
// place); every other class makes nothing. A server error while making an
// isosurface is reported (code 55, pop-up and log) and gives null.
AnalObject_c* CreateObject(const CreateObjectCmd& request);
// Command 49 and macro unloading: destroys the first object with the id;
// no such object does nothing.
void RemoveObject(int32_t id);

// The object selection: a key and the ids added under it.
// A new key empties the selection first; returns the new count.
int AddSelectedObject(int32_t key, int32_t id);
void ClearSelectedObjects();
int SelectedObjectCount();
int32_t SelectedObjectAt(int index);
int32_t SelectionKey();

// The scaling switch: set on every object and made the default of objects
// made later.
void SetObjectScaling(int32_t flag);
int32_t GetObjectScaling();
