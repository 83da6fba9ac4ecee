// The option dialog of each operator kind, made on the first press of its Options button.
#include "core/layout_archives.h"
#include "core/main_window.h"
#include "objects/arrows_option_dialog.h"
#include "objects/coloured_plot_option_dialogs.h"
#include "objects/connection_option_dialog.h"
#include "objects/contour_option_dialog.h"
#include "objects/drape_map_option_dialog.h"
#include "objects/isosurface_option_dialog.h"
#include "objects/label_option_dialogs.h"
#include "objects/map_option_dialog.h"
#include "objects/object_entries.h"
#include "objects/operator_panel.h"
#include "objects/particle_option_dialog.h"
#include "objects/reference_line_option_dialog.h"
#include "objects/shape_option_dialog.h"
#include "objects/stream_option_dialog.h"

#include "ssclib/debug_log.h"

namespace {

OptionDialog_c* MakeOptionDialog(int32_t kind, QWidget* parent, const std::string& archive,
                                 ObjectEntry_c* object, OperatorEntry_c* op) {
    switch (kind) {
    case 0:
        return new ArrowsOptionDialog(parent, archive, object, op);
    case 1:
        return new ColFieldOptionDialog(parent, archive, object, op);
    case 2:
        return new ContourOptionDialog(parent, archive, object, op);
    case 3:
        return new DrapeMapOptionDialog(parent, archive, object, op);
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return new LabelOptionDialog(parent, archive, object, op, kind);
    case 9:
        return new PartOptionDialog(parent, archive, object, op);
    case 10:
        return new MapOptionsDialog(parent, archive, object, op);
    case 11:
        return new RefLineOptionDialog(parent, archive, object, op);
    case 12:
        return new IsoOptionDialog(parent, archive, object, op);
    case 13:
    case 14:
    case 15:
    case 16:
        return new ColShapeOptionDialog(parent, archive, object, op, kind);
    case 17:
        return new StreamOptionDialog(parent, archive, object, op);
    case 18:
        return new ColLineOptionDialog(parent, archive, object, op);
    case 19:
        return new ConnectionOptionDialog(parent, archive, object, op);
    case 20:
        return new TagOptionDialog(parent, archive, object, op);
    default:
        return nullptr;
    }
}

} // namespace

void OperatorEntry_c::CreateOptionDialog() {
    QWidget* parent = GetMainWindow();
    const char* archive = GetPopupsRscFile();
    if (!parent) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Parent Window not set.");
        return;
    }
    OptionDialog_c* dialog = MakeOptionDialog(kind_, parent, archive ? archive : "", owner_, this);
    if (!dialog) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Unable to construct OptionDialog_c of type %d", kind_);
        return;
    }
    dialog->hide();
    dialog_ = dialog;
    dialog->SetDefaults();
}
