// Hands each back-message to the window, list or setting that shows it. Texts are read within
// their fields, so a text that fills its field still ends there.

#include "core/front_end_windows.h"
#include "core/frontend_helpers.h"
#include "core/link_state.h"
#include "core/load_failures.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"

#include "link/message_records.h"
#include "ssclib/debug_log.h"
#include "ssclib/ss_error.h"

#include <exception>

namespace {

std::string TextAt(const MsgFrame_c& frame, int32_t offset, int32_t size) {
    return msg::ReadText(frame, offset, size);
}

int32_t Word(const MsgFrame_c& frame, int index) {
    return frame.Int32At(4 * index);
}

// Back-message 15: a setting of the view state read by the server from a file.
void ApplySetting(const MsgFrame_c& frame) {
    const int32_t id = Word(frame, 0);
    const int32_t value = Word(frame, 1);
    FrontEndSettings_t& settings = FrontEndSettings;
    switch (id) {
    case 0:
        settings.animationSpeed = frame.FloatAt(4);
        break;
    case 4:
        settings.lineWidth = value;
        break;
    case 6:
        settings.significantDigits = value;
        break;
    case 1:
        settings.dataBounds = value;
        Windows().SettingsShowSetting(id, value);
        break;
    case 3:
        settings.scaling = value;
        Windows().SettingsShowSetting(id, value);
        break;
    case 5:
        settings.modelSync = value;
        Windows().SettingsShowSetting(id, value);
        break;
    case 11:
        settings.background = value;
        Windows().SettingsShowSetting(id, value);
        break;
    case 17:
        settings.invert = value;
        Windows().SettingsShowSetting(id, value);
        break;
    case 12:
        Windows().SetZStretch(frame.FloatAt(4));
        break;
    case 13:
        Windows().SetAnimationFromServer(value);
        break;
    default:
        break;
    }
}

// Back-message 33: the scalar's name, then its comment and units when they are given.
std::string ScalarDisplay(const std::string& name, const std::string& comment,
                          const std::string& units) {
    std::string display = name;
    if (!comment.empty())
        display += " - " + comment;
    if (!units.empty())
        display += " - " + units;
    return display;
}

void Dispatch(const MsgFrame_c& frame) {
    const unsigned char* payload = frame.payload;
    DataTreeWindow* tree = DataTree();
    ControlPanelWindow* panel = ControlPanel();
    switch (frame.type) {
    case 1:
        Windows().AnnotationMsg(payload, 276);
        break;
    case 2:
        Windows().BoundsMsg(payload, 364);
        break;
    case 3:
        Windows().ColorbarSelectorRaise(Word(frame, 0), Word(frame, 2), Word(frame, 3),
                                        Word(frame, 4), Word(frame, 5));
        break;
    case 4:
        Windows().ColorControlMsg(payload, 28);
        break;
    case 5:
        Windows().ScaleEditMsgScale(payload, 664);
        break;
    case 6:
        Windows().FrameDialogShow(frame.DoubleAt(0));
        break;
    case 7:
        if (tree)
            tree->AddClass(frame.Int32At(256), frame.Int32At(260), TextAt(frame, 0, 256));
        break;
    case 8:
        if (Word(frame, 0) == 0)
            Windows().InspectClear();
        else if (Word(frame, 0) == 1)
            Windows().InspectAddRow(TextAt(frame, 4, 256), TextAt(frame, 260, 256),
                                    TextAt(frame, 516, 256), TextAt(frame, 772, 256));
        else if (Word(frame, 0) == 2)
            Windows().InspectShow();
        break;
    case 9:
        if (tree)
            tree->AddDataSet(frame.Int32At(256), frame.Int32At(260), TextAt(frame, 0, 256),
                             frame.Int32At(264));
        break;
    case 10:
    case 13:
    case 18:
    case 20:
    case 25:
    case 31:
        break;
    case 11: {
        const bool loaded = Word(frame, 1) != 0;
        std::string path;
        if (tree) {
            if (!loaded) {
                path = tree->FilePath(Word(frame, 0));
                tree->RemoveFile(Word(frame, 0));
            }
            if (tree->SelectedFileId() == Word(frame, 0))
                tree->RefreshLists();
        }
        // The load is over whatever became of it: the wait ends even without a data tree, before
        // a failure is told.
        EndWait();
        LoadAnswered(loaded, path);
        break;
    }
    case 12:
        NoteLoadBegins();
        if (tree)
            tree->AddFile(Word(frame, 0), TextAt(frame, 4, 256));
        break;
    case 14:
        Windows().MsgNew(payload, kMsgPayloadSize);
        break;
    case 15:
        ApplySetting(frame);
        break;
    case 17: {
        const std::string line = TextAt(frame, 0, 257);
        Windows().PrinterSetupNoteMessageLine(line);
        NoteServerLine(line);
        msgprintf(0, 0, "%s", line.c_str());
        break;
    }
    case 19:
        Windows().OT_NewObject(payload, 272);
        break;
    case 21:
        Windows().PendingRequestsDispatch(payload, 1556);
        break;
    case 22:
        Windows().MacroMsg(payload, 260);
        break;
    case 23:
        Windows().NameDialogReply(payload, 264);
        break;
    case 24:
        Windows().OT_RemoveObject(Word(frame, 0), Word(frame, 1), Word(frame, 2));
        break;
    case 26: {
        int32_t words[7];
        for (int i = 0; i < 7; ++i)
            words[i] = Word(frame, i);
        Windows().OT_OperatorUpdate(words);
        break;
    }
    case 27:
        if (Word(frame, 0) == 1)
            Windows().OT_RemoveOperator(Word(frame, 1), Word(frame, 2), Word(frame, 3),
                                        Word(frame, 4));
        else if (Word(frame, 0) == 0)
            Windows().OT_AddOperator(Word(frame, 1), Word(frame, 2), Word(frame, 3), Word(frame, 4),
                                     TextAt(frame, 20, 64));
        break;
    case 28:
        Windows().PrinterSetupSetPrinter(TextAt(frame, 0, 256));
        break;
    case 29:
        Windows().PrinterSetupDone(Word(frame, 0));
        break;
    case 30:
        // A failure while a print runs: the print's end does not report it done.
        Windows().PrinterSetupNoteFailure();
        NoteServerPopup();
        puprintf(0, 0, ServerPopupKind(Word(frame, 0)), "%s", TextAt(frame, 4, 1028).c_str());
        break;
    case 32:
        EndWait();
        break;
    case 33:
        if (tree) {
            const std::string name = TextAt(frame, 256, 64);
            // The scalar's id is at 392, its type word (the bits the operator rows test) at 388.
            tree->AddScalar(frame.Int32At(384), frame.Int32At(392), frame.Int32At(388), name,
                            ScalarDisplay(name, TextAt(frame, 0, 256), TextAt(frame, 320, 64)));
        }
        break;
    case 34:
        if (panel)
            panel->SetView(frame.FloatAt(0), frame.FloatAt(4), frame.FloatAt(8), frame.FloatAt(12),
                           frame.FloatAt(16), frame.FloatAt(20));
        break;
    case 35:
        MarkServerReady();
        break;
    case 36:
        FrontEndSettings.significantDigits = Word(frame, 1);
        Windows().RefreshSignificantDigitsDialog();
        break;
    case 37:
        Windows().SkewDialogMsg(payload, 812);
        break;
    case 38:
        Windows().SlicerStatusMsg(payload, 12);
        break;
    case 39:
        Windows().SlicerTypesMsg(Word(frame, 0), Word(frame, 1), Word(frame, 2));
        break;
    case 40: {
        TimeZoneSetting.kind = Word(frame, 0);
        const std::string zone = TextAt(frame, 4, 256);
        SetTimeZone(Word(frame, 0), zone.c_str());
        break;
    }
    case 41:
        Windows().ToolCreatedMsg(TextAt(frame, 0, 128), frame.Int32At(128));
        break;
    case 42:
        Windows().ToolExecuted(payload, 792);
        break;
    case 43:
        Windows().SetTransparencyMode(Word(frame, 0));
        break;
    case 44:
        if (tree)
            tree->AddVector(frame.Int32At(256), frame.Int32At(260), TextAt(frame, 0, 256));
        break;
    case 45:
        KeepGraphicsWindowHandle(Word(frame, 0));
        break;
    case 46:
        if (panel)
            panel->ShowStatus(TextAt(frame, 0, 21));
        break;
    case 47:
        if (panel) {
            panel->SetFrameTime(frame.DoubleAt(0));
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
