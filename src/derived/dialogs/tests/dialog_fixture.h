#pragma once

// The calculator's process state for a dialog test: a base data set with the
// scalars U, V, W and Temp, definition files in a scratch "bin" folder, and
// every modal box answered and remembered.

#include <QTest>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "definition_files.h"
#include "derived_fixture.h"
#include "dialog_messages.h"
#include "gui/modal.h"
#include "testing/gui_application.h"

namespace derived_dialog_test {

inline std::string Archive(const char* name) {
    return std::string(QUOR_LIB_DIR) + "/" + name;
}

struct ShownBox {
    gui::BoxKind kind;
    std::string caption;
    std::string text;
    gui::BoxAnswer defaultAnswer;
};

class DialogTest : public derived_test::CalculatorTest {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        CalculatorTest::SetUp();
        // Messages are shown as boxes, as in dialog mode.
        SetMessageSink(ShowMessageInBox);
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            boxes_.push_back({request.box, request.title, request.text, request.defaultAnswer});
            gui::ModalAnswer answer;
            answer.answer =
                request.box == gui::BoxKind::Question ? gui::BoxAnswer::Yes : gui::BoxAnswer::Ok;
            if (request.box == gui::BoxKind::Question && !answers_.empty()) {
                answer.answer = answers_.front();
                answers_.pop_front();
            }
            return answer;
        });
        bin_ = scratch_.path() / "root" / "bin";
        std::filesystem::create_directories(bin_);
        SetDefinitionFolder(bin_.string());
    }
    void TearDown() override {
        gui::SetModalAnswerer({});
        SetDefinitionFolder(".");
        CalculatorTest::TearDown();
    }

    // A small grid with the scalars U, V, W and Temp over two frames.
    void OpenSmallBase() {
        const auto value = [](int frame, int point) { return static_cast<float>(frame + point); };
        OpenBase(
            derived_test::WriteGrid(scratch_.file("Small"), 3, 2, 2, 2,
                                    {{"U", value}, {"V", value}, {"W", value}, {"Temp", value}}));
    }

    // The text of a definition file; empty when there is none.
    std::string FileText(const std::string& path) const {
        std::string text;
        ReadTextFile(path, text);
        return text;
    }

    // The captions and texts of the boxes shown so far, one per line.
    std::string Shown() const {
        std::string all;
        for (const ShownBox& box : boxes_)
            all += box.caption + ": " + box.text + "\n";
        return all;
    }

    std::vector<ShownBox> boxes_;
    std::deque<gui::BoxAnswer> answers_;
    std::filesystem::path bin_;
};

} // namespace derived_dialog_test
