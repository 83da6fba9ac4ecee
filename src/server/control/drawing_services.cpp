#include "server/drawing_services.h"

#include "server/interrupt_holds.h"
#include "server/main_loop.h"
#include "server/scene.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/start_up.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/path_names.h"
#include "sgl/server_hooks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the window thread told of its lost display, for the main thread.
std::atomic<bool> displayLost{false};
std::mutex displayLostLock;
std::string displayLostReason;

void NoteDisplayLost(const char* reason) {
    {
        std::lock_guard<std::mutex> hold(displayLostLock);
        displayLostReason = reason != nullptr ? reason : "";
    }
    displayLost = true;
}

float VerticalStretch() {
    return ViewSettings::Current().verticalStretch;
}
int Background() {
    return ViewSettings::Current().background;
}
int Foreground() {
    return ViewSettings::Current().foreground;
}
int Swapped() {
    return ViewSettings::Current().reversedColors;
}
int IconColor() {
    return ViewSettings::Current().iconColor;
}
int TextBoxColor() {
    return ViewSettings::Current().textBoxColor;
}
float ViewZ() {
    return ViewSettings::Current().translation[2];
}
ColorRecord* ServerColorTable() {
    return Server().colorTable;
}
void SetOpenGLInUse(int on) {
    Server().openGLInUse = on;
}
void SetPrintScale(int on) {
    Server().printScale = on;
}
// The layer redraws for a snapshot or a printed page through a hook that
// cannot be handed the scene: it draws the scene in use.
void RedrawSceneInUse() {
    if (Scene* scene = Scene::InUse())
        RedrawAll(*scene);
}
void SendWindowHandle(SGLWindowHandle handle) {
    WindowHandleMsg message;
    message.windowHandle = static_cast<int32_t>(handle);
    SndBackMsg(message);
}
// The printer record: the device name in its first 52 bytes, the port in
// the next 44.
void SendPrinter(const char* record) {
    PrinterMsg message;
    if (record != nullptr) {
        message.deviceName.assign(record, strnlen(record, kPrinterDeviceNameSize));
        message.portName.assign(record + kPrinterDeviceNameSize,
                                strnlen(record + kPrinterDeviceNameSize, kPrinterPortNameSize));
    }
    SndBackMsg(message);
}

// The output folder of stand-alone runs, else the program copy's own
// output variable (QUOR_OUTPUT_PATH, ZEL_OUTPUT_PATH ...), in the system's
// form.
const char* OutputFolder() {
    static std::string folder;
    const ServerState& server = Server();
    const char* given = server.outputFolder.c_str();
    if (*given == '\0')
        given = std::getenv(Variant(server.variant).outputPath);
    folder = given != nullptr && *given != '\0' ? HostPath(given) : std::string();
    return folder.c_str();
}

// The layer's holds nest like scopes; each release closes the newest.
std::vector<std::unique_ptr<SigHold>> layerHolds;

void TakeHold() {
    layerHolds.push_back(std::make_unique<SigHold>());
}
void ReleaseHold(int mayInterrupt) {
    if (layerHolds.empty())
        return;
    std::unique_ptr<SigHold> hold = std::move(layerHolds.back());
    layerHolds.pop_back();
    if (mayInterrupt)
        SigRelease(*hold);
    else
        SigReleaseWithoutInterrupt(*hold);
}

} // namespace

void InstallDrawingServices() {
    SGLServerHooks hooks{};
    hooks.verticalStretch = VerticalStretch;
    hooks.backgroundColorIndex = Background;
    hooks.foregroundColorIndex = Foreground;
    hooks.swappedBackground = Swapped;
    hooks.iconColorIndex = IconColor;
    hooks.textBoxColorIndex = TextBoxColor;
    hooks.viewTranslationZ = ViewZ;
    hooks.colorTable = ServerColorTable;
    hooks.setOpenGLInUse = SetOpenGLInUse;
    hooks.setPrintScale = SetPrintScale;
    hooks.redrawAll = RedrawSceneInUse;
    hooks.sendWindowHandle = SendWindowHandle;
    hooks.sendPrinter = SendPrinter;
    hooks.wakeMainLoop = LinkWakeUp;
    hooks.displayLost = NoteDisplayLost;
    hooks.takeHold = TakeHold;
    hooks.releaseHold = ReleaseHold;
    hooks.outputFolder = OutputFolder;
    // The window thread never touches the main thread's holds: the layer
    // keeps its own count for it.
    SGLSetServerHooks(hooks);
}

bool GraphicsDisplayLost(std::string& reason) {
    if (!displayLost)
        return false;
    std::lock_guard<std::mutex> hold(displayLostLock);
    reason = displayLostReason;
    return true;
}
