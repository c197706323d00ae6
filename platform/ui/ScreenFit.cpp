#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "platform/ui/Guarded.h"

namespace korb {

namespace {

constexpr const char* kStoredPlacement = "korbStoredPlacement";

// The window manager's frame before it has drawn one: a title bar and thin borders, generous
// enough for the usual desktops at any scale factor.
constexpr QMargins kFrameEstimate(8, 32, 8, 8);

QMargins frameOf(const QWidget* w) {
    const QRect frame = w->frameGeometry(), client = w->geometry();
    if (frame == client) return kFrameEstimate;
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

bool fitted(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

class ScreenFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            guarded([w] {
                if (fitted(w)) FitToScreen(w);
            });
        }
        return false;
    }
};

}  // namespace

void FitToScreen(QWidget* window) {
    if (!window || !fitted(window)) return;
    const QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The room for the window's client area: the available area less the frame around it.
    const QRect room = screen->availableGeometry().marginsRemoved(
        window->windowFlags() & Qt::FramelessWindowHint ? QMargins() : frameOf(window));
    if (room.width() <= 0 || room.height() <= 0) return;
    const QSize size = window->size().boundedTo(room.size()).expandedTo(window->minimumSize());
    // One that nobody placed yet and that fits as it is, is left to the window manager.
    const bool placed = window->testAttribute(Qt::WA_Moved) || window->isVisible();
    if (!placed && size == window->size()) return;
    // A window made smaller keeps its centre (a dialog centred over its owner stays so), then
    // comes inside the room.
    QRect place(window->geometry().topLeft(), size);
    if (size != window->size()) place.moveCenter(window->geometry().center());
    // A dialog opens centred over its owner unless it was put back where the user left it, even
    // where the platform has already pushed a dialog wider than the screen into a corner.
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && window->windowType() == Qt::Dialog && !window->property(kStoredPlacement).toBool())
        place.moveCenter(owner->geometry().center());
    place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    if (place != window->geometry()) window->setGeometry(place);
}

void MarkStoredPlacement(QWidget& window) { window.setProperty(kStoredPlacement, true); }

void InstallScreenFit() {
    static ScreenFitFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new ScreenFitFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace korb
