#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_set.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Saved scenes name the data set an object was built on by a description, not
// by id: the data may come from another run of the same model, from files
// moved elsewhere, or with numbered variable names. These searches find every
// loaded data set that fits. A data set of another name is taken only where no
// data set of the description's name is there, loaded or left out of its file:
// an object is never drawn from another data set's variables of the same names
// in place of the one it names.

namespace {

// Two missing names are equal; a missing name never equals a present one.
bool SameName(const char* a, const char* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool Fits(DataSet* dataSet, const SchemeDescription& description) {
    if (dataSet->GetKind() != description.kind ||
        dataSet->GetDimensions() != description.dimensions)
        return false;
    return description.variables == nullptr || dataSet->HasVariables(*description.variables) == 1;
}

bool HasName(DataSet* dataSet, const SchemeDescription& description) {
    return SameName(dataSet->GetName(), description.dataSetName);
}

bool HasClassName(DataSet* dataSet, const SchemeDescription& description) {
    const Dataclass* dataClass = dataSet->GetDataClass();
    return SameName(dataClass ? static_cast<const char*>(dataClass->GetName()) : nullptr,
                    description.className);
}

// The file has a data set of the description's name, loaded or left out. A description without
// a name names none.
bool HoldsName(DataFile& file, const SchemeDescription& description) {
    const char* name = description.dataSetName;
    if (name == nullptr || name[0] == '\0')
        return false;
    const std::vector<std::string>& leftOut = file.LeftOut();
    if (std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end())
        return true;
    ssInfArray<Dataclass*>& classes = file.Classes();
    for (int c = 0; c < classes.Count(); ++c) {
        ssInfArray<DataSet*>& dataSets = classes[c]->dataSets;
        for (int s = 0; s < dataSets.Count(); ++s)
            if (HasName(dataSets[s], description))
                return true;
    }
    return false;
}

// Keeps, from the position on, only the entries the test accepts.
template <class Test> void KeepFrom(ssInfArray<DataSet*>& result, int from, Test accept) {
    for (int i = result.Count() - 1; i >= from; --i)
        if (!accept(result[i]))
            result.RemoveAt(i);
}

// Every data set of every loaded file, in walking order, that passes.
template <class Test> void Walk(ssInfArray<DataSet*>& result, Test accept) {
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int f = 0; f < files.Count(); ++f) {
        ssInfArray<Dataclass*>& classes = files[f]->Classes();
        for (int c = 0; c < classes.Count(); ++c) {
            ssInfArray<DataSet*>& dataSets = classes[c]->dataSets;
            for (int s = 0; s < dataSets.Count(); ++s)
                if (accept(dataSets[s]))
                    result.Append(dataSets[s]);
        }
    }
}

} // namespace

int DataFile::FindSchemes(const SchemeDescription& description, ssInfArray<DataSet*>& result) {
    const int from = result.Count();
    for (int c = 0; c < classes_.Count(); ++c) {
        ssInfArray<DataSet*>& dataSets = classes_[c]->dataSets;
        for (int s = 0; s < dataSets.Count(); ++s)
            if (Fits(dataSets[s], description))
                result.Append(dataSets[s]);
    }
    // One fitting data set is taken whatever its name, unless the file holds one of the name;
    // among several, the name decides, then the class name.
    if (result.Count() - from > 1 || (result.Count() > from && HoldsName(*this, description)))
        KeepFrom(result, from, [&](DataSet* d) { return HasName(d, description); });
    if (result.Count() - from > 1)
        KeepFrom(result, from, [&](DataSet* d) { return HasClassName(d, description); });
    return result.Count();
}

void FindMatchingSchemes(const SchemeDescription& description, ssInfArray<DataSet*>& result) {
    const int from = result.Count();
    Walk(result, [&](DataSet* d) {
        return Fits(d, description) && HasName(d, description) && HasClassName(d, description);
    });
    if (result.Count() > from)
        return;
    Walk(result, [&](DataSet* d) { return Fits(d, description) && HasName(d, description); });
    if (result.Count() > from)
        return;
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int f = 0; f < files.Count(); ++f)
        if (HoldsName(*files[f], description))
            return;
    Walk(result, [&](DataSet* d) { return Fits(d, description); });
}
