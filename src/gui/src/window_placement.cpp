#include "gui/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace gui {

namespace {

// Space between a window and the one it opens beside.
constexpr int kGap = 4;
// How far a window moves from another already shown at the same place.
constexpr int kCascade = 24;

// Properties a placed window carries: it was shown before; where its inside was when it was last
// hidden; the screen corner it keeps; whether its frame is still to be checked once the window
// system has drawn it.
const char* const kShownBefore = "guiShownBefore";
const char* const kLastPlace = "guiLastPlace";
const char* const kCorner = "guiScreenCorner";
const char* const kFrameUnchecked = "guiFrameUnchecked";

// The frame of the last window measured: the guess for a window not shown yet.
QMargins knownFrame;

std::vector<QPointer<QWidget>>& KeptClear() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// Windows kept under another: {window, the one above it}.
std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>>& Stacked() {
    static std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> windows;
    return windows;
}

QWidget* Above(const QWidget* window) {
    for (const auto& [below, above] : Stacked())
        if (below == window)
            return above;
    return nullptr;
}

bool Placeable(const QWidget* window) {
    if (!window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

int CoveredArea(const QRect& place, const std::vector<QRect>& others) {
    int area = 0;
    for (const QRect& other : others) {
        const QRect both = place.intersected(other);
        if (!both.isEmpty())
            area += both.width() * both.height();
    }
    return area;
}

// The rectangle moved (not resized) onto the screen's area; its top left stays on the area when
// it is larger.
QRect OnScreen(QRect place, const QRect& screen) {
    if (place.right() > screen.right())
        place.moveRight(screen.right());
    if (place.bottom() > screen.bottom())
        place.moveBottom(screen.bottom());
    if (place.left() < screen.left())
        place.moveLeft(screen.left());
    if (place.top() < screen.top())
        place.moveTop(screen.top());
    return place;
}

QRect ScreenArea(const QWidget* near) {
    const QScreen* screen =
        near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void Measure(const QWidget* window) {
    const QMargins margins = FrameMargins(window);
    if (!margins.isNull())
        knownFrame = margins;
}

// The frame a window has, or will get: what the window system told of it or of another window.
QMargins ExpectedFrame(const QWidget* window) {
    const QMargins own = FrameMargins(window);
    return own.isNull() ? knownFrame : own;
}

// The frame a window has, or, before the window system framed it, the one it is expected to get.
QRect FrameOf(const QWidget* window) {
    const QMargins margins = FrameMargins(window);
    return window->geometry().marginsAdded(margins.isNull() ? knownFrame : margins);
}

// Puts the window's inside where a frame at `frameTopLeft` holds it. The inside is given, not
// the frame: that means the same before and after the window system has framed the window.
void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft, const QMargins& margins) {
    const QPoint inside = frameTopLeft + QPoint(margins.left(), margins.top());
    if (inside != window->geometry().topLeft())
        window->setGeometry(QRect(inside, window->size()));
}

// The window the user was working in when this one was asked for.
const QWidget* Opener(const QWidget* window) {
    const QWidget* active = QApplication::activeWindow();
    if (active && active != window && active->isVisible())
        return active;
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (parent && parent != window && parent->isVisible())
        return parent;
    return nullptr;
}

std::vector<QRect> ClearOf(const QWidget* window) {
    std::vector<QRect> frames;
    for (const QPointer<QWidget>& kept : KeptClear())
        if (kept && kept != window && kept->isVisible())
            frames.push_back(FrameOf(kept));
    return frames;
}

// A window put exactly where another shown window is moves down and right a step or more.
QRect Cascaded(QRect place, const QWidget* window, const QRect& screen,
               const std::vector<QRect>& keepClear) {
    for (int tries = 0; tries < 10; ++tries) {
        bool taken = false;
        for (const QWidget* other : QApplication::topLevelWidgets())
            if (other != window && other->isVisible() && Placeable(other) &&
                (FrameOf(other).topLeft() - place.topLeft()).manhattanLength() < 4)
                taken = true;
        if (!taken)
            return place;
        const QRect next = place.translated(kCascade, kCascade);
        if (!screen.contains(next) || CoveredArea(next, keepClear) > 0)
            return place;
        place = next;
    }
    return place;
}

QRect Under(const QSize& frame, const QWidget* above, const QRect& screen) {
    const QRect over = FrameOf(above);
    return OnScreen(QRect(QPoint(over.left(), over.bottom() + 1 + kGap), frame), screen);
}

QRect InCorner(const QSize& frame, const QRect& screen, Qt::Alignment corner) {
    QRect place(screen.topLeft(), frame);
    if (corner & Qt::AlignRight)
        place.moveRight(screen.right());
    if (corner & Qt::AlignBottom)
        place.moveBottom(screen.bottom());
    return OnScreen(place, screen);
}

void PlaceOnShow(QWidget* window) {
    Measure(QApplication::activeWindow());
    const QRect screen = ScreenArea(window);
    if (screen.isEmpty())
        return;
    if (window->property(kShownBefore).toBool()) {
        // Back where the user left it: a dialog would otherwise centre itself again.
        const QVariant last = window->property(kLastPlace);
        if (last.isValid() && last.toPoint() != window->geometry().topLeft())
            window->setGeometry(QRect(last.toPoint(), window->size()));
        return;
    }
    window->setProperty(kShownBefore, true);
    window->setProperty(kFrameUnchecked, true);
    const QMargins margins = ExpectedFrame(window);
    const QSize frame = window->size().grownBy(margins);
    const QVariant corner = window->property(kCorner);
    if (corner.isValid()) {
        MoveFrameTo(window, InCorner(frame, screen, Qt::Alignment(corner.toInt())).topLeft(),
                    margins);
        return;
    }
    if (const QWidget* above = Above(window)) {
        MoveFrameTo(window, Under(frame, above, screen).topLeft(), margins);
        return;
    }
    if (window->testAttribute(Qt::WA_Moved)) {
        // Placed by the program: kept, whole on the screen.
        const QRect place(window->geometry().topLeft() - QPoint(margins.left(), margins.top()),
                          frame);
        MoveFrameTo(window, OnScreen(place, screen).topLeft(), margins);
        return;
    }
    const std::vector<QRect> keepClear = ClearOf(window);
    const QWidget* opener = Opener(window);
    const QRect place =
        Cascaded(PlaceWindow(frame, opener ? FrameOf(opener) : QRect(), screen, keepClear), window,
                 screen, keepClear);
    MoveFrameTo(window, place.topLeft(), margins);
}

// Where a window's frame goes once its size with the frame is known.
QRect Wanted(const QWidget* window, const QRect& frame, const QRect& screen) {
    const QVariant corner = window->property(kCorner);
    if (corner.isValid())
        return InCorner(frame.size(), screen, Qt::Alignment(corner.toInt()));
    if (const QWidget* above = Above(window))
        return Under(frame.size(), above, screen);
    return OnScreen(frame, screen);
}

// Once the window system has framed a newly shown window, a frame that lies partly off the screen
// is brought onto it, a window kept in a corner or under another goes exactly there, and so do
// the windows kept under this one.
void CheckFrame(QWidget* window) {
    const QMargins margins = FrameMargins(window);
    if (margins.isNull())
        return;
    window->setProperty(kFrameUnchecked, QVariant());
    Measure(window);
    const QRect screen = ScreenArea(window);
    if (screen.isEmpty())
        return;
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect wanted = Wanted(window, frame, screen);
    if (wanted != frame)
        MoveFrameTo(window, wanted.topLeft(), margins);
    for (const auto& [below, above] : Stacked())
        if (above == window && below && below->isVisible()) {
            const QMargins belowMargins = ExpectedFrame(below);
            const QRect belowFrame = below->geometry().marginsAdded(belowMargins);
            const QRect belowWanted = Under(belowFrame.size(), window, screen);
            if (belowWanted != belowFrame) {
                MoveFrameTo(below, belowWanted.topLeft(), belowMargins);
                if (!below->property(kFrameUnchecked).toBool())
                    CheckFrame(below);
            }
        }
}

class PlacementFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move &&
            type != QEvent::Resize && type != QEvent::Paint && type != QEvent::WindowActivate)
            return false;
        if (!object->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(object);
        if (!Placeable(window))
            return false;
        switch (type) {
        case QEvent::Hide:
            // Where the user left it, also when the window system hid it (minimised).
            if (window->property(kShownBefore).toBool())
                window->setProperty(kLastPlace, window->geometry().topLeft());
            break;
        case QEvent::Show:
            // A window given back by the window system (restored) is where it was.
            if (!event->spontaneous())
                PlaceOnShow(window);
            break;
        default:
            // Drawn, moved or activated by the window system: it has framed the window.
            if (event->spontaneous() && window->property(kFrameUnchecked).toBool())
                CheckFrame(window);
            break;
        }
        return false;
    }
};

} // namespace

QMargins FrameMargins(const QWidget* window) {
    // Asked of the window system's window each time: the widget keeps the frame it was told
    // first, which is none when it was asked before the window was framed.
    if (!window || !window->isVisible() || !window->windowHandle())
        return {};
    return window->windowHandle()->frameMargins();
}

void KeepClear(QWidget* window) {
    std::vector<QPointer<QWidget>>& kept = KeptClear();
    kept.erase(std::remove(kept.begin(), kept.end(), nullptr), kept.end());
    if (window && std::find(kept.begin(), kept.end(), window) == kept.end())
        kept.emplace_back(window);
}

void PlaceAtScreenCorner(QWidget* window, Qt::Alignment corner) {
    if (window)
        window->setProperty(kCorner, static_cast<int>(corner));
}

void PlaceBelow(QWidget* window, QWidget* above) {
    if (!window || !above || window == above)
        return;
    auto& stacked = Stacked();
    stacked.erase(std::remove_if(stacked.begin(), stacked.end(),
                                 [window](const auto& pair) {
                                     return !pair.first || !pair.second || pair.first == window;
                                 }),
                  stacked.end());
    stacked.emplace_back(window, above);
}

void MarkAsPalette(QWidget* window) {
    if (!window || !window->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The X11 platform's own property for the window manager's window type: a tool bar of the
    // program, not a transient of another window (a transient is minimised with its parent).
    constexpr int kToolbarType = 0x08;
    window->winId();
    if (QWindow* handle = window->windowHandle()) {
        handle->setProperty("_q_xcb_wm_window_type", kToolbarType);
        const Qt::WindowFlags flags = handle->flags();
        handle->setFlags(flags | Qt::WindowStaysOnBottomHint);
        handle->setFlags(flags);
    }
}

void InstallWindowPlacement() {
    static QPointer<PlacementFilter> filter;
    if (filter || !qApp)
        return;
    filter = new PlacementFilter(qApp);
    qApp->installEventFilter(filter);
}

QRect PlaceWindow(const QSize& frame, const QRect& opener, const QRect& screen,
                  const std::vector<QRect>& keepClear) {
    std::vector<QRect> beside;
    if (opener.isValid()) {
        // Right and left (sliding up or down onto the screen), below and above (sliding sideways).
        for (const QPoint corner : {QPoint(opener.right() + 1 + kGap, opener.top()),
                                    QPoint(opener.left() - kGap - frame.width(), opener.top())}) {
            QRect place(corner, frame);
            if (place.bottom() > screen.bottom())
                place.moveBottom(screen.bottom());
            if (place.top() < screen.top())
                place.moveTop(screen.top());
            beside.push_back(place);
        }
        for (const QPoint corner : {QPoint(opener.left(), opener.bottom() + 1 + kGap),
                                    QPoint(opener.left(), opener.top() - kGap - frame.height())}) {
            QRect place(corner, frame);
            if (place.right() > screen.right())
                place.moveRight(screen.right());
            if (place.left() < screen.left())
                place.moveLeft(screen.left());
            beside.push_back(place);
        }
    }
    for (const QRect& place : beside)
        if (screen.contains(place) && !place.intersects(opener) &&
            CoveredArea(place, keepClear) == 0)
            return place;
    QRect over(QPoint(), frame);
    over.moveCenter(opener.isValid() ? opener.center() : screen.center());
    over = OnScreen(over, screen);
    if (CoveredArea(over, keepClear) == 0)
        return over;
    // No room: of the places beside the opener and beside each window kept clear, the one that
    // covers the kept windows least.
    std::vector<QRect> candidates;
    for (const QRect& place : beside)
        candidates.push_back(OnScreen(place, screen));
    for (const QRect& kept : keepClear) {
        candidates.push_back(
            OnScreen(QRect(QPoint(kept.right() + 1 + kGap, kept.top()), frame), screen));
        candidates.push_back(
            OnScreen(QRect(QPoint(kept.left(), kept.bottom() + 1 + kGap), frame), screen));
    }
    QRect best = over;
    int least = CoveredArea(over, keepClear);
    for (const QRect& place : candidates) {
        const int covered = CoveredArea(place, keepClear);
        if (covered < least) {
            best = place;
            least = covered;
        }
    }
    return best;
}

} // namespace gui
