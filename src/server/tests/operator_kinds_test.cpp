/*
 * Checks the server's operator kind table, first by itself and then against real objects. The
 * plain tests compare the rows with one another: type numbers, names, classes and tag ranges. The
 * fixture then installs the same table and builds one object for each class but maps, stored in
 * objects_ under its class number. Its tests have those objects make each kind on the classes it
 * allows, and read saved blocks back to see that their tags stay inside the row's range.
 */
#include "server/operator_kinds.h"

#include "listed_operators.h"
#include "slice_fixture.h"

#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/isosurface.h"
#include "server/operator_kind_table.h"
#include "server/point_objects.h"

#include "link/operator_names.h"
#include "link/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Every type number that asks for a kind, with the classes it may ask on.
std::vector<std::pair<int32_t, uint8_t>> NumbersOf(const OperatorKind& kind) {
    std::vector<std::pair<int32_t, uint8_t>> numbers{{kind.type, kind.classes}};
    // Aliases follow the kind's own number without a gap: type 10 with lastAlias 12 gives 10 with
    // classes, then 11 and 12 with aliasClasses. A lastAlias not above type gives the own number
    // alone.
    for (int32_t alias = kind.type + 1; alias <= kind.lastAlias; ++alias)
        numbers.emplace_back(alias, kind.aliasClasses);
    return numbers;
}

TEST(OperatorKindTable, TypeNumbersAndNamesBelongToOneKindEach) {
    std::map<int32_t, int32_t> kindOfNumber;
    std::set<std::string> names;
    for (const OperatorKind& kind : ServerOperatorKinds()) {
        SCOPED_TRACE("kind " + std::to_string(kind.type));
        EXPECT_NE(kind.maker, nullptr);
        EXPECT_NE(kind.classes, 0);
        // A number that asks for the kind asks on classes the kind goes on.
        EXPECT_EQ(kind.aliasClasses & ~kind.classes, 0);
        for (const auto& [number, classes] : NumbersOf(kind)) {
            EXPECT_GE(number, 0);
            // emplace does not overwrite, so on a clash "at" still points to the kind that took
            // the number first and the message can name both.
            const auto [at, first] = kindOfNumber.emplace(number, kind.type);
            EXPECT_TRUE(first) << "type " << number << " also asks for kind " << at->second;
        }
        // Each kind makes its operators under a name of its own.
        const char* name = kOperatorNames[static_cast<size_t>(kind.type)].operatorName;
        // Kinds without a name in the list are passed over, so several of them do not count as
        // duplicates.
        if (name != nullptr) {
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    }
}

TEST(OperatorKindTable, AStandardKindGoesOnTheClassWhoseSetItJoins) {
    // Pointers to members let one loop check the three fields, each paired with the class whose
    // standard set it decides.
    const std::pair<OperatorStandard OperatorKind::*, int32_t> sets[] = {
        {&OperatorKind::onSlices, ObjectSlice},
        {&OperatorKind::onPoints, ObjectSetOfPoints},
        {&OperatorKind::onParticles, ObjectParticles},
    };
    for (const OperatorKind& kind : ServerOperatorKinds())
        for (const auto& [standardOn, objectClass] : sets)
            if (kind.*standardOn != OperatorStandard::Never) {
                EXPECT_NE(kind.classes & ClassBit(objectClass), 0)
                    << "kind " << kind.type << " standard on class " << objectClass;
            }
}

TEST(OperatorKindTable, TagRangesDoNotOverlapButWhereOneKindWritesAnothersBlock) {
    // The tag operator is a label operator: its block is the labels' block.
    const std::set<std::pair<int32_t, int32_t>> sharing = {{OperatorLabels, OperatorShowTags}};
    const std::span<const OperatorKind> kinds = ServerOperatorKinds();
    for (const OperatorKind& kind : kinds)
        EXPECT_LE(kind.firstTag, kind.lastTag) << "kind " << kind.type;
    for (size_t a = 0; a < kinds.size(); ++a) {
        // Starting after a compares each pair once and no kind with itself.
        for (size_t b = a + 1; b < kinds.size(); ++b) {
            const OperatorKind& one = kinds[a];
            const OperatorKind& other = kinds[b];
            // The ranges include both ends: 100 to 120 and 121 to 130 are apart, but 100 to 120
            // and 120 to 130 overlap at 120.
            if (one.lastTag < other.firstTag || other.lastTag < one.firstTag)
                continue;
            // Puts the smaller type first, as the entries of sharing must have it, so the order of
            // the rows in the table does not matter.
            const auto pair = std::minmax(one.type, other.type);
            // A listed pair is let through only if both ranges are identical; a partial overlap
            // fails even for it.
            EXPECT_TRUE(sharing.count(pair) != 0 && one.firstTag == other.firstTag &&
                        one.lastTag == other.lastTag)
                << "kinds " << one.type << " and " << other.type << " share tags";
        }
    }
}

// Objects of every class a saved scene can hold operators on, but maps
// (whose one operator the map tests make): a slice, the set of points and the
// particle set of loaded discrete data, and an isosurface of a grid.
class OperatorKindMakers : public slice_test::SliceTest {
protected:
    void SetUp() override {
        SliceTest::SetUp();
        server_test::UseObjectKinds(
            {ObjectIsosurface, ObjectParticles, ObjectSetOfPoints, ObjectSlice});
        // Installs the full table before any object is made; TearDown empties it again.
        SetOperatorKinds(ServerOperatorKinds());
        slice_test::SliceGrid* field = Grid("Field", 5, 5, 1);
        // Nodes lie 100 apart in a flat layer, so the last one, i = j = 4, is at (400, 400, 0).
        // The values rise with i alone, from 0 to 0.4.
        field->point = [](int i, int j, int k, int) {
            return DataPoint{100.0f * static_cast<float>(i), 100.0f * static_cast<float>(j),
                             static_cast<float>(k)};
        };
        field->value = [](int i, int, int, int) { return 0.1f * static_cast<float>(i); };
        objects_[ObjectSlice] =
            Make(slice_test::Request("Field", field->GetId(), SliceKindFlat, 2, 0));

        const std::string path = scratch_.file("data.txt");
        model_test::WriteDataFile(
            path, {"grid g class=c scalars=T", "discrete d class=c", "particle p class=c"});
        ASSERT_NE(Load(path, 2), nullptr);
        // Walks over all data sets, "Field" included, and picks the new ones by name, so their
        // order in the list does not matter.
        for (int i = 0; i < DataSet::All().Count(); ++i) {
            DataSet* set = DataSet::All()[i];
            const std::string name = set->GetNameText();
            if (name == "d")
                objects_[ObjectSetOfPoints] = set->FindObject(ObjectSetOfPoints);
            if (name == "p") {
                // Particle sets are made only from stored scenes.
                particles_ = std::make_unique<ParticleObject_c>("Plume", -1, set->GetId());
                // A borrowed pointer: particles_ owns this object, and TearDown has to release it.
                objects_[ObjectParticles] = particles_.get();
            }
            if (auto* grid = dynamic_cast<model_test::TestGrid*>(set); grid && name == "g") {
                // The grid gets its size, values and range by hand before the isosurface is
                // requested. The values are i + j + k, from 0 at the first node to 2 + 2 + 2 = 6
                // at the last, which is why range holds 6 and then 0.
                grid->nx = grid->ny = grid->nz = 3;
                grid->values = std::make_unique<DataValues_c>(3, 3, 3);
                for (int k = 0; k < 3; ++k)
                    for (int j = 0; j < 3; ++j)
                        for (int i = 0; i < 3; ++i)
                            grid->values->At(i, j, k) = static_cast<float>(i + j + k);
                grid->range[0] = 6.0f;
                grid->range[1] = 0.0f;
                CreateObjectCmd request;
                request.name = "Iso";
                request.objectClass = ObjectIsosurface;
                request.dataClassId = set->GetDataClass()->GetId();
                request.dataSetId = set->GetId();
                objects_[ObjectIsosurface] = CreateObject(request);
            }
        }
        BackMessages();
    }
    void TearDown() override {
        // The particle object goes first, while the data set it was made on is still there. The
        // kinds are emptied last, after the base class has cleaned up.
        particles_.reset();
        SliceTest::TearDown();
        SetOperatorKinds({});
    }

    std::unique_ptr<ParticleObject_c> particles_;
    // Indexed by object class. The entry for maps stays null, so loops over the classes must skip
    // ObjectMap before using it.
    AnalObject_c* objects_[5] = {};
};

TEST_F(OperatorKindMakers, EveryKindIsMadeOnEachClassUnderEachNumberThatAsksForIt) {
    // Checked up front, because the loops below call through these pointers without another test.
    for (int32_t objectClass : {ObjectSlice, ObjectSetOfPoints, ObjectParticles, ObjectIsosurface})
        ASSERT_NE(objects_[objectClass], nullptr) << "class " << objectClass;
    for (const OperatorKind& kind : ServerOperatorKinds()) {
        for (const auto& [number, classes] : NumbersOf(kind)) {
            for (int32_t objectClass = 0; objectClass < 5; ++objectClass) {
                if (objectClass == ObjectMap || (classes & ClassBit(objectClass)) == 0)
                    continue;
                SCOPED_TRACE("type " + std::to_string(number) + " on class " +
                             std::to_string(objectClass));
                // Asks by the number, which may be an alias, but the result has to report the
                // kind's own type: asking for alias 11 of kind 10 must give an operator of type
                // 10.
                Operator_c* made = objects_[objectClass]->AddOperator(number);
                ASSERT_NE(made, nullptr);
                EXPECT_EQ(made->GetType(), kind.type);
                EXPECT_EQ(made->GetObject(), objects_[objectClass]);
            }
        }
    }
}

TEST_F(OperatorKindMakers, ASavedOperatorBlockKeepsItsRecordsWithinItsKindsTags) {
    for (const OperatorKind& kind : ServerOperatorKinds()) {
        for (int32_t objectClass = 0; objectClass < 5; ++objectClass) {
            // The kind's own number is enough here, as aliases make operators of the same type.
            if (objectClass == ObjectMap || (kind.classes & ClassBit(objectClass)) == 0)
                continue;
            SCOPED_TRACE("type " + std::to_string(kind.type) + " on class " +
                         std::to_string(objectClass));
            Operator_c* made = objects_[objectClass]->AddOperator(kind.type);
            ASSERT_NE(made, nullptr);
            made->Enable();
            const std::string path = scratch_.file("operator.cfg");
            {
                model_test::SceneFile file;
                ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
                made->SaveConfig(file, kSaveConfiguration);
                ASSERT_EQ(file.Close(), 1);
            }
            made->Disable();
            // The records of the operator's own level; nested blocks (colour
            // blocks) have tags of their own.
            model_test::SceneFile file;
            ASSERT_EQ(file.OpenRead(path.c_str()), 1);
            // The operator's block start raises depth to 1, where records are checked. A colour
            // block inside raises it to 2, so its records are passed over until its end brings
            // depth back to 1.
            int depth = 0, records = 0;
            for (;;) {
                int tag = 0, type = 0, length = 0;
                const void* data = nullptr;
                if (file.ReadRecord(&tag, &type, &length, &data) == RecordEndOfData)
                    break;
                // Start and end records are sorted out before the depth test, so their own tags
                // are never held against the kind's range.
                if (tag == RecordBlockStart) {
                    ++depth;
                } else if (tag == RecordBlockEnd) {
                    --depth;
                } else if (depth == 1) {
                    ++records;
                    EXPECT_GE(tag, kind.firstTag);
                    EXPECT_LE(tag, kind.lastTag);
                }
            }
            // Without this an operator that saved nothing would pass, since the range checks would
            // never have run.
            EXPECT_GT(records, 0);
        }
    }
}

} // namespace
