// Flat functions of the data-set and data-file level: creating, opening and
// closing data sets, their header properties, paths and scheme catalogue, and
// creating and opening their schemes.  The data-file names are the same
// functions under the newer vocabulary.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "data_set/data_set_defaults.h"
#include "errors/global_error_text.h"
#include "flat/flat_interface.h"
#include "tolix/data_set.h"
#include "tolix/handle_tables.h"
#include "tolix/scheme.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tolixc.h"

namespace {

// Builds a data set with `make` and enters it into the data-set table when it
// is valid.  The identifier output holds -1 until then; a data set that
// failed is destroyed again and uses up no slot.
template <class Make> int enterDataSet(int* dataSetId, Make make) {
    // Without a place for the identifier the caller could not close the data set later, so nothing
    // is built.
    if (!txPointerGiven(dataSetId, "data-set identifier"))
        return -1;
    *dataSetId = -1;
    if (InitializeTolix() == -1)
        return -1;
    // The slot is only picked here and becomes occupied when the pointer is stored below, so the
    // failure returns in between have nothing to give back.
    const int slot = GetNewDataSetID();
    if (slot == -1)
        return -1;
    return txGuarded(-1, [&] {
        // The unique_ptr owns the data set until release(), so every way out before that, an
        // exception from the table access included, destroys it.
        std::unique_ptr<TXDataSet> set = make();
        // A constructor has no result to return, so the finished object is asked instead; anything
        // but exactly 1 counts as failure.
        if (set == nullptr || set->Is_Valid() != 1)
            return -1;
        auto& table = TXDataSetHandles();
        // From here the table holds the only pointer to the data set, and mCloseDataSet is what
        // deletes it.
        table.slots[static_cast<size_t>(slot)] = set.release();
        // The count follows the filled slots and has to change together with them; mCloseDataSet
        // lowers it again.
        ++table.count;
        *dataSetId = slot;
        return 1;
    });
}

// Asks the data set of an identifier for a scheme with `make` and enters the
// scheme into the scheme table.  A bad data-set identifier leaves the output
// as it was; otherwise it holds -1 until the scheme is entered.
template <class Make> int enterScheme(int dataSetId, int* schemeId, Make make) {
    TXDataSet* set = txCheckedDataSet(dataSetId);
    // The data set is tested first, so when both arguments are bad the check of the output pointer
    // is not reached.
    if (set == nullptr || !txPointerGiven(schemeId, "scheme identifier"))
        return -1;
    *schemeId = -1;
    // The slot is obtained before the scheme is made, so a lack of slots is found before the data
    // set has created or opened anything.
    const int slot = GetNewSchemeID();
    if (slot == -1)
        return -1;
    return txGuarded(-1, [&] {
        // The pointer stays raw because the data set owns the schemes it builds and destroys them
        // with itself. The scheme table only borrows it, and putting it into a unique_ptr here
        // would delete it twice.
        TXScheme* scheme = make(*set);
        if (scheme == nullptr)
            return -1;
        auto& table = TXSchemeHandles();
        table.slots[static_cast<size_t>(slot)] = scheme;
        ++table.count;
        *schemeId = slot;
        return 1;
    });
}

// The scheme factories keep the bare file name in the path they are given, so
// they get a copy of the caller's text.
struct PathCopy {
    // A null path and an empty one stay apart: for null, given remains false and get() answers
    // null, while for "" it answers the address of an empty text.
    explicit PathCopy(const char* path) {
        if (path != nullptr) {
            text = path;
            given = true;
        }
    }
    // The pointer is valid only as long as this object lives, so a PathCopy has to outlast the
    // factory call it serves. A factory may shorten the text in place, but there is no room past
    // its original length.
    char* get() { return given ? text.data() : nullptr; }

    std::string text;
    bool given = false;
};

// Runs a call on the data set of an identifier and passes its int result through. With a bad
// identifier the call is not made and the answer is -1, so callers need no check of their own.
template <class Call> int withDataSet(int id, Call call) {
    TXDataSet* set = txCheckedDataSet(id);
    return set != nullptr ? txGuarded(-1, [&] { return call(*set); }) : -1;
}

// The text form of withDataSet, with null as its failure value. The type is spelled out because
// nullptr by itself would deduce std::nullptr_t instead of const char*. The pointer is handed on
// as the data set gives it, without a copy.
template <class Call> const char* textOfDataSet(int id, Call call) {
    TXDataSet* set = txCheckedDataSet(id);
    return set != nullptr ? txGuarded<const char*>(nullptr, [&] { return call(*set); }) : nullptr;
}

// The size form, failing with -1.0f. storeSize in binding_targets.cpp compares with exactly this
// value to report a failure, so the two must change together.
template <class Call> float sizeOfDataSet(int id, Call call) {
    TXDataSet* set = txCheckedDataSet(id);
    return set != nullptr ? txGuarded(-1.0f, [&] { return call(*set); }) : -1.0f;
}

} // namespace

// ---- Creating, opening and closing ----------------------------------------

extern "C" int mCreateDataSet(const char* name, const char* organization, int mode,
                              int* dataSetId) {
    // The lambda runs only after enterDataSet has checked the output, initialized the library and
    // found a slot; when one of these fails, no data set is constructed. The null stands in the
    // place where mCreateDataSetCust passes a date.
    return enterDataSet(
        dataSetId, [&] { return std::make_unique<TXDataSet>(name, nullptr, organization, mode); });
}

extern "C" int mCreateDataSetCust(const char* name, const char* date, const char* organization,
                                  int maxSchemes, int maxPaths, int maxVariables, int maxVectors,
                                  int maxPathName, int maxNameLength, int mode, int* dataSetId) {
    // The limits are not examined here. If the constructor cannot work with them, that has to show
    // in Is_Valid(), which enterDataSet asks next.
    return enterDataSet(dataSetId, [&] {
        return std::make_unique<TXDataSet>(name, date, organization, maxSchemes, maxPaths,
                                           maxVariables, maxVectors, maxPathName, maxNameLength,
                                           mode);
    });
}

extern "C" int mOpenDataSet(const char* name, int mode, int* dataSetId) {
    return enterDataSet(dataSetId, [&] { return std::make_unique<TXDataSet>(name, mode); });
}

extern "C" int mOpenTolix(const char* name, int mode, int* dataSetId) {
    return mOpenDataSet(name, mode, dataSetId);
}

extern "C" int mCreateDataFile(const char* name, const char* organization, int mode,
                               int* dataSetId) {
    return enterDataSet(dataSetId, [&] {
        // Here the object is built empty and filled by CreateDataSet with the default limits. The
        // result of that call is not looked at, because enterDataSet judges the object by
        // Is_Valid().
        auto file = std::make_unique<txDataFile_c>();
        file->CreateDataSet(name, nullptr, organization, DefaultMaxSchemes, DefaultMaxPaths,
                            DefaultMaxVariables, DefaultMaxVectors, TXDefaultPathLength,
                            TXDefaultNameLength, mode);
        // The table keeps data files as plain TXDataSet pointers and mCloseDataSet deletes them
        // through that type, so the base class needs a virtual destructor.
        return std::unique_ptr<TXDataSet>(std::move(file));
    });
}

extern "C" int mCreateDataFileCust(const char* name, const char* date, const char* organization,
                                   int maxSchemes, int maxPaths, int maxVariables, int maxVectors,
                                   int maxPathName, int maxNameLength, int mode, int* dataSetId) {
    return enterDataSet(dataSetId, [&] {
        return std::unique_ptr<TXDataSet>(std::make_unique<txDataFile_c>(
            name, date, organization, maxSchemes, maxPaths, maxVariables, maxVectors, maxPathName,
            maxNameLength, mode));
    });
}

extern "C" int mOpenDataFile(const char* name, int mode, int* dataSetId) {
    return enterDataSet(dataSetId, [&] {
        return std::unique_ptr<TXDataSet>(std::make_unique<txDataFile_c>(name, mode));
    });
}

extern "C" int mCloseDataSet(int dataSetId) {
    TXDataSet* set = txCheckedDataSet(dataSetId);
    if (set == nullptr)
        return -1;
    auto& table = TXDataSetHandles();
    // The slot is emptied before the delete, so the identifier no longer leads to the object while
    // its destructor runs. The pointer survives in the local variable.
    table.slots[static_cast<size_t>(dataSetId)] = nullptr;
    --table.count;
    // The schemes the data set built go with it, and their identifiers are
    // freed in the scheme table.
    delete set;
    return 1;
}

// Data files and data sets share one table, so either close function takes an identifier from any
// of the create and open functions above.
extern "C" int mCloseDataFile(int dataSetId) {
    return mCloseDataSet(dataSetId);
}

// ---- Header properties -----------------------------------------------------

extern "C" int mChangeDSDate(int id, const char* date) {
    return withDataSet(id, [&](TXDataSet& set) { return set.ChangeDate(date); });
}
extern "C" int mChangeDFDate(int id, const char* date) {
    return mChangeDSDate(id, date);
}

extern "C" int mChangeDSOrg(int id, const char* organization) {
    return withDataSet(id, [&](TXDataSet& set) { return set.ChangeOrganization(organization); });
}
// The creator of a data file and the organization of a data set are one property: a change made
// under either name is seen under both.
extern "C" int mChangeDFCreator(int id, const char* creator) {
    return mChangeDSOrg(id, creator);
}

extern "C" int mChangeDFTitle(int id, const char* title) {
    // The title is the data set's name under the newer vocabulary. A null title is refused inside
    // the lambda, after the identifier has been checked, so a bad identifier is what gets reported
    // when both are wrong.
    return withDataSet(id, [&](TXDataSet& set) {
        return txPointerGiven(title, "title") ? set.ChangeName(title) : -1;
    });
}

extern "C" int mSetDSDescript(int id, const char* text, int append) {
    return withDataSet(id, [&](TXDataSet& set) { return set.Describe(text, append); });
}
extern "C" int mSetDFDescript(int id, const char* text, int append) {
    return mSetDSDescript(id, text, append);
}

extern "C" const char* mGetDSDescript(int id) {
    return textOfDataSet(id, [](TXDataSet& set) { return set.GetDescription(); });
}
extern "C" const char* mGetDFDescript(int id) {
    return mGetDSDescript(id);
}

extern "C" const char* mGetDSName(int id) {
    return textOfDataSet(id, [](TXDataSet& set) { return set.GetName(); });
}
extern "C" const char* mGetDFTitle(int id) {
    return mGetDSName(id);
}

extern "C" const char* mGetDSCreateDate(int id) {
    return textOfDataSet(id, [](TXDataSet& set) { return set.GetCreationDate(); });
}

// Not another name for mGetDSCreateDate: that one gives the date as text, this one as a number of
// seconds. The check is written out because none of the helpers above returns a double.
extern "C" double mGetDFCreateDate(int id) {
    TXDataSet* set = txCheckedDataSet(id);
    return set != nullptr ? txGuarded(-1.0, [&] { return set->GetCreateDate(); }) : -1.0;
}

extern "C" const char* mGetDSOrgName(int id) {
    return textOfDataSet(id, [](TXDataSet& set) { return set.GetOrganizationName(); });
}
extern "C" const char* mGetDFCreator(int id) {
    return mGetDSOrgName(id);
}

extern "C" int mGetModelsRunning(int id, short* first, short* second, short* third) {
    return withDataSet(id,
                       [&](TXDataSet& set) { return set.GetModelsRunning(first, second, third); });
}

extern "C" int mChangeFileNameFormat(int id, int longNames) {
    return withDataSet(id, [&](TXDataSet& set) { return set.ChangeFileNameFormat(longNames); });
}

// A bad identifier gives -1, which is nonzero, so a caller has to compare the result with a value
// and not merely test it for truth.
extern "C" int mIsLongFileName(int id) {
    return withDataSet(id, [](TXDataSet& set) { return set.IsLongFileName(); });
}

extern "C" int mSync(int id) {
    return withDataSet(id, [](TXDataSet& set) { return set.Sync(); });
}

extern "C" int mMoveDataSet(int id, const char* from, const char* to) {
    return withDataSet(id, [&](TXDataSet& set) {
        // MoveDataSet takes writable texts, so it works on copies and the caller's strings stay as
        // they are. A null becomes an empty text here, unlike in PathCopy, which keeps it null.
        // Both copies live until the call has returned.
        std::string fromCopy = from != nullptr ? from : "";
        std::string toCopy = to != nullptr ? to : "";
        return set.MoveDataSet(fromCopy.data(), toCopy.data());
    });
}

// ---- Paths -----------------------------------------------------------------

extern "C" int mAddPath(int id, const char* path) {
    return withDataSet(id, [&](TXDataSet& set) { return set.AddPath(path); });
}

// The path to replace is found by its text here and by its index in mChangePathI; the two reach
// different overloads of ChangePath.
extern "C" int mChangePath(int id, const char* oldPath, const char* newPath) {
    return withDataSet(id, [&](TXDataSet& set) { return set.ChangePath(oldPath, newPath); });
}

extern "C" int mChangePathI(int id, int index, const char* newPath) {
    return withDataSet(id, [&](TXDataSet& set) {
        // Path indexes are 16-bit: a larger index would name another path.
        if (index < SHRT_MIN || index > SHRT_MAX) {
            txFormatGlobalError(126, "Path index %d is out of range.", index);
            return -1;
        }
        // After the range test the cast keeps the value; without the test, 65537 would arrive as
        // 1. Negative indexes down to -32768 pass the test and are left to ChangePath to judge.
        return set.ChangePath(static_cast<short>(index), newPath);
    });
}

extern "C" const char* mGetPath(int id, int index) {
    return textOfDataSet(id, [&](TXDataSet& set) { return set.GetPath(index); });
}

extern "C" int mGetNumPaths(int id, int* count) {
    return withDataSet(id, [&](TXDataSet& set) {
        // The pointer is tested only once the identifier has proved good, so a bad identifier
        // leaves *count as it was.
        if (!txPointerGiven(count, "path count"))
            return -1;
        *count = set.GetNumPaths();
        // A negative number is stored and also reported as failure, while 0 paths is a success.
        // The scheme counts below differ: they return the number itself.
        return *count < 0 ? -1 : 1;
    });
}

extern "C" int mSetMaxPathSize(int id, int index, float size) {
    return withDataSet(id, [&](TXDataSet& set) { return set.SetMaxPathSize(index, size); });
}

// Sizes are in KB. A bad identifier answers -1.0, so a caller has to look for that value before
// calculating with the result.
extern "C" float mGetMaxPathSize(int id, int index) {
    return sizeOfDataSet(id, [&](TXDataSet& set) { return set.GetMaxPathSize(index); });
}

extern "C" float mGetPathSizeUsed(int id, int index) {
    return sizeOfDataSet(id, [&](TXDataSet& set) { return set.GetPathSizeUsed(index); });
}

// ---- Scheme catalogue --------------------------------------------------------

extern "C" int mGetNumSchemes(int id) {
    // The cast makes the lambda return int like the -1 used for failure. An empty data set gives
    // 0, so only a negative result means an error.
    return withDataSet(id, [](TXDataSet& set) { return static_cast<int>(set.GetNumSchemes()); });
}
// In the newer names a "dataset" is one scheme inside a data file, not a data set: this counts the
// schemes of one data set, not the open data sets.
extern "C" int mGetNumDatasets(int id) {
    return mGetNumSchemes(id);
}

extern "C" int mGetNumGrids(int id) {
    return withDataSet(id, [](TXDataSet& set) { return set.GetNumGridSchemes(); });
}
extern "C" int mGetNumDiscs(int id) {
    return withDataSet(id, [](TXDataSet& set) { return set.GetNumDiscSchemes(); });
}
extern "C" int mGetNumParts(int id) {
    return withDataSet(id, [](TXDataSet& set) { return set.GetNumPartSchemes(); });
}

extern "C" const char* mGetSchemeType(int id, int index) {
    return textOfDataSet(id, [&](TXDataSet& set) { return set.GetSchemeType(index); });
}
extern "C" const char* mGetDatasetType(int id, int index) {
    return mGetSchemeType(id, index);
}

extern "C" const char* mGetSchemeName(int id, int index) {
    return textOfDataSet(id, [&](TXDataSet& set) { return set.GetSchemeName(index); });
}
extern "C" const char* mGetDatasetTitle(int id, int index) {
    return mGetSchemeName(id, index);
}

// The index goes unchanged to the lookup for this one kind of scheme; nothing here converts it
// from or to the index that mGetSchemeName takes. The same holds for the particle and discrete
// forms.
extern "C" const char* mGetGridName(int id, int index) {
    return textOfDataSet(id, [&](TXDataSet& set) { return set.GetGridName(index); });
}
extern "C" const char* mGetPartName(int id, int index) {
    return textOfDataSet(id, [&](TXDataSet& set) { return set.GetPartName(index); });
}
extern "C" const char* mGetDiscName(int id, int index) {
    return textOfDataSet(id, [&](TXDataSet& set) { return set.GetDiscName(index); });
}

extern "C" int mRemoveScheme(int id, const char* schemeName) {
    return withDataSet(id, [&](TXDataSet& set) { return set.RemoveScheme(schemeName); });
}
extern "C" int mRemoveDataset(int id, const char* schemeName) {
    return mRemoveScheme(id, schemeName);
}

extern "C" int mChangeSchemeName(int id, const char* oldName, const char* newName) {
    return withDataSet(id, [&](TXDataSet& set) { return set.ChangeSchemeName(oldName, newName); });
}
extern "C" int mChangeDatasetName(int id, const char* oldName, const char* newName) {
    return mChangeSchemeName(id, oldName, newName);
}

// ---- Creating and opening schemes ------------------------------------------

extern "C" int mCreateGrid2(int id, const char* name, const char* path, const char* dataClass,
                            int32_t nx, int32_t ny, int32_t nz, const char* source,
                            const char* model, int* schemeId) {
    return enterScheme(id, schemeId, [&](TXDataSet& set) {
        // The copy is made inside the lambda, so it is still alive while CreateGrid works on it,
        // and it is made only when the identifier, the output and the slot are all in order.
        PathCopy file(path);
        return set.CreateGrid(name, file.get(), dataClass, nx, ny, nz, source, model);
    });
}

// The int after the data class has no name and is not used: any value gives the same grid as
// mCreateGrid2. Callers still have to pass something there, or nx, ny and nz would shift by one
// place.
extern "C" int mCreateGrid(int id, const char* name, const char* path, const char* dataClass, int,
                           int32_t nx, int32_t ny, int32_t nz, const char* source,
                           const char* model, int* schemeId) {
    return mCreateGrid2(id, name, path, dataClass, nx, ny, nz, source, model, schemeId);
}

extern "C" int mCreateDisc(int id, const char* name, const char* path, const char* dataClass,
                           int32_t points, const char* source, const char* model, int* schemeId) {
    // Discrete and particle schemes take a single number of points where a grid takes three
    // dimensions; the handling of path, output and slot is the same.
    return enterScheme(id, schemeId, [&](TXDataSet& set) {
        PathCopy file(path);
        return set.CreateDiscrete(name, file.get(), dataClass, points, source, model);
    });
}

extern "C" int mCreatePart(int id, const char* name, const char* path, const char* dataClass,
                           int32_t points, const char* source, const char* model, int* schemeId) {
    return enterScheme(id, schemeId, [&](TXDataSet& set) {
        PathCopy file(path);
        return set.CreateParticle(name, file.get(), dataClass, points, source, model);
    });
}

// No size is taken at all here, so nothing about the number of points is fixed through this call.
extern "C" int mCreateTIN(int id, const char* name, const char* path, const char* dataClass,
                          const char* source, const char* model, int* schemeId) {
    return enterScheme(id, schemeId, [&](TXDataSet& set) {
        PathCopy file(path);
        return set.CreateTIN(name, file.get(), dataClass, source, model);
    });
}

extern "C" int mOpenScheme(int id, const char* schemeName, int* schemeId) {
    // A null name is reported only for a good identifier. With a bad one the condition is false,
    // and enterScheme then fails on the identifier itself. The return for a null name comes before
    // enterScheme, so *schemeId keeps its old value instead of becoming -1.
    if (txCheckedDataSet(id) != nullptr && !txPointerGiven(schemeName, "scheme name"))
        return -1;
    return enterScheme(id, schemeId,
                       [&](TXDataSet& set) { return set.OpenScheme(schemeName, -1); });
}
extern "C" int mOpenDatasetN(int id, const char* schemeName, int* schemeId) {
    return mOpenScheme(id, schemeName, schemeId);
}

extern "C" int mOpenSchemeI(int id, int index, int* schemeId) {
    // The index is not checked here: when OpenScheme gives no scheme for it, enterScheme returns
    // -1, *schemeId stays -1 and no slot is used.
    return enterScheme(id, schemeId, [&](TXDataSet& set) { return set.OpenScheme(index, -1); });
}
extern "C" int mOpenDatasetI(int id, int index, int* schemeId) {
    return mOpenSchemeI(id, index, schemeId);
}
