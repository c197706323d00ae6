#include "platform/ui/PageKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

#include "platform/ui/Guarded.h"

namespace korb {

namespace {

// The next (or previous) page that can be shown, round the end; the page itself when none.
void turnPage(QTabWidget& pages, int step) {
    const int n = pages.count();
    for (int i = 1; i < n; ++i) {
        const int to = ((pages.currentIndex() + step * i) % n + n) % n;
        if (pages.isTabVisible(to) && pages.isTabEnabled(to)) {
            pages.setCurrentIndex(to);
            if (QWidget* page = pages.currentWidget(); page && !page->isAncestorOf(pages.window()->focusWidget()))
                pages.tabBar()->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

}  // namespace

void InstallPageKeys(QTabWidget& pages) {
    QWidget* window = pages.window();
    const struct {
        QKeySequence key;
        int step;
    } keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), +1},
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                {QKeySequence(Qt::CTRL | Qt::Key_PageDown), +1},
                {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(k.key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &pages, guardedSlot([&pages, step = k.step] { turnPage(pages, step); }));
    }
}

}  // namespace korb
