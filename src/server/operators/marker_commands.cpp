/*
 * Connects incoming commands about bounds boxes, icons and lines to the functions that carry them
 * out. HandleMarkerCommands registers one handler per command type; each passes the command's
 * fields on and, with one exception, then asks for a redraw by posting a repaint event.
 */
#include "server/marker_commands.h"

#include "server/bounds_box.h"
#include "server/command_table.h"
#include "server/graphic_primitives.h"

#include "link/command_messages.h"
#include "sgl/sgl.h"

namespace {

void RepaintMarkers() {
    SGLPostEvent(SGLRepaint, 0);
}

} // namespace

void HandleMarkerCommands(CommandTable& table) {
    table.Handle<BoundsOptionsCmd>([](Scene&, const BoundsOptionsCmd& command) {
        SetBoundsOptions(command.options, command.dataSetId);
        RepaintMarkers();
    });
    table.Handle<UnplaceIconCmd>([](Scene&, const UnplaceIconCmd& command) {
        GP_UnplaceIcon(command.point[0], command.point[1], command.point[2], command.iconId);
        RepaintMarkers();
    });
    table.Handle<PlaceIconCmd>([](Scene&, const PlaceIconCmd& command) {
        GP_PlaceIcon(command.point[0], command.point[1], command.point[2], command.iconId);
        RepaintMarkers();
    });
    // The exception: adding an icon posts no repaint, while placing or unplacing one does.
    table.Handle<AddIconCmd>([](Scene&, const AddIconCmd& command) {
        GP_AddIcon(command.name, command.image, command.words);
    });
    table.Handle<AddLineCmd>([](Scene&, const AddLineCmd& command) {
        GP_AddLine(command.start, command.end);
        RepaintMarkers();
    });
    table.Handle<RemoveLineCmd>([](Scene&, const RemoveLineCmd& command) {
        GP_RemoveLine(command.start, command.end);
        RepaintMarkers();
    });
}
