// Hands each back-message to the window, list or setting that shows it. Each is decoded from its
// record of the link, which the server writes with: a field's place is told in one file, and a
// text that fills its field still ends there.

#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/link_state.h"
#include "core/load_failures.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/wait_state.h"

#include "link/back_messages.h"
#include "ssclib/debug_log.h"
#include "ssclib/ss_error.h"

#include <exception>

namespace {

// Back-message 33: the scalar's name, then its comment and units when they are given.
std::string ScalarDisplay(const NewScalarMsg& scalar) {
    std::string display = scalar.name;
    if (!scalar.comment.empty())
        display += " - " + scalar.comment;
    if (!scalar.units.empty())
        display += " - " + scalar.units;
    return display;
}

// Back-message 11: the load is over, whatever became of it.
void FileLoaded(const FileLoadedMsg& answer, DataTreeWindow* tree) {
    std::string path;
    if (tree) {
        if (answer.loaded == 0) {
            path = tree->FilePath(answer.fileId);
            tree->RemoveFile(answer.fileId);
        }
        if (tree->SelectedFileId() == answer.fileId)
            tree->RefreshLists();
    }
    // The wait ends even without a data tree, before a failure is told.
    EndWait();
    LoadAnswered(answer, path);
}

void Dispatch(const MsgFrame_c& frame) {
    DataTreeWindow* tree = DataTree();
    ControlPanelWindow* panel = ControlPanel();
    switch (frame.type) {
    case AnnotationItemMsg::kType:
        Windows().AnnotationMsg(AnnotationItemMsg::From(frame));
        break;
    case BoundsBoxMsg::kType:
        Windows().BoundsMsg(BoundsBoxMsg::From(frame));
        break;
    case ColorBarRequestMsg::kType: {
        const ColorBarRequestMsg request = ColorBarRequestMsg::From(frame);
        Windows().ColorbarSelectorRaise(request.objectId, request.x0, request.y0, request.x1,
                                        request.y1);
        break;
    }
    case ColorBlockMsg::kType:
        Windows().ColorControlMsg(ColorBlockMsg::From(frame));
        break;
    case ParameterScalingMsg::kType:
        Windows().ShowParameterScaling(ParameterScalingMsg::From(frame));
        break;
    case TimeRangeMsg::kType:
        Windows().FrameDialogShow(TimeRangeMsg::From(frame).current);
        break;
    case NewDataClassMsg::kType:
        if (tree) {
            const NewDataClassMsg dataClass = NewDataClassMsg::From(frame);
            tree->AddClass(dataClass.fileId, dataClass.classId, dataClass.name);
        }
        break;
    case InspectionMsg::kType: {
        const InspectionMsg row = InspectionMsg::From(frame);
        if (row.subKind == 0)
            Windows().InspectClear();
        else if (row.subKind == 1)
            Windows().InspectAddRow(row.name, row.description, row.value, row.units);
        else if (row.subKind == 2)
            Windows().InspectShow();
        break;
    }
    case NewDataSetMsg::kType:
        if (tree) {
            const NewDataSetMsg dataSet = NewDataSetMsg::From(frame);
            tree->AddDataSet(dataSet.classId, dataSet.dataSetId, dataSet.name, dataSet.kind);
        }
        break;
    case ConfigurationReadMsg::kType:
    case IconMadeMsg::kType:
    case Unused18Msg::kType:
    case OptionsCopyMsg::kType:
    case ObjectDataMsg::kType:
    case Unused31Msg::kType:
        break;
    case FileLoadedMsg::kType:
        FileLoaded(FileLoadedMsg::From(frame), tree);
        break;
    case FileListedMsg::kType:
        if (tree) {
            const FileListedMsg listed = FileListedMsg::From(frame);
            tree->AddFile(listed.fileId, listed.path);
        }
        break;
    case ColorTableMsg::kType:
        Windows().NewColorTableEntries(ColorTableMsg::From(frame));
        break;
    case SettingMsg::kType:
        Windows().ApplySetting(SettingMsg::From(frame));
        break;
    case MessageTextMsg::kType: {
        const std::string line = MessageTextMsg::From(frame).text;
        Windows().PrinterSetupNoteMessageLine(line);
        msgprintf(0, 0, "%s", line.c_str());
        break;
    }
    case NewObjectMsg::kType:
        Windows().AddNewObject(NewObjectMsg::From(frame));
        break;
    case OptionsReplyMsg::kType:
        Windows().PendingRequestsDispatch(OptionsReplyMsg::From(frame));
        break;
    case MacroItemMsg::kType:
        Windows().MacroMsg(MacroItemMsg::From(frame));
        break;
    case NameCheckReplyMsg::kType:
        Windows().NameDialogReply(NameCheckReplyMsg::From(frame));
        break;
    case RemoveObjectMsg::kType: {
        const RemoveObjectMsg removed = RemoveObjectMsg::From(frame);
        Windows().OT_RemoveObject(removed.objectClass, removed.objectId, removed.third);
        break;
    }
    case OperatorStateMsg::kType:
        Windows().OT_OperatorUpdate(OperatorStateMsg::From(frame));
        break;
    case OperatorListMsg::kType: {
        const OperatorListMsg change = OperatorListMsg::From(frame);
        if (change.subKind == 1)
            Windows().OT_RemoveOperator(change.objectClass, change.objectId, change.operatorKind,
                                        change.operatorId);
        else if (change.subKind == 0)
            Windows().OT_AddOperator(change.objectClass, change.objectId, change.operatorKind,
                                     change.operatorId, change.name);
        break;
    }
    case PrinterMsg::kType:
        Windows().PrinterSetupSetPrinter(PrinterMsg::From(frame).deviceName);
        break;
    case PrintFinishedMsg::kType:
        Windows().PrinterSetupDone(PrintFinishedMsg::From(frame).windowHandle);
        break;
    case PopupMsg::kType: {
        // A failure while a print runs: the print's end does not report it done.
        const PopupMsg popup = PopupMsg::From(frame);
        Windows().PrinterSetupNoteFailure();
        puprintf(0, 0, ServerPopupKind(popup.kind), "%s", popup.text.c_str());
        break;
    }
    case AcknowledgeMsg::kType:
        EndWait();
        break;
    case NewScalarMsg::kType:
        if (tree) {
            const NewScalarMsg scalar = NewScalarMsg::From(frame);
            // The record id names the scalar; the element code holds the bits the operator rows
            // test.
            tree->AddScalar(scalar.dataSetId, scalar.recordId, scalar.elementCode, scalar.name,
                            ScalarDisplay(scalar));
        }
        break;
    case ViewStateMsg::kType:
        if (panel) {
            const ViewStateMsg view = ViewStateMsg::From(frame);
            panel->SetView(view.translation[0], view.translation[1], view.translation[2],
                           view.rotation[0], view.rotation[1], view.rotation[2]);
        }
        break;
    case ServerReadyMsg::kType:
        MarkServerReady();
        break;
    case SignificantDigitsMsg::kType:
        FrontEndSettings.significantDigits = SignificantDigitsMsg::From(frame).digits;
        Windows().RefreshSignificantDigitsDialog();
        break;
    case SoundingColumnMsg::kType:
        Windows().SkewDialogMsg(SoundingColumnMsg::From(frame));
        break;
    case SlicerPositionMsg::kType:
        Windows().SlicerStatusMsg(SlicerPositionMsg::From(frame));
        break;
    case SliceKindsMsg::kType: {
        const SliceKindsMsg kinds = SliceKindsMsg::From(frame);
        Windows().SlicerTypesMsg(kinds.coordinate, kinds.index, kinds.rotated);
        break;
    }
    case TimeZoneMsg::kType: {
        const TimeZoneMsg zone = TimeZoneMsg::From(frame);
        TimeZoneSetting.kind = zone.mode;
        SetTimeZone(zone.mode, zone.zone.c_str());
        break;
    }
    case ToolCreatedMsg::kType:
        Windows().ToolCreated(ToolCreatedMsg::From(frame));
        break;
    case ToolExecutedMsg::kType:
        Windows().ToolExecuted(ToolExecutedMsg::From(frame));
        break;
    case TransparencyMsg::kType:
        Windows().SetTransparencyMode(TransparencyMsg::From(frame).mode);
        break;
    case NewVectorMsg::kType:
        if (tree) {
            const NewVectorMsg vector = NewVectorMsg::From(frame);
            tree->AddVector(vector.dataSetId, vector.recordId, vector.name);
        }
        break;
    case WindowHandleMsg::kType:
        KeepGraphicsWindowHandle(WindowHandleMsg::From(frame).windowHandle);
        break;
    case StatusTextMsg::kType:
        if (panel)
            panel->ShowStatus(StatusTextMsg::From(frame).text);
        break;
    case FrameTimeMsg::kType:
        if (panel) {
            panel->SetFrameTime(FrameTimeMsg::From(frame).time);
            panel->ApplyTimeZone(TimeZoneSetting.kind, nullptr);
            panel->ShowDateTime();
        }
        break;
    default:
        msgprintf(0, 0, "%s: Unknown back-message type %d\n", ProgramName.c_str(), frame.type);
        break;
    }
}

} // namespace

void DispatchBackMsg(const MsgFrame_c& frame) {
    // A receiver's error ends the handling of this message only.
    try {
        Dispatch(frame);
    } catch (ssError& error) {
        error.Report();
    } catch (const std::exception& error) {
        ssDebugPrintf("%s: back-message %d: %s", ProgramName.c_str(), frame.type, error.what());
    } catch (...) {
        ssDebugPrintf("%s: back-message %d: an unknown error", ProgramName.c_str(), frame.type);
    }
}
