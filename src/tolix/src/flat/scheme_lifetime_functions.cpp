// Flat functions of a scheme's lifetime, modes and descriptions: closing,
// define mode, renaming, derived data sets, descriptive texts, buffered
// writing and the packing range report.
#include <string>

#include "flat/scheme_access.h"
#include "tolix/data_set.h"
#include "tolix/handle_tables.h"
#include "tolix/tolixc.h"

// Covers a scheme's life behind its identifier, from creation as a derived data set to closing,
// with its modes and descriptive texts in between. mCreateDerivedDataset puts a new scheme into
// the shared handle table and mCloseScheme deletes one, after which its identifier must no longer
// be used. The remaining functions look the scheme up and forward to it, the setters after
// checking their texts. The text getters hand out the scheme's pointer without copying it and give
// null on failure. Several functions are second names that simply call their counterpart.
extern "C" int mCloseScheme(int id) {
    TXScheme* scheme = txCheckedScheme(id);
    if (scheme == nullptr)
        return -1;
    // The destructor closes the scheme's files, detaches it from its data set
    // and frees its identifier, lowering the table's count once.
    return txGuarded(-1, [&] {
        // Once the slot is free, GetNewSchemeID can hand out the same number again, because it
        // takes the lowest free slot. A caller that kept the old identifier could then reach a
        // different scheme.
        delete scheme;
        return 1;
    });
}
extern "C" int mCloseDS(int id) {
    return mCloseScheme(id);
}

extern "C" int mDefineMode(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.Define(); });
}
extern "C" int mEndDefineMode(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.EndDefine(); });
}

extern "C" int mChangeDSName(int id, const char* name) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The null test comes first because txTextFits lets null pass; ChangeName is reached only
        // with a real text that fits.
        return txPointerGiven(name, "scheme name") && txTextFits(name, TXNameLength, "scheme name")
                   ? s.ChangeName(name)
                   : -1;
    });
}

extern "C" int mRenameScheme(int id, const char* name) {
    return txWithScheme(id, [&](TXScheme& s) {
        // Null must be turned away before the std::string below is built, since constructing one
        // from a null pointer is undefined.
        if (!txPointerGiven(name, "scheme name") || !txTextFits(name, TXNameLength, "scheme name"))
            return -1;
        // The scheme keeps what it is given; it gets its own copy.
        std::string copy = name;
        return s.Rename(copy.data(), -1);
    });
}
extern "C" int mRenameDatasetI(int id, const char* name) {
    return mRenameScheme(id, name);
}

extern "C" int mCreateDerivedDataset(int id, int dataSetId, const char* name, int ownFile,
                                     int* newSchemeId) {
    TXScheme* scheme = txCheckedScheme(id);
    if (scheme == nullptr)
        return -1;
    TXDataSet* set = txCheckedDataSet(dataSetId);
    // Up to this check the caller's output is untouched. Right after it the output becomes -1, so
    // any later failure leaves -1 there and not an old identifier.
    if (set == nullptr || !txPointerGiven(newSchemeId, "scheme identifier"))
        return -1;
    *newSchemeId = -1;
    // This only finds a free slot and does not reserve it. With slots 0 and 1 taken and 2 free it
    // gives 2, and slot 2 stays null until the derived scheme is stored. If the creation fails or
    // throws, there is therefore no entry to take back.
    const int slot = GetNewSchemeID();
    if (slot == -1)
        return -1;
    return txGuarded(-1, [&] {
        TXScheme* derived = scheme->CreateDerivedDataset(set, name, ownFile);
        if (derived == nullptr)
            return -1;
        // The slot and the count have to change together, because newSlot compares the count with
        // TXMaxHandles and TXForgetSchemeHandles lowers it for each slot it clears. The slot is
        // kept as an index, which stays usable even if the table's storage moves.
        auto& table = TXSchemeHandles();
        table.slots[static_cast<size_t>(slot)] = derived;
        ++table.count;
        *newSchemeId = slot;
        return 1;
    });
}

extern "C" int mIsDerivedDataset(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.IsDerivedDataset(); });
}

extern "C" int mSetSource(int id, const char* text) {
    return txWithScheme(id, [&](TXScheme& s) {
        // Null is refused here, whereas mSetSchemeDescript passes a null text on to the scheme.
        return txPointerGiven(text, "source") && txTextFits(text, TXNameLength, "source")
                   ? s.SetSource(text)
                   : -1;
    });
}
extern "C" int mSetModel(int id, const char* text) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(text, "model") && txTextFits(text, TXNameLength, "model")
                   ? s.SetModel(text)
                   : -1;
    });
}

extern "C" int mSetSchemeDescript(int id, const char* text, int append) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The limit applies to the text given in this call, not to its length together with an
        // existing description when append is set. Null counts as fitting, so Describe has to deal
        // with it.
        return !(txTextFits(text, TXNameLength, "description")) ? -1 : s.Describe(text, append);
    });
}
extern "C" int mSetDatasetDescript(int id, const char* text, int append) {
    return mSetSchemeDescript(id, text, append);
}

extern "C" const char* mGetName(int id) {
    return txSchemeText(id, [](TXScheme& s) { return s.GetName(); });
}
extern "C" const char* mGetType(int id) {
    return txSchemeText(id, [](TXScheme& s) { return s.GetType(); });
}
extern "C" const char* mGetDataClass(int id) {
    return txSchemeText(id, [](TXScheme& s) { return s.GetDataClass(); });
}

extern "C" const char* mGetSchemeSource(int id) {
    return txSchemeText(id, [](TXScheme& s) { return s.GetSource(); });
}
extern "C" const char* mGetDSSource(int id) {
    return mGetSchemeSource(id);
}
extern "C" const char* mGetDatasetSource(int id) {
    return mGetSchemeSource(id);
}

extern "C" const char* mGetSchemeModel(int id) {
    return txSchemeText(id, [](TXScheme& s) { return s.GetModel(); });
}
extern "C" const char* mGetDatasetModel(int id) {
    return mGetSchemeModel(id);
}
extern "C" const char* mGetModel(int id) {
    return mGetSchemeModel(id);
}

extern "C" const char* mGetSchemeDescript(int id) {
    return txSchemeText(id, [](TXScheme& s) { return s.GetDescription(); });
}
extern "C" const char* mGetDatasetDescript(int id) {
    return mGetSchemeDescript(id);
}
extern "C" const char* mGetDescript(int id) {
    return mGetSchemeDescript(id);
}

extern "C" int mSetBufferWrite(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.SetBufferedWrite(); });
}
extern "C" int mEndBufferWrite(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.UnsetBufferedWrite(); });
}

extern "C" int mSetMaxFileSize(int id, float kilobytes) {
    return txWithScheme(id, [&](TXScheme& s) { return s.SetMaxFileSize(kilobytes); });
}

extern "C" int mShouldReportRangeError(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.ShouldReportRangeError(); });
}
extern "C" int mRangeErrorReportingOn(int id) {
    return txWithScheme(id, [](TXScheme& s) {
        // The fixed 1 that follows tells the caller that the scheme was found and the call did not
        // throw; it is not a result of the switch itself.
        s.RangeErrorReportingOn();
        return 1;
    });
}
extern "C" int mRangeErrorReportingOff(int id) {
    return txWithScheme(id, [](TXScheme& s) {
        s.RangeErrorReportingOff();
        return 1;
    });
}
