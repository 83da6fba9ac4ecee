#include "gui/timer.h"

#include "gui/modal.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace gui {

namespace {
// Timers whose tick fell while a modal box was open. The list lives as long as the process: a
// timer of the program's life leaves it when the program ends, after the statics made later.
std::vector<Timer*>& HeldTimers() {
    static auto* const held = new std::vector<Timer*>;
    return *held;
}
} // namespace

Timer::Timer(std::function<void()> callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

Timer::~Timer() {
    auto& held = HeldTimers();
    held.erase(std::remove(held.begin(), held.end(), this), held.end());
}

void Timer::StartOnce(int milliseconds) {
    timer_->setSingleShot(true);
    timer_->start(std::max(0, milliseconds));
}

void Timer::StartRepeating(int milliseconds) {
    timer_->setSingleShot(false);
    timer_->start(std::max(1, milliseconds));
}

void Timer::Stop() {
    timer_->stop();
    if (held_) {
        held_ = false;
        auto& held = HeldTimers();
        held.erase(std::remove(held.begin(), held.end(), this), held.end());
    }
}

bool Timer::Active() const {
    return timer_->isActive() || held_;
}

void Timer::Tick() {
    if (heldWhileModal_ && ModalDepth() > 0) {
        if (!held_) {
            held_ = true;
            HeldTimers().push_back(this);
        }
        return;
    }
    if (callback_)
        callback_();
}

void Timer::ReleaseHeldTicks() {
    // One at a time from the list itself: a callback may open another box, or stop or delete
    // other held timers, which takes them off the list.
    auto& held = HeldTimers();
    while (!held.empty() && ModalDepth() == 0) {
        Timer* timer = held.front();
        held.erase(held.begin());
        timer->held_ = false;
        if (timer->callback_)
            timer->callback_();
    }
}

} // namespace gui
