/*
 * Lets the user pick one entry of a list in a modal box, or has the installed answerer pick it.
 * The result is the entry's row counted from 0, or -1 when nothing was chosen.
 */
#include "gui/list_select.h"

#include "modal_answerer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

int SelectFromList(QWidget* parent, const std::string& title,
                   const std::vector<std::string>& items) {
    ModalScope modal;
    if (const ModalAnswerer& answerer = CurrentModalAnswerer()) {
        ModalRequest request;
        request.kind = ModalRequest::Kind::ListSelect;
        request.title = title;
        request.items = items;
        const int index = answerer(request).index;
        // Only a row of the list is let through: with three items 2 is kept, while 3 becomes -1.
        return index >= 0 && index < static_cast<int>(items.size()) ? index : -1;
    }
    // Tested after the answerer, which is therefore asked about an empty list too; from here on
    // row 0 exists.
    if (items.empty())
        return -1;
    QDialog box(parent);
    box.setWindowTitle(QString::fromStdString(title));
    auto* list = new QListWidget(&box);
    for (const std::string& item : items)
        list->addItem(QString::fromStdString(item));
    // Selected from the start, so pressing OK at once returns 0.
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(list);
    layout->addWidget(buttons);
    box.resize(320, 260);
    if (box.exec() != QDialog::Accepted)
        return -1;
    // Read while the box, which owns the list, is still alive.
    return list->currentRow();
}

} // namespace gui
