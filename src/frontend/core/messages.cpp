#include "core/messages.h"

#include "core/main_menu.h"
#include "core/program_globals.h"

#include "gui/message_box.h"
#include "link/back_messages.h"
#include "ssclib/debug_log.h"

#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr size_t kFirstEntryWidth = 70;
constexpr size_t kContinuedWidth = 67;
constexpr int kPopupBreakAfter = 30;

QPointer<QWidget> popupParent;
QPointer<QWidget> messagesWindow;
QPointer<QListWidget> messagesList;

// Entries waiting for the window's next batch, at most as many as it keeps, and whether the batch
// is already asked for. A chatty server writes many lines in one turn of the event loop: the
// window takes them at once, drops what it no longer keeps and scrolls once, so that a line costs
// the same however many came before it.
std::deque<QString> waitingEntries;
bool batchAsked = false;

void AppendWaitingEntries() {
    batchAsked = false;
    if (!messagesList || waitingEntries.empty()) {
        waitingEntries.clear();
        return;
    }
    QStringList entries(waitingEntries.begin(), waitingEntries.end());
    waitingEntries.clear();
    QListWidget* list = messagesList;
    list->setUpdatesEnabled(false);
    list->addItems(entries);
    const int excess = list->count() - kMessageEntriesKept;
    if (excess > 0)
        list->model()->removeRows(0, excess);
    list->setUpdatesEnabled(true);
    list->scrollToBottom();
}

} // namespace

std::vector<std::string> MessageEntries(const std::string& text) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // An empty line adds nothing; a long one goes on in entries led by three blanks.
        for (size_t at = 0; at < line.size();) {
            const size_t width = at == 0 ? kFirstEntryWidth : kContinuedWidth;
            entries.push_back((at == 0 ? "" : "   ") + line.substr(at, width));
            at += width;
        }
        start = end + 1;
    }
    return entries;
}

std::string BreakPopupText(const std::string& text) {
    std::string broken = text;
    // Each line of the text is counted from its own start, so that a short line stays whole.
    int counted = 0;
    for (char& c : broken) {
        if (c == '\n') {
            counted = 0;
        } else if (c == ' ' && counted > kPopupBreakAfter) {
            c = '\n';
            counted = 0;
        } else {
            ++counted;
        }
    }
    return broken;
}

int MsgPrintfAt(const char* file, int line, int, int, const char* format, ...) {
    if (!format)
        return 0;
    char text[kMessageLineBuffer];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (messagesList) {
        for (const std::string& entry : MessageEntries(text))
            waitingEntries.push_back(QString::fromStdString(entry));
        while (waitingEntries.size() > static_cast<size_t>(kMessageEntriesKept))
            waitingEntries.pop_front();
        if (!batchAsked) {
            batchAsked = true;
            QTimer::singleShot(0, messagesList, [] { AppendWaitingEntries(); });
        }
    }
    ssDebugPrintfAt(file, line, "%s", text);
    return length;
}

namespace {

gui::BoxKind PopupBoxKind(int kind) {
    switch (kind) {
    case kPopupWarning:
        return gui::BoxKind::Warning;
    case kPopupNotice:
        return gui::BoxKind::Plain;
    default:
        return gui::BoxKind::Error;
    }
}

} // namespace

int ServerPopupKind(int serverKind) {
    return serverKind == kServerPopupFailure ? kPopupError : kPopupWarning;
}

void PuPrintfAt(const char* file, int line, int, int, int kind, const char* format, ...) {
    if (!format)
        return;
    char text[kPopupTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const std::string broken = BreakPopupText(text);
    ssDebugPrintfAt(file, line, "%s", broken.c_str());
    if (popupParent)
        gui::ShowMessageBox(popupParent, PopupBoxKind(kind), ProgramName + " Message", broken);
}

void SetPopupParent(QWidget* window) {
    popupParent = window;
}

void MessagesWindowCreate(QWidget* parent, const std::string& title) {
    if (messagesWindow)
        return;
    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName("MessagesWindow");
    window->setWindowTitle(QString::fromStdString(title));
    auto* list = new QListWidget(window);
    list->setObjectName("MessagesList");
    list->setFont(QFont("Monospace"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Every entry is one line of one font: the list need not measure each.
    list->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    window->setGeometry(200, 150, 650, 300);
    messagesWindow = window;
    messagesList = list;
    FollowWindowWithMenuItem(kItemMessages, window);
    waitingEntries.clear();
    batchAsked = false;
}

QWidget* MessagesWindow() {
    return messagesWindow;
}

void FlushMessagesWindow() {
    AppendWaitingEntries();
}
