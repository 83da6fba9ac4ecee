#pragma once

// Fixtures of the tests of scene files, the view state and annotations: the
// server with its link (back-messages reach the front end's ring), a
// recording drawing table with a window of a size the test sets, a model
// matrix and a line width that the layer remembers, and the server's own
// blocks registered, no other owner.

#include "drawing_recorder.h"
#include "listed_operators.h"
#include "object_kinds_fixture.h"
#include "server_fixture.h"

#include "server/annotations.h"
#include "server/config_blocks.h"
#include "server/model_sync.h"
#include "server/start_up.h"
#include "server/view_settings.h"

#include "ssclib/ss_error.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "sgl/stroke_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace server_test {

// What the drawing layer remembers in these tests.
struct LayerState {
    int width = 800;
    int height = 600;
    int lineWidth = 1;
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
inline LayerState layer;

inline std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Writes a stroke font whose 96 glyphs are all 10 units wide and draw one
// stroke, so that a text of n characters is 10 x n x size wide.
inline void WriteEvenFont(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int glyph = 0; glyph < 96; ++glyph) {
        out.put(0).put(3);                                        // two stroke words
        out.put(static_cast<char>(5)).put(static_cast<char>(-5)); // right, left
        out.put(0).put(0).put(1).put(1);
    }
}

class SceneTest : public LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        SetMessageOutputSink(&BackMessageOutputSink());
        ResetScene();
        InstallConfigBlocks();
        server_test::UseObjectKinds({ObjectParticles, ObjectSetOfPoints, ObjectSlice});
        server_test::UseOperatorKinds({OperatorLabels, OperatorShowTags, OperatorParticles},
                                      server_test::OtherKinds::Unmade);
        layer = LayerState();
        SGLTable.GetWindowSize = [](int* width, int* height) {
            *width = layer.width;
            *height = layer.height;
        };
        SGLTable.GetLineWidth = [] { return layer.lineWidth; };
        SGLTable.SetLineWidth = [](int width) {
            layer.lineWidth = width;
            DrawingRecorder::current->calls.push_back("SetLineWidth(" + std::to_string(width) +
                                                      ")");
        };
        SGLTable.GetModelMatrix = [](float* matrix) {
            for (size_t i = 0; i < 16; ++i)
                matrix[i] = layer.matrix[i];
        };
        SGLTable.SetModelMatrix = [](const float* matrix) {
            for (size_t i = 0; i < 16; ++i)
                layer.matrix[i] = matrix[i];
        };
        SGLTable.TransformPoint = [](float*, int) {};
        SGLTable.Overlay = [](int on) {
            DrawingRecorder::current->calls.push_back("Overlay(" + std::to_string(on) + ")");
        };
        SGLTable.Polyline = [](const SGLPoint3*, int, const SGLPoint3*) {};
        SGLTable.SetColor = [](int) {};
        SGLTable.GetZStretch = [] { return 0; };
        SGLTable.SetZStretch = [](int) {};
        WriteEvenFont(scratch_.file("even.fnt"));
        ASSERT_EQ(STFontLoad(scratch_.file("even.fnt").c_str(), 1), 1);
    }

    void TearDown() override {
        ResetScene();
        LinkedServerTest::TearDown();
    }

    static void ResetScene() {
        ResetConfigBlocks();
        InstallSceneBoxSources({});
        SetModelSync(0);
    }

    // Back-messages of one type among the frames.
    template <class Message> static std::vector<Message> Of(const std::vector<MsgFrame_c>& frames) {
        std::vector<Message> found;
        for (const MsgFrame_c& frame : frames) {
            if (frame.type == Message::kType)
                found.push_back(Message::From(frame));
        }
        return found;
    }
    static std::vector<int32_t> Types(const std::vector<MsgFrame_c>& frames) {
        std::vector<int32_t> types;
        for (const MsgFrame_c& frame : frames)
            types.push_back(frame.type);
        return types;
    }

    DrawingRecorder drawing_;
};

} // namespace server_test
