#include "ogl_backend.h"
#include "ogl_state.h"
#include "palette_colours.h"
#include "window_picture.h"

#include "picture/gif_writer.h"
#include "server/exit_codes.h"
#include "server/message_output.h"
#include "ssclib/debug_log.h"

#include <string>

namespace {

// A stand-alone run tells its caller of a picture it could not write: the reason on the error
// stream, and the run's exit code. A linked server has told the front end already.
void NoteUnwrittenPicture(const char* name, const std::string& reason) {
    const std::string text =
        "Error: Unable to write GIF file " + std::string(name) + ": " + reason + ".";
    NoteStandAloneFailure(kExitOutputUnwritten, text.c_str());
}

} // namespace

int OGLDumpGif(int mode, const char* fileName) {
    GraphicsWindow_c* window = OGL().current;
    if (window == nullptr)
        return 0;
    const char* name = fileName != nullptr ? fileName : "";
    IndexPicture& picture = KeptPicture();
    if (!TakeWindowPicture(*window, mode, picture)) {
        ssDebugSetSource("snapshot", __LINE__);
        ssDebugPrintf("No picture to write to GIF file '%s'", name);
        puprintf(0, 0, kServerPopupFailure, "Unable to write GIF file %s: no picture", name);
        NoteUnwrittenPicture(name, "no picture");
        return 0;
    }
    const auto colours = CurrentPaletteColours();
    GIFColor table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = {colours[i].blue, colours[i].green, colours[i].red, colours[i].flags};
    std::string reason;
    const int status = GIFWrite(name, table, 256, picture.rows.get(), picture.width, picture.height,
                                picture.stride - picture.width, &reason);
    if (status != 0) {
        // The front end hears of the failure before the dump's end (back-message 29), so it
        // does not report the picture as written.
        if (reason.empty())
            reason = "the picture cannot be stored as a GIF";
        ssDebugSetSource("snapshot", __LINE__);
        ssDebugPrintf("Unable to write GIF file '%s' (stream state %d)", name, status);
        msgprintf(0, 0, "Unable to write GIF file %s: %s\n", name, reason.c_str());
        puprintf(0, 0, kServerPopupFailure, "Unable to write GIF file %s: %s", name,
                 reason.c_str());
        NoteUnwrittenPicture(name, reason);
        return 0;
    }
    return 1;
}
