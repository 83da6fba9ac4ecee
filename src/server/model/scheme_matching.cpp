#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_set.h"

#include <cstring>

// Saved scenes name the data set an object was built on by a description, not
// by id: the data may come from another run of the same model, from files
// moved elsewhere, or with numbered variable names. These searches find every
// loaded data set that fits.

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
    // One fitting data set is taken whatever its name; among several, the
    // name decides, then the class name.
    if (result.Count() - from > 1)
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
    Walk(result, [&](DataSet* d) { return Fits(d, description); });
}
