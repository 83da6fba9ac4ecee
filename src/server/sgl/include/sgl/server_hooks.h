#pragma once

// What the drawing layer takes from the rest of the server: program-wide
// settings, the redraw, back-messages, the interrupt holds and the main
// loop's wake-up. The server core installs its own functions at start-up;
// until then each service has a stand-in that returns the setting's start
// value or, for an action, writes one debug-log line the first time and does
// nothing.

#include "sgl/sgl.h"

struct ColorRecord;

// The printer record of back-message 28: the device name in its first bytes and the port name
// after them, each ended by a zero byte.
inline constexpr int kPrinterRecordSize = 256;
inline constexpr int kPrinterDeviceNameSize = 52;
inline constexpr int kPrinterPortNameSize = 44;

struct SGLServerHooks {
    // Settings, read when needed: the view settings of the scene in use and
    // the program's colour table.
    float (*verticalStretch)();    // factor z is multiplied by (1)
    int (*backgroundColorIndex)(); // clears the window (0)
    int (*foregroundColorIndex)(); // the text colour at start (10)
    int (*swappedBackground)();    // XOR drawing uses index 205 while set (0)
    int (*iconColorIndex)();       // bitmaps are drawn in it (191)
    int (*textBoxColorIndex)();    // boxes behind whole strings (50)
    float (*viewTranslationZ)();   // the view's translation along z (0)
    // The server's 256-record colour table, which the window palette follows.
    ColorRecord* (*colorTable)();
    // Flags the layer sets: OpenGL in use, and rendering into a print or
    // snapshot bitmap.
    void (*setOpenGLInUse)(int on);
    void (*setPrintScale)(int on);

    // Draws the whole scene into the current rendering context.
    void (*redrawAll)();
    // Back-message 45: the graphics window's handle.
    void (*sendWindowHandle)(SGLWindowHandle handle);
    // Back-message 28: the printer record (kPrinterRecordSize bytes).
    void (*sendPrinter)(const char* record);
    // Wakes the main loop (window thread).
    void (*wakeMainLoop)();
    // The graphics window's connection to its display broke, for the reason
    // given (window thread): the window shows nothing more, and its thread
    // has ended its work. Called once, before the main loop is woken.
    void (*displayLost)(const char* reason);
    // Raises (+1) or lowers (-1) the interrupt-hold count (window thread;
    // must be atomic).
    void (*adjustHoldCount)(int delta);
    // An interrupt hold of the main thread around text drawing and font
    // loading. releaseHold(1) may throw the stop exception; releaseHold(0) is
    // used while an exception already unwinds and must not throw.
    void (*takeHold)();
    void (*releaseHold)(int mayInterrupt);
    // The folder the server's outputs go to (printed pages among them); an
    // empty text when none is set (none).
    const char* (*outputFolder)();
};

// The installed services (the stand-ins until the core installs its own).
const SGLServerHooks& SGLServer();
// Installs services; null members keep their stand-ins.
void SGLSetServerHooks(const SGLServerHooks& hooks);
// Puts every stand-in back.
void SGLResetServerHooks();

// An interrupt hold for the length of a scope: released at the end, quietly
// when an exception leaves the scope.
class SGLHoldScope {
public:
    SGLHoldScope();
    ~SGLHoldScope() noexcept(false);
    SGLHoldScope(const SGLHoldScope&) = delete;
    SGLHoldScope& operator=(const SGLHoldScope&) = delete;

private:
    int exceptions_;
};
