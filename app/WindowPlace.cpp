#include "WindowPlace.h"

#include <QByteArray>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace {

// What the window's frame takes around it at most, where the window system does not say.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);

}  // namespace

void PlaceWindow(QWidget& window, const char* settingsKey, QSize preferred) {
    const QWidget* parent = window.parentWidget();
    const QScreen* screen = parent ? parent->screen() : window.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1040, 740);
    // The room for the window itself once its frame is drawn around it.
    const QRect room = available - kFrameAllowance;
    const QByteArray saved = QSettings().value(QString::fromLatin1(settingsKey)).toByteArray();
    if (saved.isEmpty() || !window.restoreGeometry(saved)) {
        window.resize(preferred.boundedTo(room.size()));
        window.move(room.center() - window.rect().center());
    }
    // Where the user left it, when that is still on the screen; else within the screen.
    QRect g = window.geometry();
    if (available.contains(g)) return;
    g.setSize(g.size().boundedTo(room.size()).expandedTo(window.minimumSize()));
    g.moveLeft(std::clamp(g.left(), room.left(), std::max(room.left(), room.right() - g.width() + 1)));
    g.moveTop(std::clamp(g.top(), room.top(), std::max(room.top(), room.bottom() - g.height() + 1)));
    window.setGeometry(g);
}
