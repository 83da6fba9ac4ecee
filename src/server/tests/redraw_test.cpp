// What one redraw draws and in which order: the passes, the outline-only
// switch, colour bars that fail, and the annotations over everything.
#include "object_test_kinds.h"
#include "scene_fixture.h"

#include "server/color_bar.h"
#include "server/colour_manager.h"
#include "server/data_objects.h"
#include "server/main_loop.h"
#include "server/operators.h"
#include "server/server_errors.h"
#include "server/view_settings.h"

#include "sgl/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using server_test::BareObject;
using server_test::BareOperator;
using server_test::DrawingRecorder;
using server_test::SceneTest;

void NoteCall(const std::string& call) {
    DrawingRecorder::current->calls.push_back(call);
}

// An object that notes its drawing and asks for a second pass when told to.
class PassObject : public BareObject {
public:
    explicit PassObject(bool secondPass) : BareObject("redrawn"), secondPass_(secondPass) {}
    void Draw(PassRecord& pass) override {
        NoteCall("Object(" + std::to_string(pass.pass) + ")");
        if (secondPass_ && pass.pass < pass.count)
            pass.more = 0;
    }

private:
    bool secondPass_;
};

// The operator of a colour bar: the bar asks it first whether it can be
// scaled, which notes the bar and, for a failing bar, raises a server error.
class BarOperator : public BareOperator {
public:
    BarOperator(AnalObject_c* object, const char* name, bool fails)
        : BareOperator(name, object), name_(name), fails_(fails) {}
    int IsScalable() override {
        NoteCall("Bar(" + name_ + ")");
        if (dataUnreadable)
            throw ErrTOLIX_Scheme(__FILE__, __LINE__, "Sea", "Sea.1.2 is cut short");
        if (fails_)
            throw ErrGP_BadIconId(__FILE__, __LINE__, 77);
        return 0;
    }

    // The bar's data cannot be read, as when its data file was cut short.
    bool dataUnreadable = false;

private:
    std::string name_;
    bool fails_;
};

class RedrawPasses : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        drawing_.windowReady = 1;
        ViewSettings::Current().twoPassDrawing = 1;
    }
    void TearDown() override {
        bars_.clear();
        operators_.clear();
        objects_.clear();
        for (const auto& bitmap : BitmapList())
            bitmap->RemovePosition(1.0f, 2.0f, 3.0f);
        SceneTest::TearDown();
    }

    PassObject* Object(bool secondPass) {
        objects_.push_back(std::make_unique<PassObject>(secondPass));
        return objects_.back().get();
    }
    void Bar(AnalObject_c* object, const char* name, bool fails) {
        operators_.push_back(std::make_unique<BarOperator>(object, name, fails));
        bars_.push_back(std::make_unique<ColorBar_c>(operators_.back().get(), 10, 10, 40, 200));
    }
    // The calls that show what was drawn, in order.
    std::vector<std::string> Drawn() const {
        std::vector<std::string> drawn;
        for (const std::string& call : drawing_.calls) {
            for (const char* prefix :
                 {"Object(", "Bar(", "Overlay(1)", "DrawIcon(", "SwapBuffers("}) {
                if (call.rfind(prefix, 0) == 0)
                    drawn.push_back(call.substr(0, call.find('(')));
            }
        }
        return drawn;
    }

    std::vector<std::unique_ptr<PassObject>> objects_;
    std::vector<std::unique_ptr<BarOperator>> operators_;
    std::vector<std::unique_ptr<ColorBar_c>> bars_;
};

TEST_F(RedrawPasses, ObjectsBitmapsBarsThenTheAnnotationsOverEverything) {
    Bitmap_c::Create(901)->AddPosition(1.0f, 2.0f, 3.0f);
    PassObject* object = Object(false);
    Bar(object, "first", false);
    AnnoList_c::AddItemAt(100, 100, 10, "title");
    RedrawAll(*scene_);
    EXPECT_EQ(Drawn(),
              (std::vector<std::string>{"DrawIcon", "Object", "Bar", "Overlay", "SwapBuffers"}));
}

// With the outline switch on, a redraw draws the coordinate lines, the plain
// boxes and the data objects' outlines: no object, bitmap, colour bar or
// annotation.
TEST_F(RedrawPasses, OutlineOnlyDrawsNothingButLinesBoxesAndOutlines) {
    Bitmap_c::Create(902)->AddPosition(1.0f, 2.0f, 3.0f);
    PassObject* object = Object(true);
    Bar(object, "first", false);
    AnnoList_c::AddItemAt(100, 100, 10, "title");
    ViewSettings::Current().displaySwitches[kSwitchSimpleDrawing] = 1;
    RedrawAll(*scene_);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"SwapBuffers"}));
}

// A bar that cannot be drawn reports why; the bars after it and the rest of
// the redraw follow.
TEST_F(RedrawPasses, AFailingColourBarHidesNeitherTheNextBarsNorTheRestOfThePicture) {
    PassObject* object = Object(false);
    Bar(object, "first", false);
    Bar(object, "failing", true);
    Bar(object, "last", false);
    AnnoList_c::AddItemAt(100, 100, 10, "title");
    RedrawAll(*scene_);
    EXPECT_EQ(Drawn(),
              (std::vector<std::string>{"Object", "Bar", "Bar", "Bar", "Overlay", "SwapBuffers"}));
    EXPECT_NE(Log().find("Unable to find icon with an id of 77"), std::string::npos) << Log();
    EXPECT_EQ(Redraws().redrawInProgress, 0);
}

// A bar whose data cannot be read is told in one pop-up while it keeps failing, not at every
// redraw; drawn again, a later failure is told again.
TEST_F(RedrawPasses, ABarWhoseDataCannotBeReadIsToldOnceWhileItFails) {
    PassObject* object = Object(false);
    Bar(object, "field", false);
    BarOperator* bar = operators_.back().get();
    auto popups = [this] {
        std::vector<std::string> texts;
        for (const MsgFrame_c& frame : BackMessages())
            if (frame.type == PopupMsg::kType)
                texts.push_back(PopupMsg::From(frame).text);
        return texts;
    };
    BackMessages();
    bar->dataUnreadable = true;
    for (int redraw = 0; redraw < 3; ++redraw) {
        drawing_.calls.clear();
        RedrawAll(*scene_);
        EXPECT_EQ(Drawn(), (std::vector<std::string>{"Object", "Bar", "SwapBuffers"}));
        const std::vector<std::string> told = popups();
        if (redraw > 0) {
            EXPECT_EQ(told, std::vector<std::string>{}) << redraw;
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(
            told[0].rfind("Unable to draw the colour bar of 'field' for object 'redrawn'\n", 0), 0u)
            << told[0];
        EXPECT_NE(told[0].find("Sea.1.2 is cut short"), std::string::npos) << told[0];
    }
    bar->dataUnreadable = false;
    RedrawAll(*scene_);
    EXPECT_EQ(popups(), std::vector<std::string>{});
    bar->dataUnreadable = true;
    RedrawAll(*scene_);
    EXPECT_EQ(popups().size(), 1u);
}

// In a drawing of two passes the bars and the annotations come once, after
// the second pass has drawn.
TEST_F(RedrawPasses, BarsAndAnnotationsComeOnceAfterTheLastPass) {
    PassObject* object = Object(true);
    Bar(object, "first", false);
    AnnoList_c::AddItemAt(100, 100, 10, "title");
    RedrawAll(*scene_);
    EXPECT_EQ(Drawn(),
              (std::vector<std::string>{"Object", "Object", "Bar", "Overlay", "SwapBuffers"}));
    const auto second = std::find(drawing_.calls.begin(), drawing_.calls.end(), "Object(2)");
    EXPECT_NE(second, drawing_.calls.end());

    // One pass only when no object asks for more, switch or not.
    drawing_.calls.clear();
    ViewSettings::Current().twoPassDrawing = 0;
    RedrawAll(*scene_);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"Object", "Bar", "Overlay", "SwapBuffers"}));
}

} // namespace
