// The core's own receivers of the back-messages, and the dispatch that hands each back-message,
// decoded once from its record of the link, to the receivers of its type. The server writes with
// the same records: a field's place is told in one file, and a text that fills its field still
// ends there.

#include "core/back_message_receivers.h"
#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/link_state.h"
#include "core/load_failures.h"
#include "core/messages.h"
#include "core/object_names.h"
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

} // namespace

BackMessageReceivers CoreBackMessageReceivers() {
    BackMessageReceivers core;

    // The link and its state.
    core.Subscribe<AcknowledgeMsg>([](const AcknowledgeMsg&) { EndWait(); });
    core.Subscribe<ServerReadyMsg>([](const ServerReadyMsg&) { MarkServerReady(); });
    core.Subscribe<WindowHandleMsg>(
        [](const WindowHandleMsg& handle) { KeepGraphicsWindowHandle(handle.windowHandle); });

    // The messages window and the pop-ups.
    core.Subscribe<MessageTextMsg>(
        [](const MessageTextMsg& line) { msgprintf(0, 0, "%s", line.text.c_str()); });
    core.Subscribe<PopupMsg>([](const PopupMsg& popup) {
        puprintf(0, 0, ServerPopupKind(popup.kind), "%s", popup.text.c_str());
    });

    // The settings the core keeps.
    core.Subscribe<SignificantDigitsMsg>(
        [](const SignificantDigitsMsg& digits) { SetSignificantDigitsFromServer(digits.digits); });
    core.Subscribe<TimeZoneMsg>([](const TimeZoneMsg& zone) {
        TimeZoneSetting.kind = zone.mode;
        SetTimeZone(zone.mode, zone.zone.c_str());
    });

    // The data tree.
    core.Subscribe<FileListedMsg>([](const FileListedMsg& listed) {
        if (DataTreeWindow* tree = DataTree())
            tree->AddFile(listed.fileId, listed.path);
    });
    core.Subscribe<FileLoadedMsg>(
        [](const FileLoadedMsg& answer) { FileLoaded(answer, DataTree()); });
    core.Subscribe<NewDataClassMsg>([](const NewDataClassMsg& dataClass) {
        if (DataTreeWindow* tree = DataTree())
            tree->AddClass(dataClass.fileId, dataClass.classId, dataClass.name);
    });
    core.Subscribe<NewDataSetMsg>([](const NewDataSetMsg& dataSet) {
        if (DataTreeWindow* tree = DataTree())
            tree->AddDataSet(dataSet.classId, dataSet.dataSetId, dataSet.name,
                             static_cast<DataSetMessageKind>(dataSet.kind));
    });
    core.Subscribe<NewScalarMsg>([](const NewScalarMsg& scalar) {
        // The record id names the scalar; the element code holds the bits the operator rows test.
        if (DataTreeWindow* tree = DataTree())
            tree->AddScalar(scalar.dataSetId, scalar.recordId, scalar.elementCode, scalar.name,
                            ScalarDisplay(scalar));
    });
    core.Subscribe<NewVectorMsg>([](const NewVectorMsg& vector) {
        if (DataTreeWindow* tree = DataTree())
            tree->AddVector(vector.dataSetId, vector.recordId, vector.name);
    });

    // The control panel.
    core.Subscribe<ViewStateMsg>([](const ViewStateMsg& view) {
        if (ControlPanelWindow* panel = ControlPanel())
            panel->SetView(view.translation[0], view.translation[1], view.translation[2],
                           view.rotation[0], view.rotation[1], view.rotation[2]);
    });
    // What a server that has ended left in the link is no longer so: the panel keeps saying that
    // nothing is drawn.
    core.Subscribe<StatusTextMsg>([](const StatusTextMsg& status) {
        if (ServerLost())
            return;
        if (ControlPanelWindow* panel = ControlPanel())
            panel->ShowStatus(status.text);
    });
    core.Subscribe<FrameTimeMsg>([](const FrameTimeMsg& frameTime) {
        if (ServerLost())
            return;
        if (ControlPanelWindow* panel = ControlPanel()) {
            panel->SetFrameTime(frameTime.time);
            panel->ApplyTimeZone(TimeZoneSetting.kind, nullptr);
            panel->ShowDateTime();
        }
    });

    // The name dialog's answer.
    core.Subscribe<NameCheckReplyMsg>(NameDialogReply);
    return core;
}

void DispatchBackMsg(const MsgFrame_c& frame) {
    // A receiver's error ends the handling of this message only.
    try {
        if (!InstalledBackMessageReceivers().Deliver(frame) && !IsIgnoredBackMessage(frame.type))
            msgprintf(0, 0, "%s: Unknown back-message type %d\n", ProgramName.c_str(), frame.type);
    } catch (ssError& error) {
        error.Report();
    } catch (const std::exception& error) {
        ssDebugPrintf("%s: back-message %d: %s", ProgramName.c_str(), frame.type, error.what());
    } catch (...) {
        ssDebugPrintf("%s: back-message %d: an unknown error", ProgramName.c_str(), frame.type);
    }
}
