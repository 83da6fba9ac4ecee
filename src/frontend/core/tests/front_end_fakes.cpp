#include "front_end_fakes.h"

#include "core/messages.h"

#include "ssclib/ss_error.h"

void FakeDataTree::AddFile(int32_t fileId, const std::string& path) {
    if (throwOnAddFile)
        throw ssInfAry_BadEntry(__FILE__, __LINE__);
    calls.push_back("AddFile " + std::to_string(fileId) + " " + path);
}

MessageLines::MessageLines() {
    if (!MessagesWindow())
        MessagesWindowCreate(nullptr, "quor3D Messages");
    list_ = MessagesWindow()->findChild<QListWidget*>("MessagesList");
    first_ = list_ ? list_->count() : 0;
}

std::vector<std::string> MessageLines::Lines() const {
    std::vector<std::string> lines;
    for (int i = first_; list_ && i < list_->count(); ++i)
        lines.push_back(list_->item(i)->text().toStdString());
    return lines;
}
