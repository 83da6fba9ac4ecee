// The layouts the colour unit loads and the controls it finds in them.
#include "colour_layouts.h"

#include "core/option_words.h"

namespace {

using K = ControlKind;

// The buttons that end every dialog here. Popup appends them, so the lists built in ColourLayouts
// leave them out.
std::vector<ExpectedControl> DialogButtons() {
    return {{"ApplyButton", K::PushButton, ""},
            {"OkButton", K::PushButton, ""},
            {"CloseButton", K::PushButton, ""}};
}

// Takes the list by value, so the caller's vector stays as it was while the dialog buttons are
// added behind its own controls.
ExpectedLayout Popup(const std::string& name, std::vector<ExpectedControl> controls) {
    std::vector<ExpectedControl> buttons = DialogButtons();
    controls.insert(controls.end(), buttons.begin(), buttons.end());
    return {name, ArchiveGroup::Popups, std::move(controls)};
}

// Gives six entries, a text box and a scroll bar for each channel: RedTextBox, RedScrollBar,
// GreenTextBox and so on. The channel is made a std::string first because two character pointers
// cannot be added.
std::vector<ExpectedControl> Channels() {
    std::vector<ExpectedControl> controls;
    for (const char* channel : {"Red", "Green", "Blue"}) {
        controls.push_back({std::string(channel) + "TextBox", K::TextBox, ""});
        controls.push_back({std::string(channel) + "ScrollBar", K::ScrollBar, ""});
    }
    return controls;
}

} // namespace

std::vector<ExpectedLayout> ColourLayouts() {
    std::vector<ExpectedLayout> layouts;

    std::vector<ExpectedControl> editor = Channels();
    for (const char* name : {"HoldButton", "ClearButton", "ClearAllButton", "SmoothButton",
                             "SwapButton", "DefaultButton", "SaveButton", "LoadButton"})
        editor.push_back({name, K::PushButton, ""});
    editor.push_back({"CurColorFrame", K::AnyControl, ""});
    layouts.push_back(Popup("ColorEditDialog", editor));

    // Starts from a fresh channel list, not from `editor`, so the hold, clear, smooth and swap
    // buttons are not expected in this dialog.
    std::vector<ExpectedControl> reserved = Channels();
    for (const char* name : {"DefaultButton", "SaveButton", "LoadButton"})
        reserved.push_back({name, K::PushButton, ""});
    reserved.push_back({"ResColorFrame", K::AnyControl, ""});
    layouts.push_back(Popup("ReservedColorDialog", reserved));

    std::vector<ExpectedControl> scale = {
        {"ParamTextBox", K::TextBox, ""},         {"NumValsTextBox", K::TextBox, ""},
        {"ClearValuesButton", K::PushButton, ""}, {"ScaleScrollBar", K::ScrollBar, ""},
        {"UseScalarButton", K::PushButton, ""},   {"UseVectorButton", K::PushButton, ""},
        {"SaveButton", K::PushButton, ""},        {"LoadButton", K::PushButton, ""},
        {"ShadeFrameP", K::AnyControl, ""},       {"ShadeFrame", K::AnyControl, ""}};
    // The row number is part of the control name, so the count runs from 1 to 10 inclusive:
    // Value1EditLine and Color1TextBox up to Value10EditLine and Color10TextBox. These 20 join the
    // ten controls above, and the three from Popup make 33.
    for (int r = 1; r <= 10; ++r) {
        scale.push_back({Format("Value%dEditLine", r), K::EditLine, ""});
        scale.push_back({Format("Color%dTextBox", r), K::TextBox, ""});
    }
    layouts.push_back(Popup("ScaleEditDialog", scale));
    return layouts;
}
