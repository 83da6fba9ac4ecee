/*
 * Connects each front-end command type of the view to a small handler registered in the command
 * table. A handler either writes the current scene's ViewSettings directly or calls a function
 * that also does the dependent work, such as moving the clip planes. Handlers whose effect should
 * show at once then post a repaint event, so the setting must be stored before the post. The scene
 * argument goes unused, because the settings are reached through ViewSettings::Current().
 */
#include "server/view_commands.h"

#include "server/annotations.h"
#include "server/command_table.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"

namespace {

// A null name becomes empty text, because the result is printed with %s, where null is undefined.
const char* ViewProgramName() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void RepaintView() {
    SGLPostEvent(SGLRepaint, 0);
}

// The index comes from the front end and selects an array element, so it is checked first:
// kDisplaySwitchCount itself is already refused. A refused command is logged under its type
// number, changes nothing and posts no repaint.
void SetDisplaySwitch(int32_t type, int32_t index, int16_t value) {
    if (index < 0 || index >= kDisplaySwitchCount) {
        ssDebugPrintf("%s: command %d: display switch %d is outside 0-%d; ignored",
                      ViewProgramName(), type, index, kDisplaySwitchCount - 1);
        return;
    }
    ViewSettings::Current().displaySwitches[static_cast<size_t>(index)] = value;
    RepaintView();
}

} // namespace

void HandleViewCommands(CommandTable& table) {
    table.Handle<AnimationStateCmd>([](Scene&, const AnimationStateCmd& command) {
        ViewSettings::Current().animationState = command.state;
    });
    table.Handle<AnimationIntervalCmd>(
        [](Scene&, const AnimationIntervalCmd& command) { SetAnimationSpeed(command.interval); });
    // No repaint here, since AnnotationCommand brings its own.
    table.Handle<AnnotationCmd>(
        [](Scene&, const AnnotationCmd& command) { AnnotationCommand(command); });
    table.Handle<AutoRotationCmd>([](Scene&, const AutoRotationCmd& command) {
        SetAutoRotation(command.x, command.y, command.z);
        RepaintView();
    });
    table.Handle<StoredWordCmd>([](Scene&, const StoredWordCmd& command) {
        ViewSettings::Current().storedWord = command.value;
    });
    table.Handle<DisplaySwitchOnCmd>([](Scene&, const DisplaySwitchOnCmd& command) {
        SetDisplaySwitch(DisplaySwitchOnCmd::kType, command.index, 1);
    });
    table.Handle<DisplaySwitchOffCmd>([](Scene&, const DisplaySwitchOffCmd& command) {
        SetDisplaySwitch(DisplaySwitchOffCmd::kType, command.index, 0);
    });
    table.Handle<HomeViewCmd>([](Scene&, const HomeViewCmd&) {
        HomeView();
        RepaintView();
    });
    table.Handle<ModeFlagCmd>([](Scene&, const ModeFlagCmd& command) {
        ViewSettings::Current().modeFlag = command.flag;
    });
    table.Handle<LineWidthCmd>([](Scene&, const LineWidthCmd& command) {
        SGLSetLineWidth(command.width);
        RepaintView();
    });
    // An object kind other than 0 is only reported; the clip planes and the repaint follow
    // regardless.
    table.Handle<AxisValueCmd>([](Scene&, const AxisValueCmd& command) {
        if (command.objectKind != 0)
            msgprintf(0, 0, "%s: Unknown Object type\n", ViewProgramName());
        UpdateClipPlanes();
        RepaintView();
    });
    // The generic parameter lets one handler serve both command types below.
    const auto clipPlanesChanged = [](Scene&, const auto&) {
        UpdateClipPlanes();
        RepaintView();
    };
    table.Handle<ThreeValues63Cmd>(clipPlanesChanged);
    table.Handle<ThreeValues64Cmd>(clipPlanesChanged);
    // A nonzero query only sends the current digits back; otherwise the number format changes and
    // the drawn numbers need a repaint.
    table.Handle<SignificantDigitsCmd>([](Scene&, const SignificantDigitsCmd& command) {
        if (command.query != 0) {
            SignificantDigitsMsg answer;
            answer.digits = static_cast<int>(ServerNumberFormat());
            SndBackMsg(answer);
        } else {
            ServerNumberFormat().Significance(command.digits);
            RepaintView();
        }
    });
    table.Handle<SwapColorsCmd>([](Scene&, const SwapColorsCmd&) {
        SwapDrawColors();
        RepaintView();
    });
    // c_str() is never null, so this path always sets hasTimeZone, even for an empty zone.
    table.Handle<TimeZoneCmd>([](Scene&, const TimeZoneCmd& command) {
        SetTimeZone(command.mode, command.zone.c_str());
    });
    table.Handle<FlaggedValuesCmd>([](Scene&, const FlaggedValuesCmd& command) {
        if (command.objectKind != 0)
            msgprintf(0, 0, "%s: Unknown Object type \n", ViewProgramName());
        RepaintView();
    });
    table.Handle<TwoPassCmd>([](Scene&, const TwoPassCmd& command) {
        ViewSettings::Current().twoPassDrawing = command.on;
    });
    // SetVerticalStretch already refits the clip planes, so only the repaint is left.
    table.Handle<VerticalStretchCmd>([](Scene&, const VerticalStretchCmd& command) {
        SetVerticalStretch(command.stretch);
        RepaintView();
    });
    table.Handle<DialogClosedCmd>([](Scene&, const DialogClosedCmd& command) {
        NoteClosedDialog(command.handle);
        RepaintView();
    });
}
