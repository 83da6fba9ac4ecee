// The messages window's entries, the pop-up writer's line breaks and box, and
// both writers before their windows exist.

#include "front_end_fakes.h"

#include "core/messages.h"

#include "gui/modal.h"
#include "link/back_messages.h"
#include "ssclib/debug_log.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <fstream>
#include <iterator>

namespace {

// An entry holds at most 70 characters, and the three leading blanks count towards them. The 150
// characters therefore split as 70, then 3 + 67, then 3 + 13.
TEST(Messages, LongLinesGoOnInEntriesLedByThreeBlanks) {
    const std::string line150 = std::string(70, 'a') + std::string(67, 'b') + std::string(13, 'c');
    // The closing line end finishes the third entry without starting a fourth, empty one.
    const std::vector<std::string> entries = MessageEntries(line150 + "\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], std::string(70, 'a'));
    EXPECT_EQ(entries[1], "   " + std::string(67, 'b'));
    EXPECT_EQ(entries[2], "   " + std::string(13, 'c'));
}

TEST(Messages, EmptyLinesAddNothing) {
    EXPECT_EQ(MessageEntries("a\n\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(MessageEntries("\nonly\n"), std::vector<std::string>{"only"});
    EXPECT_TRUE(MessageEntries("").empty());
    // Exactly 70 characters fill one entry; a split at this limit must not leave an empty
    // continuation behind.
    EXPECT_EQ(MessageEntries(std::string(70, 'x')), std::vector<std::string>{std::string(70, 'x')});
}

// The blank that is chosen turns into the line end, so the text keeps its length. Blanks before
// the limit are passed over, and a word longer than the limit is never cut.
TEST(Messages, PopupTextsBreakAtTheFirstBlankAfterThirtyCharacters) {
    const std::string solid(100, 's');
    EXPECT_EQ(BreakPopupText(solid), solid) << "no blank: one line";
    const std::string text = std::string(35, 'a') + " rest of it";
    EXPECT_EQ(BreakPopupText(text), std::string(35, 'a') + "\nrest of it");
    // A line end of the text restarts the count: a short line after a long one stays whole.
    EXPECT_EQ(BreakPopupText(std::string(20, 'a') + "\n" + std::string(15, 'b') + " c"),
              std::string(20, 'a') + "\n" + std::string(15, 'b') + " c");
    // Each line is counted by itself: the 40 and 31 letter words both break at the blank behind
    // them, while the short line between them keeps its leading blanks. After a break the count
    // starts again too, so "d e" stays together.
    EXPECT_EQ(BreakPopupText(std::string(40, 'a') + " b\n  Var: V not found\n" +
                             std::string(31, 'c') + " d e"),
              std::string(40, 'a') + "\nb\n  Var: V not found\n" + std::string(31, 'c') + "\nd e");
    EXPECT_EQ(BreakPopupText("short words only here"), "short words only here");
}

TEST(Messages, MsgprintfAppendsToTheWindowAndCutsAt259Characters) {
    testing_support::GuiApplication();
    MessageLines lines;
    msgprintf(0, 0, "%s: %d\n", "value", 42);
    // No line end closes this text, yet it must reach the window as well. The cut leaves 259 of
    // the 400 characters, which make entries of 70, 67, 67 and 55 characters once the leading
    // blanks are left out.
    msgprintf(0, 0, "%s", std::string(400, 'z').c_str());
    const std::vector<std::string> shown = lines.Lines();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "value: 42");
    size_t total = 0;
    // Starts at 1 to skip the "value: 42" entry, and takes off the three blanks of continuation
    // entries, since they are added by the splitting and are not part of the message.
    for (size_t i = 1; i < shown.size(); ++i)
        total += shown[i].size() - (shown[i].rfind("   ", 0) == 0 ? 3 : 0);
    EXPECT_EQ(total, 259u);
}

TEST(Messages, PuprintfShowsABoxOverTheParentTitledWithTheProgram) {
    testing_support::GuiApplication();
    std::vector<gui::ModalRequest> boxes;
    // The answerer stands in for the real box, so nothing waits for a user, and each request is
    // kept for the checks below.
    gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
        boxes.push_back(request);
        return gui::ModalAnswer{};
    });
    puprintf(0, 0, kPopupError, "Before the main window %d", 1);
    EXPECT_TRUE(boxes.empty()) << "no parent yet: the debug log only";
    QWidget parent;
    SetPopupParent(&parent);
    puprintf(0, 0, kPopupError, "Unable to open configuration file '%s'.", "/tmp/x.cfg");
    // The parent and the answerer both refer to locals of this test, so they are reset before
    // those go. This comes ahead of the ASSERT because a failed ASSERT returns at once and would
    // skip it.
    SetPopupParent(nullptr);
    gui::SetModalAnswerer({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, ProgramName + " Message");
    EXPECT_EQ(boxes[0].box, gui::BoxKind::Error);
    // The blank at index 28, before "file", comes too early to break at; the one at index 33,
    // after it, becomes the line end.
    EXPECT_EQ(boxes[0].text, "Unable to open configuration file\n'/tmp/x.cfg'.");
}

// A pop-up's box shows by its icon what it tells: failures the error icon, problems the program
// went on from the warning icon, notices the information icon; the server's pop-ups
// (back-message 30) are its failures (kind 0) or its warnings and hints (its other kinds).
TEST(Messages, EachKindOfPopupCarriesItsIcon) {
    testing_support::GuiApplication();
    std::vector<gui::BoxKind> boxes;
    gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
        boxes.push_back(request.box);
        return gui::ModalAnswer{};
    });
    QWidget parent;
    SetPopupParent(&parent);
    puprintf(0, 0, kPopupError, "Unable to write GIF file %s", "/full/QuorDump.gif");
    puprintf(0, 0, kPopupWarning, "The Current Directory %s will be used instead.", "/home/u");
    puprintf(0, 0, kPopupNotice, "Graphics Window Dumped to `%s`", "/home/u/QuorDump.gif");
    // The number 3 is read differently by the two routes: passed to puprintf it falls back to the
    // error icon, while in a server message below it gives a warning.
    puprintf(0, 0, 3, "%s", "a kind of no meaning here is shown as a failure");
    const std::vector<gui::BoxKind> own = {gui::BoxKind::Error, gui::BoxKind::Warning,
                                           gui::BoxKind::Plain, gui::BoxKind::Error};
    EXPECT_EQ(boxes, own);

    boxes.clear();
    const struct {
        int32_t kind;
        const char* text;
    } server[] = {
        {0, "Invalid slice (not within bounds of data).  Cannot issue Set command."},
        {1, "No Selection Made (no object under pointer)"},
        {3, "Unable to open font file /opt/quor/fonts/meteo.fnt"},
        {0, "Unable to write GIF file /full/QuorDump.gif: No space left on device"},
    };
    // Each message goes through its frame form and the dispatcher, so the kind has to survive
    // encoding and decoding before it selects an icon.
    for (const auto& popup : server) {
        PopupMsg message;
        message.kind = popup.kind;
        message.text = popup.text;
        DispatchBackMsg(message.ToFrame());
    }
    SetPopupParent(nullptr);
    gui::SetModalAnswerer({});
    const std::vector<gui::BoxKind> fromServer = {gui::BoxKind::Error, gui::BoxKind::Warning,
                                                  gui::BoxKind::Warning, gui::BoxKind::Error};
    EXPECT_EQ(boxes, fromServer);
}

// A chatty server must not slow the window down line by line: the window keeps the latest
// lines only, and appends what arrived in one turn of the event loop at once.
TEST(Messages, TheWindowKeepsTheLatestLinesInOrder) {
    testing_support::GuiApplication();
    // The window outlives a single test, so one made earlier in the same process is used again.
    // Entries left in it do no harm: they are older than the lines written here and are dropped
    // first.
    if (!MessagesWindow())
        MessagesWindowCreate(nullptr, "quor3D Messages");
    auto* list = MessagesWindow()->findChild<QListWidget*>("MessagesList");
    ASSERT_NE(list, nullptr);
    const int total = kMessageEntriesKept + 500;
    for (int i = 0; i < total; ++i)
        msgprintf(0, 0, "line %d\n", i);
    // The lines wait to be appended together, so the list can be counted only after the event loop
    // has had a turn.
    QCoreApplication::processEvents();
    ASSERT_EQ(list->count(), kMessageEntriesKept);
    EXPECT_EQ(list->item(0)->text().toStdString(), "line 500");
    EXPECT_EQ(list->item(list->count() - 1)->text().toStdString(),
              "line " + std::to_string(total - 1));

    // Long lines keep their continuation entries; the newest entry is the one in view.
    MessagesWindow()->show();
    msgprintf(0, 0, "%s\n", std::string(100, 'w').c_str());
    // Appends the waiting text at once, without a turn of the event loop. The 100 characters
    // become two entries, of 70 and of 3 + 30, and two old entries leave to keep the count.
    FlushMessagesWindow();
    EXPECT_EQ(list->count(), kMessageEntriesKept);
    EXPECT_EQ(list->item(list->count() - 2)->text().toStdString(), std::string(70, 'w'));
    EXPECT_EQ(list->item(list->count() - 1)->text().toStdString(), "   " + std::string(30, 'w'));
    QCoreApplication::processEvents();
    const QRect shown = list->viewport()->rect();
    // An overlap is enough here: the newest entry may be partly cut off by the edge of the view.
    EXPECT_TRUE(shown.intersects(list->visualItemRect(list->item(list->count() - 1))));
    MessagesWindow()->hide();
}

// The debug log names where each line was written: a source that another unit recorded for its
// own line never reaches the writers' lines.
TEST(Messages, TheLogNamesWhereEachLineWasWritten) {
    testing_support::GuiApplication();
    quor_test::ScratchDir scratch;
    const std::string path = scratch.file("debug.log");
    ssDebugWriteTo(path.c_str());
    // Records a source for the next line only; the two writers called afterwards must show their
    // own places instead of this one.
    ssDebugSetSource("colour_controls.cpp", 306);
    ssDebugPrintf("a line of the colour controls");
    // The expected places are counted from here: msgprintf stands one line below and puprintf two.
    // Nothing may be inserted between these three lines, or the numbers checked below no longer
    // fit.
    const int line = __LINE__;
    msgprintf(0, 0, "quor3D: The graphics server was ended by signal %d\n", 15);
    puprintf(0, 0, 0, "Unable to write GIF file %s", "/full/QuorDump.gif");
    ssDebugClose();
    std::ifstream in(path);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The leading line end in the searched text requires the file name to stand at the very start
    // of a log line.
    EXPECT_NE(log.find("\ncolour_controls.cpp(306): a line of the colour controls"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\nmessages_test.cpp(" + std::to_string(line + 1) +
                       "): quor3D: The graphics server was ended by signal 15"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\nmessages_test.cpp(" + std::to_string(line + 2) +
                       "): Unable to write GIF file /full/QuorDump.gif"),
              std::string::npos)
        << log;
}

TEST(Messages, TheMessagesWindowIsMadeOnce) {
    testing_support::GuiApplication();
    MessagesWindowCreate(nullptr, "quor3D Messages");
    QWidget* window = MessagesWindow();
    ASSERT_NE(window, nullptr);
    // A second call leaves the existing window in place, so pointers to it stay valid. The check
    // holds whether or not an earlier test already made the window.
    MessagesWindowCreate(nullptr, "other");
    EXPECT_EQ(MessagesWindow(), window);
}

} // namespace
