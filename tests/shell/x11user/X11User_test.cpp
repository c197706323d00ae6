// A user's way through the data windows on a real X display with a window manager, with the
// mouse and the keyboard only: menus are opened on the menu bar and their items clicked, cells
// are typed into, buttons and side-bar entries clicked.
#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include "../gridmenu/GridSession.h"
#include "../newuser/NewUserFixture.h"
#include "X11Display.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "shell/uDataGrid.h"
#include "shell/uFormMan.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "platform/kchart/ChartWidget.h"

using namespace korb;

class X11UserTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;
    int files = 0;

    TfrmMain& main() { return *session.main; }
    QMdiArea* area() { return main().MdiArea(); }

    // A new data file of `rows` records, opened from File > Open.
    TfrmKorbForm* openNewFile(int rows = 24) {
        const QString path = dir.filePath(QString("data%1.kbf").arg(++files));
        test::writeVariablesKbf(path, rows);
        TfrmKorbForm* w = session.openFromMenu(path);
        if (w) (void)test::waitExposed(w);
        return w;
    }

    TDataGrid* gridOf(TfrmKorbForm* w) { return w->findChild<TDataGrid*>("cxgrdMain"); }

    // The window manager and the program have done what a command started: the main window
    // holds the input focus and no menu or dialog is up.
    bool settle() {
        return test::waitFor([this] {
            return QApplication::activeWindow() == &main() && !QApplication::activeModalWidget() &&
                   !QApplication::activePopupWidget();
        });
    }

    // Opens a menu of the menu bar with the mouse (and a submenu of it, when named) and returns
    // the item with `text`, the menu left open; nullptr when there is none.
    std::pair<QMenu*, QAction*> openMenuItem(const char* menuName, const QString& text, const char* submenu = nullptr) {
        auto* menu = main().findChild<QMenu*>(menuName);
        if (!menu) return {};
        QMenuBar* bar = main().menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        if (!test::waitFor([&] { return menu->isVisible(); })) return {};
        if (submenu) {
            auto* sub = menu->findChild<QMenu*>(submenu);
            if (!sub) return {};
            const QPoint at = menu->actionGeometry(sub->menuAction()).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            if (!test::waitFor([&] { return sub->isVisible(); })) return {};
            menu = sub;
        }
        for (QAction* a : menu->actions())
            if (a->text() == text) return {menu, a};
        return {menu, nullptr};
    }
    void closeMenus() {
        while (QWidget* p = QApplication::activePopupWidget()) p->close();
    }
    // The item chosen with the mouse; false when it is missing or disabled.
    bool choose(const char* menuName, const QString& text, const char* submenu = nullptr) {
        auto [menu, item] = openMenuItem(menuName, text, submenu);
        if (!item || !item->isEnabled()) {
            closeMenus();
            return false;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        return true;
    }
    bool enabledInMenu(const char* menuName, const QString& text, const char* submenu = nullptr) {
        auto [menu, item] = openMenuItem(menuName, text, submenu);
        const bool on = item && item->isEnabled();
        closeMenus();
        return on;
    }

    // Types into the grid's current cell: the first key opens the cell's editor, which takes
    // the rest; Enter ends the edit.
    void typeIntoCell(TDataGrid* grid, const QString& text) {
        QTest::keyClicks(grid, text.left(1));
        X11_TRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != grid);
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        X11_TRY_VERIFY(QApplication::focusWidget() == grid);
    }
    void clickCell(TDataGrid* grid, int row, int column, Qt::KeyboardModifiers mods = {}) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, cell.center());
    }

    // The part of a data window's title bar that no window above it covers, in the area's
    // viewport coordinates.
    QRegion visibleTitleBar(QMdiSubWindow* sub) {
        const QList<QMdiSubWindow*> order = area()->subWindowList(QMdiArea::StackingOrder);
        const int bar = CascadeStep(sub);
        QRegion shown(QRect(sub->x(), sub->y(), sub->width(), bar) & area()->viewport()->rect());
        for (qsizetype i = order.indexOf(sub) + 1; i < order.size(); ++i)
            if (order[i]->isVisible()) shown -= order[i]->geometry();
        return shown;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
        QApplication::setQuitOnLastWindowClosed(false);  // Exit closes the main window here
    }
    void init() {
        QVERIFY(session.start(QSize(1000, 700)));
        main().activateWindow();
        QVERIFY(settle());
    }
    void cleanup() { session.stop(); }

    // A new data window's first keys go to its grid: Down moves to the second record, and a
    // number typed there is entered into it.
    void newWindowsKeysGoToTheGrid() {
        for (int n = 0; n < 2; ++n) {  // the first window (maximised) and one beside it
            TfrmKorbForm* w = openNewFile();
            QVERIFY(w);
            QVERIFY(settle());
            TDataGrid* grid = gridOf(w);
            X11_TRY_VERIFY2(QApplication::focusWidget() == grid,
                         qPrintable(QString("focus on %1").arg(QApplication::focusWidget()
                                                                   ? QApplication::focusWidget()->objectName()
                                                                   : "nothing")));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            X11_TRY_COMPARE(w->sdsMain().RecNo(), 2);
        }
        QCOMPARE(session.prompts->messages(), QStringList());
    }

    // Window > Cascade over four windows leaves each one's title bar in sight within the area;
    // a window opened afterwards lies wholly in the area, its title bar in sight, and so do the
    // ones opened after it.
    void cascadeKeepsEveryTitleBarInSight() {
        for (int n = 0; n < 4; ++n) QVERIFY(openNewFile());
        QVERIFY(settle());
        QVERIFY(choose("mnuWindow", "&Cascade"));
        QVERIFY(settle());
        const QRect room = area()->viewport()->rect();
        auto check = [&](const char* when) {
            for (TfrmKorbForm* w : main().DataWindows()) {
                QMdiSubWindow* sub = w->SubWindow();
                const QString what = QString("%1, %2 at %3,%4 %5x%6 in %7x%8")
                                         .arg(when, sub->windowTitle())
                                         .arg(sub->x()).arg(sub->y()).arg(sub->width()).arg(sub->height())
                                         .arg(room.width()).arg(room.height());
                QVERIFY2(room.contains(sub->geometry()), qPrintable(what + ": not inside the area"));
                const QRect shown = visibleTitleBar(sub).boundingRect();
                // Enough of the bar to read the start of its title and to take hold of it.
                QVERIFY2(shown.height() >= CascadeStep(sub) / 2 && shown.width() >= 60, qPrintable(what + ": title bar hidden"));
            }
        };
        check("after Cascade");
        for (int n = 0; n < 3; ++n) {
            QVERIFY(openNewFile());
            QVERIFY(settle());
            check(qPrintable(QString("new window %1 after Cascade").arg(n + 1)));
        }
    }

    // Records chosen in the grid, by their cells or by the row indicator, enable Data > Records >
    // Hide, which hides them; Ctrl+H does the same.
    void hideSelectedRecordsFromTheDataMenuAndCtrlH_data() {
        QTest::addColumn<QString>("by");
        QTest::addColumn<bool>("byKey");
        for (const char* by : {"cells", "row indicator", "record numbers"}) {
            QTest::addRow("%s, menu", by) << QString(by) << false;
            QTest::addRow("%s, Ctrl+H", by) << QString(by) << true;
        }
    }
    void hideSelectedRecordsFromTheDataMenuAndCtrlH() {
        QFETCH(QString, by);
        QFETCH(bool, byKey);
        TfrmKorbForm* w = openNewFile(20);
        QVERIFY(w);
        QVERIFY(settle());
        TDataGrid* grid = gridOf(w);
        // Nothing chosen yet: Hide is off.
        QVERIFY(!enabledInMenu("mnuData", "Hide", "mnuDataRecords"));
        // The user was typing a comment before choosing the records.
        auto* memo = w->CurrentScreen()->findChild<QPlainTextEdit*>("memoComment");
        QVERIFY(memo && memo->isVisible());
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        X11_TRY_VERIFY(memo->hasFocus());
        // Records 3 to 5.
        if (by == "row indicator") {
            QHeaderView* rows = grid->verticalHeader();
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(rows->width() / 2, rows->sectionViewportPosition(2) + 5));
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              QPoint(rows->width() / 2, rows->sectionViewportPosition(4) + 5));
        } else if (by == "record numbers") {
            QTableView* numbers = grid->frozenView();
            QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, test::cellCentre(numbers, 2, 0));
            QTest::mouseClick(numbers->viewport(), Qt::LeftButton, Qt::ShiftModifier, test::cellCentre(numbers, 4, 0));
        } else {
            clickCell(grid, 2, 3);
            clickCell(grid, 4, 3, Qt::ShiftModifier);
        }
        X11_TRY_VERIFY(grid->hasFocus());
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 3);
        if (byKey) {
            QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);
        } else {
            QVERIFY2(choose("mnuData", "Hide", "mnuDataRecords"), "Data > Records > Hide is off");
        }
        X11_TRY_COMPARE(grid->model()->rowCount(), 17);
        QCOMPARE(session.prompts->messages().join('|'), QString("3 row(s) hidden"));
        QCOMPARE(grid->model()->index(2, 0).data().toString(), QString("6"));
    }

    // Create Chart on Univariate SPC, clicked: Print Preview and Copy to Worklog are on at once,
    // on the toolbar and by their key, with nothing else done.
    void chartCommandsFollowCreateChart() {
        TfrmKorbForm* w = openNewFile(30);
        QVERIFY(w);
        QVERIFY(settle());
        QToolBox* side = main().SideBarGroups();
        auto* general = side->findChild<QListWidget*>("lstGeneral");
        QVERIFY(general);
        QTest::mouseClick(general->viewport(), Qt::LeftButton, {}, test::rowCentre(general, scrUnivariate));
        X11_TRY_COMPARE(w->CurrentScreenIndex(), int(scrUnivariate));
        QWidget* screen = w->CurrentScreen();
        auto* variable = screen->findChild<QComboBox*>("cbxCUVariables");
        auto* create = screen->findChild<QPushButton*>("btnCUCreate");
        auto* individuals = screen->findChild<QRadioButton*>("rbtnIndividual");
        QVERIFY(variable && create && individuals && variable->count() > 0);
        // An individuals chart of the first variable.
        QTest::mouseClick(individuals, Qt::LeftButton, {}, QPoint(6, individuals->height() / 2));
        X11_TRY_VERIFY(individuals->isChecked());
        QTest::mouseClick(variable, Qt::LeftButton);
        X11_TRY_VERIFY(variable->view()->isVisible());
        QTest::keyClick(variable->view(), Qt::Key_Home);
        QTest::keyClick(variable->view(), Qt::Key_Return);
        X11_TRY_VERIFY(!variable->view()->isVisible());
        QCOMPARE(variable->currentIndex(), 0);
        auto* preview = main().findChild<QToolBar*>("tbFile")->widgetForAction(main().Action("actFilePrintPreview"));
        auto* worklog = main().findChild<QToolBar*>("tbEdit")->widgetForAction(main().Action("AddToWorklogAction"));
        QVERIFY(preview && worklog);
        QVERIFY(!preview->isEnabled() && !worklog->isEnabled());
        QTest::mouseClick(create, Qt::LeftButton);
        X11_TRY_VERIFY(screen->findChild<kchart::ChartWidget*>() != nullptr);
        // The command states come back once the work is over (a retry while it is busy): waited
        // for, with nothing else done meanwhile.
        X11_TRY_VERIFY2(preview->isEnabled(), "Print Preview stays off");
        X11_TRY_VERIFY2(worklog->isEnabled(), "Copy to Worklog stays off");
        const size_t pages = w->Document().Worklog.size();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main(), Qt::Key_W, Qt::ControlModifier);
        X11_TRY_COMPARE(w->Document().Worklog.size(), pages + 1);
    }

    // File > Close right after a value was typed into a cell and Enter pressed: the value is
    // posted and the save question comes; saved, the file holds it.
    void closeWithARecordInEditPostsIt() {
        TfrmKorbForm* w = openNewFile(10);
        QVERIFY(w);
        const QString path = w->FileName();
        QVERIFY(settle());
        TDataGrid* grid = gridOf(w);
        clickCell(grid, 3, 2);  // V2 of record 4
        typeIntoCell(grid, "123.5");
        QVERIFY(!QTest::currentTestFailed());
        X11_TRY_COMPARE(w->sdsMain().State(), TDataSetState::dsEdit);
        session.prompts->answer(ModalResult::Yes);  // save it
        QVERIFY(choose("mnuFile", "&Close"));
        X11_TRY_VERIFY(main().DataWindows().isEmpty());
        QVERIFY2(session.prompts->messages().join('|').contains("has been modified"),
                 qPrintable(session.prompts->messages().join('|')));
        TKorbDocument doc;
        doc.LoadFromFile(path.toStdString());
        doc.DataSet.SetRecNo(4);
        QCOMPARE(doc.DataSet.FieldByName("V2").AsFloat(), 123.5);
    }

    // File > Exit with a record in edit in one of two windows: both windows close and so does the
    // program. With Cancel to a save question, the program stays, that window in front, and
    // nothing more is said.
    void exitWithARecordInEdit_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("every window closes") << false;
        QTest::newRow("the user cancels") << true;
    }
    void exitWithARecordInEdit() {
        QFETCH(bool, cancel);
        TfrmKorbForm* edited = openNewFile(10);
        QVERIFY(edited);
        QVERIFY(settle());
        clickCell(gridOf(edited), 1, 2);
        typeIntoCell(gridOf(edited), "7");
        QVERIFY(!QTest::currentTestFailed());
        X11_TRY_COMPARE(edited->sdsMain().State(), TDataSetState::dsEdit);
        TfrmKorbForm* other = openNewFile(10);
        QVERIFY(other);
        QVERIFY(settle());
        session.prompts->clear();
        session.prompts->answer(cancel ? ModalResult::Cancel : ModalResult::No);
        QVERIFY(choose("mnuFile", "E&xit"));
        if (!cancel) {
            X11_TRY_VERIFY(!main().isVisible());
            QVERIFY(main().DataWindows().isEmpty());
            QCOMPARE(session.prompts->messages().size(), 1);  // the one save question
            return;
        }
        // The exit is over once the main window holds the focus again with nothing up.
        QVERIFY(settle());
        QVERIFY(main().isVisible());
        QCOMPARE(session.prompts->messages().size(), 1);
        QCOMPARE(main().ActiveDataWindow(), edited);
        QCOMPARE(edited->sdsMain().State(), TDataSetState::dsBrowse);  // posted all the same
    }
};

QTEST_MAIN(X11UserTest)
#include "X11User_test.moc"
