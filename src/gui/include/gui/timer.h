#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace gui {

// A one-shot or repeating timer served by the event loop. A timer held while modal does not
// tick while a modal box is open: a tick that falls then fires once when the box closes.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(std::function<void()> callback, QObject* parent = nullptr);
    ~Timer() override;

    void StartOnce(int milliseconds);
    void StartRepeating(int milliseconds);
    void Stop();
    bool Active() const;

    void SetHeldWhileModal(bool held) { heldWhileModal_ = held; }

    // Fires the ticks held while a modal box was open (the modal scope calls it).
    static void ReleaseHeldTicks();

private:
    void Tick();

    std::function<void()> callback_;
    QTimer* timer_ = nullptr;
    bool heldWhileModal_ = false;
    bool held_ = false;
};

} // namespace gui
