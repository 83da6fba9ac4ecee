// The base frames a calculation holds: the frames each formula reads at a
// frame, a whole run holding only those (each read once, the next frame's
// read ahead), and the buffers of frames let go taken for later reads.
#include <cmath>
#include <set>

#include "derived_fixture.h"

namespace {

using derived_test::CalculatorTest;

class BaseFramesTest : public CalculatorTest {
protected:
    static constexpr int NX = 6, NY = 5, NZ = 4, Frames = 12;

    static float U(int f, int p) { return static_cast<float>((p * 7 + f * 3) % 11) - 5.0f; }
    static float V(int f, int p) { return 0.5f * static_cast<float>((p + 2 * f) % 9); }

    std::string WriteBase(const std::string& name) {
        return derived_test::WriteGrid(scratch_.file(name), NX, NY, NZ, Frames,
                                       {{"u", U}, {"v", V}});
    }

    // Registers a definition in use.
    static void Define(const std::string& name, const std::string& formula) {
        ASSERT_EQ(ReadScalarRecord("!\n{NAME}=" + name +
                                   "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$" + formula +
                                   "#\n@\n"),
                  name);
        ScalarDefs.back()->inUse = 1;
    }

    // The frames of a scalar that the needs hold.
    static std::set<int> Held(const FrameNeeds_c& needs, const BaseScalar_c* scalar) {
        std::set<int> frames;
        for (int f = -2; f < Frames + 2; ++f)
            if (needs.Holds(scalar, f))
                frames.insert(f);
        return frames;
    }
};

TEST_F(BaseFramesTest, EachFormulaNeedsTheFramesItsReferencesReach) {
    BaseDataSet_c& base = OpenBase(WriteBase("Needs"));
    BaseScalar_c* u = base.FindScalar("u");
    BaseScalar_c* v = base.FindScalar("v");
    const struct {
        const char* formula;
        int frame;
        std::set<int> u, v;
    } cases[] = {
        {"Sqrt(u[]^2 + v[]^2)", 5, {5}, {5}},
        {"u[I+1, J-1] + v[K1]", 5, {5}, {5}},
        {"u[] - u[T-1]", 5, {4, 5}, {}},
        {"u[T-1]", 0, {}, {}},
        {"v[T+1]", Frames - 1, {}, {}},
        {"u[T1] + v[Tn]", 5, {0}, {Frames - 1}},
        {"u[] - Avg(u[T1...Tn])", 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}},
        {"Sum(v[T+1...T-1])", 0, {}, {0, 1}},
        {"Max(u[T-2...T-2])", 1, {}, {}},
        {"u[T+20] + nothere[]", 2, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        ClearDefinitions();
        Define("f", c.formula);
        const FrameNeeds_c needs = FramesNeededFor(c.frame);
        EXPECT_EQ(Held(needs, u), c.u);
        EXPECT_EQ(Held(needs, v), c.v);
    }
    // Definitions not in use need nothing; the frames of those in use add up.
    ClearDefinitions();
    Define("a", "u[T-1]");
    Define("b", "u[T+1] + v[]");
    ScalarDefs.front()->inUse = 0;
    EXPECT_EQ(Held(FramesNeededFor(4), u), (std::set<int>{5}));
    ScalarDefs.front()->inUse = 1;
    EXPECT_EQ(Held(FramesNeededFor(4), u), (std::set<int>{3, 5}));
    EXPECT_EQ(Held(FramesNeededFor(4), v), (std::set<int>{4}));
}

TEST_F(BaseFramesTest, ACalculationHoldsOnlyTheFramesOfTheFrameItEvaluates) {
    BaseDataSet_c& base = OpenBase(WriteBase("Run"));
    Define("Speed", "Sqrt(u[]^2 + v[]^2)");
    Define("Change", "u[] - u[T-1]");
    CalcStatusWindow_c window(scratch_.file("out"));
    SetStatusWindow(&window);
    ASSERT_EQ(window.Calculate(), 1) << Captions();
    SetStatusWindow(nullptr);

    // Each base frame is read once; at most the frames of one frame and of
    // the next (read ahead) are held at once, however many frames there are.
    BaseScalar_c* u = base.FindScalar("u");
    BaseScalar_c* v = base.FindScalar("v");
    EXPECT_EQ(u->FramesRead(), Frames);
    EXPECT_EQ(v->FramesRead(), Frames);
    EXPECT_LE(u->MostFramesHeld(), 3);
    EXPECT_LE(v->MostFramesHeld(), 2);
    EXPECT_EQ(u->FramesHeld(), 2);
    EXPECT_EQ(v->FramesHeld(), 1);

    // The output holds what the formulas give.
    BaseDataSet_c output(scratch_.file("out"), 0);
    ASSERT_TRUE(output.IsOpen());
    BaseScalar_c* speed = output.FindScalar("Speed");
    BaseScalar_c* change = output.FindScalar("Change");
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(output.NumFrames(), Frames);
    for (int f = 0; f < Frames; ++f)
        for (int p = 0; p < NX * NY * NZ; p += 7) {
            const int i = p % NX, j = p / NX % NY, k = p / (NX * NY);
            const double du = U(f, p), dv = V(f, p);
            ASSERT_EQ(speed->ValueAt(f, i, j, k), static_cast<float>(std::sqrt(du * du + dv * dv)))
                << f << " " << p;
            if (f == 0)
                ASSERT_TRUE(std::isnan(change->ValueAt(f, i, j, k)));
            else
                ASSERT_EQ(change->ValueAt(f, i, j, k), du - U(f - 1, p)) << f << " " << p;
        }
}

TEST_F(BaseFramesTest, BuffersOfFramesLetGoServeTheNextReads) {
    BaseDataSet_c& base = OpenBase(WriteBase("Reuse"));
    BaseScalar_c* u = base.FindScalar("u");
    const float* first = u->View(0).values;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(u->View(0).values, first) << "a held frame is not read again";

    FrameNeeds_c next;
    next.Add(u, 1, 1, Frames);
    base.Retain(next);
    EXPECT_EQ(u->FramesHeld(), 0);
    const FrameView view = u->View(1);
    EXPECT_EQ(view.values, first) << "the buffer of frame 0 holds frame 1";
    EXPECT_EQ(u->ValueAt(1, 2, 3, 1), U(1, 2 + NX * (3 + NY)));
    // A frame let go is read again when asked for.
    EXPECT_EQ(u->ValueAt(0, 1, 0, 0), U(0, 1));
    EXPECT_EQ(u->FramesRead(), 3);

    // Frames read ahead are held before the evaluation asks for them.
    FrameNeeds_c later;
    later.Add(u, 4, 6, Frames);
    base.ReadAhead(later);
    base.WaitForReadAhead();
    EXPECT_EQ(u->FramesRead(), 6);
    EXPECT_TRUE(u->Holds(4) && u->Holds(5) && u->Holds(6));
    EXPECT_EQ(u->ValueAt(5, 0, 0, 0), U(5, 0));
    EXPECT_EQ(u->FramesRead(), 6);
}

} // namespace
