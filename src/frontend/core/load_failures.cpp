#include "core/load_failures.h"

#include "core/messages.h"
#include "core/startup_config.h"

namespace {

// What the server wrote since the load began.
std::string lastServerLine;
bool serverPopupShown = false;

} // namespace

void NoteLoadBegins() {
    lastServerLine.clear();
    serverPopupShown = false;
}

void NoteServerLine(const std::string& line) {
    std::string kept = line;
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == ' '))
        kept.pop_back();
    if (!kept.empty())
        lastServerLine = kept;
}

void NoteServerPopup() {
    serverPopupShown = true;
}

void LoadAnswered(bool loaded, const std::string& path) {
    const std::string reason = lastServerLine;
    const bool told = serverPopupShown;
    // The next answer is of another load.
    NoteLoadBegins();
    if (loaded || told)
        return;
    const std::string file = path.empty() ? "" : " '" + PrintableText(path) + "'";
    if (reason.empty())
        puprintf(0, 0, kPopupError, "Unable to load data file%s.", file.c_str());
    else
        puprintf(0, 0, kPopupError, "Unable to load data file%s:\n\n%s", file.c_str(),
                 reason.c_str());
}
