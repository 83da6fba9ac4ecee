#include "server/main_loop.h"

#include "server/annotations.h"
#include "server/bounds_box.h"
#include "server/color_bar.h"
#include "server/colour_manager.h"
#include "server/command_dispatch.h"
#include "server/control_file.h"
#include "server/coordinate_systems.h"
#include "server/data_file.h"
#include "server/data_objects.h"
#include "server/derived_jobs.h"
#include "server/drawing_services.h"
#include "server/exit_codes.h"
#include "server/front_end_watch.h"
#include "server/graphic_primitives.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/message_output.h"
#include "server/model_sync.h"
#include "server/pass_record.h"
#include "server/program_name.h"
#include "server/scene.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/slicer.h"
#include "server/start_up.h"
#include "server/time_line.h"
#include "server/tools.h"
#include "server/view_settings.h"

#include "link/back_messages.h"

#include "sgl/bitmap.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kTurnSleepMs = 50;
constexpr int kIdleSleepMs = 500;

RedrawState redrawState;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The scene's current time; 0.0 before any data was loaded.
double CurrentTime(Scene& scene) {
    double now = 0.0;
    if (TimeLine_c* timeLine = scene.Model().timeLine)
        timeLine->GetTime(&now);
    return now;
}

// One step of the scene's time line in the animation's direction, going
// round at the ends; true when it moved onto a time of a data set that is
// shown.
bool StepTimeLine(Scene& scene, int16_t animationState) {
    TimeLine_c* timeLine = scene.Model().timeLine;
    if (timeLine == nullptr)
        return false;
    return timeLine->Step(animationState == kAnimateForward ? 0 : 1, 1) != 0;
}

// A linked server without its front end ends, letting go of the link.
void EndWhenFrontEndGone() {
    if (!FrontEndGone())
        return;
    ssDebugPrintf("%s: the front end has ended; %s ends", Name(), Name());
    EndWithoutFrontEnd();
}

// A server whose graphics window lost its display has nothing to show: it ends with the reason.
void EndWhenDisplayLost() {
    std::string reason;
    if (GraphicsDisplayLost(reason))
        EndWithLostDisplay(reason);
}

void Turn(Scene& scene, MainLoopState& loop) {
    ViewSettings& settings = ViewSettings::Current();
    RedrawState& redraws = Redraws();
    EndWhenFrontEndGone();
    EndWhenDisplayLost();
    if (SigHold* mainHold = MainHold())
        SigRelease(*mainHold);
    DerivedCollect();
    if (redraws.redrawInProgress) {
        SigHold hold;
        SGLPostEvent(SGLRepaint, 0);
    }
    const int waitAllowed = settings.animationState == kAnimationStopped;
    Sleep(kTurnSleepMs);
    EventData_t event{};
    int allowWait = waitAllowed;
    for (int type = NextWindowEvent(loop, event, allowWait); type != -1;
         type = NextWindowEvent(loop, event, 0)) {
        allowWait = 0;
        switch (type) {
        case SGLLeftPress:
            ExecuteCurrentTool(event);
            break;
        case SGLRepaint:
            RedrawAll(scene);
            break;
        case SGLSizeMoveEnd:
        case SGLMoved: {
            {
                SigHold hold;
                SGLResize();
            }
            RedrawAll(scene);
            break;
        }
        case SGLCloseRequested:
            // The program ends from the front end's main window: the close box is refused.
            ssDebugPrintf("The window manager asked the graphics window to close; it stays open");
            break;
        default:
            break;
        }
    }
    if (settings.animationState == kAnimationStopped && !IsAutoRotating())
        return;
    SyncDataFiles();
    // The quick outlines show while the objects compute the new frame; the
    // next redraw need not draw them again.
    DrawObjectOutlines();
    redraws.skipOutlines = 1;
    redraws.synced = 1;
    if (settings.animationInterval != 0.0f)
        PaceAnimation(loop);
    bool timeChanged = false;
    if (settings.animationState == kAnimateForward) {
        if (!ModelSyncCheck(ModelSyncForward))
            timeChanged = StepTimeLine(scene, kAnimateForward);
    } else if (settings.animationState == kAnimateBackward) {
        if (!ModelSyncCheck(ModelSyncBackward))
            timeChanged = StepTimeLine(scene, kAnimateBackward);
    }
    const bool rotating = IsAutoRotating() != 0;
    if (rotating)
        AutoRotateStep();
    if (!timeChanged && !rotating)
        IdleSleep();
    else
        SGLPostEvent(SGLRepaint, 0);
}

} // namespace

void MainLoopTurn(Scene& scene, MainLoopState& loop) {
    try {
        Turn(scene, loop);
    } catch (quorErr& error) {
        error.Report();
    } catch (clibError& error) {
        ReportContainerError(error);
    } catch (const Interupt_c&) {
        SetInterruptInProgress(0);
        EnableHolds(1);
        if (SigHold* mainHold = MainHold())
            mainHold->Hold();
        try {
            InterruptHandler(scene);
        } catch (const Interupt_c&) {
            SetInterruptInProgress(0);
            msgprintf(0, 0, " %s: Stray interrupt, SigHold Violation\n", Name());
        }
    }
}

void MainLoop(Scene& scene) {
    MainLoopState loop;
    for (;;) {
        try {
            MainLoopTurn(scene, loop);
        } catch (...) {
            ssDebugPrintf("%s: Unknown exception\n", Name());
            std::fprintf(stderr, "%s: Unknown exception\n", Name());
            std::exit(kExitUnknownException);
        }
    }
}

int StandAloneLoop(Scene& scene, ControlFile& control) {
    ViewSettings& settings = ViewSettings::Current();
    MainLoopState loop;
    for (;;) {
        const bool animating = settings.animationState != kAnimationStopped;
        if (!control.NextCommand(scene) && !animating)
            break;
        EventData_t event{};
        for (int type = NextWindowEvent(loop, event, 0); type != -1;
             type = NextWindowEvent(loop, event, 0)) {
            if (type >= SGLRepaint && type <= SGLMoved && animating)
                RedrawAll(scene);
        }
        if (settings.animationState != kAnimationStopped)
            SyncDataFilesForStep();
        if (settings.animationState == kAnimateForward) {
            if (!ModelSyncCheck(ModelSyncForward))
                StepTimeLine(scene, kAnimateForward);
        } else if (settings.animationState == kAnimateBackward) {
            if (!ModelSyncCheck(ModelSyncBackward))
                StepTimeLine(scene, kAnimateBackward);
        }
    }
    return 0;
}

int NextWindowEvent(MainLoopState& loop, EventData_t& event, int waitAllowed) {
    // A run of repaints and resizes becomes one event: the last resize of the
    // run when it holds one (a resize redraws too, and a repaint after it
    // must not lose the new size), else its last repaint.
    bool remembered = false;
    EventData_t last{};
    for (;;) {
        EventData_t next{};
        int type = -1;
        if (loop.havePushedBack) {
            SigHold hold;
            next = loop.pushedBack;
            loop.havePushedBack = false;
            type = next.type;
        } else {
            if (!SGLEventPending()) {
                if (!waitAllowed)
                    break;
                WaitForLink();
            }
            waitAllowed = 0;
            type = SGLNextEvent(&next);
            if (type == -1)
                break;
            next.type = type;
        }
        if (type == SGLRepaint || type == SGLSizeMoveEnd) {
            if (!remembered || type == SGLSizeMoveEnd || last.type != SGLSizeMoveEnd)
                last = next;
            remembered = true;
            continue;
        }
        if (!remembered) {
            event = next;
            return type;
        }
        SigHold hold;
        loop.pushedBack = next;
        loop.havePushedBack = true;
        break;
    }
    if (!remembered)
        return -1;
    event = last;
    return last.type;
}

void WaitForLink() {
    if (!LinkIsOpen())
        return;
    SigHold hold;
    if (!SGLEventPending() && (!MsgPending() || !HoldsEnabled()))
        LinkWait();
}

void RedrawAll(Scene& scene) {
    ServerState& server = Server();
    ViewSettings& settings = ViewSettings::Current();
    RedrawState& redraws = Redraws();
    SigHold hold;
    if (!SGLWindowReady()) {
        ssDebugPrintf("Invisible!!");
    } else {
        UpdateColorMaps();
        if (!server.printScale)
            SGLLoadColorMaps();
        redraws.redrawInProgress = 1;
        SGLClear();
        MLEndPass();
        const bool quiet = settings.animationState == kAnimationStopped && !IsAutoRotating() &&
                           settings.modeFlag == 0;
        SetStatusText(quiet ? "Rendering" : "Ready");
        SigRelease(hold);

        // Around animation steps the main loop has drawn the outlines itself.
        if (!redraws.skipOutlines)
            DrawObjectOutlines();
        redraws.skipOutlines = 0;

        // Only the first pass may be cut short by a command.
        const bool outlineOnly = settings.displaySwitches[kSwitchSimpleDrawing] != 0;
        PassRecord record;
        record.count = settings.twoPassDrawing ? 2 : 1;
        for (;;) {
            if (outlineOnly) {
                // Outline-only drawing: the coordinate lines and the plain
                // boxes beside the outlines; no object, bar or annotation.
                if (record.pass == 1) {
                    SigHold simple;
                    DrawCoordLines();
                    DrawBoundsBoxes(0);
                }
            } else {
                if (record.pass == 1) {
                    if (!redraws.synced)
                        SyncDataFiles();
                    // Bounds boxes (always while the slicer is active),
                    // bitmaps, icons and primitive lines go under the data
                    // objects.
                    if (settings.displaySwitches[kSwitchBoundsBoxes] || SlicerIsActive())
                        DrawBoundsBoxes(1);
                    DrawBitmaps();
                    GP_DrawAll();
                }
                DrawObjects(record);
                // The colour bars go over the objects once, in the pass that
                // ends the drawing.
                if (record.more != 0 || record.pass >= record.count)
                    DrawColorBars();
            }
            hold.Hold();
            if (record.more != 0 || record.pass >= record.count)
                break;
            ++record.pass;
            record.more = 1;
        }
        // The annotations go over everything, once, at the overlay depth.
        if (!outlineOnly)
            AnnoList_c::DrawAll(1);
        SGLSwapBuffers();
        // The slicer's preview goes over the finished picture.
        if (!outlineOnly)
            SlicerUpdate();
    }
    const double now = CurrentTime(scene);
    if (now != redraws.lastFrameTimeSent) {
        FrameTimeMsg message;
        message.time = now;
        SndBackMsg(message);
        redraws.lastFrameTimeSent = now;
    }
    if (settings.animationState == kAnimationStopped)
        SetStatusText("Ready");
    redraws.redrawInProgress = 0;
    redraws.synced = 0;
}

void PaceAnimation(MainLoopState& loop) {
    using Clock = std::chrono::steady_clock;
    Clock::duration rest{};
    {
        SigHold hold;
        const Clock::time_point now = Clock::now();
        // Within 0 and the longest interval, whatever was stored.
        double seconds = ViewSettings::Current().animationInterval;
        if (!(seconds >= 0.0))
            seconds = 0.0;
        seconds = std::min(seconds, static_cast<double>(kLongestAnimationInterval));
        const auto interval =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        const Clock::duration elapsed = now - loop.lastPacing;
        if (elapsed < interval)
            rest = interval - elapsed;
        loop.lastPacing = now;
    }
    // The rest is slept in short slices, so that a command that arrives
    // meanwhile is served at once: the release below interrupts for it.
    const Clock::time_point end = Clock::now() + rest;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        if (MsgPending() && HoldsEnabled())
            break;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(end - now, std::chrono::milliseconds(kTurnSleepMs)));
    }
    SigHold hold;
    loop.lastPacing = Clock::now();
}

void IdleSleep() {
    Sleep(kIdleSleepMs);
}

RedrawState& Redraws() {
    return redrawState;
}

void SyncDataFilesForStep() {
    SyncDataFiles();
    Redraws().synced = 1;
}
