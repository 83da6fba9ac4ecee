// The front end's back-message target starts every input from the same front end: what one
// input announced is gone before the next, and an object announced twice is listed once.
#include "frontend_setup.h"
#include "fuzz_targets.h"

#include "controls/controls_unit.h"
#include "controls/frame_dialog.h"
#include "objects/object_entries.h"
#include "objects/operator_selectors.h"

#include "link/back_messages.h"
#include "link/message_frame.h"
#include "link/object_classes.h"
#include "platform/private_folder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Appends a back-message as the target reads one: type, 16-bit length, payload.
template <class Message> void Append(std::vector<uint8_t>& input, const Message& message) {
    const MsgFrame_c frame = message.ToFrame();
    const auto length = static_cast<uint16_t>(Message::kPayloadSize);
    input.push_back(static_cast<uint8_t>(frame.type));
    input.push_back(static_cast<uint8_t>(length & 0xFF));
    input.push_back(static_cast<uint8_t>(length >> 8));
    const auto* payload = reinterpret_cast<const uint8_t*>(frame.payload);
    input.insert(input.end(), payload, payload + length);
}

TEST(BackMessageTarget, EachInputStartsFromTheSameFrontEnd) {
    // Objects and a bounds box of a data set the front end does not know, the object twice.
    std::vector<uint8_t> input;
    NewObjectMsg object;
    object.name = "Stray";
    object.objectClass = ObjectSlice;
    object.objectId = 77;
    object.dataSetId = 999;
    object.pointSetId = -1;
    Append(input, object);
    Append(input, object);
    object.objectId = 78;
    Append(input, object);
    BoundsBoxMsg box;
    box.subKind = 1;
    box.dataSetId = 999;
    Append(input, box);

    // The scene every input starts from: a slice and an isosurface.
    ASSERT_EQ(quor_fuzz::BackMessages(nullptr, 0), 0);
    const size_t sceneObjects = ObjectEntry_c::All().size();
    ASSERT_EQ(sceneObjects, 2u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(quor_fuzz::BackMessages(input.data(), input.size()), 0);
        EXPECT_EQ(ObjectEntry_c::All().size(), sceneObjects + 2);
        EXPECT_EQ(TheControlsUnit().bounds.Edited().size(), 1u);
    }
    ASSERT_EQ(quor_fuzz::BackMessages(nullptr, 0), 0);
    EXPECT_EQ(ObjectEntry_c::All().size(), sceneObjects);
    EXPECT_TRUE(TheControlsUnit().bounds.Edited().empty());
    // The target's scratch folder lies in this test's temporary folder.
    platform::RemovePrivateFolder(quor_fuzz::FrontEnd());
}

// Nothing runs Qt's event loop in the target: what waits for it (the repaints of the windows an
// input changed, the widgets it let go) is done before the next input, so that it never piles up.
TEST(BackMessageTarget, WhatWaitsForTheEventLoopIsDoneBeforeTheNextInput) {
    ASSERT_EQ(quor_fuzz::BackMessages(nullptr, 0), 0);
    struct Receiver : QObject {
        int received = 0;
        bool event(QEvent* event) override {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            ++received;
            return true;
        }
    } receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QPointer<QObject> released = new QObject;
    released->deleteLater();
    ASSERT_EQ(quor_fuzz::BackMessages(nullptr, 0), 0);
    EXPECT_EQ(receiver.received, 1);
    EXPECT_TRUE(released.isNull());
    platform::RemovePrivateFolder(quor_fuzz::FrontEnd());
}

// What the window system queues for the windows an input shows and raises (their exposure, their
// activation) is handed on before the next input, as the event loop would: left in the queue, it
// grew with every input that raised a window.
TEST(BackMessageTarget, AWindowAnInputRaisesIsActivatedBeforeTheNextInput) {
    std::vector<uint8_t> frameTime; // shows and raises the frame dialog
    TimeRangeMsg range;
    range.current = 86400.0;
    Append(frameTime, range);
    std::vector<uint8_t> colourBar; // raises the colour bar's operator selector
    ColorBarRequestMsg request;
    request.objectId = 30;
    Append(colourBar, request);
    ASSERT_EQ(quor_fuzz::BackMessages(nullptr, 0), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const struct {
            const std::vector<uint8_t>& input;
            QWidget* window;
        } raised[] = {{frameTime, TheFrameDialog()}, {colourBar, ColorbarSelector()}};
        for (const auto& [input, window] : raised) {
            ASSERT_NE(window, nullptr);
            ASSERT_EQ(quor_fuzz::BackMessages(input.data(), input.size()), 0);
            ASSERT_TRUE(window->isVisible());
            ASSERT_EQ(quor_fuzz::BackMessages(nullptr, 0), 0);
            EXPECT_EQ(QApplication::activeWindow(), window) << window->windowTitle().toStdString();
            ASSERT_NE(window->windowHandle(), nullptr);
            EXPECT_TRUE(window->windowHandle()->isExposed());
        }
    }
    platform::RemovePrivateFolder(quor_fuzz::FrontEnd());
}

} // namespace
