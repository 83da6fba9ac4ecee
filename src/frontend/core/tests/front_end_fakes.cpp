/*
 * Records what the core asks of the data tree and which lines reach the messages window, so tests
 * can check both. The tree's calls can be told to throw instead, and the window is watched through
 * the row insertions of its list.
 */
#include "front_end_fakes.h"

#include "core/messages.h"

#include "ssclib/ss_error.h"

#include <stdexcept>

void FakeDataTree::AddFile(int32_t fileId, const std::string& path) {
    // Thrown before anything is recorded, so a failed add leaves both calls and paths as they
    // were.
    if (throwOnAddFile)
        throw ssInfAry_BadEntry(__FILE__, __LINE__);
    calls.push_back("AddFile " + std::to_string(fileId) + " " + path);
    paths[fileId] = path;
}

void FakeDataTree::LoadFile(const std::string& path) {
    if (throwOnLoadFile)
        throw std::runtime_error("no memory for " + path);
    calls.push_back("LoadFile " + path);
}

MessageLines::MessageLines() {
    if (!MessagesWindow())
        MessagesWindowCreate(nullptr, "quor3D Messages");
    // Lines still waiting from earlier must go in before the watch starts, or they would count as
    // new.
    FlushMessagesWindow();
    list_ = MessagesWindow()->findChild<QListWidget*>("MessagesList");
    if (!list_)
        return;
    // Texts are copied as rows arrive, because the window may drop its oldest rows later. One
    // insertion can bring several rows.
    watch_ = QObject::connect(list_->model(), &QAbstractItemModel::rowsInserted,
                              [this](const QModelIndex&, int first, int last) {
                                  for (int row = first; row <= last; ++row)
                                      if (QListWidgetItem* item = list_->item(row))
                                          lines_.push_back(item->text().toStdString());
                              });
}

MessageLines::~MessageLines() {
    QObject::disconnect(watch_);
}

std::vector<std::string> MessageLines::Lines() const {
    // Waiting lines are inserted now, which runs the watch and fills lines_ before it is copied.
    FlushMessagesWindow();
    return lines_;
}
