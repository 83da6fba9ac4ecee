/*
 * Turns the answer to a file load into one error pop-up, unless the load succeeded or a pop-up was
 * already shown for it. The reason loses its trailing blanks and repeated lines before it is
 * shown.
 */
#include "core/load_failures.h"

#include "core/messages.h"
#include "core/startup_config.h"

#include <set>

namespace {

// The lines of a reason, each once: a library that met one problem several times while it read
// the file tells it as often.
std::string DistinctLines(const std::string& text) {
    std::string kept;
    std::set<std::string> seen;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // Empty lines bypass the set, so paragraph breaks survive: "a\n\na\nb" becomes "a\n\nb".
        if (line.empty() || seen.insert(line).second) {
            if (start > 0)
                kept += '\n';
            kept += line;
        }
        // For the last line this steps past the text's size, which ends the loop.
        start = end + 1;
    }
    return kept;
}

} // namespace

void LoadAnswered(const FileLoadedMsg& answer, const std::string& path) {
    if (answer.loaded != 0 || answer.popupShown != 0)
        return;
    std::string reason = answer.reason;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    reason = DistinctLines(reason);
    const std::string file = path.empty() ? "" : " '" + PrintableText(path) + "'";
    if (reason.empty())
        puprintf(0, 0, kPopupError, "Unable to load data file%s.", file.c_str());
    else
        puprintf(0, 0, kPopupError, "Unable to load data file%s:\n\n%s", file.c_str(),
                 reason.c_str());
}
