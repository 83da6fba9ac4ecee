/*
 * Runs a drawing step and reports an ssError it throws, with the caller's told string remembering
 * the last reason so that a repeat of it stays silent.
 */
#include "server/undrawn_parts.h"

#include "server/exit_codes.h"
#include "server/message_output.h"
#include "server/server_link.h"

#include "ssclib/ss_error.h"

void TellUndrawnPart(std::string& told, const std::string& part, const ssError& error) {
    const ssString reason = error.GetText();
    const char* text = reason;
    const std::string why = text != nullptr ? text : "";
    if (why == told)
        return;
    told = why;
    const std::string line = "Unable to draw " + part;
    if (StandAloneMode()) {
        NoteStandAloneFailure(kExitOutputUnwritten, (line + "\n" + why).c_str());
        return;
    }
    puprintf(0, 0, kServerPopupFailure, "%s\n%s", line.c_str(), why.c_str());
    msgprintf(0, 0, "%s: %s\n", line.c_str(), why.c_str());
}

bool DrawPart(std::string& told, const std::string& part, const std::function<void()>& draw) {
    try {
        draw();
    } catch (ssError& error) {
        TellUndrawnPart(told, part, error);
        return false;
    }
    // A successful draw forgets the last reason, so the same error is reported again if it comes
    // back later.
    told.clear();
    return true;
}
