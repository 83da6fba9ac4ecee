#include "ogl_backend.h"
#include "ogl_state.h"
#include "palette_colours.h"
#include "window_picture.h"

#include "link/gif_writer.h"
#include "server/message_output.h"
#include "ssclib/debug_log.h"

int OGLDumpGif(int mode, const char* fileName) {
    GraphicsWindow_c* window = OGL().current;
    if (window == nullptr)
        return 0;
    const char* name = fileName != nullptr ? fileName : "";
    IndexPicture picture;
    if (!TakeWindowPicture(*window, mode, picture)) {
        ssDebugSetSource("snapshot", __LINE__);
        ssDebugPrintf("No picture to write to GIF file '%s'", name);
        puprintf(0, 0, 0, "Unable to write GIF file %s: no picture", name);
        return 0;
    }
    const auto colours = CurrentPaletteColours();
    GIFColor table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = {colours[i].blue, colours[i].green, colours[i].red, colours[i].flags};
    const int status = GIFWrite(name, table, 256, picture.rows.data(), picture.width,
                                picture.height, picture.stride - picture.width);
    if (status != 0) {
        ssDebugSetSource("snapshot", __LINE__);
        ssDebugPrintf("Unable to write GIF file '%s' (stream state %d)", name, status);
        puprintf(0, 0, 0, "Unable to write GIF file %s", name);
        return 0;
    }
    return 1;
}
