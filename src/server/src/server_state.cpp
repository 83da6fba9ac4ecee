#include "server/server_state.h"

#include <cfloat>

ServerState::ServerState() : particleClipHigh(FLT_MAX), particleClipLow(-FLT_MAX) {
    displaySwitches[kSwitchBoundsBoxes] = 1;
}

namespace {

ServerState state;
SignificantDigits_c numberFormat;

} // namespace

ServerState& Server() {
    return state;
}

void ResetServerState() {
    ColorRecord* table = state.colorTable;
    state = ServerState();
    state.colorTable = table;
    numberFormat.Significance(4);
}

SignificantDigits_c& ServerNumberFormat() {
    return numberFormat;
}
