/*
 * Holds the installed answerer and counts the modal scopes now open.
 */
#include "gui/modal.h"

#include "gui/timer.h"

#include <utility>

namespace gui {

namespace {
ModalAnswerer theAnswerer;
int modalDepth = 0;
} // namespace

void SetModalAnswerer(ModalAnswerer answerer) {
    theAnswerer = std::move(answerer);
}

const ModalAnswerer& CurrentModalAnswerer() {
    return theAnswerer;
}

int ModalDepth() {
    return modalDepth;
}

ModalScope::ModalScope() {
    ++modalDepth;
}

ModalScope::~ModalScope() {
    // With nested scopes, going from 2 to 1 releases nothing; only the outermost one lets held
    // ticks run.
    if (--modalDepth == 0)
        Timer::ReleaseHeldTicks();
}

} // namespace gui
