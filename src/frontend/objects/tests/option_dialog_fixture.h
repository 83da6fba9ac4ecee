#pragma once

// One operator of a slice with its variable set and its option dialog raised, for the tests of
// each dialog kind.

#include "front_end_fixture.h"

namespace front_end_test {

template <class Dialog> class OptionDialogTest : public FrontEndTest {
protected:
    // Makes the slice, its operator of the kind and the raised dialog.
    Dialog* Open(int32_t kind, const std::string& name = "") {
        MakeDataTree(DataSetSolidGrid, {{"temperature", 5}}, {"wind"});
        slice = MakeObject(ObjectSlice, 5, "Slice 1");
        AddOperator(ObjectSlice, 5, kind, kOperator, name);
        op = slice->FindOperator(kOperator);
        op->Set();
        commands.clear();
        op->ShowOptions();
        dialog = dynamic_cast<Dialog*>(op->OptionDialog());
        return dialog;
    }
    template <class Kind> Kind* Control(const std::string& name) const {
        return dialog->template Find<Kind>(name);
    }
    std::string Text(const std::string& name) const {
        if (auto* line = Control<gui::EditLine>(name))
            return gui::TextOf(line);
        return gui::TextOf(Control<gui::TextBox>(name));
    }
    void Type(const std::string& name, const std::string& text) {
        gui::SetText(Control<gui::EditLine>(name), text);
    }
    bool IsChecked(const std::string& name) const {
        auto* button = Control<QAbstractButton>(name);
        return button && button->isChecked();
    }
    void Click(const std::string& name) {
        auto* button = Control<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    int Position(const std::string& name) const { return Control<gui::ScrollBar>(name)->value(); }
    // The user moves a scroll bar.
    void Move(const std::string& name, int position) {
        Control<gui::ScrollBar>(name)->setValue(position);
    }
    // The option words of the last command 43, with its object and operator words checked.
    std::vector<int32_t> LastOptions(int count) const {
        const auto sent = Sent(SetOptionsCmd::kType);
        EXPECT_FALSE(sent.empty());
        if (sent.empty())
            return {};
        const SetOptionsCmd options = SetOptionsCmd::From(sent.back().frame);
        EXPECT_EQ(sent.back().size, 744);
        EXPECT_EQ(options.objectClass, ObjectSlice);
        EXPECT_EQ(options.objectId, 5);
        EXPECT_EQ(options.operatorId, kOperator);
        return std::vector<int32_t>(options.words.begin(), options.words.begin() + count);
    }
    // The option record of the last command 43, read as the dialog's kind lays it out, with its
    // object and operator words checked.
    template <OperatorOptionRecord Options> Options LastRecord() const {
        LastOptions(0);
        const auto sent = Sent<SetOptionsCmd>();
        return sent.empty() ? Options{} : ReadOptions<Options>(sent.back().words);
    }
    // The close notice of a raised dialog.
    bool Closed() const { return !Sent<DialogClosedCmd>().empty() && dialog->isHidden(); }

    static constexpr int32_t kOperator = 300;
    ObjectEntry_c* slice = nullptr;
    OperatorEntry_c* op = nullptr;
    Dialog* dialog = nullptr;
};

// Option words from floats and ints.
struct Words {
    std::vector<int32_t> words;
    Words& F(float value) {
        words.push_back(FloatWord(value));
        return *this;
    }
    Words& I(int32_t value) {
        words.push_back(value);
        return *this;
    }
    Words& Fill(size_t count, int32_t value = 0) {
        words.resize(count, value);
        return *this;
    }
};

} // namespace front_end_test
