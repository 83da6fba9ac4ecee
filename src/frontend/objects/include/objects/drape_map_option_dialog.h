#pragma once

// The option dialog of the drape-map operator: the maps the server offers, the
// ones selected for draping, and the line width. Both directions carry the map
// list as a sequence of messages: start, one per map, end.

#include "objects/option_dialog.h"

#include <array>
#include <vector>

class DrapeMapOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    struct MapEntry {
        int32_t id = 0;
        std::string name;
        int32_t selected = 0;
    };

    DrapeMapOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                         OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void RequestOptions();
    const std::vector<MapEntry>& Maps() const { return maps_; }
    int32_t LineWidth() const { return lineWidth_; }
    gui::MultiListBox* MapList() const { return mapList_; }

private:
    std::vector<MapEntry> maps_;
    int32_t lineWidth_ = 0;
    gui::MultiListBox* mapList_ = nullptr;
    gui::TextBox* lineWidthText_ = nullptr;
    gui::ScrollBar* lineWidthBar_ = nullptr;
};
