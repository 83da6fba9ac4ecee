#include "server/command_dispatch.h"

#include "server/annotations.h"
#include "server/bounds_box.h"
#include "server/colour_manager.h"
#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/derived_jobs.h"
#include "server/exit_codes.h"
#include "server/graphic_primitives.h"
#include "server/interrupt_holds.h"
#include "server/macro_file.h"
#include "server/main_loop.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/model_sync.h"
#include "server/object_data_sets.h"
#include "server/object_names.h"
#include "server/operators.h"
#include "server/parameter_scaling.h"
#include "server/program_name.h"
#include "server/scale_color_block.h"
#include "server/scene.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/slicer.h"
#include "server/time_line.h"
#include "server/tools.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"
#include "ssclib/ss_error.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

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

void SetDisplaySwitch(int32_t type, int32_t index, int16_t value) {
    if (index < 0 || index >= kDisplaySwitchCount) {
        ssDebugPrintf("%s: command %d: display switch %d is outside 0-%d; ignored", Name(), type,
                      index, kDisplaySwitchCount - 1);
        return;
    }
    ViewSettings::Current().displaySwitches[static_cast<size_t>(index)] = value;
    Repaint();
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
    // The check brings data sets at the edge of their frames up to date; the
    // step follows whatever it answers.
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

void NewColorTable(const ColorTableCmd& command) {
    if (command.present != 1) {
        ssDebugPrintf("mt_GetNewColormap: GoodDataFlag = FALSE\n");
        return;
    }
    NewColorTableEntries(command.records.data(), command.first, command.last, command.blockId);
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

} // namespace

void ExecuteCommand(Scene& scene, const MsgFrame_c& frame) {
    ViewSettings& settings = ViewSettings::Current();
    RedrawState& redraws = Redraws();
    const int32_t type = frame.type;
    switch (type) {
    case AnimationStateCmd::kType:
        settings.animationState = AnimationStateCmd::From(frame).state;
        break;
    case kCommandWithoutEffect:
    case kOtherCommandWithoutEffect:
        break;
    case AnimationIntervalCmd::kType:
        SetAnimationSpeed(AnimationIntervalCmd::From(frame).interval);
        break;
    case AnnotationCmd::kType:
        AnnotationCommand(AnnotationCmd::From(frame));
        break;
    case AutoRotationCmd::kType: {
        const AutoRotationCmd command = AutoRotationCmd::From(frame);
        SetAutoRotation(command.x, command.y, command.z);
        Repaint();
        break;
    }
    case BoundsOptionsCmd::kType: {
        const BoundsOptionsCmd command = BoundsOptionsCmd::From(frame);
        SetBoundsOptions(command.options, command.dataSetId);
        Repaint();
        break;
    }
    case OpenWindowCmd::kType: {
        const OpenWindowCmd command = OpenWindowCmd::From(frame);
        SGLOpenWindow(command.kind, command.x, command.y, command.width, command.height,
                      static_cast<SGLWindowHandle>(command.parent), 1);
        ++redraws.windowCount;
        ssDebugPrintf("Created Window %d, %d", command.width, command.height);
        settings.translation = {};
        settings.rotation = {};
        SendViewToFrontEnd();
        UpdateClipPlanes();
        break;
    }
    case StoredWordCmd::kType:
        settings.storedWord = StoredWordCmd::From(frame).value;
        break;
    case ColorBarCmd::kType: {
        const ColorBarCmd command = ColorBarCmd::From(frame);
        // The tools read switch 3 once a bar exists; an unknown operator
        // changes nothing.
        if (MakeOperatorColorBar(command.operatorId, command.x0, command.y0, command.x1,
                                 command.y1))
            settings.displaySwitches[kSwitchToolsActive] = 1;
        break;
    }
    case ColorBlockCmd::kType: {
        const ColorBlockCmd command = ColorBlockCmd::From(frame);
        if (command.subKind == kColorBlockRebuild)
            ResetColorBlockColors(command.blockId);
        else if (command.subKind == kColorBlockForOperator)
            SetOperatorColorBlock(command.operatorId, command.blockId);
        break;
    }
    case ScaleRequestCmd::kType:
        SendParameterScaling(ScaleRequestCmd::From(frame).name);
        break;
    case SetScaleCmd::kType: {
        const SetScaleCmd command = SetScaleCmd::From(frame);
        SetParameterScaling(command.name, command.table);
        Repaint();
        break;
    }
    case CurrentDataClassCmd::kType:
        SetCurrentDataclass(CurrentDataClassCmd::From(frame).classId);
        break;
    case SelectScalarCmd::kType:
        SelectScalar(SelectScalarCmd::From(frame).name.c_str());
        break;
    case SelectDataSetCmd::kType:
        settings.selectedDataSetId = SelectDataSetCmd::From(frame).dataSetId;
        SlicerSelectGrid();
        break;
    case DerivedRequestCmd::kType:
        DerivedRequest(DerivedRequestCmd::From(frame));
        break;
    case CloseWindowCmd::kType: {
        const CloseWindowCmd command = CloseWindowCmd::From(frame);
        if (HaveWindow()) {
            SGLCloseWindow(command.windowId);
            --redraws.windowCount;
        }
        break;
    }
    case DisplaySwitchOnCmd::kType:
        SetDisplaySwitch(type, DisplaySwitchOnCmd::From(frame).index, 1);
        break;
    case TimeRangeRequestCmd::kType:
        TimeLineSendRange();
        break;
    case AcknowledgeRequestCmd::kType:
        SndBackMsg(AcknowledgeMsg{});
        break;
    case LoadFileCmd::kType: {
        const LoadFileCmd command = LoadFileCmd::From(frame);
        LoadDataFile({command.kind, command.path, command.fileId});
    } break;
    case UnloadFileCmd::kType: {
        const UnloadFileCmd command = UnloadFileCmd::From(frame);
        UnloadDataFile(command.kind, command.fileId);
    } break;
    case SaveFileCmd::kType: {
        const SaveFileCmd command = SaveFileCmd::From(frame);
        SaveDataFile(command.kind, command.path.c_str());
    } break;
    case FrameStepCmd::kType:
        FrameStep(scene, FrameStepCmd::From(frame));
        break;
    case ColorTableCmd::kType:
        NewColorTable(ColorTableCmd::From(frame));
        break;
    case UnplaceIconCmd::kType: {
        const UnplaceIconCmd command = UnplaceIconCmd::From(frame);
        GP_UnplaceIcon(command.point[0], command.point[1], command.point[2], command.iconId);
        Repaint();
        break;
    }
    case PlaceIconCmd::kType: {
        const PlaceIconCmd command = PlaceIconCmd::From(frame);
        GP_PlaceIcon(command.point[0], command.point[1], command.point[2], command.iconId);
        Repaint();
        break;
    }
    case AddIconCmd::kType: {
        const AddIconCmd command = AddIconCmd::From(frame);
        GP_AddIcon(command.name, command.image, command.words);
        break;
    }
    case AddLineCmd::kType: {
        const AddLineCmd command = AddLineCmd::From(frame);
        GP_AddLine(command.start, command.end);
        Repaint();
        break;
    }
    case RemoveLineCmd::kType: {
        const RemoveLineCmd command = RemoveLineCmd::From(frame);
        GP_RemoveLine(command.start, command.end);
        Repaint();
        break;
    }
    case DisplaySwitchOffCmd::kType:
        SetDisplaySwitch(type, DisplaySwitchOffCmd::From(frame).index, 0);
        break;
    case HomeViewCmd::kType:
        HomeView();
        Repaint();
        break;
    case ModeFlagCmd::kType:
        settings.modeFlag = ModeFlagCmd::From(frame).flag;
        break;
    case LineWidthCmd::kType:
        SGLSetLineWidth(LineWidthCmd::From(frame).width);
        Repaint();
        break;
    case ModelSyncCmd::kType:
        SetModelSync(ModelSyncCmd::From(frame).on);
        break;
    case ReservedPair38Cmd::kType:
    case ReservedPair59Cmd::kType:
        break;
    case ResetSceneCmd::kType:
        ResetScene();
        break;
    case CreateObjectCmd::kType:
        CreateObject(CreateObjectCmd::From(frame));
        break;
    case ObjectListRedrawCmd::kType:
        Repaint();
        break;
    case QueryOptionsCmd::kType: {
        const QueryOptionsCmd command = QueryOptionsCmd::From(frame);
        QueryOperatorOptions(command.objectClass, command.objectId, command.operatorId,
                             command.requestNumber);
        break;
    }
    case SetOptionsCmd::kType: {
        const SetOptionsCmd command = SetOptionsCmd::From(frame);
        SetOperatorOptions(command.objectId, command.operatorId, command.words);
        Repaint();
        break;
    }
    case MacroCmd::kType:
        MacroCommand(scene, MacroCmd::From(frame));
        break;
    case NameCheckCmd::kType: {
        const NameCheckCmd command = NameCheckCmd::From(frame);
        ONR_AnswerNameCheck(command.name.c_str(), command.requestWord);
        break;
    }
    case OperatorScalarCmd::kType: {
        const OperatorScalarCmd command = OperatorScalarCmd::From(frame);
        SetOperatorVariable(command.objectId, command.operatorId,
                            ObjectDataSets().selectedScalar());
        Repaint();
        break;
    }
    case SelectionCmd::kType: {
        const SelectionCmd command = SelectionCmd::From(frame);
        if (command.clear != 0)
            ClearSelectedObjects();
        else
            AddSelectedObject(command.key, command.objectId);
        break;
    }
    case OperatorStateCmd::kType: {
        const OperatorStateCmd command = OperatorStateCmd::From(frame);
        SetOperatorState(command.objectId, command.operatorId, command.state);
        Repaint();
        break;
    }
    case RemoveObjectCmd::kType: {
        const RemoveObjectCmd command = RemoveObjectCmd::From(frame);
        SetStatusText("Removing Objects");
        RemoveObject(command.objectId);
        Repaint();
        break;
    }
    case OperatorVectorCmd::kType: {
        const OperatorVectorCmd command = OperatorVectorCmd::From(frame);
        SetOperatorVariable(command.objectId, command.operatorId,
                            ObjectDataSets().selectedVector());
        Repaint();
        break;
    }
    case ObjectOperatorCmd::kType: {
        const ObjectOperatorCmd command = ObjectOperatorCmd::From(frame);
        if (command.subKind == kOperatorAdd)
            AddObjectOperator(command.objectId, command.operatorKind);
        else if (command.subKind == kOperatorRemove)
            RemoveObjectOperator(command.objectId, command.operatorId);
        break;
    }
    case InitialSettingsCmd::kType:
        InitialSettings(InitialSettingsCmd::From(frame));
        break;
    case PrintDoneCmd::kType:
        if (HaveWindow())
            RestoreMotionAfterPrinting();
        SndBackMsg(AcknowledgeMsg{});
        break;
    case SelectPrinterCmd::kType:
        if (HaveWindow())
            SGLSelectPrinter();
        break;
    case DumpImageCmd::kType: {
        const DumpImageCmd command = DumpImageCmd::From(frame);
        int written = 0;
        if (HaveWindow()) {
            SaveMotionForPrinting();
            written = SGLDumpGif(command.kind, command.fileName.c_str());
        }
        SendPrintFinished(written);
        break;
    }
    case PrintCmd::kType: {
        const PrintCmd command = PrintCmd::From(frame);
        int written = 0;
        if (HaveWindow()) {
            SaveMotionForPrinting();
            written = SGLPrint(command.first, command.second);
        }
        SendPrintFinished(written);
        break;
    }
    case QuitCmd::kType:
        SGLCloseAllWindows();
        Repaint();
        std::exit(kExitNormal);
    case RedrawCmd::kType:
        Repaint();
        break;
    case AxisValueCmd::kType:
        if (AxisValueCmd::From(frame).objectKind != 0)
            msgprintf(0, 0, "%s: Unknown Object type\n", Name());
        UpdateClipPlanes();
        Repaint();
        break;
    case RotateCmd::kType:
        Rotate(scene, RotateCmd::From(frame));
        break;
    case ObjectScalingCmd::kType:
        SetObjectScaling(ObjectScalingCmd::From(frame).scaling);
        break;
    case ThreeValues63Cmd::kType:
    case ThreeValues64Cmd::kType:
        UpdateClipPlanes();
        Repaint();
        break;
    case SignificantDigitsCmd::kType: {
        const SignificantDigitsCmd command = SignificantDigitsCmd::From(frame);
        if (command.query != 0) {
            SignificantDigitsMsg answer;
            answer.digits = static_cast<int>(ServerNumberFormat());
            SndBackMsg(answer);
        } else {
            ServerNumberFormat().Significance(command.digits);
            Repaint();
        }
        break;
    }
    case SwapColorsCmd::kType:
        SwapDrawColors();
        Repaint();
        break;
    case SoundingRequestCmd::kType:
        SendSkewTColumns(SoundingRequestCmd::From(frame));
        break;
    case TimeZoneCmd::kType: {
        const TimeZoneCmd command = TimeZoneCmd::From(frame);
        SetTimeZone(command.mode, command.zone.c_str());
        break;
    }
    case CreateToolCmd::kType:
        CreateTool(CreateToolCmd::From(frame));
        break;
    case DeleteToolCmd::kType:
        DeleteTool(DeleteToolCmd::From(frame).toolId);
        break;
    case SelectToolCmd::kType:
        SelectTool(SelectToolCmd::From(frame).toolId);
        break;
    case FlaggedValuesCmd::kType:
        if (FlaggedValuesCmd::From(frame).objectKind != 0)
            msgprintf(0, 0, "%s: Unknown Object type \n", Name());
        Repaint();
        break;
    case TranslateCmd::kType:
        Translate(scene, TranslateCmd::From(frame));
        break;
    case TwoPassCmd::kType:
        settings.twoPassDrawing = TwoPassCmd::From(frame).on;
        break;
    case SelectVectorCmd::kType:
        SelectVector(SelectVectorCmd::From(frame).name.c_str());
        break;
    case VerticalStretchCmd::kType:
        SetVerticalStretch(VerticalStretchCmd::From(frame).stretch);
        Repaint();
        break;
    case DialogClosedCmd::kType:
        NoteClosedDialog(DialogClosedCmd::From(frame).handle);
        Repaint();
        break;
    default:
        msgprintf(0, 0, "%s: Unknown message type %d\n", Name(), type);
        break;
    }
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
