#pragma once

// A data file that the server could not load is told in a pop-up that names the file and gives
// the server's reason: the last line the server wrote for the messages window while it loaded
// the file, which it writes before it answers that the file did not load. A failure that the
// server has shown in a pop-up of its own is not told twice.

#include <string>

// A load begins (command 22 is sent, or the server announces a file of a configuration): what
// the server wrote before is no reason of it.
void NoteLoadBegins();
// A line for the messages window and a pop-up of the server (back-messages 17 and 30).
void NoteServerLine(const std::string& line);
void NoteServerPopup();
// The server's answer to a load (back-message 11) of the file at `path` (empty when the data
// tree does not know it): a file not loaded is told, unless the server has told it already.
void LoadAnswered(bool loaded, const std::string& path);
