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

#include "link/operator_options.h"
#include "ssclib/debug_log.h"

namespace {

// The dialog of an operator kind; the kinds that ask for labels and shapes share theirs, which
// keep the kind asked for.
OptionDialog_c* MakeOptionDialog(int32_t kind, QWidget* parent, const std::string& archive,
                                 ObjectEntry_c* object, OperatorEntry_c* op) {
    // The switch works on the type that OperatorTypeMade gives, not on the kind itself, so kinds
    // that map to one type get the same class. The label and shape dialogs also receive the raw
    // kind, because the type alone no longer tells which kind was asked for.
    switch (OperatorTypeMade(kind)) {
    case OperatorArrows:
        return new ArrowsOptionDialog(parent, archive, object, op);
    case OperatorColorFields:
        return new ColFieldOptionDialog(parent, archive, object, op);
    case OperatorContours:
        return new ContourOptionDialog(parent, archive, object, op);
    case OperatorProjectGeometry:
        return new DrapeMapOptionDialog(parent, archive, object, op);
    case OperatorLabels:
        return new LabelOptionDialog(parent, archive, object, op, kind);
    case OperatorParticles:
        return new PartOptionDialog(parent, archive, object, op);
    case OperatorMap:
        return new MapOptionsDialog(parent, archive, object, op);
    case OperatorRefLines:
        return new RefLineOptionDialog(parent, archive, object, op);
    case OperatorIsoRender:
        return new IsoOptionDialog(parent, archive, object, op);
    case OperatorShapes:
        return new ColShapeOptionDialog(parent, archive, object, op, kind);
    case OperatorStreamLines:
        return new StreamOptionDialog(parent, archive, object, op);
    case OperatorColorLines:
        return new ColLineOptionDialog(parent, archive, object, op);
    case OperatorConnections:
        return new ConnectionOptionDialog(parent, archive, object, op);
    case OperatorShowTags:
        return new TagOptionDialog(parent, archive, object, op);
    // A type without a dialog gives null, which CreateOptionDialog logs as a failure, so a new
    // operator type needs a case here before it can have options.
    default:
        return nullptr;
    }
}

} // namespace

// Both failures are logged and return before dialog_ is assigned, so a caller must be ready to
// find it unchanged afterwards.
void OperatorEntry_c::CreateOptionDialog() {
    QWidget* parent = GetMainWindow();
    const char* archive = GetPopupsRscFile();
    if (!parent) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Parent Window not set.");
        return;
    }
    // A std::string must not be built from a null pointer, so a missing archive name is passed on
    // as an empty string.
    OptionDialog_c* dialog = MakeOptionDialog(kind_, parent, archive ? archive : "", owner_, this);
    if (!dialog) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Unable to construct OptionDialog_c of type %d", kind_);
        return;
    }
    // The dialog is hidden and recorded in dialog_ before its defaults are set, and nothing here
    // raises it. SetDefaults waits until construction has finished, when a call through the base
    // pointer can reach the derived class.
    dialog->hide();
    dialog_ = dialog;
    dialog->SetDefaults();
}
