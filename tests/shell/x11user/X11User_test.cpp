// A user's way through the data windows on a real X display with a window manager, with the
// mouse and the keyboard only: menus are opened on the menu bar and their items clicked, cells
// are typed into, buttons and side-bar entries clicked.
#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyleOptionTitleBar>
#include <QTableWidget>
#include <QWindow>
#include <QListWidget>
#include <QMap>
#include <QMdiArea>
#include <QMessageBox>
#include <QTimer>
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

#include <cstdlib>
#include <cstring>
#include <functional>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "../gridmenu/GridSession.h"
#include "../newuser/NewUserFixture.h"
#include "MenuClicks.h"
#include "X11Display.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "shell/uDDesign.h"
#include "shell/uDataGrid.h"
#include "shell/uFormMan.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/Prompter.h"

using namespace korb;

namespace {

// What a window manager sends a window to close it (its close button, Alt+F4): the client message
// WM_PROTOCOLS / WM_DELETE_WINDOW (ICCCM 4.2.8.1), sent here to the window itself.
bool sendCloseRequest(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    if (event.type == XCB_ATOM_NONE || event.data.data32[0] == XCB_ATOM_NONE) return false;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    return xcb_flush(c) > 0;
}

}  // namespace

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

    std::pair<QMenu*, QAction*> openMenuItem(const char* menuName, const QString& text, const char* submenu = nullptr) {
        return test::openMenuItem(main(), menuName, text, submenu);
    }
    void closeMenus() { test::closeMenus(); }
    bool choose(const char* menuName, const QString& text, const char* submenu = nullptr) {
        return test::chooseMenuItem(main(), menuName, text, submenu);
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
    // Types into the grid's current cell and leaves its editor open.
    void typeIntoOpenEditor(TDataGrid* grid, const QString& text) {
        QTest::keyClicks(grid, text.left(1));
        X11_TRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != grid);
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QVERIFY(grid->indexWidget(grid->currentIndex()) != nullptr);  // the editor is open
    }
    // Closes a data window as the user does: `way` is "close button", "Ctrl+F4", "File > Close",
    // "File > Exit" or "main window" (the window manager's request to close the main window).
    void closeWindowBy(TfrmKorbForm* w, const QString& way) {
        QMdiSubWindow* sub = w->SubWindow();
        if (way == "close button") {
            QStyleOptionTitleBar opt;
            opt.initFrom(sub);
            opt.titleBarFlags = sub->windowFlags();
            opt.titleBarState = int(sub->windowState());
            opt.subControls = QStyle::SC_All;
            const int border = 4;
            opt.rect = QRect(border, border, sub->width() - 2 * border,
                             sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub) - border);
            const QRect close = sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sub);
            QVERIFY(close.isValid());
            QTest::mouseMove(sub, close.center());
            QTest::mouseClick(sub, Qt::LeftButton, {}, close.center());
        } else if (way == "Ctrl+F4") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        } else if (way == "File > Close") {
            QVERIFY(choose("mnuFile", "&Close"));
        } else if (way == "File > Exit") {
            QVERIFY(choose("mnuFile", "E&xit"));
        } else {
            QVERIFY(sendCloseRequest(&main()));
        }
    }
    // The save question came, and the file saved after Yes holds 123.5 as V2 of record 4.
    void closedWithTheValueSaved(const QString& path) {
        QVERIFY2(session.prompts->messages().join('|').contains("has been modified"),
                 qPrintable(session.prompts->messages().join('|')));
        QCOMPARE(v2OfRecord4(path), 123.5);
    }
    static double v2OfRecord4(const QString& path) {
        TKorbDocument doc;
        doc.LoadFromFile(path.toStdString());
        doc.DataSet.SetRecNo(4);
        return doc.DataSet.FieldByName("V2").AsFloat();
    }
    // Rows of each way with a value the field takes (123.5) and one it refuses (12x).
    static void addTypedValueRows(std::initializer_list<const char*> ways) {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("typed");
        for (const char* way : ways) {
            QTest::addRow("%s", way) << QString(way) << QString("123.5");
            QTest::addRow("%s, refused", way) << QString(way) << QString("12x");
        }
    }
    // Clicks V2 of record 4 and types `typed` into its editor, which stays open.
    void typeIntoRecord4(TDataGrid* grid, const QString& typed) {
        clickCell(grid, 3, 2);
        X11_TRY_VERIFY(grid->hasFocus());
        typeIntoOpenEditor(grid, typed);
    }
    // The refused text is still in the open editor of the current cell.
    void editorHolds(TDataGrid* grid, const QString& typed) {
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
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
        QVERIFY(session.settled());
    }
    void cleanup() { session.stop(); }

    // A new data window's first keys go to its grid: Down moves to the second record, and a
    // number typed there is entered into it.
    void newWindowsKeysGoToTheGrid() {
        for (int n = 0; n < 2; ++n) {  // the first window (maximised) and one beside it
            TfrmKorbForm* w = openNewFile();
            QVERIFY(w);
            QVERIFY(session.settled());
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
        QVERIFY(session.settled());
        QVERIFY(choose("mnuWindow", "&Cascade"));
        QVERIFY(session.settled());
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
            QVERIFY(session.settled());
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
        QVERIFY(session.settled());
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
        QVERIFY(session.settled());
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

    // MvSPC Evaluation, a baseline loaded with its button: once the chart is drawn, Print Preview
    // and Copy to Worklog are on, with nothing else done.
    void phase2CommandsFollowTheLoadedBaseline() {
        const QString from = QStringLiteral(KORB_TEST_DATA "/multivariate/t2phase2/");
        for (const char* name : {"newdata.kbf", "baseline.kpf"}) {
            QFile::remove(dir.filePath(name));
            QVERIFY(QFile::copy(from + name, dir.filePath(name)));
            QFile::setPermissions(dir.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("newdata.kbf"));
        QVERIFY(w);
        QVERIFY(session.settled());
        QVERIFY(choose("mnuView", "M&vSPC Evaluation", "dxlViewScreens"));
        X11_TRY_COMPARE(w->CurrentScreenIndex(), int(scrT2Phase2));
        QVERIFY(session.settled());
        auto* preview = main().findChild<QToolBar*>("tbFile")->widgetForAction(main().Action("actFilePrintPreview"));
        auto* worklog = main().findChild<QToolBar*>("tbEdit")->widgetForAction(main().Action("AddToWorklogAction"));
        QVERIFY(preview && worklog);
        QVERIFY(!preview->isEnabled() && !worklog->isEnabled());
        auto* load = w->CurrentScreen()->findChild<QToolButton*>("afneBaselineButton");
        QVERIFY(load);
        session.prompts->clear();
        session.prompts->answerFile(dir.filePath("baseline.kpf"));
        session.prompts->answer(ModalResult::Yes);  // the baseline's alpha level
        QTest::mouseClick(load, Qt::LeftButton);
        X11_TRY_VERIFY(w->CurrentScreen()->findChild<kchart::ChartWidget*>() != nullptr);
        X11_TRY_COMPARE(session.prompts->pendingAnswers(), size_t(0));
        // The command states come back once the busy retry has run: waited for, not timed.
        X11_TRY_VERIFY2(preview->isEnabled(), "Print Preview stays off");
        X11_TRY_VERIFY2(worklog->isEnabled(), "Copy to Worklog stays off");
    }

    // No two items of a menu share a mnemonic: every menu of the main window (the menu bar's
    // own titles too) with every screen made, a file whose name holds an "&" open and in the
    // recent list, each menu opened so that the lists filled when it opens are there.
    void noMenuHasTwoItemsOnOneKey() {
        const QString path = dir.filePath("R&D 1.kbf");
        test::writeVariablesKbf(path, 12);
        TfrmKorbForm* w = session.openFromMenu(path);
        QVERIFY(w);
        QVERIFY(session.settled());
        for (int i = 0; i < kScreenCount; ++i) main().findChild<QAction*>(QString("dxlViewScreens%1").arg(i))->trigger();
        QVERIFY(session.settled());
        QStringList shared;
        const auto check = [&](const QString& where, const QList<QAction*>& actions) {
            QMap<QKeySequence, QString> keys;
            for (QAction* a : actions) {
                if (a->isSeparator() || !a->isVisible()) continue;
                const QKeySequence key = QKeySequence::mnemonic(a->text());
                if (key.isEmpty()) continue;
                if (keys.contains(key)) shared << where + ": \"" + keys[key] + "\" and \"" + a->text() + "\"";
                else keys[key] = a->text();
            }
        };
        check("menu bar", main().menuBar()->actions());
        QList<QMenu*> menus = main().findChildren<QMenu*>();
        QVERIFY(menus.size() > 10);
        for (QMenu* m : menus) {
            m->popup(main().mapToGlobal(QPoint(40, 40)));
            X11_TRY_VERIFY(m->isVisible());
            check(m->title().isEmpty() ? m->objectName() : m->title(), m->actions());
            m->close();
        }
        closeMenus();
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join("; ")));
    }

    // An error box with a short text, as the program shows it on the real display: wide enough
    // for its whole title in a bold face beside four of the window manager's buttons, each as
    // wide as its title bar is high.
    void errorBoxShowsItsWholeTitle() {
        const std::shared_ptr<Prompter> scripted = setPrompter(std::make_shared<QtPrompter>());
        const QString appName = QApplication::applicationDisplayName();
        QApplication::setApplicationDisplayName("Korbinet");
        QString title;
        int width = 0, needed = 0;
        std::function<void()> look = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            const QList<int> frame = box && box->isVisible() ? test::frameExtents(box->winId()) : QList<int>();
            if (frame.size() < 4 || frame[2] <= 0) {
                QTimer::singleShot(20, look);
                return;
            }
            title = box->windowTitle();
            QFont bold = box->font();
            bold.setBold(true);
            needed = QFontMetrics(bold).horizontalAdvance(title) + 4 * frame[2];
            width = box->frameGeometry().width();
            test::shot("error_box");
            box->button(QMessageBox::Ok)->click();
        };
        QTimer::singleShot(0, look);
        prompter().showError("Done.");
        QApplication::setApplicationDisplayName(appName);
        setPrompter(scripted);
        QCOMPARE(title, QString("Korbinet"));
        QVERIFY2(width >= needed, qPrintable(QString("%1 pixels wide, the title needs %2").arg(width).arg(needed)));
    }

    // File > Close right after a value was typed into a cell and Enter pressed: the value is
    // posted and the save question comes; saved, the file holds it.
    void closeWithARecordInEditPostsIt() {
        TfrmKorbForm* w = openNewFile(10);
        QVERIFY(w);
        const QString path = w->FileName();
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        clickCell(grid, 3, 2);  // V2 of record 4
        typeIntoCell(grid, "123.5");
        QVERIFY(!QTest::currentTestFailed());
        X11_TRY_COMPARE(w->sdsMain().State(), TDataSetState::dsEdit);
        session.prompts->answer(ModalResult::Yes);  // save it
        QVERIFY(choose("mnuFile", "&Close"));
        X11_TRY_VERIFY(main().DataWindows().isEmpty());
        closedWithTheValueSaved(path);
    }

    // A value typed into a cell of a saved file, its editor still open, and the window closed in
    // each way a user closes it: the save question comes, and after Yes the file holds the value.
    // A value the field refuses is said and the window stays, its editor open with the text: a
    // click on the window's close button does not leave the cell, as no click on what takes no
    // focus does.
    void closeWithTheCellEditorOpen_data() {
        addTypedValueRows({"close button", "Ctrl+F4", "File > Close", "File > Exit", "main window"});
    }
    void closeWithTheCellEditorOpen() {
        QFETCH(QString, way);
        QFETCH(QString, typed);
        const bool refused = typed == "12x";
        TfrmKorbForm* w = openNewFile(10);
        QVERIFY(w);
        const QString path = w->FileName();
        QVERIFY(session.settled());
        if (way == "close button") {
            // The title bar's buttons are the window's own when it is not maximised.
            w->SubWindow()->showNormal();
            w->SubWindow()->resize(700, 500);
            QVERIFY(session.settled());
        }
        TDataGrid* grid = gridOf(w);
        typeIntoRecord4(grid, typed);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!w->Modified());
        session.prompts->clear();
        session.prompts->answer(ModalResult::Yes);  // save it
        closeWindowBy(w, way);
        QVERIFY(!QTest::currentTestFailed());
        if (refused) {
            X11_TRY_VERIFY(!session.prompts->messages().isEmpty());
            // Whatever the refused close left queued runs before the window is looked at.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(main().DataWindows().size(), qsizetype(1));
            QVERIFY(main().isVisible());
            const QString said = session.prompts->messages().join('|');
            QVERIFY2(said.contains("12x") && !said.contains("has been modified"), qPrintable(said));
            QCOMPARE(w->sdsMain().State(), TDataSetState::dsEdit);
            // The editor stays with what was typed.
            editorHolds(grid, typed);
            return;
        }
        X11_TRY_VERIFY(main().DataWindows().isEmpty());
        closedWithTheValueSaved(path);
    }

    // File > Save and Save As with a cell's editor open save what was typed, as closing does; a
    // value the field refuses is said, nothing is saved and the editor keeps the text.
    void saveWithTheCellEditorOpen_data() { addTypedValueRows({"File > Save", "File > Save As"}); }
    void saveWithTheCellEditorOpen() {
        QFETCH(QString, way);
        QFETCH(QString, typed);
        const bool refused = typed == "12x";
        TfrmKorbForm* w = openNewFile(10);
        QVERIFY(w);
        const QString path = w->FileName();
        const QString target = way == "File > Save" ? path : dir.filePath(QString("saved%1.kbf").arg(files));
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        typeIntoRecord4(grid, typed);
        QVERIFY(!QTest::currentTestFailed());
        session.prompts->clear();
        if (way == "File > Save As") session.prompts->answerFile(target, 1);
        QVERIFY(choose("mnuFile", way == "File > Save" ? "&Save" : "Save &As"));
        if (refused) {
            X11_TRY_VERIFY(!session.prompts->messages().isEmpty());
            const QString said = session.prompts->messages().join('|');
            QVERIFY2(said.contains("12x"), qPrintable(said));
            QCOMPARE(w->sdsMain().State(), TDataSetState::dsEdit);
            QVERIFY(way == "File > Save" || !QFileInfo::exists(target));
            QVERIFY(v2OfRecord4(path) != 123.5);
            editorHolds(grid, typed);
            return;
        }
        X11_TRY_VERIFY(!w->Modified() && w->FileName() == target);
        QCOMPARE(w->sdsMain().State(), TDataSetState::dsBrowse);
        QCOMPARE(session.prompts->messages(), QStringList());
        QCOMPARE(v2OfRecord4(target), 123.5);
    }

    // File > New with one Float field: in the empty grid a typed value, Insert or Down starts the
    // first record, as the navigator's "+" does; the typed value is the new record's.
    void emptyGridTakesTheKeyboard_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : {"typed value", "Insert", "Down"}) QTest::addRow("%s", key) << QString(key);
    }
    void emptyGridTakesTheKeyboard() {
        QFETCH(QString, key);
        session.prompts->onNextDialog<TfrmDataDesign>([](TfrmDataDesign& d) {
            d.agrdFields->item(0, 1)->setText("Weight");
            d.agrdFields->item(0, 3)->setText("Float");
            d.btnOk->click();
        });
        QVERIFY(choose("mnuFile", "&New"));
        X11_TRY_VERIFY(main().ActiveDataWindow());
        TfrmKorbForm* w = main().ActiveDataWindow();
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(grid->model()->columnCount(), 2);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(grid->viewport()->width() / 2, 10));
        X11_TRY_VERIFY(grid->hasFocus());
        if (key == "typed value") {
            QTest::keyClicks(grid, "4");
            X11_TRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != grid);
            QTest::keyClicks(QApplication::focusWidget(), ".25");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            QTest::keyClick(grid, key == "Insert" ? Qt::Key_Insert : Qt::Key_Down);
        }
        X11_TRY_COMPARE(w->sdsMain().State(), TDataSetState::dsInsert);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
        if (key == "typed value") {
            X11_TRY_COMPARE(grid->model()->index(0, 1).data().toString(), QString("4.25"));
            // The navigator's post button keeps it.
            auto* nav = w->CurrentScreen()->findChild<QToolBar*>("dbnavDataEntry");
            QAction* post = nav ? nav->findChild<QAction*>("nbPost") : nullptr;
            QVERIFY(post);
            QTest::mouseClick(nav->widgetForAction(post), Qt::LeftButton);
            X11_TRY_COMPARE(w->sdsMain().State(), TDataSetState::dsBrowse);
            QCOMPARE(w->sdsMain().RecordCount(), 1);
            QCOMPARE(w->sdsMain().FieldByName("Weight").AsFloat(), 4.25);
        }
        QCOMPARE(session.prompts->messages(), QStringList());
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
        QVERIFY(session.settled());
        clickCell(gridOf(edited), 1, 2);
        typeIntoCell(gridOf(edited), "7");
        QVERIFY(!QTest::currentTestFailed());
        X11_TRY_COMPARE(edited->sdsMain().State(), TDataSetState::dsEdit);
        TfrmKorbForm* other = openNewFile(10);
        QVERIFY(other);
        QVERIFY(session.settled());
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
        QVERIFY(session.settled());
        QVERIFY(main().isVisible());
        QCOMPARE(session.prompts->messages().size(), 1);
        QCOMPARE(main().ActiveDataWindow(), edited);
        QCOMPARE(edited->sdsMain().State(), TDataSetState::dsBrowse);  // posted all the same
    }
};

QTEST_MAIN(X11UserTest)
#include "X11User_test.moc"
