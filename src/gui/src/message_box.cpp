/*
 * Shows a message box of the requested kind, or passes the same details to the installed answerer
 * and returns its answer. Only a question offers a choice, Yes or No; the other kinds shown by Qt
 * return Ok once closed.
 */
#include "gui/message_box.h"

#include "modal_answerer.h"

#include <QMessageBox>

namespace gui {

BoxAnswer ShowMessageBox(QWidget* parent, BoxKind kind, const std::string& title,
                         const std::string& text, BoxAnswer defaultAnswer) {
    // Counts as modal until the function returns, whichever way the answer is obtained.
    ModalScope modal;
    if (const ModalAnswerer& answerer = CurrentModalAnswerer()) {
        ModalRequest request;
        request.kind = ModalRequest::Kind::MessageBox;
        request.box = kind;
        request.title = title;
        request.text = text;
        request.defaultAnswer = defaultAnswer;
        return answerer(request).answer;
    }
    const QString qtTitle = QString::fromStdString(title);
    const QString qtText = QString::fromStdString(text);
    switch (kind) {
    case BoxKind::Question:
        // No is preselected unless the default is Yes, and any result other than Yes comes back as
        // No.
        return QMessageBox::question(parent, qtTitle, qtText, QMessageBox::Yes | QMessageBox::No,
                                     defaultAnswer == BoxAnswer::Yes
                                         ? QMessageBox::Yes
                                         : QMessageBox::No) == QMessageBox::Yes
                   ? BoxAnswer::Yes
                   : BoxAnswer::No;
    case BoxKind::Warning:
        QMessageBox::warning(parent, qtTitle, qtText);
        return BoxAnswer::Ok;
    case BoxKind::Error:
        QMessageBox::critical(parent, qtTitle, qtText);
        return BoxAnswer::Ok;
    // Leaves the switch for the information box below, which also serves a value that matches no
    // case.
    case BoxKind::Plain:
        break;
    }
    QMessageBox::information(parent, qtTitle, qtText);
    return BoxAnswer::Ok;
}

} // namespace gui
