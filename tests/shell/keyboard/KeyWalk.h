// A window tried by keyboard alone, as a user without a mouse does: the controls that take input,
// the walk of its focus chain by Tab and by Shift+Tab, its "&" letters and what each reaches,
// its grids and the key that leaves each, its radio groups by arrow keys.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <map>
#include <set>

#include "Patience.h"

namespace korb::test {

inline bool visibleIn(const QWidget* w, const QWidget* scope) {
    return w->isVisible() && w->isVisibleTo(scope) && w->isEnabled();
}

inline QString describe(const QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    return QString("%1 \"%2\"%3").arg(w->metaObject()->className(), w->objectName(),
                                      text.isEmpty() ? QString() : " (" + text.left(40) + ")");
}

// A label that is a link: one that shows an anchor or the pointing hand (and any text at all).
inline bool isLink(const QLabel* l) {
    return !l->text().isEmpty() &&
           (l->text().contains("href", Qt::CaseInsensitive) || l->cursor().shape() == Qt::PointingHandCursor);
}

// Whether `w` is a control a user gives input to: buttons, boxes, edits, lists and grids, tab
// rows, sliders and links. Qt's parts of other controls (a combo box's or spin box's edit, scroll
// bars, header sections, the tab row's scroll buttons) are not controls of their own.
inline bool takesInput(const QWidget* w) {
    if (w->objectName().startsWith("qt_")) return false;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QScrollBar*>(p))
            return false;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p)) return false;  // a view's corner button or inner view
    if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QHeaderView*>(w)) return false;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return true;
    if (auto* tabs = qobject_cast<const QTabBar*>(w)) {
        int shown = 0;
        for (int i = 0; i < tabs->count(); ++i) shown += tabs->isTabVisible(i) ? 1 : 0;
        return shown > 1;
    }
    if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->isCheckable();
    if (auto* label = qobject_cast<const QLabel*>(w)) return isLink(label);
    return false;
}

// The radio buttons that move and tick together with `b` (its auto-exclusive siblings or its
// button group), those visible and enabled in `scope`.
inline QList<QAbstractButton*> radioGroupOf(QAbstractButton* b, const QWidget* scope) {
    QList<QAbstractButton*> out;
    if (QButtonGroup* g = b->group(); g && g->exclusive()) {
        for (QAbstractButton* m : g->buttons())
            if (visibleIn(m, scope)) out << m;
    } else if (b->autoExclusive() && b->isCheckable() && b->parentWidget()) {
        for (QAbstractButton* m : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (m->autoExclusive() && m->isCheckable() && !m->group() && visibleIn(m, scope)) out << m;
    }
    return out;
}

// A control left out of a window's focus chain on purpose, and why.
struct LeftOut {
    QString window;   // the window's object name; "*" for every window
    QString control;  // the control's object name, or its class name
    QString why;
};

// The controls of `scope` that a user gives input to, less those `leftOut` names.
inline QList<QWidget*> inputControls(QWidget* scope, const QString& window, const QList<LeftOut>& leftOut) {
    QList<QWidget*> out;
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (!visibleIn(w, scope) || !takesInput(w)) continue;
        bool excused = false;
        for (const LeftOut& l : leftOut) {
            if (l.window != "*" && l.window != window) continue;
            for (const QWidget* p = w; p && p != scope && !excused; p = p->parentWidget())
                excused = p->objectName() == l.control || QString(p->metaObject()->className()) == l.control;
        }
        if (!excused) out << w;
    }
    return out;
}

// The key that leaves a grid: Tab, or Ctrl+Tab where Tab moves between its cells.
struct GridExit {
    QString grid;  // object name or class name
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

inline const GridExit* exitOf(const QWidget* grid, const QList<GridExit>& exits) {
    for (const GridExit& e : exits)
        if (grid->objectName() == e.grid || grid->inherits(e.grid.toLatin1().constData())) return &e;
    return nullptr;
}

// The focus widget, or the grid whose cell editor has it.
inline QWidget* focusControl() {
    QWidget* f = QApplication::focusWidget();
    for (QWidget* p = f; p; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p) && !qobject_cast<QHeaderView*>(p)) return p;
    return f;
}

// The widgets the focus visits from `start` by Tab (or Shift+Tab with `back`) until it comes back
// to `start`; grids are left by their key of `exits`. At most `limit` steps.
inline QList<QWidget*> walkFocus(QWidget* start, bool back, const QList<GridExit>& exits, QWidget** stuck = nullptr,
                                  int limit = 600) {
    QList<QWidget*> seen;
    int kept = 0;
    start->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    for (int i = 0; i < limit; ++i) {
        QWidget* at = focusControl();
        if (!at) break;
        const GridExit* exit = exitOf(at, exits);
        const Qt::KeyboardModifiers ctrl =
            exit && exit->modifiers.testFlag(Qt::ControlModifier) ? Qt::ControlModifier : Qt::NoModifier;
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        ctrl | (back ? Qt::ShiftModifier : Qt::NoModifier));
        QWidget* now = focusControl();
        if (!now || now == start) break;
        // A control may keep Tab for a few stops of its own (a date's day, month and year); one
        // that keeps it longer is a trap.
        if (now == at) {
            if (++kept < 8) continue;
            if (stuck) *stuck = at;
            break;
        }
        kept = 0;
        seen << now;
    }
    return seen;
}

// The controls of `expected` that neither walk reached, by name; a radio group counts as reached
// when one of its buttons was (Tab stops at the checked one; arrows move within the group).
inline QStringList unreached(const QList<QWidget*>& expected, const QList<QWidget*>& walk, QWidget* scope) {
    QStringList out;
    const QSet<QWidget*> seen(walk.begin(), walk.end());
    for (QWidget* w : expected) {
        bool reached = seen.contains(w);
        for (QWidget* s : seen)
            reached = reached || (s->isAncestorOf(w) && qobject_cast<QAbstractSpinBox*>(s));
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !reached)
            for (QAbstractButton* m : radioGroupOf(b, scope)) reached = reached || seen.contains(m);
        if (!reached) out << describe(w);
    }
    return out;
}

// The "&" letter of a caption (0 when none; "&&" is an ampersand).
inline QChar mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// One "&" caption of a window and what its letter must reach.
struct Accelerator {
    QChar letter;
    QWidget* owner;  // the button, the label, the tab row, the group box or the menu bar
    int tab = -1;    // the tab of a tab row
    QString what;
};

inline QList<Accelerator> accelerators(QWidget* scope, QMenuBar* menus) {
    QList<Accelerator> out;
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isVisibleTo(scope)) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (QChar c = mnemonicOf(b->text()); !c.isNull()) out.push_back({c, b, -1, describe(b)});
        } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
            if (QChar c = mnemonicOf(l->text()); !c.isNull()) out.push_back({c, l, -1, describe(l)});
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (QChar c = mnemonicOf(g->title()); !c.isNull()) out.push_back({c, g, -1, "group " + g->title()});
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (QChar c = mnemonicOf(t->tabText(i)); !c.isNull() && t->isTabVisible(i))
                    out.push_back({c, t, i, "tab " + t->tabText(i)});
        }
    }
    if (menus)
        for (QAction* a : menus->actions())
            if (QChar c = mnemonicOf(a->text()); !c.isNull() && a->isVisible())
                out.push_back({c, menus, int(menus->actions().indexOf(a)), "menu " + a->text()});
    return out;
}

// Letters used by more than one caption of one window.
inline QStringList doubledLetters(const QList<Accelerator>& all) {
    std::map<QChar, QStringList> by;
    for (const Accelerator& a : all) by[a.letter] << a.what;
    QStringList out;
    for (const auto& [letter, owners] : by)
        if (owners.size() > 1) out << QString("Alt+%1: %2").arg(letter, owners.join(", "));
    return out;
}

// Presses Alt+letter in the window and says whether it reached its control: a button is pressed
// or takes the focus, a label's buddy takes the focus, a tab is shown, a menu opens. What the
// press would start is held back: the window's buttons send no signals meanwhile and are set back
// to their state before; an opened menu is closed again.
inline QString acceleratorFault(QWidget* window, const Accelerator& a) {
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    QList<QGroupBox*> boxes = window->findChildren<QGroupBox*>();
    std::map<QObject*, bool> checked;
    for (QAbstractButton* b : buttons) {
        checked[b] = b->isChecked();
        b->blockSignals(true);
    }
    for (QGroupBox* g : boxes) {
        checked[g] = g->isChecked();
        g->blockSignals(true);
    }
    const QList<QAction*> actions = window->findChildren<QAction*>();  // a tool button's own
    for (QAction* act : actions) act->blockSignals(true);
    auto* tabs = qobject_cast<QTabBar*>(a.owner);
    const int tabBefore = tabs ? tabs->currentIndex() : -1;
    QWidget* focusBefore = QApplication::focusWidget();
    if (tabs && tabs->currentIndex() == a.tab) tabs->setCurrentIndex(a.tab == 0 ? 1 : 0);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                    Qt::Key(a.letter.unicode()), Qt::AltModifier);
    bool reached = false;
    if (auto* b = qobject_cast<QAbstractButton*>(a.owner)) {
        reached = b->isDown() || QApplication::focusWidget() == b;
    } else if (auto* l = qobject_cast<QLabel*>(a.owner)) {
        reached = QApplication::focusWidget() && (QApplication::focusWidget() == l->buddy() ||
                                                  l->buddy()->isAncestorOf(QApplication::focusWidget()));
    } else if (auto* g = qobject_cast<QGroupBox*>(a.owner)) {
        reached = g->isChecked() != checked[g] || g->isAncestorOf(QApplication::focusWidget());
    } else if (tabs) {
        reached = tabs->currentIndex() == a.tab;
    } else if (qobject_cast<QMenuBar*>(a.owner)) {
        reached = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kPatienceMs);
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    (void)QTest::qWaitFor([&] {
        for (QAbstractButton* b : buttons)
            if (b->isDown()) return false;
        return true;
    }, kPatienceMs);
    for (QAbstractButton* b : buttons) {
        if (b->isCheckable()) b->setChecked(checked[b]);
        b->blockSignals(false);
    }
    for (QGroupBox* g : boxes) {
        g->setChecked(checked[g]);
        g->blockSignals(false);
    }
    for (QAction* act : actions) act->blockSignals(false);
    if (tabs) tabs->setCurrentIndex(tabBefore);
    if (focusBefore) focusBefore->setFocus();
    return reached ? QString() : QString("Alt+%1 does not reach %2").arg(a.letter, a.what);
}

// Radio groups of `scope` whose buttons the arrow keys do not all reach and tick, from the
// checked one (or the first).
inline QStringList radioFaults(QWidget* scope) {
    QStringList out;
    std::set<QAbstractButton*> done;
    for (QRadioButton* r : scope->findChildren<QRadioButton*>()) {
        if (done.count(r) || !visibleIn(r, scope)) continue;
        const QList<QAbstractButton*> group = radioGroupOf(r, scope);
        for (QAbstractButton* m : group) done.insert(m);
        if (group.size() < 2) continue;
        std::map<QAbstractButton*, bool> before;
        for (QAbstractButton* m : group) {
            before[m] = m->isChecked();
            m->blockSignals(true);
        }
        // Every button reached from the checked one by arrows, each ticked as the focus comes.
        std::set<QAbstractButton*> reached;
        QList<QAbstractButton*> frontier;
        for (QAbstractButton* m : group)
            if (m->isChecked()) frontier << m;
        if (frontier.isEmpty()) frontier << group.first();
        reached.insert(frontier.first());
        QStringList unticked;
        while (!frontier.isEmpty()) {
            QAbstractButton* from = frontier.takeFirst();
            for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
                from->setChecked(true);
                from->setFocus(Qt::TabFocusReason);
                QTest::keyClick(from, key);
                auto* to = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                if (!to || to == from || !group.contains(to)) continue;
                if (!to->isChecked()) unticked << describe(to);
                if (reached.insert(to).second) frontier << to;
            }
        }
        for (QAbstractButton* m : group) {
            m->setChecked(before[m]);
            m->blockSignals(false);
        }
        QStringList missed;
        for (QAbstractButton* m : group)
            if (!reached.count(m)) missed << describe(m);
        if (!missed.isEmpty()) out << "arrows do not reach " + missed.join(", ");
        if (!unticked.isEmpty()) out << "arrows do not tick " + unticked.join(", ");
    }
    return out;
}

}  // namespace korb::test
