/*
 * Holds the one server state and its number format; a reset keeps only the colour table and sets
 * four digits.
 */
#include "server/server_state.h"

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
