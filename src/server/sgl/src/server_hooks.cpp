#include "sgl/server_hooks.h"

#include "picture/palette.h"
#include "ssclib/debug_log.h"

#include <atomic>
#include <exception>

namespace {

// Logs once that an action of the server core is not installed yet.
void NotInstalled(std::atomic<bool>& said, const char* what) {
    // exchange hands back the old value, so one caller per flag logs, even if two threads arrive
    // together.
    if (!said.exchange(true)) {
        ssDebugSetSource("server_hooks", __LINE__);
        ssDebugPrintf("SGL: %s is not connected yet; nothing done", what);
    }
}

std::atomic<bool> saidRedraw{false};
std::atomic<bool> saidWindowHandle{false};
std::atomic<bool> saidPrinter{false};
std::atomic<bool> saidWake{false};
std::atomic<bool> saidDisplayLost{false};

// Callers get a writable pointer to this table, and SGLResetServerHooks does not clear what they
// wrote.
ColorRecord standInColorTable[256];
std::atomic<int> standInHoldCount{0};

float StandInStretch() {
    return 1.0f;
}
int StandInBackground() {
    return BlackIndex;
}
int StandInForeground() {
    return WhiteIndex;
}
int StandInSwapped() {
    return 0;
}
int StandInIconColor() {
    return 191;
}
int StandInTextBoxColor() {
    return 50;
}
float StandInViewZ() {
    return 0.0f;
}
ColorRecord* StandInColorTable() {
    return standInColorTable;
}
void StandInFlag(int) {}
void StandInRedraw() {
    NotInstalled(saidRedraw, "the redraw");
}
void StandInWindowHandle(SGLWindowHandle) {
    NotInstalled(saidWindowHandle, "back-message 45 (window handle)");
}
void StandInPrinter(const char*) {
    NotInstalled(saidPrinter, "back-message 28 (printer)");
}
void StandInWake() {
    NotInstalled(saidWake, "the main loop's wake-up");
}
void StandInDisplayLost(const char*) {
    NotInstalled(saidDisplayLost, "the report of a lost display");
}
void StandInAdjustHold(int delta) {
    standInHoldCount += delta;
}
void StandInTakeHold() {}
void StandInReleaseHold(int) {}
const char* StandInOutputFolder() {
    return "";
}

// Filled by position, so the order must follow the members of SGLServerHooks. Several neighbours
// share a signature, and the compiler would accept them swapped.
const SGLServerHooks standIns = {
    StandInStretch,   StandInBackground,   StandInForeground,   StandInSwapped,
    StandInIconColor, StandInTextBoxColor, StandInViewZ,        StandInColorTable,
    StandInFlag,      StandInFlag,         StandInRedraw,       StandInWindowHandle,
    StandInPrinter,   StandInWake,         StandInDisplayLost,  StandInAdjustHold,
    StandInTakeHold,  StandInReleaseHold,  StandInOutputFolder,
};

SGLServerHooks installed = standIns;

// A null entry keeps the one already installed, so hooks can be given in parts over several calls.
template <class F> void Take(F& target, F given) {
    if (given != nullptr)
        target = given;
}

} // namespace

const SGLServerHooks& SGLServer() {
    return installed;
}

void SGLSetServerHooks(const SGLServerHooks& hooks) {
    Take(installed.verticalStretch, hooks.verticalStretch);
    Take(installed.backgroundColorIndex, hooks.backgroundColorIndex);
    Take(installed.foregroundColorIndex, hooks.foregroundColorIndex);
    Take(installed.swappedBackground, hooks.swappedBackground);
    Take(installed.iconColorIndex, hooks.iconColorIndex);
    Take(installed.textBoxColorIndex, hooks.textBoxColorIndex);
    Take(installed.viewTranslationZ, hooks.viewTranslationZ);
    Take(installed.colorTable, hooks.colorTable);
    Take(installed.setOpenGLInUse, hooks.setOpenGLInUse);
    Take(installed.setPrintScale, hooks.setPrintScale);
    Take(installed.outputFolder, hooks.outputFolder);
    Take(installed.redrawAll, hooks.redrawAll);
    Take(installed.sendWindowHandle, hooks.sendWindowHandle);
    Take(installed.sendPrinter, hooks.sendPrinter);
    Take(installed.wakeMainLoop, hooks.wakeMainLoop);
    Take(installed.displayLost, hooks.displayLost);
    Take(installed.adjustHoldCount, hooks.adjustHoldCount);
    Take(installed.takeHold, hooks.takeHold);
    Take(installed.releaseHold, hooks.releaseHold);
}

void SGLResetServerHooks() {
    installed = standIns;
}

SGLHoldScope::SGLHoldScope() : exceptions_(std::uncaught_exceptions()) {
    SGLServer().takeHold();
}

// Passes 1 on a normal exit and 0 when an exception thrown since construction is unwinding the
// scope. Comparing counts keeps this right inside cleanup code: built at count 1 and left at 1
// gives 1, left at 2 gives 0. noexcept(false) lets releaseHold throw without ending the program.
SGLHoldScope::~SGLHoldScope() noexcept(false) {
    SGLServer().releaseHold(std::uncaught_exceptions() == exceptions_ ? 1 : 0);
}
