/*
 * Asks for a file to open or save, through Qt's file dialog or through the installed answerer.
 * QtFilterList turns a filter of "description|patterns" pairs into Qt's ";;" list. SelectFile
 * splits that same list again to turn the requested filter index into the text Qt preselects, and
 * the text Qt hands back into an index.
 */
#include "gui/file_select.h"

#include "modal_answerer.h"

#include <QFileDialog>
#include <QStringList>

#include <vector>

namespace gui {

namespace {

// Empty parts are kept, since the pairs are found by position: "a|b|" gives "a", "b" and "", and
// an empty text gives one empty part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string TrimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

// For example "Pictures (*.png)|*.png;*.jpg|All|*.*" becomes "Pictures (*.png *.jpg);;All (*)".
std::string QtFilterList(const std::string& filter) {
    const std::vector<std::string> parts = SplitAt(filter, '|');
    std::string result;
    // Takes two parts at a time; a last part without a partner, such as the empty one after a
    // closing '|', is left out.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        // Every pattern of the pair, blank-separated as Qt wants them; "*.*" matches every name.
        std::string qtPatterns;
        for (std::string one : SplitAt(parts[i + 1], ';')) {
            if (one == "*.*")
                one = "*";
            if (!one.empty())
                qtPatterns += (qtPatterns.empty() ? "" : " ") + one;
        }
        // Qt shows the description with the patterns in parentheses after it: a description
        // that already ends in its patterns gives them up, so that they show once.
        std::string description = TrimmedRight(parts[i]);
        if (!description.empty() && description.back() == ')') {
            // Only the last group in parentheses is cut: "Data (old) (*.dat)" keeps "Data (old)".
            const size_t open = description.rfind('(');
            if (open != std::string::npos)
                description = TrimmedRight(description.substr(0, open));
        }
        if (!result.empty())
            result += ";;";
        result += description + " (" + qtPatterns + ")";
    }
    return result;
}

std::optional<FileSelection> SelectFile(QWidget* parent, const FileSelectRequest& request) {
    // Opened before the answerer is asked, so that an answered request counts as modal just like a
    // real dialog.
    ModalScope modal;
    if (const ModalAnswerer& answerer = CurrentModalAnswerer()) {
        ModalRequest modalRequest;
        modalRequest.kind = ModalRequest::Kind::FileSelect;
        modalRequest.title = request.caption;
        modalRequest.file = request;
        const ModalAnswer answer = answerer(modalRequest);
        if (!answer.path)
            return std::nullopt;
        // A negative index means the answerer named no filter; the requested one then stands.
        return FileSelection{*answer.path,
                             answer.filterIndex >= 0 ? answer.filterIndex : request.filterIndex};
    }
    const QString filters = QString::fromStdString(QtFilterList(request.filter));
    const QStringList filterList = filters.split(";;");
    QString selected;
    // Filter indexes count from 0. One outside the list leaves the text empty, so no filter is
    // preselected.
    if (request.filterIndex >= 0 && request.filterIndex < filterList.size())
        selected = filterList[request.filterIndex];
    const QString caption = QString::fromStdString(request.caption);
    const QString start = QString::fromStdString(request.start);
    // In save mode an existing file is returned without a question; asking before overwriting is
    // left to the caller.
    const QString path =
        request.mode == FileSelectRequest::Mode::Save
            ? QFileDialog::getSaveFileName(parent, caption, start, filters, &selected,
                                           QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(parent, caption, start, filters, &selected);
    if (path.isEmpty())
        return std::nullopt;
    // Finds the first entry with the chosen text, so of two identical filters the earlier index is
    // reported; text not in the list falls back to the requested index.
    const qsizetype chosenFilter = filterList.indexOf(selected);
    return FileSelection{path.toStdString(),
                         chosenFilter >= 0 ? static_cast<int>(chosenFilter) : request.filterIndex};
}

} // namespace gui
