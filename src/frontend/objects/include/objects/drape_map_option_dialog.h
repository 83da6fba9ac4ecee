#pragma once

// The option dialog of the drape-map operator: the maps the server offers, the
// ones selected for draping, and the line width. Both directions carry the map
// list as a sequence of messages: start, one per map, end.

#include "objects/option_dialog.h"

#include <array>
#include <vector>

// One part of the drape-map sequence (the option words of command 43 and of back-message 21).
struct DrapeMapPart {
    static constexpr int32_t kStart = 1;
    static constexpr int32_t kMap = 2;
    static constexpr int32_t kEnd = 4;
    // The server opens its reply with this code before its start part.
    static constexpr int32_t kReplyOpening = 0;

    int32_t lineWidth = 0;
    int32_t part = 0;
    int32_t count = 0;
    int32_t mapId = 0;
    int32_t selected = 0;
    std::array<char, 257> name{};
    std::array<char, 3> unused{};
};
static_assert(sizeof(DrapeMapPart) == 280);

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
