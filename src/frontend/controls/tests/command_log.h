#pragma once

// What the controls tests see of the link: every command the windows pack,
// and the same commands decoded by the link's independent Python codec; and
// back-messages packed by that codec.

#include "gui/modal.h"
#include "link/command_messages.h"
#include "link/message_frame.h"
#include "testing/record_kinds.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace controls_test {

class CommandLog {
public:
    struct Sent {
        int32_t type = 0;
        std::vector<unsigned char> payload;
    };

    // Watches every command packed while it lives.
    CommandLog();
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    const std::vector<Sent>& Frames() const { return sent_; }
    std::vector<int32_t> Types() const;
    void Clear() { sent_.clear(); }
    // Every command so far as the codec decodes it: its fields by name and "type".
    QJsonArray Decoded() const;
    // The decoded commands of one type.
    std::vector<QJsonObject> Decoded(int32_t type) const;

private:
    std::vector<Sent> sent_;
};

// Answers every modal box while it lives and keeps the texts of the pop-ups shown (a pop-up
// parent is set for its lifetime); file selections get the path given.
class PopupLog {
public:
    PopupLog();
    ~PopupLog();
    PopupLog(const PopupLog&) = delete;
    PopupLog& operator=(const PopupLog&) = delete;

    const std::vector<std::string>& Texts() const { return texts_; }
    // The kind of each box shown (what its icon says), in the order of the texts.
    const std::vector<gui::BoxKind>& Kinds() const { return kinds_; }
    // The pop-up texts with the line breaks that pop-ups add turned back into blanks.
    std::vector<std::string> Flattened() const;
    void Clear() {
        texts_.clear();
        kinds_.clear();
    }
    void AnswerFileSelection(std::optional<std::string> path) { path_ = std::move(path); }

private:
    std::unique_ptr<QWidget> parent_;
    std::vector<std::string> texts_;
    std::vector<gui::BoxKind> kinds_;
    std::optional<std::string> path_;
};

// A back-message payload packed by the codec from its fields as JSON (names as the codec has
// them); the payload bytes, sized as the codec's layout.
std::vector<unsigned char> PackBackMessage(int32_t type, const std::string& jsonFields);
// The same as a frame.
MsgFrame_c BackMessageFrame(int32_t type, const std::string& jsonFields);

// The layout archives of the build.
std::string MainArchive();
std::string PopupsArchive();

} // namespace controls_test
