// What the grid tests share beside the main-window session (MainWindowSession.h): the popup
// menu or modal dialog that a user's click opens.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "MainWindowSession.h"

namespace korb::test {

// The centre of a cell, in its view's viewport.
inline QPoint cellCentre(QTableView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column)).center();
}

struct SeenPopup {
    QString name;       // empty: no menu appeared
    QStringList items;  // its items' texts, separators left out
};

// Runs `click` and reads the popup menu it opens; the menu is then closed, or, when `choose`
// names one of its items, that item is clicked.
inline SeenPopup popupAfter(const std::function<void()>& click, const QString& choose = {}) {
    SeenPopup seen;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        watch.stop();
        seen.name = menu->objectName();
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            seen.items << a->text();
            if (a->text() == choose) chosen = a;
        }
        if (chosen) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else menu->close();
    });
    watch.start();
    click();
    // A menu that comes late (through the X server) is still seen: waited for until it is up.
    (void)QTest::qWaitFor([&] { return !watch.isActive(); }, kPatienceMs);
    watch.stop();
    if (QWidget* left = QApplication::activePopupWidget()) left->close();
    return seen;
}

// Runs `open`, which shows a modal dialog named `name`; `act` gets the dialog once it is on
// screen and must close it. False when no such dialog appeared; another modal dialog that stays
// up for ten seconds is closed, so the test fails instead of waiting for ever.
inline bool whileModal(const char* name, const std::function<void()>& open,
                       const std::function<void(QWidget&)>& act) {
    bool seen = false;
    int ticks = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() != name && ++ticks > 1000) modal->close();
        if (!modal || modal->objectName() != name || !modal->isVisible()) return;
        watch.stop();
        seen = true;
        if (QTest::qWaitForWindowExposed(modal, kPatienceMs)) act(*modal);
        if (modal->isVisible()) modal->close();
    });
    watch.start();
    open();
    watch.stop();
    return seen;
}

}  // namespace korb::test
