#include "model_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using model_test::ModelTest;
using model_test::WriteDataFile;

// A saved description of a data set, as an object's block keeps it.
struct Saved {
    std::string name;
    std::string className;
    DataSetKind kind;
    int32_t dims;
    std::vector<std::string> variables;
};

class SchemeMatching : public ModelTest {
protected:
    // Nothing loaded, the scene files and the tests' data files ready again.
    static void Fresh() {
        Scene::InUse()->Clear();
        model_test::ResetModelServices();
        InstallConfigBlocks();
        ModelServices().makeTolixDataFile = model_test::MakeTestDataFile;
    }
    static Saved Describe(DataSet* set) {
        Saved saved{set->GetNameText(),
                    set->GetDataClass()->GetNameText(),
                    set->GetKind(),
                    set->GetDimensions(),
                    {}};
        for (int i = 0; i < set->Scalars().Count(); ++i)
            saved.variables.push_back(set->Scalars()[i]->GetNameText());
        return saved;
    }
    // Names of the matches as "class/name@file id".
    static std::vector<std::string> Found(const Saved& saved, DataFile* file = nullptr) {
        ssInfArray<ssString> names;
        for (const std::string& name : saved.variables)
            names.Append(name.c_str());
        SchemeDescription description;
        description.dataSetName = saved.name.c_str();
        description.className = saved.className.c_str();
        description.kind = saved.kind;
        description.dimensions = saved.dims;
        description.variables = &names;
        ssInfArray<DataSet*> result;
        if (file) {
            const int count = file->FindSchemes(description, result);
            EXPECT_EQ(count, result.Count());
        } else
            FindMatchingSchemes(description, result);
        std::vector<std::string> found;
        for (int i = 0; i < result.Count(); ++i)
            found.push_back(std::string(result[i]->GetDataClass()->GetNameText()) + "/" +
                            result[i]->GetNameText() + "@" +
                            std::to_string(result[i]->GetDataFile()->GetFrontEndId()));
        return found;
    }
    static DataSet* Named(const char* name) {
        for (int i = 0; i < DataSet::All().Count(); ++i)
            if (std::string(DataSet::All()[i]->GetNameText()) == name)
                return DataSet::All()[i];
        return nullptr;
    }
};

TEST_F(SchemeMatching, ASavedSceneFindsItsDataSetsAgainAfterTheFileChanged) {
    const std::string path = scratch_.file("run.txt");
    WriteDataFile(path, {"grid temperature class=Weather scalars=T,P",
                         "grid wind class=Weather scalars=u,v",
                         "tin mesh class=Coast dims=2 scalars=depth"});
    ASSERT_NE(Load(path, 1), nullptr);
    const Saved temperature = Describe(Named("temperature"));
    const Saved wind = Describe(Named("wind"));
    const Saved mesh = Describe(Named("mesh"));
    // Saved by the front end's request as a configuration file.
    const std::string scene = scratch_.file("scene.cfg");
    SaveDataFile(kFileConfiguration, scene.c_str());

    // Reloaded unchanged: each description finds its own data set.
    Fresh();
    LoadDataFile({kFileConfiguration, scene, 0});
    const std::string id = std::to_string(LastConfigFileId());
    EXPECT_EQ(Found(temperature), (std::vector<std::string>{"Weather/temperature@" + id}));
    EXPECT_EQ(Found(wind), (std::vector<std::string>{"Weather/wind@" + id}));
    EXPECT_EQ(Found(mesh), (std::vector<std::string>{"Coast/mesh@" + id}));

    // The model's next version renames the class, the wind data set and
    // numbers a variable.
    Fresh();
    WriteDataFile(path, {"grid temperature class=Climate scalars=T_1,P",
                         "grid wind_field class=Climate scalars=u,v,w",
                         "tin mesh class=Coast dims=2 scalars=depth"});
    LoadDataFile({kFileConfiguration, scene, 0});
    ASSERT_EQ(DataFile::Loaded().Count(), 1);
    const std::string next = std::to_string(LastConfigFileId());
    // Second tier: the name without the class name.
    EXPECT_EQ(Found(temperature), (std::vector<std::string>{"Climate/temperature@" + next}));
    // Third tier: only the kind, dimensions and variables fit; both grids do.
    EXPECT_EQ(Found(wind), (std::vector<std::string>{"Climate/wind_field@" + next}));
    EXPECT_EQ(Found(mesh), (std::vector<std::string>{"Coast/mesh@" + next}));
}

TEST_F(SchemeMatching, TwoRunsOfOneModelBothMatch) {
    const std::vector<std::string> sets{"grid temperature class=Weather scalars=T"};
    WriteDataFile(scratch_.file("a.txt"), sets);
    WriteDataFile(scratch_.file("b.txt"), sets);
    Load(scratch_.file("a.txt"), 1);
    Load(scratch_.file("b.txt"), 2);
    const Saved saved{"temperature", "Weather", DataSetKind::Gridded, 3, {"T"}};
    EXPECT_EQ(Found(saved),
              (std::vector<std::string>{"Weather/temperature@1", "Weather/temperature@2"}));
}

TEST_F(SchemeMatching, TheGlobalSearchFallsBackTierByTier) {
    WriteDataFile(scratch_.file("a.txt"), {"grid t class=A scalars=T", "grid t class=B scalars=T",
                                           "grid s class=A scalars=T", "tin t class=A scalars=T"});
    Load(scratch_.file("a.txt"), 1);
    struct Case {
        const char* what;
        Saved saved;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"name and class", {"t", "A", DataSetKind::Gridded, 3, {"T"}}, {"A/t@1"}},
        {"name only", {"t", "C", DataSetKind::Gridded, 3, {"T"}}, {"A/t@1", "B/t@1"}},
        {"neither", {"x", "A", DataSetKind::Gridded, 3, {"T"}}, {"A/t@1", "A/s@1", "B/t@1"}},
        {"numbered variable",
         {"x", "A", DataSetKind::Gridded, 3, {"T"}},
         {"A/t@1", "A/s@1", "B/t@1"}},
        {"another kind", {"t", "A", DataSetKind::TIN, 3, {"T"}}, {"A/t@1"}},
        {"other dimensions", {"t", "A", DataSetKind::Gridded, 2, {"T"}}, {}},
        {"missing variable", {"t", "A", DataSetKind::Gridded, 3, {"T", "P"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Found(c.saved), c.found);
    }
}

TEST_F(SchemeMatching, TheFileSearchNarrowsByNameThenClass) {
    WriteDataFile(scratch_.file("one.txt"), {"grid only class=A scalars=T_1"});
    WriteDataFile(scratch_.file("three.txt"),
                  {"grid a class=A scalars=T", "grid b class=A scalars=T",
                   "grid c class=B scalars=T", "grid c class=C scalars=T"});
    DataFile* one = Load(scratch_.file("one.txt"), 1);
    DataFile* three = Load(scratch_.file("three.txt"), 2);
    struct Case {
        const char* what;
        DataFile* file;
        Saved saved;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        // One fitting data set is taken whatever its name; T is T_1 there.
        {"single fit", one, {"other", "Z", DataSetKind::Gridded, 3, {"T"}}, {"A/only@1"}},
        // Several fit and none has the name: nothing.
        {"no name among several", three, {"x", "A", DataSetKind::Gridded, 3, {"T"}}, {}},
        // Every entry is checked: the one named survives.
        {"last carries the name", three, {"b", "Z", DataSetKind::Gridded, 3, {"T"}}, {"A/b@2"}},
        {"class decides", three, {"c", "C", DataSetKind::Gridded, 3, {"T"}}, {"C/c@2"}},
        {"class absent", three, {"c", "Z", DataSetKind::Gridded, 3, {"T"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Found(c.saved, c.file), c.found);
    }
    // The global search of the description without a named data set falls
    // back to the characteristics alone.
    EXPECT_EQ(Found({"x", "A", DataSetKind::Gridded, 3, {"T"}}).size(), 5u);
}

// A description whose data set is there by its name, loaded or left out of its file, never
// finds another data set that only fits: the other's variables of the same names are not those
// the object was built on. A name that is nowhere still falls back to what fits.
TEST_F(SchemeMatching, ANamedDataSetIsNeverReplacedByAnotherThatFits) {
    WriteDataFile(scratch_.file("a.txt"), {"grid anomaly class=Air scalars=T,U,V", "leftout winds",
                                           "grid plume class=Air scalars=Q,u,v"});
    WriteDataFile(scratch_.file("b.txt"), {"grid winds class=Air scalars=U,V"});
    DataFile* a = Load(scratch_.file("a.txt"), 1);
    struct Case {
        const char* what;
        Saved saved;
        std::vector<std::string> inFile; // the search of a.txt
        std::vector<std::string> loaded; // the search of every loaded file, b.txt not loaded
    };
    const Case cases[] = {
        {"left out", {"winds", "Air", DataSetKind::Gridded, 3, {"U", "V"}}, {}, {}},
        {"loaded but no longer fitting",
         {"plume", "Air", DataSetKind::Gridded, 3, {"U", "V"}},
         {},
         {}},
        {"nowhere",
         {"breeze", "Air", DataSetKind::Gridded, 3, {"U", "V"}},
         {"Air/anomaly@1"},
         {"Air/anomaly@1"}},
        {"fitting by its name",
         {"anomaly", "Air", DataSetKind::Gridded, 3, {"U"}},
         {"Air/anomaly@1"},
         {"Air/anomaly@1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Found(c.saved, a), c.inFile);
        EXPECT_EQ(Found(c.saved), c.loaded);
    }
    // Another loaded file's data set of the name is found where the first file left it out.
    Load(scratch_.file("b.txt"), 2);
    EXPECT_EQ(Found(cases[0].saved), (std::vector<std::string>{"Air/winds@2"}));
    EXPECT_EQ(Found(cases[0].saved, a), (std::vector<std::string>{}));
}

TEST_F(SchemeMatching, ClassesWithoutANameMatchOnlyMissingNames) {
    WriteDataFile(scratch_.file("a.txt"), {"grid g scalars=T", "grid g class=K scalars=T"});
    Load(scratch_.file("a.txt"), 1);
    ssInfArray<ssString> names;
    SchemeDescription description;
    description.dataSetName = "g";
    description.className = nullptr;
    description.kind = DataSetKind::Gridded;
    description.dimensions = 3;
    description.variables = &names;
    ssInfArray<DataSet*> result;
    FindMatchingSchemes(description, result);
    ASSERT_EQ(result.Count(), 1);
    EXPECT_EQ(static_cast<const char*>(result[0]->GetDataClass()->GetName()), nullptr);
    description.className = "";
    ssInfArray<DataSet*> empty;
    FindMatchingSchemes(description, empty);
    EXPECT_EQ(empty.Count(), 2) << "an empty class name is no missing one: second tier";
}

} // namespace
