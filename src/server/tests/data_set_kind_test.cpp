// The kinds of data set the server holds, and the kinds back-message 9 announces for them.

#include "server/data_set_kind.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>

namespace {

// A kind of the server compares only with another of its own: neither a bare number nor a kind
// of the link can stand for one.
static_assert(!std::equality_comparable_with<DataSetKind, int32_t>);
static_assert(!std::equality_comparable_with<DataSetKind, DataSetMessageKind>);

TEST(DataSetKinds, EachKindIsAnnouncedAsTheFrontEndOffersIt) {
    const struct {
        DataSetKind kind;
        bool solid;
        DataSetMessageKind announced;
    } cases[] = {
        {DataSetKind::Discrete, false, DataSetOfPoints},
        {DataSetKind::Discrete, true, DataSetOfPoints},
        {DataSetKind::Gridded, false, DataSetFlatGrid},
        {DataSetKind::Gridded, true, DataSetSolidGrid},
        {DataSetKind::Map, false, DataSetOfMap},
        {DataSetKind::Particle, false, DataSetOfParticles},
        {DataSetKind::TIN, false, DataSetLayerMesh},
        {DataSetKind::TIN, true, DataSetLayersMesh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << static_cast<int32_t>(c.kind) << " solid " << c.solid);
        EXPECT_EQ(AnnouncedKind(c.kind, c.solid), c.announced);
    }
}

} // namespace
