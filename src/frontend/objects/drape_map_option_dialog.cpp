/*
 * Lets the user choose which maps are draped and how wide their lines are. The options travel as a
 * series of DrapeMapPart messages: a start, one part for each map, and an end. ReceiveOptions
 * collects them in maps_ and fills the list only at the end part, while Apply sends the same
 * series back. List rows follow the order of maps_, so one index serves both.
 */
#include "objects/drape_map_option_dialog.h"

#include <algorithm>

DrapeMapOptionDialog::DrapeMapOptionDialog(QWidget* parent, const std::string& archivePath,
                                           ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "DrapeMapOptionDialog", object, op) {
    mapList_ = Bind<gui::MultiListBox>("MapListBox");
    if (mapList_)
        mapList_->setSelectionMode(QAbstractItemView::MultiSelection);
    lineWidthText_ = Bind<gui::TextBox>("LineWidthTextBox");
    lineWidthBar_ = Bind<gui::ScrollBar>("LineWidthScrollBar");
    SetUpBar(lineWidthBar_, 0, 10, 1, 1);
    OnScroll(lineWidthBar_, [this](int p) { gui::SetText(lineWidthText_, LineWidthText(p)); });
}

void DrapeMapOptionDialog::RequestOptions() {
    gui::SetText(lineWidthText_, LineWidthText(lineWidth_));
    MoveBar(lineWidthBar_, lineWidth_);
    SendRequest();
}

void DrapeMapOptionDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

int DrapeMapOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const DrapeMapPart part = reply.Read<DrapeMapPart>();
    // Every part carries the line width, so it is taken before the kind of part is examined.
    lineWidth_ = part.lineWidth;
    switch (part.part) {
    case DrapeMapPart::kReplyOpening:
    case DrapeMapPart::kStart:
        // Starting afresh keeps a repeated answer from appending its maps to those of the previous
        // one.
        maps_.clear();
        return 0;
    case DrapeMapPart::kMap:
        // A part carries one map; its name is read within its first 256 bytes.
        if (part.count > 0)
            maps_.push_back({part.mapId, FieldText(part.name).substr(0, 256), part.selected});
        return 0;
    case DrapeMapPart::kEnd:
        // The list is rebuilt in one go from the complete set; the return value of 1 sets this
        // part apart from the earlier ones, which return 0.
        if (lineWidthText_ && lineWidthBar_ && mapList_) {
            gui::SetText(lineWidthText_, LineWidthText(lineWidth_));
            MoveBar(lineWidthBar_, lineWidth_);
            mapList_->clear();
            for (const MapEntry& map : maps_) {
                // Constructing the item with the list as parent appends it and gives the list
                // ownership, so clear() above disposes of the old rows.
                auto* row = new QTreeWidgetItem(mapList_);
                row->setText(0, QString::fromStdString(map.name));
                row->setSelected(map.selected != 0);
            }
        }
        return 1;
    default:
        return 0;
    }
}

// Sends the maps under the ids and names received, taking only the width and the selection from
// the controls. With no maps, the start and end parts still go out.
int DrapeMapOptionDialog::Apply() {
    lineWidth_ = Position(lineWidthBar_);
    DrapeMapPart start;
    start.lineWidth = lineWidth_;
    start.part = DrapeMapPart::kStart;
    SendOptions(start);
    for (size_t i = 0; i < maps_.size(); ++i) {
        DrapeMapPart map;
        map.lineWidth = lineWidth_;
        map.part = DrapeMapPart::kMap;
        map.count = 1;
        map.mapId = maps_[i].id;
        // Relies on row i showing maps_[i]; a row that does not exist counts as not selected.
        const QTreeWidgetItem* row =
            mapList_ ? mapList_->topLevelItem(static_cast<int>(i)) : nullptr;
        map.selected = row && row->isSelected() ? 1 : 0;
        const std::string& name = maps_[i].name;
        // Copies at most 256 characters, the same limit that applies when a name is received.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 256), map.name.begin());
        SendOptions(map);
    }
    DrapeMapPart end;
    end.lineWidth = lineWidth_;
    end.part = DrapeMapPart::kEnd;
    SendOptions(end);
    return 1;
}
