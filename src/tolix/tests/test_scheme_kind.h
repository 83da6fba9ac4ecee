/*
 * Swaps the makers of gridded, discrete, particle and TIN schemes for ones that return test
 * schemes, so a test can drive the data set's own create and open paths. The makers have to be
 * registered before the data set is asked for a scheme. Create pushes the scheme's fields into a
 * header entry through its owner, and Open pulls them back from the owner's record. The failure
 * switch sits in a base that is not a template, so one flag serves the test kinds of the four
 * types, while the call counters belong to each object.
 */
#pragma once

// Scheme kinds for tests only: each creates and opens its header entry
// through the data set the way the real kinds do, without any files of its
// own, and counts what the data set asks of it.

#include <cstdio>
#include <cstring>

#include "tolix/data_set.h"
#include "tolix/scheme.h"
#include "tolix/scheme_kinds.h"

// The switch shared by the test kinds of every scheme type.
struct TestSchemeKindSwitches {
    // Set to make the next Create fail after the entry is written.
    static inline bool failNextCreate = false;
};

// Built on a library kind so that the data set's factories hand it out as
// that kind; every operation that would touch files is its own.
template <class Kind> class TestSchemeKindOf : public Kind, public TestSchemeKindSwitches {
protected:
    using Kind::dataSet;
    using Kind::derivedFlag;
    using Kind::entryID;
    using Kind::entryPrefix;
    using Kind::fileName;
    using Kind::firstXPoints;
    using Kind::firstYPoints;
    using Kind::firstZPoints;
    using Kind::headerFileID;
    using Kind::modelRunning;
    using Kind::name;
    using Kind::numberOfDimensions;
    using Kind::openedForWriting;
    using Kind::readXPoints;
    using Kind::readYPoints;
    using Kind::readZPoints;
    using Kind::schemeNumber;
    using Kind::type;

public:
    TestSchemeKindOf() { std::snprintf(type, sizeof type, "%s", "Gridded"); }
    // Null texts become placeholders, and longer ones are cut to the field. The type starts as
    // "Gridded" whatever Kind is, so makers of other kinds must call SetType.
    TestSchemeKindOf(const char* schemeName, const char* file) {
        std::snprintf(name, sizeof name, "%s", schemeName != nullptr ? schemeName : "-Empty-");
        std::snprintf(fileName, sizeof fileName, "%s", file != nullptr ? file : "UnNamedScheme");
        std::snprintf(type, sizeof type, "%s", "TX_C_GRIDDED");
    }

    // Call this before Create, which passes the type on for both the entry prefix and the entry
    // itself. The text must not be null.
    void SetType(const char* text) { std::snprintf(type, sizeof type, "%s", text); }

    int Create(int headerId, int number, TXDataSet* owner, char* dataClass, char* source,
               char* model) override {
        if (owner == nullptr)
            return this->InvalidateScheme();
        dataSet = owner;
        headerFileID = headerId;
        schemeNumber = static_cast<short>(number);
        // The highest direction with more than one point decides: 10 x 5 x 1 points give 2
        // dimensions, 10 x 1 x 4 give 3, and a single point still gives 1.
        numberOfDimensions = static_cast<short>(firstZPoints > 1 ? 3 : firstYPoints > 1 ? 2 : 1);
        // The prefix has to be ready first, since it is the name under which the entry is written
        // next.
        std::snprintf(entryPrefix, sizeof entryPrefix, "%s",
                      owner->GetSchemePrefix(number, type, -1));
        const int id =
            owner->InitializeScheme(entryPrefix, name, fileName, type, dataClass, source, model,
                                    nullptr, numberOfDimensions, 0.0, nullptr, nullptr, 0.0, 0.0,
                                    0.0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 9.96921e36f, 0, 0.0,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The info record is asked for only once the entry has an id, and any answer but 1 counts
        // as failure.
        if (id < 0 || owner->InitializeSchemeInfo(number) != 1)
            return this->InvalidateScheme();
        readXPoints = firstXPoints;
        readYPoints = firstYPoints;
        readZPoints = firstZPoints;
        openedForWriting = 1;
        // The switch works once: it is cleared before the failure is returned, so the next Create
        // succeeds. It is tested after the entry and its info record exist, which leaves the
        // caller with a header entry to deal with and a scheme whose entryID was not set here.
        if (failNextCreate) {
            failNextCreate = false;
            return this->InvalidateScheme();
        }
        entryID = id;
        return 1;
    }
    int Create(int headerId, int number, TXDataSet* owner) override {
        return Create(headerId, number, owner, nullptr, nullptr, nullptr);
    }
    // The scheme's fields come from the data set's record for this number, so the record must
    // exist before the call. The unnamed text argument is ignored.
    int Open(char* schemeName, int headerId, int number, char*, int mode,
             TXDataSet* owner) override {
        if (owner == nullptr)
            return this->InvalidateScheme();
        dataSet = owner;
        headerFileID = headerId;
        schemeNumber = static_cast<short>(number);
        std::snprintf(name, sizeof name, "%s", schemeName != nullptr ? schemeName : "");
        TXSchemeInfo_c* record = owner->GetSchemeInfo(number);
        if (record == nullptr)
            return this->InvalidateScheme();
        std::snprintf(type, sizeof type, "%s", record->typeText.c_str());
        std::snprintf(fileName, sizeof fileName, "%s", record->fileName.c_str());
        std::snprintf(entryPrefix, sizeof entryPrefix, "%s", record->entryName.c_str());
        openedForWriting = mode;
        // A floating data set has no entry to point at, so the id is -1 and the open still
        // succeeds. Otherwise a negative id in the record makes it fail.
        entryID = owner->IsFloating() ? -1 : record->entryID;
        return entryID >= 0 || owner->IsFloating() ? 1 : -1;
    }
    // Shares its counter with the call below but leaves derivedFlag alone, so derivedCalls is the
    // sum of both.
    int ConfigureDatasetAsDerivedOffBaseGrid(TXScheme*) override {
        ++derivedCalls;
        return 1;
    }
    int ConfigureDatasetAsDerivedVariables(TXScheme*) override {
        ++derivedCalls;
        derivedFlag = 1;
        return 1;
    }
    int WriteDefinitions() override { return 1; }
    int DoLinesExist() override { return 0; }
    int GetNodeElementID() override { return -1; }
    int IsNodeVar(TXVar_c*) override { return 0; }
    int EndFrame() override { return 1; }
    int FrameAlloc() override { return 1; }
    int SyncUpdate() override {
        ++syncCalls;
        return 1;
    }
    int SetVL(short version) override {
        lastVersion = version;
        return 1;
    }
    // Changes the name in memory and nothing on disk.
    int Rename(char* newName, int) override {
        std::snprintf(fileName, sizeof fileName, "%s", newName);
        return 1;
    }
    int HeaderFileID() const { return headerFileID; }
    void SetModelRunning(short value) { modelRunning = value; }

    int derivedCalls = 0;
    int syncCalls = 0;
    // Stays -1 until SetVL is called.
    short lastVersion = -1;
};

using TestSchemeKind = TestSchemeKindOf<TXGrid>;

// Registers the test kind as the maker of every scheme type.
inline void useTestSchemeKinds() {
    // Each maker ignores its three numbers and returns a new object that the caller takes over.
    const struct {
        int bit;
        TXSchemeMaker maker;
    } makers[] = {
        {TXGriddedBit, [](int32_t, int32_t, int32_t) -> TXScheme* { return new TestSchemeKind(); }},
        {TXDiscreteBit,
         [](int32_t, int32_t, int32_t) -> TXScheme* {
             // The constructor has just set the type to "Gridded", so it is corrected before the
             // scheme is handed out.
             auto* scheme = new TestSchemeKindOf<TXDiscrete>("-Empty-", "UnNamedScheme");
             scheme->SetType("Discrete");
             return scheme;
         }},
        {TXParticleBit,
         [](int32_t, int32_t, int32_t) -> TXScheme* {
             auto* scheme = new TestSchemeKindOf<TXParticle>("-Empty-", "UnNamedScheme");
             scheme->SetType("Particle");
             return scheme;
         }},
        {TXTINBit,
         [](int32_t, int32_t, int32_t) -> TXScheme* {
             auto* scheme = new TestSchemeKindOf<txTIN_c>("-Empty-", "UnNamedScheme");
             scheme->SetType("TIN");
             return scheme;
         }},
    };
    for (const auto& m : makers)
        TXSetSchemeMaker(m.bit, m.maker);
}
