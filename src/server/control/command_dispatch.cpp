#include "server/command_dispatch.h"

#include "server/colour_commands.h"
#include "server/colour_manager.h"
#include "server/command_table.h"
#include "server/coordinate_systems.h"
#include "server/data_file.h"
#include "server/exit_codes.h"
#include "server/interrupt_holds.h"
#include "server/macro_file.h"
#include "server/main_loop.h"
#include "server/marker_commands.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/model_commands.h"
#include "server/model_sync.h"
#include "server/object_commands.h"
#include "server/program_name.h"
#include "server/scale_color_block.h"
#include "server/scene.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/slicer_commands.h"
#include "server/time_line.h"
#include "server/tool_commands.h"
#include "server/view_commands.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"
#include "ssclib/ss_error.h"

#include <array>
#include <cstdlib>
#include <exception>

namespace {

constexpr int kServerArea = 10;
// "Unable to create coordinate system specified in the configuration file".
constexpr int kCoordFromSettings = 5;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void Repaint() {
    SGLPostEvent(SGLRepaint, 0);
}

// The view commands redraw at once in the front end's interactive mode.
void RepaintOrRedraw(Scene& scene) {
    if (ViewSettings::Current().modeFlag == 0)
        Repaint();
    else
        RedrawAll(scene);
}

bool HaveWindow() {
    return Redraws().windowCount > 0;
}

// Commands 55 and 56 stop the animation and the rotation for the picture;
// command 53 brings them back.
void SaveMotionForPrinting() {
    ViewSettings& settings = ViewSettings::Current();
    settings.savedAnimationState = settings.animationState;
    settings.savedAutoRotation = settings.autoRotation;
    settings.animationState = kAnimationStopped;
    settings.autoRotation = {kRotationStill, kRotationStill, kRotationStill};
    Repaint();
    // The picture has the window's present size, even when the resize is
    // still waiting among the window's events.
    SigHold hold;
    SGLResize();
}

void RestoreMotionAfterPrinting() {
    ViewSettings& settings = ViewSettings::Current();
    settings.animationState = settings.savedAnimationState;
    settings.autoRotation = settings.savedAutoRotation;
    Repaint();
}

// Back-message 29 ends the front end's wait for a dump or a print, whether
// the picture was written or not: a failure has already been reported (log
// and pop-up). A picture that was not written puts the motion back at once,
// as the front end's command 53 would.
void SendPrintFinished(int written) {
    if (!written && HaveWindow())
        RestoreMotionAfterPrinting();
    PrintFinishedMsg message;
    message.windowHandle = HaveWindow() ? static_cast<int32_t>(SGLGetWindowHandle()) : 0;
    SndBackMsg(message);
}

void FrameStep(Scene& scene, const FrameStepCmd& command) {
    static const int checks[] = {ModelSyncForward,  ModelSyncForward, ModelSyncBackward,
                                 ModelSyncBackward, ModelSyncJump,    ModelSyncJump,
                                 ModelSyncJump};
    if (command.kind < kStepForward || command.kind > kStepToTimeRedrawn) {
        Repaint();
        return;
    }
    // The check brings data sets at the edge of their frames up to date with what their files
    // hold now; the step follows whatever it answers.
    SyncDataFilesForStep();
    ModelSyncCheck(checks[command.kind]);
    if (TimeLine_c* timeLine = scene.Model().timeLine) {
        switch (command.kind) {
        case kStepForward:
        case kStepForwardRedrawn:
            timeLine->Step(0, 1);
            break;
        case kStepBackward:
        case kStepBackwardRedrawn:
            timeLine->Step(1, 1);
            break;
        case kStepFirst:
            timeLine->First();
            break;
        default:
            timeLine->SetTime(&command.time);
            break;
        }
    }
    if (command.kind == kStepForwardRedrawn || command.kind == kStepBackwardRedrawn ||
        command.kind == kStepToTimeRedrawn)
        RedrawAll(scene);
    else
        Repaint();
}
void Rotate(Scene& scene, const RotateCmd& command) {
    ViewSettings& settings = ViewSettings::Current();
    const float depth = settings.translation[2];
    SGLTranslate(0.0f, 0.0f, -depth);
    int axis = -1;
    switch (command.axis) {
    case 'x':
        axis = 0;
        break;
    case 'y':
        axis = 1;
        break;
    case 'z':
        axis = 2;
        break;
    default:
        break;
    }
    if (axis >= 0) {
        SGLRotate(command.angle - settings.rotation[static_cast<size_t>(axis)], command.axis);
        settings.rotation[static_cast<size_t>(axis)] = command.angle;
    }
    SGLTranslate(0.0f, 0.0f, depth);
    UpdateClipPlanes();
    RepaintOrRedraw(scene);
}

void Translate(Scene& scene, const TranslateCmd& command) {
    ViewSettings& settings = ViewSettings::Current();
    float step[3] = {0.0f, 0.0f, 0.0f};
    for (size_t axis = 0; axis < 3; ++axis) {
        if (command.flags[axis] == 0)
            continue;
        float value = command.translation[axis];
        if (axis == 2)
            value = SGLDisplayToHeight(value);
        step[axis] = value - settings.translation[axis];
        settings.translation[axis] = value;
    }
    SGLTranslate(step[0], step[1], step[2]);
    UpdateClipPlanes();
    RepaintOrRedraw(scene);
}

void InitialSettings(const InitialSettingsCmd& command) {
    ServerState& server = Server();
    ViewSettings& settings = ViewSettings::Current();
    SetUserMemoryLimit(command.memoryMaximum);
    if (HaveWindow()) {
        // The window's picture is held within the new limit.
        SigHold hold;
        SGLResize();
    }
    settings.particleClipHigh = command.clipTop;
    settings.particleClipLow = command.clipBottom;
    server.debugFlags = command.debugFlags;
    if (command.debugFlags == kDebugFileAndLine)
        ssErrorShowFileLine = 1;
    const std::array<float, 6>& r = command.ranges;
    try {
        SetUserCoord(command.coordinateKind, r[0], r[1], r[2], r[3], r[4], r[5]);
    } catch (quorErr& error) {
        const char* text = ssFormatError(ServerMessageTable, kCoordFromSettings);
        quorBothErr(__FILE__, __LINE__, kServerArea, kCoordFromSettings, text).Report();
        error.Report();
    }
}

// Command 39: the loaded data, the user coordinate system and the colour
// blocks go before a new configuration is read.
void ResetScene() {
    DeleteUserCoord();
    UnloadAllDataFiles();
    ResetColorBlockIds();
    if (ScaleBlockRegistry_c* blocks = ScaleBlockRegistryIfAny())
        blocks->DeleteAllBlocks();
}

// The commands of the program and its window: the window, printing and pictures, quitting,
// redrawing, the first settings, a new scene, macros, frame steps, and the turns and moves of
// the view, which redraw the scene at once in the interactive mode.
void HandleProgramCommands(CommandTable& table) {
    table.Ignore(kCommandWithoutEffect);
    table.Ignore(kOtherCommandWithoutEffect);
    table.Handle<ReservedPair38Cmd>([](Scene&, const ReservedPair38Cmd&) {});
    table.Handle<ReservedPair59Cmd>([](Scene&, const ReservedPair59Cmd&) {});
    table.Handle<OpenWindowCmd>([](Scene&, const OpenWindowCmd& command) {
        ViewSettings& settings = ViewSettings::Current();
        SGLOpenWindow(command.kind, command.x, command.y, command.width, command.height,
                      static_cast<SGLWindowHandle>(command.parent), 1);
        ++Redraws().windowCount;
        ssDebugPrintf("Created Window %d, %d", command.width, command.height);
        settings.translation = {};
        settings.rotation = {};
        SendViewToFrontEnd();
        UpdateClipPlanes();
    });
    table.Handle<CloseWindowCmd>([](Scene&, const CloseWindowCmd& command) {
        if (HaveWindow()) {
            SGLCloseWindow(command.windowId);
            --Redraws().windowCount;
        }
    });
    table.Handle<AcknowledgeRequestCmd>(
        [](Scene&, const AcknowledgeRequestCmd&) { SndBackMsg(AcknowledgeMsg{}); });
    table.Handle<FrameStepCmd>(FrameStep);
    table.Handle<ResetSceneCmd>([](Scene&, const ResetSceneCmd&) { ResetScene(); });
    table.Handle<MacroCmd>(MacroCommand);
    table.Handle<InitialSettingsCmd>(
        [](Scene&, const InitialSettingsCmd& command) { InitialSettings(command); });
    table.Handle<PrintDoneCmd>([](Scene&, const PrintDoneCmd&) {
        if (HaveWindow())
            RestoreMotionAfterPrinting();
        SndBackMsg(AcknowledgeMsg{});
    });
    table.Handle<SelectPrinterCmd>([](Scene&, const SelectPrinterCmd&) {
        if (HaveWindow())
            SGLSelectPrinter();
    });
    table.Handle<DumpImageCmd>([](Scene&, const DumpImageCmd& command) {
        int written = 0;
        if (HaveWindow()) {
            SaveMotionForPrinting();
            written = SGLDumpGif(command.kind, command.fileName.c_str());
        }
        SendPrintFinished(written);
    });
    table.Handle<PrintCmd>([](Scene&, const PrintCmd& command) {
        int written = 0;
        if (HaveWindow()) {
            SaveMotionForPrinting();
            written = SGLPrint(command.first, command.second);
        }
        SendPrintFinished(written);
    });
    table.Handle<QuitCmd>([](Scene&, const QuitCmd&) {
        SGLCloseAllWindows();
        Repaint();
        std::exit(kExitNormal);
    });
    table.Handle<RedrawCmd>([](Scene&, const RedrawCmd&) { Repaint(); });
    table.Handle<RotateCmd>(Rotate);
    table.Handle<TranslateCmd>(Translate);
}

// Every command the server answers, each by the subsystem it belongs to.
CommandTable MakeServerCommands() {
    CommandTable table;
    HandleProgramCommands(table);
    HandleViewCommands(table);
    HandleModelCommands(table);
    HandleObjectCommands(table);
    HandleColourCommands(table);
    HandleToolCommands(table);
    HandleSlicerCommands(table);
    HandleMarkerCommands(table);
    return table;
}

} // namespace

const CommandTable& ServerCommands() {
    static const CommandTable table = MakeServerCommands();
    return table;
}

void ExecuteCommand(Scene& scene, const MsgFrame_c& frame) {
    if (!ServerCommands().Execute(scene, frame))
        msgprintf(0, 0, "%s: Unknown message type %d\n", Name(), frame.type);
}

void DispatchCommands(Scene& scene) {
    SigHold hold;
    MsgFrame_c frame;
    while (ReceiveMsg(frame) >= 1) {
        if (frame.type < kFirstCommandType || frame.type > kLastCommandType ||
            frame.type == kUndefinedCommand) {
            msgprintf(0, 0, "%s: Unknown message type %d\n", Name(), frame.type);
            continue;
        }
        try {
            ExecuteCommand(scene, frame);
        } catch (quorErr& error) {
            error.Report();
        } catch (clibError& error) {
            ReportContainerError(error);
        } catch (const std::exception& error) {
            // A failure of any other kind ends this command only.
            msgprintf(0, 0, "%s: command %d failed: %s\n", Name(), frame.type, error.what());
        }
    }
}

void InterruptHandler(Scene& scene) {
    if (SignalArrived() == 0)
        msgprintf(0, 0, "%s: Stray signal\n", Name());
    SetSignalArrived(0);
    SigHold hold;
    DispatchCommands(scene);
}
