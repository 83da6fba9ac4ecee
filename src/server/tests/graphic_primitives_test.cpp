// Icons and primitive lines placed by commands 28 to 32.

#include "drawing_overlay.h"
#include "model_fixture.h"

#include "server/command_dispatch.h"
#include "server/graphic_primitives.h"
#include "server/server_errors.h"
#include "server/server_state.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "sgl/bitmap.h"

#include <gtest/gtest.h>

namespace {

using model_test::ModelTest;

class GraphicPrimitives : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        server_test::InstallDrawingOverlay();
    }
    // Adds the icon by command, as a client would, and learns its id from the message sent back.
    // Exactly one such message is expected each time, so BackMessages must hand over only what
    // came since it was last called.
    int32_t AddIcon(const char* name) {
        AddIconCmd command;
        command.name = name;
        command.image = "marker";
        ExecuteCommand(*scene_, command.ToFrame());
        const std::vector<IconMadeMsg> made = Of<IconMadeMsg>(BackMessages());
        EXPECT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].name, name);
        return made.empty() ? -1 : made[0].iconId;
    }
    // PlaceIconCmd::kType places the icon; any other type takes it away.
    void Place(int32_t type, int32_t id, float x, float y, float z) {
        MsgFrame_c frame;
        if (type == PlaceIconCmd::kType) {
            PlaceIconCmd command;
            command.point = {x, y, z};
            command.iconId = id;
            frame = command.ToFrame();
        } else {
            UnplaceIconCmd command;
            command.point = {x, y, z};
            command.iconId = id;
            frame = command.ToFrame();
        }
        ExecuteCommand(*scene_, frame);
    }
    // Works as Place does: AddLineCmd::kType adds the line and any other type removes it.
    void Line(int32_t type, std::array<float, 3> a, std::array<float, 3> b) {
        if (type == AddLineCmd::kType) {
            AddLineCmd command;
            command.start = a;
            command.end = b;
            ExecuteCommand(*scene_, command.ToFrame());
        } else {
            RemoveLineCmd command;
            command.start = a;
            command.end = b;
            ExecuteCommand(*scene_, command.ToFrame());
        }
    }
};

TEST_F(GraphicPrimitives, IconsKeepOnePositionPerPointAndRepaint) {
    const int32_t flag = AddIcon("flag");
    const int32_t pin = AddIcon("pin");
    EXPECT_NE(flag, pin);
    EXPECT_EQ(IconList().Count(), 2);
    // Forgets the calls made while adding the icons, so the counts below cover the three
    // placements alone.
    drawing_.calls.clear();
    Place(PlaceIconCmd::kType, pin, 1, 2, 3);
    Place(PlaceIconCmd::kType, pin, 1, 2, 3);
    Place(PlaceIconCmd::kType, pin, 4, 5, 6);
    // The repeated placement posts its event too, although it adds no position: three events, but
    // two positions.
    EXPECT_EQ(drawing_.CallsOf("PostEvent(9").size(), 3u);
    EXPECT_EQ(IconList()[1]->bitmap->Positions().size(), 2u);

    drawing_.calls.clear();
    GP_DrawAll();
    const std::vector<std::string> icons = drawing_.CallsOf("DrawIcon");
    // The flag was added but never placed, so it draws nothing; both draws belong to the pin.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0], "DrawIcon(" + std::to_string(pin) + ",1,2,3)");
    // The colour is set once for each position drawn.
    EXPECT_EQ(drawing_.CallsOf("SetColor(191)").size(), 2u);

    // Takes away only the position with these coordinates; the one at 4, 5, 6 stays.
    Place(UnplaceIconCmd::kType, pin, 1, 2, 3);
    EXPECT_EQ(IconList()[1]->bitmap->Positions().size(), 1u);
    EXPECT_TRUE(IconList()[0]->bitmap->Positions().empty());
}

TEST_F(GraphicPrimitives, UnknownIconIdsAreReported) {
    // Refused while the scene has no icons at all.
    EXPECT_THROW(GP_PlaceIcon(0, 0, 0, 5), ErrGP_BadIconId);
    const int32_t flag = AddIcon("flag");
    // Now an icon exists, but its id is not the one asked for.
    EXPECT_THROW(GP_UnplaceIcon(0, 0, 0, flag + 1000), ErrGP_BadIconId);
    // The error passes out through ExecuteCommand unchanged, so the caller of a command sees the
    // same type as a direct call.
    EXPECT_THROW(Place(PlaceIconCmd::kType, flag + 1000, 1, 1, 1), ErrGP_BadIconId);
    EXPECT_TRUE(IconList()[0]->bitmap->Positions().empty());
}

TEST_F(GraphicPrimitives, EachSceneHasIconsAndLinesOfItsOwn) {
    const int32_t flag = AddIcon("flag");
    GP_PlaceIcon(1, 2, 3, flag);
    GP_AddLine({1, 2, 3}, {4, 5, 6});
    Bitmap_c* innerBitmap = nullptr;
    {
        // The new scene becomes the current one, so the lists read empty although the outer scene
        // has an icon and a line. The end of the block destroys it and makes the outer scene
        // current again.
        Scene inner;
        EXPECT_EQ(IconList().Count(), 0);
        EXPECT_EQ(PrimitiveLineList().Count(), 0);
        GP_AddIcon("pin", "marker", {});
        ASSERT_EQ(IconList().Count(), 1);
        GP_PlaceIcon(7, 8, 9, IconList()[0]->imageId);
        // Taken while the inner list still exists; after the block, IconList answers for the outer
        // scene.
        innerBitmap = IconList()[0]->bitmap;
        GP_AddLine({1, 2, 3}, {4, 5, 6});
        EXPECT_EQ(PrimitiveLineList().Count(), 1);
    }
    // The inner scene's icon went with it: its bitmap, which the program
    // keeps, has no place left to be drawn at.
    ASSERT_NE(innerBitmap, nullptr);
    EXPECT_TRUE(innerBitmap->Positions().empty());
    ASSERT_EQ(IconList().Count(), 1);
    EXPECT_EQ(IconList()[0]->imageId, flag);
    EXPECT_EQ(PrimitiveLineList().Count(), 1);
    drawing_.calls.clear();
    GP_DrawAll();
    const std::vector<std::string> icons = drawing_.CallsOf("DrawIcon");
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0], "DrawIcon(" + std::to_string(flag) + ",1,2,3)");
    // The inner scene held an equal line, yet one line is drawn: the outer scene's own.
    EXPECT_EQ(drawing_.CallsOf("Line(").size(), 1u);
}

TEST_F(GraphicPrimitives, LinesAreEqualWithinARelativeTolerance) {
    Line(AddLineCmd::kType, {1, 2, 3}, {4, 5, 6});
    Line(AddLineCmd::kType, {1.00000001f, 2, 3}, {4, 5, 6});
    EXPECT_EQ(PrimitiveLineList().Count(), 1);
    // A difference of 0.001 in a single coordinate is enough to make it another line.
    Line(AddLineCmd::kType, {1.001f, 2, 3}, {4, 5, 6});
    EXPECT_EQ(PrimitiveLineList().Count(), 2);

    drawing_.calls.clear();
    GP_DrawAll();
    EXPECT_EQ(drawing_.CallsOf("Line(").size(), 2u);
    // Each line sets its colour again before it is drawn.
    EXPECT_EQ(drawing_.CallsOf("SetColor(10)").size(), 2u);

    // A removal removes the first equal line only; a line not there changes
    // nothing.
    Line(RemoveLineCmd::kType, {1, 2, 3}, {4, 5, 6});
    ASSERT_EQ(PrimitiveLineList().Count(), 1);
    // The line left is the one starting at 1.001, so the removal matched the stored line and not
    // merely a position in the list.
    EXPECT_FLOAT_EQ(PrimitiveLineList()[0]->points[0], 1.001f);
    // Unlike an unknown icon id, a line that is not there raises no error.
    Line(RemoveLineCmd::kType, {9, 9, 9}, {4, 5, 6});
    EXPECT_EQ(PrimitiveLineList().Count(), 1);
}

} // namespace
