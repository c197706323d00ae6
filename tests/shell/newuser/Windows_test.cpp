// The data windows as a new user meets them, offscreen from the real main window: a file opened
// later comes to the front; a damaged file disturbs no other window; the status text, the side
// bar and the enabling of commands follow the active window at once; Alt and a menu's letter
// open that menu even where a button of the data window uses the same letter; a dialog opens
// centred over the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include "NewUserFixture.h"
#include "ScopedPrompter.h"
#include "app/Registrations.h"
#include "charts/ChkList.h"
#include "platform/rtl/SettingsStore.h"
#include "shell/uDataDialogs.h"
#include "shell/uDataGrid.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "Patience.h"

using namespace korb;

class WindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemorySettingsStore> settings;
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> main;

    QString file(const char* name, int rows) {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path)) test::writeVariablesKbf(path, rows);
        return path;
    }
    TfrmKorbForm* openFromMenu(const QString& path) {
        prompts->answerFile(path, 4);
        main->Action("actFileOpen")->trigger();
        return main->DataWindows().isEmpty() ? nullptr : main->DataWindows().last();
    }
    QMdiArea* area() { return main->MdiArea(); }
    QMdiSubWindow* front() {
        const QList<QMdiSubWindow*> order = area()->subWindowList(QMdiArea::StackingOrder);
        return order.isEmpty() ? nullptr : order.last();
    }
    QString status() { return main->StatusPanel(5)->property("text").toString(); }
    QListWidget* sideList(const char* name) { return main->SideBarGroups()->findChild<QListWidget*>(name); }
    // A click on a data window's caption strip: what activates it for a user.
    void clickInto(TfrmKorbForm* w) {
        QWidget* strip = w->findChild<QWidget*>("gradTitle");
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, strip->height() / 2));
        QCoreApplication::processEvents();
    }
    void selectScreenFromSideBar(int row) {
        main->SideBarGroups()->setCurrentIndex(0);
        QListWidget* general = sideList("lstGeneral");
        QTest::mouseClick(general->viewport(), Qt::LeftButton, {}, test::rowCentre(general, row));
    }

private slots:
    void initTestCase() { RegisterUnits(); }
    void init() {
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        settings = std::make_unique<MemorySettingsStore>();
        main = std::make_unique<TfrmMain>(settings.get());
        main->resize(1100, 800);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get(), korb::test::kPatienceMs));
    }
    void cleanup() {
        main.reset();
        seam.reset();
    }

    void fileOpenedLaterIsTheActiveFrontWindow() {
        TfrmKorbForm* a = openFromMenu(file("first.kbf", 12));
        QVERIFY(a);
        QVERIFY(a->SubWindow()->isMaximized());  // the first window opens maximized
        TfrmKorbForm* b = openFromMenu(file("second.kbf", 8));
        QVERIFY(b && b != a);
        QCOMPARE(area()->activeSubWindow(), b->SubWindow());
        QCOMPARE(front(), b->SubWindow());
        QCOMPARE(main->ActiveDataWindow(), b);
        // Back to the first through the recent list: a third file from Recent comes up in front.
        main->Action("actFileClose")->trigger();
        KORB_TRY_COMPARE(main->DataWindows().size(), 1);
        main->RecentMenu()->actions().first()->trigger();  // second.kbf, the newest entry
        TfrmKorbForm* c = main->DataWindows().last();
        QVERIFY(c != a);
        QCOMPARE(area()->activeSubWindow(), c->SubWindow());
        QCOMPARE(front(), c->SubWindow());
    }

    void damagedFileDisturbsNoWindow_data() {
        QTest::addColumn<bool>("tiled");
        QTest::newRow("one maximized window") << false;
        QTest::newRow("two tiled windows") << true;
    }
    void damagedFileDisturbsNoWindow() {
        QFETCH(bool, tiled);
        const QString broken = dir.filePath("broken.kbf");
        {
            QFile f(broken);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x63\x00garbage", 9));
        }
        TfrmKorbForm* a = openFromMenu(file("first.kbf", 12));
        TfrmKorbForm* b = tiled ? openFromMenu(file("second.kbf", 8)) : nullptr;
        if (tiled) main->Action("actWindowTileVertical")->trigger();
        QCoreApplication::processEvents();
        QList<QRect> before;
        QList<bool> maximized;
        for (QMdiSubWindow* s : area()->subWindowList(QMdiArea::CreationOrder)) {
            before << s->geometry();
            maximized << s->isMaximized();
        }
        QMdiSubWindow* active = area()->activeSubWindow();
        const QList<QMdiSubWindow*> stacking = area()->subWindowList(QMdiArea::StackingOrder);

        prompts->clear();
        openFromMenu(broken);
        QCoreApplication::processEvents();
        QCOMPARE(prompts->messages(), QStringList{"Unknown file tag."});
        QList<QRect> after;
        QList<bool> maximizedAfter;
        for (QMdiSubWindow* s : area()->subWindowList(QMdiArea::CreationOrder)) {
            after << s->geometry();
            maximizedAfter << s->isMaximized();
            QVERIFY(s->isVisible());
        }
        QCOMPARE(after, before);
        QCOMPARE(maximizedAfter, maximized);
        QCOMPARE(area()->activeSubWindow(), active);
        QCOMPARE(area()->subWindowList(QMdiArea::StackingOrder), stacking);
        QCOMPARE(main->WindowListEntries().size(), tiled ? 2 : 1);

        // The next file opens as the rules say: maximized over a maximized window, in front, and
        // at a usable size either way.
        TfrmKorbForm* next = openFromMenu(file("third.kbf", 5));
        QVERIFY(next != a && next != b);
        QCOMPARE(area()->activeSubWindow(), next->SubWindow());
        if (!tiled) QVERIFY(next->SubWindow()->isMaximized());
        const QSize room = area()->viewport()->size();
        QVERIFY2(next->SubWindow()->width() >= room.width() / 3 && next->SubWindow()->height() >= room.height() / 3,
                 qPrintable(QString("%1 x %2").arg(next->SubWindow()->width()).arg(next->SubWindow()->height())));
    }

    void statusSideBarAndCommandsFollowTheActiveWindow() {
        TfrmKorbForm* a = openFromMenu(file("first.kbf", 12));
        TfrmKorbForm* b = openFromMenu(file("second.kbf", 8));
        main->Action("actWindowTileVertical")->trigger();
        QCoreApplication::processEvents();

        // In the first window: Charts and Graphs, a histogram of three variables (the status says
        // the extra ones are ignored).
        clickInto(a);
        QCOMPARE(main->ActiveDataWindow(), a);
        selectScreenFromSideBar(scrGeneralGraphs);
        QCOMPARE(a->CurrentScreenIndex(), int(scrGeneralGraphs));
        QWidget* graphs = a->CurrentScreen();
        QTest::mouseClick(graphs->findChild<QRadioButton*>("rbtnChartType0"), Qt::LeftButton);
        auto* vars = graphs->findChild<TCheckList*>("lbCGVariables");
        for (int row : {0, 1, 2}) test::clickRow(vars, row);
        QTest::mouseClick(graphs->findChild<QToolButton*>("sbtnCustomGraph"), Qt::LeftButton);
        QCoreApplication::processEvents();
        const QString ignored = "Additional variables ignored.";
        QCOMPARE(status(), ignored);
        // The chart is there: Copy to Worklog and Print Preview are enabled without another click.
        KORB_TRY_VERIFY(main->Action("AddToWorklogAction")->isEnabled());
        QVERIFY(main->Action("actFilePrintPreview")->isEnabled());
        QCOMPARE(sideList("lstGeneral")->currentRow(), int(scrGeneralGraphs));

        // The second window, on its data entry screen: its own (empty) status, its screen in the
        // side bar, nothing to copy to the worklog.
        clickInto(b);
        QCOMPARE(main->ActiveDataWindow(), b);
        QCOMPARE(status(), QString());
        QCOMPARE(sideList("lstGeneral")->currentRow(), int(scrDataEntry));
        QVERIFY(!main->Action("AddToWorklogAction")->isEnabled());
        QVERIFY(!main->Action("actFilePrintPreview")->isEnabled());

        // Back to the first: everything follows at once.
        clickInto(a);
        QCOMPARE(status(), ignored);
        QCOMPARE(sideList("lstGeneral")->currentRow(), int(scrGeneralGraphs));
        QVERIFY(main->Action("AddToWorklogAction")->isEnabled());

        // A screen changed from the View menu moves the side bar's mark too.
        main->findChild<QAction*>("dxlViewScreens1")->trigger();
        QCOMPARE(sideList("lstGeneral")->currentRow(), 1);
        main->findChild<QAction*>("dxlViewScreens9")->trigger();
        QCOMPARE(sideList("lstGeneral")->selectedItems().size(), 0);
        QCOMPARE(sideList("lstTools")->currentRow(), 1);
        QCOMPARE(main->SideBarGroups()->currentWidget(), sideList("lstTools"));
    }

    void hideRightAfterSelectingRows() {
        TfrmKorbForm* a = openFromMenu(file("first.kbf", 12));
        auto* grid = a->CurrentScreen()->findChild<TDataGrid*>("cxgrdMain");
        QVERIFY(grid);
        const int before = a->RecordCount();
        auto cell = [&](int row) { return grid->visualRect(grid->model()->index(row, 2)).center(); };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(3));
        QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);  // no other event in between
        QCOMPARE(a->RecordCount(), before - 3);
    }

    void altLetterOpensTheMenuBarsMenu_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("button");
        QTest::newRow("Alt+D, Data Design button") << "&Data" << "btnDESetup";
        QTest::newRow("Alt+F, Filter button") << "&File" << "btnDEFilter";
        QTest::newRow("Alt+V, no button with the letter") << "&View" << "btnSortBy";
    }
    void altLetterOpensTheMenuBarsMenu() {
        QFETCH(QString, menu);
        QFETCH(QString, button);
        TfrmKorbForm* a = openFromMenu(file("first.kbf", 12));
        auto* grid = a->CurrentScreen()->findChild<TDataGrid*>("cxgrdMain");
        grid->setFocus();
        QCoreApplication::processEvents();
        const QKeySequence key = QKeySequence::mnemonic(menu);
        QTest::keyClick(grid, Qt::Key(key[0].key()), Qt::AltModifier);
        QStringList open;
        for (QAction* act : main->menuBar()->actions())
            if (act->menu()->isVisible()) open << act->text();
        QCOMPARE(open, QStringList{menu});
        QVERIFY(!a->CurrentScreen()->findChild<QAbstractButton*>(button)->hasFocus());
        for (QAction* act : main->menuBar()->actions())
            if (act->menu()->isVisible()) QTest::keyClick(act->menu(), Qt::Key_Escape);
    }

    void dataDesignOpensCentredOverTheMainWindow() {
        openFromMenu(file("first.kbf", 12));
        QPoint centre, mainCentre = main->frameGeometry().center();
        prompts->onNextDialog<QDialog>([&](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            centre = d.frameGeometry().center();
            return int(QDialog::Rejected);
        });
        main->Action("actDataDesign")->trigger();
        QVERIFY2((centre - mainCentre).manhattanLength() < 40,
                 qPrintable(QString("dialog centre %1,%2; main %3,%4").arg(centre.x()).arg(centre.y())
                                .arg(mainCentre.x()).arg(mainCentre.y())));
    }
};

QTEST_MAIN(WindowsTest)
#include "Windows_test.moc"
