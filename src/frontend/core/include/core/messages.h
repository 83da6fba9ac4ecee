#pragma once

// The front end's two writers: lines for the messages window (and the debug
// log), and pop-up message boxes.

#include <string>
#include <vector>

class QWidget;

// Formats into 260 bytes; appends the text to the messages window when it exists and writes it to
// the debug log. The two leading ints are accepted and ignored.
int MsgPrintfAt(const char* file, int line, int, int, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// What a pop-up tells the user, shown by the box's icon. Any other kind is shown as an error.
inline constexpr int kPopupError = 0;   // a failure, or a request refused: the error icon
inline constexpr int kPopupWarning = 1; // a problem the program went on from: the warning icon
inline constexpr int kPopupNotice = 2;  // a notice, such as a job done: the information icon
// The kind of a pop-up of the server (back-message 30): its kind 0 is a failure, its other kinds
// (a pick that found nothing, a missing font, a hint) are warnings.
int ServerPopupKind(int serverKind);
// Formats into 1028 bytes, breaks each line at the first blank after every 30 characters, writes
// the text to the debug log and shows it in a modal box of its kind over the pop-up parent when
// there is one.
void PuPrintfAt(const char* file, int line, int, int, int kind, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// The writers as called: the debug log names the statement that wrote the text.
#define msgprintf(...) MsgPrintfAt(__FILE_NAME__, __LINE__, __VA_ARGS__)
#define puprintf(...) PuPrintfAt(__FILE_NAME__, __LINE__, __VA_ARGS__)
void SetPopupParent(QWidget* window);

// The messages window: made once by start-up, shown and hidden by the main menu.
void MessagesWindowCreate(QWidget* parent, const std::string& title);
QWidget* MessagesWindow();
// The window keeps this many of the latest entries (the debug log keeps every line).
inline constexpr int kMessageEntriesKept = 2000;
// Appends the lines waiting for the window's next batch now.
void FlushMessagesWindow();

// The entries a text adds to the messages window: one per line, an empty line none, a line over 70
// characters continued in entries of "   " and up to 67 more.
std::vector<std::string> MessageEntries(const std::string& text);
// A pop-up text with the first blank after every 30 characters of a line turned into a line
// break; a line break of the text starts the count again.
std::string BreakPopupText(const std::string& text);
