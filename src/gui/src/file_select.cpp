#include "gui/file_select.h"

#include "modal_answerer.h"

#include <QFileDialog>
#include <QStringList>

namespace gui {

std::string QtFilterList(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos)
            bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::string result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        // Every pattern of the pair, blank-separated as Qt wants them; "*.*" matches every name.
        std::string qtPatterns;
        size_t p = 0;
        while (p <= patterns.size()) {
            size_t semi = patterns.find(';', p);
            if (semi == std::string::npos)
                semi = patterns.size();
            std::string one = patterns.substr(p, semi - p);
            if (one == "*.*")
                one = "*";
            if (!one.empty())
                qtPatterns += (qtPatterns.empty() ? "" : " ") + one;
            p = semi + 1;
        }
        if (!result.empty())
            result += ";;";
        result += parts[i] + " (" + qtPatterns + ")";
    }
    return result;
}

std::optional<std::string> SelectFile(QWidget* parent, const FileSelectRequest& request) {
    ModalScope modal;
    if (const ModalAnswerer& answerer = CurrentModalAnswerer()) {
        ModalRequest modalRequest;
        modalRequest.kind = ModalRequest::Kind::FileSelect;
        modalRequest.title = request.caption;
        modalRequest.file = request;
        return answerer(modalRequest).path;
    }
    const QString filters = QString::fromStdString(QtFilterList(request.filter));
    const QStringList filterList = filters.split(";;");
    QString selected;
    if (request.filterIndex >= 0 && request.filterIndex < filterList.size())
        selected = filterList[request.filterIndex];
    const QString caption = QString::fromStdString(request.caption);
    const QString start = QString::fromStdString(request.start);
    const QString path =
        request.mode == FileSelectRequest::Mode::Save
            ? QFileDialog::getSaveFileName(parent, caption, start, filters, &selected,
                                           QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(parent, caption, start, filters, &selected);
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

} // namespace gui
