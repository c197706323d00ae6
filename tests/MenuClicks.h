// Menus of a main window's menu bar chosen with the mouse, as a user does on a real display:
// the bar's title clicked, the submenu opened, the item clicked.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <utility>

#include "X11Display.h"

namespace korb::test {

// Opens the menu `menuName` of the window's menu bar (and its submenu `submenu`, when named) and
// returns the item with `text`, the menu left open; nullptr for a menu or item that is not there.
inline std::pair<QMenu*, QAction*> openMenuItem(QMainWindow& window, const char* menuName, const QString& text,
                                                const char* submenu = nullptr) {
    auto* menu = window.findChild<QMenu*>(menuName);
    if (!menu) return {};
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!waitFor([&] { return menu->isVisible(); })) return {};
    if (submenu) {
        auto* sub = menu->findChild<QMenu*>(submenu);
        if (!sub) return {};
        const QPoint at = menu->actionGeometry(sub->menuAction()).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        if (!waitFor([&] { return sub->isVisible(); })) return {};
        menu = sub;
    }
    for (QAction* a : menu->actions())
        if (a->text() == text) return {menu, a};
    return {menu, nullptr};
}

inline void closeMenus() {
    while (QWidget* p = QApplication::activePopupWidget()) p->close();
}

// The item chosen with the mouse; false when it is missing or disabled.
inline bool chooseMenuItem(QMainWindow& window, const char* menuName, const QString& text,
                           const char* submenu = nullptr) {
    auto [menu, item] = openMenuItem(window, menuName, text, submenu);
    if (!item || !item->isEnabled()) {
        closeMenus();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

}  // namespace korb::test
