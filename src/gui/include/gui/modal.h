#pragma once

// Modal boxes (message boxes, file selection) and the timers that wait while
// one is open. A program, or a test, may answer modal boxes itself through an
// answerer; without one the real box is shown.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gui {

// What a message box tells, shown by its icon: Plain a notice (the information icon), Warning a
// problem the program went on from (the warning icon), Error a failure or a refused request (the
// error icon), Question a question answered Yes or No (the question icon).
enum class BoxKind { Plain, Warning, Question, Error };
enum class BoxAnswer { Ok, Yes, No };

// A file selection: caption, a filter list "Text (*.a)|*.a|All Files(*.*)|*.*", the folder or
// file to start at and the filter chosen first (from 0).
struct FileSelectRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string caption;
    std::string filter;
    std::string start;
    int filterIndex = 0;
};

struct ModalRequest {
    enum class Kind { MessageBox, FileSelect, ListSelect };
    Kind kind = Kind::MessageBox;
    BoxKind box = BoxKind::Plain;
    BoxAnswer defaultAnswer = BoxAnswer::No; // question boxes: the answer Enter gives
    std::string title;
    std::string text;
    FileSelectRequest file;
    std::vector<std::string> items; // list selection: the texts to choose one from
};

struct ModalAnswer {
    BoxAnswer answer = BoxAnswer::Ok;
    std::optional<std::string> path; // file selection: the chosen path, none when cancelled
    int filterIndex = -1; // file selection: the filter chosen; negative keeps the request's
    int index = -1;       // list selection: the chosen item, negative when cancelled
};

using ModalAnswerer = std::function<ModalAnswer(const ModalRequest&)>;

// Installs an answerer for every modal box of the process; an empty one brings back the real
// boxes.
void SetModalAnswerer(ModalAnswerer answerer);

// Number of modal boxes open now.
int ModalDepth();

// Marks a modal box open for its lifetime; held timer ticks fire when the last one closes.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

} // namespace gui
