/*
 * Records the commands the front end packs and the pop-ups it shows, and turns binary payloads
 * into JSON and back by running a Python codec. Both logs set a global hook when made and clear it
 * when destroyed, whoever set it last, so two logs of one kind must not overlap. Decoding writes
 * the recorded commands to a scratch file and reads one JSON object per line of output; packing
 * takes the codec's output as raw bytes.
 */
#include "command_log.h"

#include "core/messages.h"
#include "core/server_link.h"
#include "gui/modal.h"
#include "testing/test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace controls_test {

namespace {

// PYTHONPATH is set for this one command, and -B keeps Python from writing bytecode into the
// source tree. The arguments go to the shell as they stand, so callers quote them.
std::string CodecCommand(const std::string& arguments) {
    return "PYTHONPATH='" QUOR_SOURCE_DIR "/src/link/tests/peer' '" + quor_test::python() +
           "' -B '" QUOR_SOURCE_DIR "/src/frontend/controls/tests/peer_codec.py' " + arguments;
}

} // namespace

CommandLog::CommandLog() {
    SetCommandObserver([this](const MsgFrame_c& frame, int32_t payloadSize) {
        Sent sent;
        sent.type = frame.type;
        // Held between 0 and the frame's payload size, so a negative size records no bytes and one
        // too large does not read past the frame.
        const int32_t size = std::max<int32_t>(0, std::min(payloadSize, kMsgPayloadSize));
        sent.payload.assign(frame.payload, frame.payload + size);
        sent_.push_back(std::move(sent));
    });
}

CommandLog::~CommandLog() {
    SetCommandObserver({});
}

std::vector<int32_t> CommandLog::Types() const {
    std::vector<int32_t> types;
    for (const Sent& sent : sent_)
        types.push_back(sent.type);
    return types;
}

QJsonArray CommandLog::Decoded() const {
    QJsonArray decoded;
    if (sent_.empty())
        return decoded;
    quor_test::ScratchDir scratch;
    const std::string records = scratch.file("commands.bin");
    {
        // The block closes the file, which flushes it, before the codec reads it.
        std::ofstream out(records, std::ios::binary);
        for (const Sent& sent : sent_) {
            const int32_t header[2] = {sent.type, static_cast<int32_t>(sent.payload.size())};
            out.write(reinterpret_cast<const char*>(header), sizeof header);
            out.write(reinterpret_cast<const char*>(sent.payload.data()),
                      static_cast<std::streamsize>(sent.payload.size()));
        }
    }
    const quor_test::CommandResult result =
        quor_test::runCommand(CodecCommand("unpack '" + records + "'"));
    EXPECT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            decoded.append(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    EXPECT_EQ(decoded.size(), static_cast<qsizetype>(sent_.size()));
    return decoded;
}

std::vector<QJsonObject> CommandLog::Decoded(int32_t type) const {
    std::vector<QJsonObject> found;
    for (const QJsonValue& value : Decoded())
        if (value.toObject()["type"].toInt() == type)
            found.push_back(value.toObject());
    return found;
}

PopupLog::PopupLog() : parent_(std::make_unique<QWidget>()) {
    SetPopupParent(parent_.get());
    gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
        gui::ModalAnswer answer;
        // File selections are answered but leave no text or kind, so the two lists stay matched by
        // index.
        if (request.kind == gui::ModalRequest::Kind::FileSelect) {
            answer.path = path_;
            return answer;
        }
        texts_.push_back(request.text);
        kinds_.push_back(request.box);
        answer.answer =
            request.box == gui::BoxKind::Question ? gui::BoxAnswer::Yes : gui::BoxAnswer::Ok;
        return answer;
    });
}

// The hooks go before the members: the widget set as pop-up parent is destroyed after this body.
PopupLog::~PopupLog() {
    gui::SetModalAnswerer({});
    SetPopupParent(nullptr);
}

std::vector<std::string> PopupLog::Flattened() const {
    std::vector<std::string> flat;
    for (std::string text : texts_) {
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        flat.push_back(text);
    }
    return flat;
}

std::vector<unsigned char> PackBackMessage(int32_t type, const std::string& jsonFields) {
    const quor_test::CommandResult result = quor_test::runCommand(
        CodecCommand("pack " + std::to_string(type) + " " + quor_test::ShellQuoted(jsonFields)));
    EXPECT_EQ(result.status, 0) << jsonFields;
    // Copied by iterators, so zero bytes within the payload are kept.
    return std::vector<unsigned char>(result.output.begin(), result.output.end());
}

MsgFrame_c BackMessageFrame(int32_t type, const std::string& jsonFields) {
    MsgFrame_c frame;
    frame.type = type;
    const std::vector<unsigned char> payload = PackBackMessage(type, jsonFields);
    // A payload longer than the frame is cut to fit.
    std::memcpy(frame.payload, payload.data(), std::min<size_t>(payload.size(), kMsgPayloadSize));
    return frame;
}

std::string MainArchive() {
    return QUOR_BINARY_DIR "/lib/NT1280.vrf";
}

std::string PopupsArchive() {
    return QUOR_BINARY_DIR "/lib/popups1280.vrf";
}

} // namespace controls_test
