/*
 * Manages the life of data sets, looks up their variables and attached objects, saves and reloads
 * derived-variable definitions, and keeps the bounds of maps. A data set enters the model's list
 * in its constructor and leaves it in its destructor, and the lookups by id and the loader work on
 * that list. Loading picks a data set by file, name and kind, passes each definition to a service
 * hook, and runs the collected definitions once the block has ended. Hooks may be null, so each is
 * tested before it is called. Name lookups that throw are the base for gentler ones that return
 * null or -1.
 */
#include "server/data_set.h"

#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/coordinate_systems.h"
#include "server/data_file.h"
#include "server/data_model.h"
#include "server/data_model_services.h"
#include "server/data_variables.h"
#include "server/message_output.h"
#include "server/model_sync.h"
#include "server/server_errors.h"

#include "link/record_file.h"
#include "link/scene_format.h"

#include "ssclib/debug_log.h"
#include "tolix/text_sizes.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstring>
#include <string>

using namespace scene_tags;

namespace {

// Longest texts taken from a data set's configuration block.
constexpr size_t kBlockNameSize = TXNameSize;
constexpr size_t kDefinitionSize = 2501;

ssInfArray<DataSet*>& DataSets() {
    return DataModel::Current().dataSets;
}

// Turns null into an empty string, so the C string functions below can take names that may be
// null.
const char* Text(const char* text) {
    return text ? text : "";
}

// A null name and an empty one count as equal.
bool SameName(const char* a, const char* b) {
    return std::strcmp(Text(a), Text(b)) == 0;
}

// A saved name also stands for "<name>_<digit>...": numbered variables of a
// later run of the same model.
bool ExtendsName(const char* candidate, const char* name) {
    // The name must not be null here; callers pass it through Text first.
    const size_t length = std::strlen(name);
    const char* text = Text(candidate);
    // The extra 2 ensures that an underscore and one more character exist before they are read.
    // For "rho", the candidates "rho_2" and "rho_2b" match, while "rho_", "rho_x" and "rho2" do
    // not. The cast is needed because isdigit is undefined for negative char values.
    return std::strlen(text) >= length + 2 && std::strncmp(text, name, length) == 0 &&
           text[length] == '_' && std::isdigit(static_cast<unsigned char>(text[length + 1]));
}

template <class Var> bool AnyQualifies(ssInfArray<Var*>& vars, const char* name) {
    for (int i = 0; i < vars.Count(); ++i) {
        const char* candidate = vars[i]->GetName();
        if (SameName(candidate, name) || ExtendsName(candidate, name))
            return true;
    }
    return false;
}

// An exact match anywhere in the list wins over a numbered one, which is why the list is walked
// twice. With T_1 and T loaded, "T" stays "T"; with T_1 and T_2 it becomes "T_1", the first in
// list order. An exact match returns the caller's own pointer, the other outcomes a pointer into
// result. A name that matches nothing comes back unchanged.
template <class Var>
const char* Resolve(ssInfArray<Var*>& vars, const char* name, std::string& result) {
    result = Text(name);
    for (int i = 0; i < vars.Count(); ++i)
        if (SameName(vars[i]->GetName(), name))
            return name;
    for (int i = 0; i < vars.Count(); ++i) {
        if (ExtendsName(vars[i]->GetName(), Text(name))) {
            result = vars[i]->GetNameText();
            break;
        }
    }
    return result.c_str();
}

// An unknown id gives an empty name, not an error.
template <class Var> void NameOf(ssInfArray<Var*>& vars, ssString& out, int id) {
    for (int i = 0; i < vars.Count(); ++i) {
        if (vars[i]->GetId() == id) {
            out = vars[i]->GetNameText();
            return;
        }
    }
    out = "";
}

void WriteText(RecordFile_c& file, int tag, const char* text) {
    // The length counts the terminating zero, so "abc" is written as 4 bytes. It is capped at
    // 65535, which leaves room for 65534 characters; the copy below gives a shortened text its own
    // terminator.
    const size_t length = std::min<size_t>(std::strlen(Text(text)) + 1, 0xFFFF);
    std::string copy(Text(text), length - 1);
    file.WriteRecord(tag, RecordBytes, static_cast<int>(length), copy.c_str());
}

} // namespace

// ---- Construction and destruction ---------------------------------------------------------

DataSet::DataSet(DataSetKind kind, const char* name, DataFile* file, Dataclass* dataClass,
                 int32_t indexInFile)
    : IdObject_c(name), kind_(kind), dataClass_(dataClass), dataFile_(file),
      indexInFile_(indexInFile) {
    DataSets().Append(this);
    // The hook runs before any derived constructor body, so at this point the object behaves as a
    // plain DataSet and virtual calls do not reach derived classes.
    if (auto made = ModelServices().dataSetMade)
        made(this);
}

DataSet::~DataSet() {
    // The objects deleted next must not edit the attached list.
    destroying_ = 1;
    if (auto destroy = ModelServices().destroyObject) {
        for (int i = 0; i < attached_.Count(); ++i)
            destroy(attached_[i]);
    }
    attached_.Clear();

    // The data set leaves the list before the hook below is told, so a lookup by id from there no
    // longer finds it. Its variables, coordinate system and frames still exist at that moment.
    ssInfArray<DataSet*>& all = DataSets();
    for (int i = 0; i < all.Count(); ++i) {
        if (all[i] == this) {
            all.RemoveAt(i);
            break;
        }
    }
    if (auto gone = ModelServices().dataSetGone)
        gone(this);
    for (int i = 0; i < scalars_.Count(); ++i)
        delete scalars_[i];
    scalars_.Clear();
    for (int i = 0; i < vectors_.Count(); ++i)
        delete vectors_[i];
    vectors_.Clear();
    delete coord_;
    coord_ = nullptr;
    // The registration refers to the frame list: it goes first.
    registration_ = nullptr;
    frames_ = nullptr;
}

// The data set owns its coordinate system and deletes the old one when it takes another. Passing
// the one it already holds must change nothing, or the object would be deleted and then kept.
void DataSet::SetCoordSystem(Coord_c* coord) {
    if (coord == coord_)
        return;
    delete coord_;
    coord_ = coord;
}

DataSet* DataSet::Find(int id) {
    // A negative id is never searched for and goes straight to the error.
    if (id >= 0) {
        ssInfArray<DataSet*>& all = DataSets();
        for (int i = 0; i < all.Count(); ++i)
            if (all[i]->GetId() == id)
                return all[i];
    }
    throw ErrData_NoScheme(__FILE__, __LINE__, id);
}

const ssInfArray<DataSet*>& DataSet::All() {
    return DataSets();
}

// ---- Variables ----------------------------------------------------------------------------

int DataSet::FindScalarIndex(const char* name) {
    for (int i = 0; i < scalars_.Count(); ++i)
        if (SameName(scalars_[i]->GetName(), name))
            return i;
    throw ErrData_NoScalar(__FILE__, __LINE__, Text(name));
}

int DataSet::FindVectorIndex(const char* name) {
    for (int i = 0; i < vectors_.Count(); ++i)
        if (SameName(vectors_[i]->GetName(), name))
            return i;
    throw ErrData_NoVector(__FILE__, __LINE__, Text(name));
}

// An unknown vector name throws out of the index lookup, and the three outputs then stay
// untouched.
void DataSet::GetVectorComponents(const char* vectorName, ssString& x, ssString& y, ssString& z) {
    DataVector* vector = vectors_[FindVectorIndex(vectorName)];
    x = vector->xName;
    y = vector->yName;
    z = vector->zName;
}

// Looks among the scalars for 0 and the vectors for 1; any other value of which gives null. The
// exceptions of the index lookups are absorbed here, so callers test for null instead of catching.
DataVar* DataSet::FindVar(const char* name, int which) {
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    try {
        if (which == 0)
            return scalars_[FindScalarIndex(name)];
        if (which == 1)
            return vectors_[FindVectorIndex(name)];
    } catch (ErrData_NoScalar&) {
    } catch (ErrData_NoVector&) {
    }
    return nullptr;
}

void DataSet::GetVarFrameId(FrameId* out, const char* name, int which) {
    DataVar* var = FindVar(name, which);
    FrameList_c* frames = frames_.Get();
    // Only a variable that changes with time takes the id of the current frame. An unknown
    // variable, one fixed in time, or a data set without frames gets 0.
    if (frames != nullptr && var != nullptr && var->timeVarying) {
        frames->GetFrameId(out, frames->GetCurrentIndex());
        return;
    }
    *out = 0;
}

void DataSet::GetScalarName(ssString& out, int id) {
    NameOf(scalars_, out, id);
}

void DataSet::GetVectorName(ssString& out, int id) {
    NameOf(vectors_, out, id);
}

int DataSet::GetScalarId(const char* name) {
    for (int i = 0; i < scalars_.Count(); ++i)
        if (SameName(scalars_[i]->GetName(), name))
            return scalars_[i]->GetId();
    return -1;
}

// Gives -1 for an unknown name, as GetScalarId does, but gets there by catching the error of the
// index lookup.
int DataSet::GetVectorId(const char* name) {
    try {
        return vectors_[FindVectorIndex(name)]->GetId();
    } catch (ErrData_NoVector&) {
        return -1;
    }
}

const char* DataSet::ResolveScalarName(const char* name) {
    // The text may live in a string shared by the whole model, so the pointer holds only until the
    // next scalar name is resolved, for whichever data set. Vectors use a string of their own, so
    // one resolved scalar and one resolved vector can be used side by side.
    return Resolve(scalars_, name, DataModel::Current().resolvedScalar);
}

const char* DataSet::ResolveVectorName(const char* name) {
    return Resolve(vectors_, name, DataModel::Current().resolvedVector);
}

// Each name may be met by a scalar or a vector, exactly or in its numbered form. An empty list of
// names is met by any data set.
int DataSet::HasVariables(const ssInfArray<ssString>& names) {
    for (int i = 0; i < names.Count(); ++i) {
        const char* name = Text(names[i]);
        if (!AnyQualifies(scalars_, name) && !AnyQualifies(vectors_, name))
            return 0;
    }
    return 1;
}

// ---- Attached objects ---------------------------------------------------------------------

AnalObject_c* DataSet::FindObject(int objectClass) {
    // Only this hook can tell the class of an attached object, so without it the search finds
    // nothing. Otherwise the first attached object of the class is returned.
    auto classOf = ModelServices().objectClass;
    if (classOf == nullptr)
        return nullptr;
    for (int i = 0; i < attached_.Count(); ++i)
        if (classOf(attached_[i]) == objectClass)
            return attached_[i];
    return nullptr;
}

void DataSet::DetachObject(AnalObject_c* object) {
    // The destructor is still walking the attached list by index; removing an entry now would
    // shift the rest and make it pass over some of them.
    if (destroying_)
        return;
    for (int i = 0; i < attached_.Count(); ++i) {
        if (attached_[i] == object) {
            attached_.RemoveAt(i);
            return;
        }
    }
}

// ---- Configuration ------------------------------------------------------------------------

void DataSet::SaveConfig(RecordFile_c& file) {
    // The block id has room for the low 16 bits of the kind only; the full value follows in a
    // record of its own.
    const int blockId = static_cast<int32_t>(kind_) & 0xFFFF;
    const int counter = file.WriteBlockStart(kDataSetDerivedBlock, blockId);
    // The name has to come before the kind and the definitions: the loader selects a data set by
    // name, checks that choice against the kind, and gives the definitions that follow to the
    // result.
    WriteText(file, data_set::Name, GetNameText());
    const auto kind = static_cast<int32_t>(kind_);
    file.WriteRecord(data_set::Kind, RecordInt32, sizeof kind, &kind);
    const int32_t id = GetId();
    file.WriteRecord(data_set::Id, RecordInt32, sizeof id, &id);
    for (int i = 0; i < scalars_.Count(); ++i) {
        const DataScalar* scalar = scalars_[i];
        // Variables without a derived index or without a definition text are left out, since there
        // is nothing to calculate them from again.
        if (scalar->derivedIndex >= 0 && scalar->definition.Length() > 0)
            WriteText(file, data_set::DerivedScalar, scalar->definition);
    }
    for (int i = 0; i < vectors_.Count(); ++i) {
        const DataVector* vector = vectors_[i];
        if (vector->derivedIndex >= 0 && vector->definition.Length() > 0)
            WriteText(file, data_set::DerivedVector, vector->definition);
    }
    file.WriteBlockEnd(kDataSetDerivedBlock, blockId, counter);
}

namespace {

// A data set's block that holds a block, or that the data end in.
void TellNoEndCode(RecordFile_c& file) {
    file.SetErrorFlag();
    msgprintf(0, 0, "File '%s' is corupt. Expected endcode not found.\n", file.Path());
}

} // namespace

// The kind and counter identify the block being read and are needed to find its matching end when
// reading is given up halfway. The variable current carries the chosen data set from the name
// record to the definitions after it. Errors of type quorErr are reported here and do not reach
// the caller.
void LoadDerivedBlock(RecordFile_c& file, int16_t kind, int16_t counter, DataFile* dataFile) {
    DataSet* current = nullptr;
    const DataModelServices& services = ModelServices();
    try {
        BlockRecords records(file);
        for (const auto& [tag, type, length, data] : records) {
            switch (tag) {
            case data_set::Name: {
                if (type != RecordBytes)
                    break;
                char name[kBlockNameSize];
                RecordCopyText(type, length, data, name, sizeof name);
                // Only a data set of the file just loaded takes the block.
                current = nullptr;
                const ssInfArray<DataSet*>& all = DataSet::All();
                for (int i = 0; i < all.Count(); ++i) {
                    if (all[i]->GetDataFile() == dataFile && SameName(all[i]->GetName(), name)) {
                        current = all[i];
                        break;
                    }
                }
                break;
            }
            case data_set::Kind: {
                // The kind of data set, 0 discrete to 4 layered mesh.
                constexpr ConfigField kKind{
                    data_set::Kind, "kind",
                    field_range::Between(static_cast<int32_t>(DataSetKind::Discrete),
                                         static_cast<int32_t>(DataSetKind::TIN))};
                int32_t value = 0;
                // A record that does not hold one 32-bit integer is passed over, and the choice
                // made by name stands.
                if (!RecordTake(type, length, data, RecordInt32, &value, 1))
                    break;
                if (!TakeConfigNumber(file,
                                      std::string("the data-set block of data file '") +
                                          dataFile->GetNameText() + "'",
                                      kKind, value))
                    return;
                // A data set with the right name but another kind is dropped. A definition that
                // follows then finds no data set and ends the load with a message.
                if (current != nullptr && current->GetKind() != static_cast<DataSetKind>(value))
                    current = nullptr;
                break;
            }
            case data_set::DerivedScalar:
            case data_set::DerivedVector: {
                if (type != RecordBytes)
                    break;
                char definition[kDefinitionSize];
                RecordCopyText(type, length, data, definition, sizeof definition);
                const bool scalar = tag == data_set::DerivedScalar;
                // One definition without a data set gives up the whole rest of the block, so this
                // return also bypasses the run of pending definitions at the end.
                if (current == nullptr) {
                    file.SetErrorFlag();
                    file.SkipToBlockEnd(kDataSetDerivedBlock, kind, counter);
                    msgprintf(0, 0,
                              scalar ? "Unable to find correct data set for derived scalar "
                                       "defined in %s.\n"
                                     : "Unable to find correct data set for derived vector "
                                       "defined in %s.\n",
                              file.Path());
                    return;
                }
                // The hook only receives the definition at this point; the calculation is started
                // after the last record. Without a hook the definition is logged and reading goes
                // on.
                auto add = scalar ? services.addPendingScalar : services.addPendingVector;
                if (add != nullptr)
                    add(current, definition);
                else
                    ssDebugPrintf("Derived variables are not available: '%s' of %s is not made",
                                  definition, current->GetNameText());
                break;
            }
            // These blocks hold no inner blocks, so a new start means that the end of this one is
            // lacking.
            case RecordBlockStart:
                TellNoEndCode(file);
                return;
            // Other tags, such as the saved id, have no effect on loading.
            default:
                break;
            }
        }
        // The loop stops both at the block's end and where the data run out; only the second is an
        // error.
        if (records.End() == RecordEndOfData) {
            TellNoEndCode(file);
            return;
        }
        // Runs once for the whole block, after all its definitions have been handed over. A
        // negative result marks the file as faulty but does not stop the load.
        if (services.runPending != nullptr && services.runPending() < 0)
            file.SetErrorFlag();
    } catch (quorErr& error) {
        // Moves past the rest of the block first, so that reading can go on behind it.
        file.SkipToBlockEnd(kDataSetDerivedBlock, kind, counter);
        file.SetErrorFlag();
        error.Report();
    }
}

// ---- Selection of the data browser --------------------------------------------------------

void SelectScalar(const char* name) {
    // A null name clears the selection.
    DataModel::Current().selectedScalar = Text(name);
}

const char* GetSelectedScalar() {
    return DataModel::Current().selectedScalar.c_str();
}

void SelectVector(const char* name) {
    DataModel::Current().selectedVector = Text(name);
}

const char* GetSelectedVector() {
    const std::string& selected = DataModel::Current().selectedVector;
    // No selection gives null here, whereas GetSelectedScalar returns an empty string; callers
    // must treat the two differently.
    return selected.empty() ? nullptr : selected.c_str();
}

// Joins a newly read box to the stored one and marks the bounds as known, which the map's
// GetBounds and SetBounds rely on.
void DataSet::WidenBounds(const CubeBounds& read) {
    bounds_.Widen(read);
    boundsSet_ = 1;
}

// Copies whatever is stored without looking at boundsSet_, so the caller has to check that first,
// as MapDataSet::GetBounds does.
void DataSet::CopyBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                         float& zmin) const {
    xmax = bounds_.xmax;
    xmin = bounds_.xmin;
    ymax = bounds_.ymax;
    ymin = bounds_.ymin;
    zmax = bounds_.zmax;
    zmin = bounds_.zmin;
}

// ---- Map data set -------------------------------------------------------------------------

MapDataSet::MapDataSet(const char* name, DataFile* file, Dataclass* dataClass)
    : DataSet(DataSetKind::Map, name, file, dataClass, -1) {}

MapDataSet::~MapDataSet() = default;

void MapDataSet::GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                           float& zmin) {
    // Until a box has been set or widened there are no bounds to give, so the outputs are left
    // alone and the call throws.
    if (!boundsSet_)
        throw ErrMap_NoData(__FILE__, __LINE__);
    CopyBounds(xmax, xmin, ymax, ymin, zmax, zmin);
}

void MapDataSet::SetBounds(int widen, float xmax, float xmin, float ymax, float ymin, float zmax,
                           float zmin) {
    // Widening needs an earlier box; without one the given box is taken as it is, so that unset
    // values cannot enter the result. With x from 0 to 10 stored, widening by 5 to 15 gives 0 to
    // 15, while replacing gives 5 to 15.
    if (widen && boundsSet_) {
        bounds_.xmax = std::max(bounds_.xmax, xmax);
        bounds_.xmin = std::min(bounds_.xmin, xmin);
        bounds_.ymax = std::max(bounds_.ymax, ymax);
        bounds_.ymin = std::min(bounds_.ymin, ymin);
        bounds_.zmax = std::max(bounds_.zmax, zmax);
        bounds_.zmin = std::min(bounds_.zmin, zmin);
    } else {
        bounds_ = {xmax, xmin, ymax, ymin, zmax, zmin};
    }
    // The global bounds box takes the map's world extent once the bounds
    // boxes are part of the server.
    boundsSet_ = 1;
}
