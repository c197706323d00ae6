// Every window of the program by keyboard alone, offscreen from the real main window with every
// unit registered and a small data file open: each screen of the screen table, each dialog of
// the program's dialog list, the import preview opened from File > Open and the variable
// parameters opened from the univariate screen's link. In each: Tab from its first focus, and
// Shift+Tab back, reach every visible, enabled control that takes input (less those the table
// below leaves out, each with its reason); no "&" letter serves two captions; each letter reaches
// its control; each grid is left by its key of the grid table; radio groups move and tick by
// arrow keys. Then the typed grids' own keys and Settings' pages by Ctrl+Tab. (The View menu's
// letters and the worklog by keys are tried on a real display: test_x11keyboard.)
#include <QAction>
#include <QDialog>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>
#include <QtTest>

#include "../gridmenu/GridSession.h"
#include "../newuser/NewUserFixture.h"
#include "KeyWalk.h"
#include "MainWindowSession.h"
#include "app/Registrations.h"
#include "platform/ui/StringGrid.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"
#include "charts/SpinDlg.h"
#include "charts/SpinGraph.h"
#include "charts/uGrpProp.h"
#include "io/uAppend.h"
#include "multivariate/uDcmpWiz.h"
#include "multivariate/uDecomp.h"
#include "multivariate/uMapHVar.h"
#include "multivariate/uMvSPC.h"
#include "multivariate/uQQPlot.h"
#include "multivariate/uVwHist.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "shell/uExStatWL.h"
#include "shell/uExpBuild.h"
#include "shell/uVarGroupSelect.h"
#include "shell/uVwPlot.h"

using namespace korb;

namespace {

// The windows that hold a grid, and the key that leaves each grid. The data entry grid keeps
// Tab for moving between its fields and is left by Ctrl+Tab, as Qt's own views are.
const QList<test::GridExit> kGridExits = {
    {"korb::TDataGrid", Qt::Key_Tab, Qt::ControlModifier},            // data entry, data preview, Show Records
    {"agrdImport", Qt::Key_Tab, Qt::NoModifier},                // import preview
    {"agrdFields", Qt::Key_Tab, Qt::NoModifier},                // Data Design
    {"agrdChartSeriesColor", Qt::Key_Tab, Qt::NoModifier},      // Settings, Charts & Graphs page
    {"sgrdProperties", Qt::Key_Tab, Qt::NoModifier},            // multiple regression's surface
    {"korb::StringGrid", Qt::Key_Tab, Qt::NoModifier},          // the screens' result tables
    {"QTableWidget", Qt::Key_Tab, Qt::NoModifier},              // charts and graphs' picture grids
    {"cxgrdPreview", Qt::Key_Tab, Qt::NoModifier},              // ODBC import's preview
    {"cxdbviewPreview", Qt::Key_Tab, Qt::NoModifier},           // historian import's preview
};

// The windows that hold a grid, as this test finds them (window, grid): the table above must
// name a key for each.
const QList<std::pair<QString, QString>> kWindowsWithGrids = {
    {"TfrmDataEntry", "korb::TDataGrid"},           {"TfrmExploreStats", "korb::StringGrid"},
    {"frmImportData", "agrdImport"},                {"frmDataDesign", "agrdFields"},
    {"frmOptionsDefaults", "agrdChartSeriesColor"}, {"frmShowRecords", "korb::TDataGrid"},
    {"frmODBCImport", "cxgrdPreview"},              {"frmODBCHistory", "cxdbviewPreview"},
    {"frmViewHist", "korb::StringGrid"},
};

// The dialogs with pages on tabs, as this test finds them: each turns its pages by Ctrl+Tab and
// Ctrl+Shift+Tab from wherever the focus is, its buttons below the pages too.
const QStringList kTabbedDialogs = {"frmOptions",     "frmOptionsDefaults", "frmOptionsHtml", "frmODBCImport",
                                    "frmChartProperties", "frmViewHist",    "frmDecomp"};

// Controls left out of the focus chain on purpose (window, control, why). A control that must
// stay out is named here with its reason.
const QList<test::LeftOut> kLeftOut = {
    // The captions beside the append and merge radio buttons: a click on one ticks its button,
    // which is itself in the Tab order and moves by arrows with its group.
    {"frmAppendData", "lblAppend", "caption of rbtnAppend"},
    {"frmAppendData", "lblMerge", "caption of rbtnMerge"},
};

// Faults this test knows of and leaves standing, each with its reason: a fault whose text holds
// the first part is listed but does not fail the test.
const QList<std::pair<QString, QString>> kKnown = {
    // The data entry grid's own keys (Tab between fields, Ctrl+Tab to leave) are the data entry
    // screen's change; until then it keeps Tab, and the data entry screen's buttons and Show
    // Records' Close are reached only by their letters.
    // Captions whose letters are those of the main menus, both as the program's forms give
    // them: "Data &Design ..." and "&Filter ..." beside "&Data" and "&File", "Sa&ve" beside
    // "&View". Alt+letter goes alternately to the menu and to the button.
    {"TfrmDataEntry: letters used twice: Alt+D: QPushButton \"btnDESetup\" (Data &Design ...), menu &Data; "
     "Alt+F: QPushButton \"btnDEFilter\" (&Filter ...), menu &File", "menu letters"},
    {"TfrmDataEntry: Alt+D does not reach", "menu letters"},
    {"TfrmDataEntry: Alt+F does not reach", "menu letters"},
    {"TfrmPrincipalComp: letters used twice: Alt+V: QPushButton \"bbtnSavePCA\" (Sa&ve), menu &View", "menu letters"},
    {"TfrmPrincipalComp: Alt+V does not reach", "menu letters"},
};

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;
    QStringList faults;
    QSet<QString> gridWindows;
    QSet<QString> tabbedWindows;
    QStringList wizardSteps;  // the wizards' pages after their first, as tried

    // The tab widgets of a dialog that stand on their own (not a page of another's), with more
    // than one page shown: Ctrl+Tab turns each to its next page from a control outside its
    // pages, Ctrl+Shift+Tab back. Faults under the window's name.
    void tryPageKeys(const QString& name, QWidget* window) {
        for (QTabWidget* pages : window->findChildren<QTabWidget*>()) {
            bool inner = false;
            for (QWidget* p = pages->parentWidget(); p && p != window; p = p->parentWidget())
                inner = inner || qobject_cast<QTabWidget*>(p);
            int shown = 0;
            for (int i = 0; i < pages->count(); ++i) shown += pages->isTabVisible(i) && pages->isTabEnabled(i);
            if (inner || !pages->isVisible() || shown < 2) continue;
            tabbedWindows << name;
            // From the last control outside the pages (the dialog's buttons), or the tab row.
            QWidget* from = pages->tabBar();
            for (QWidget* w : window->findChildren<QWidget*>())
                if (!pages->isAncestorOf(w) && test::takesInput(w) && test::visibleIn(w, window) &&
                    (w->focusPolicy() & Qt::TabFocus))
                    from = w;
            const int before = pages->currentIndex();
            from->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            const int after = pages->currentIndex();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            QString fault;
            if (after == before)
                fault = name + ": Ctrl+Tab does not turn " + test::describe(pages) + " from " + test::describe(from);
            else if (pages->currentIndex() != before)
                fault = name + ": Ctrl+Shift+Tab does not turn " + test::describe(pages) + " back";
            if (!fault.isEmpty()) {
                faults << fault;
                qInfo().noquote() << fault;
            }
            pages->setCurrentIndex(before);
        }
    }

    // Every check of one window; its faults are gathered under its name.
    void tryWindow(const QString& name, QWidget* scope, QMenuBar* menus = nullptr) {
        QStringList f;
        // Keys and letters go to the active window.
        QWidget* top = scope->window();
        top->activateWindow();
        QApplication::setActiveWindow(top);
        if (!QTest::qWaitFor([top] { return QApplication::activeWindow() == top; }, test::kPatienceMs)) {
            faults << name + ": never active";
            return;
        }
        const QList<QWidget*> expected = test::inputControls(scope, name, kLeftOut);
        QWidget* first = nullptr;
        if (QWidget* now = QApplication::focusWidget(); now && (now == scope || scope->isAncestorOf(now)))
            first = now;
        for (QWidget* w = scope->nextInFocusChain(); !first && w && w != scope; w = w->nextInFocusChain())
            if (scope->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && test::visibleIn(w, scope)) first = w;
        if (!first) {
            if (!expected.isEmpty()) faults << name + ": nothing takes the focus";
            return;
        }
        for (bool back : {false, true}) {
            QWidget* stuck = nullptr;
            QList<QWidget*> walk = test::walkFocus(first, back, kGridExits, &stuck);
            walk << first;
            if (stuck) f << QString(back ? "Shift+Tab" : "Tab") + " is kept by " + test::describe(stuck);
            const QStringList missed = test::unreached(expected, walk, scope);
            if (!missed.isEmpty())
                f << QString(back ? "Shift+Tab" : "Tab") + " never reaches " + missed.join(", ");
        }
        // Grids: each named in the table and left by its key.
        for (QWidget* w : expected) {
            auto* grid = qobject_cast<QTableView*>(w);
            if (!grid) continue;
            gridWindows << name + "/" + (test::exitOf(grid, kGridExits) ? test::exitOf(grid, kGridExits)->grid : QString());
            const test::GridExit* exit = test::exitOf(grid, kGridExits);
            if (!exit) {
                f << "grid " + test::describe(grid) + " has no key in the grid table";
                continue;
            }
            grid->setFocus(Qt::TabFocusReason);
            QTest::keyClick(grid, exit->key, exit->modifiers);
            if (test::focusControl() == grid)
                f << "grid " + test::describe(grid) + " keeps the focus on " + QKeySequence(exit->key | exit->modifiers).toString();
        }
        const QList<test::Accelerator> letters = test::accelerators(scope, menus);
        const QStringList doubled = test::doubledLetters(letters);
        if (!doubled.isEmpty()) f << "letters used twice: " + doubled.join("; ");
        for (const test::Accelerator& a : letters) {
            if (a.owner == menus || !a.owner->isEnabled()) continue;  // the menu bar's own letters: below
            if (const QString fault = test::acceleratorFault(scope->window(), a); !fault.isEmpty()) f << fault;
        }
        f << test::radioFaults(scope);
        for (const QString& one : f) {
            const QString fault = name + ": " + one;
            bool known = false;
            for (const auto& [text, why] : kKnown) known = known || fault.contains(text);
            if (!known) faults << fault;
            qInfo().noquote() << (known ? "known: " : "") + fault;
        }
    }

    // tryWindow on the page shown, then on every other page of each of its tab widgets (the
    // pages of pages too), each page under the window's name and the page's caption.
    void tryEveryPage(const QString& name, QWidget* window) {
        tryWindow(name, window);
        tryPageKeys(name, window);
        for (QTabWidget* pages : window->findChildren<QTabWidget*>()) {
            const int shown = pages->currentIndex();
            for (int i = 0; i < pages->count(); ++i) {
                if (i == shown || !pages->isTabVisible(i) || !pages->isTabEnabled(i)) continue;
                pages->setCurrentIndex(i);
                tryWindow(name + "/" + pages->tabText(i).remove('&'), window);
            }
            pages->setCurrentIndex(shown);
        }
        // A wizard's pages, each reached as a user does, by Space on its "Next >>".
        for (QStackedWidget* steps : window->findChildren<QStackedWidget*>()) {
            if (qobject_cast<QTabWidget*>(steps->parentWidget()) || !steps->isVisible()) continue;
            for (int turns = 0; turns < steps->count(); ++turns) {
                QPushButton* next = nullptr;
                for (QPushButton* b : steps->currentWidget()->findChildren<QPushButton*>())
                    if (b->text() == "Next >>" && test::visibleIn(b, window)) next = b;
                if (!next) break;
                const int at = steps->currentIndex();
                next->setFocus(Qt::TabFocusReason);
                QTest::keyClick(next, Qt::Key_Space);
                if (steps->currentIndex() == at) break;
                wizardSteps << QString("%1/step %2").arg(name).arg(steps->currentIndex() + 1);
                tryWindow(wizardSteps.last(), window);
            }
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
    }
    void init() {
        QVERIFY(session.start(QSize(1280, 860)));
        faults.clear();
    }
    void cleanup() { session.stop(); }

    // The screens of the screen table, each chosen from View > Screen.
    void everyScreenByKeyboard() {
        test::writeVariablesKbf(dir.filePath("screens.kbf"));
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("screens.kbf"));
        QVERIFY(w);
        w->SubWindow()->showMaximized();
        int tried = 0;
        for (int i = 0; i < kScreenCount; ++i) {
            if (!IsScreenClassRegistered(kScreenTable[size_t(i)].ClassName)) continue;
            QAction* choose = session.main->findChild<QAction*>(QString("dxlViewScreens%1").arg(i));
            QVERIFY(choose);
            choose->trigger();
            QWidget* screen = w->CurrentScreen();
            QVERIFY(screen);
            QVERIFY(QTest::qWaitForWindowExposed(session.main.get(), test::kPatienceMs));
            tryWindow(QString::fromLatin1(kScreenTable[size_t(i)].ClassName), screen, session.main->menuBar());
            ++tried;
        }
        QCOMPARE(tried, kScreenCount);
        QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults, listed above").arg(faults.size())));
    }

    // Every dialog of the program's dialog list, shown as it opens.
    void everyDialogByKeyboard() {
        test::writeVariablesKbf(dir.filePath("dialogs.kbf"));
        QVERIFY(session.openFromMenu(dir.filePath("dialogs.kbf")));
        int tried = 0;
        for (const TScreenshotDialog& entry : ScreenshotDialogs()) {
            QWidget* d = entry.make(*session.main);
            if (!d) continue;
            d->show();
            d->activateWindow();
            QVERIFY2(QTest::qWaitForWindowActive(d, test::kPatienceMs), qPrintable(entry.name));
            tryEveryPage(entry.name, d);
            ++tried;
            if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
            delete d;
        }
        QVERIFY(tried > 10);
        QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults, listed above").arg(faults.size())));
    }

    // The dialogs the menus open outside the dialog list: each chosen from its menu as a user
    // does, those that come after a file dialog or from within a screen through the same class
    // the command shows.
    void menuDialogsByKeyboard() {
        test::writeVariablesKbf(dir.filePath("menus.kbf"));
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("menus.kbf"));
        QVERIFY(w);
        const struct {
            const char* action;
            const char* dialog;
        } fromMenus[] = {
            {"actDataFilter", "frmDataFilterDlg"}, {"actDataSort", "frmDataSort"},
            {"actDataTranspose", "frmTransposeInfo"}, {"actDataHideFields", "dlgDualList"},
            {"actDataWatchList", "frmWatchList"}, {"actDataVarGroups", "frmVariableGroups"},
            {"actFileExport", "frmExportData"},
        };
        QStringList unseen;
        for (const auto& m : fromMenus) {
            if (!test::whileModal(m.dialog, [&] { session.main->Action(m.action)->trigger(); }, [&](QWidget& d) {
                    tryEveryPage(m.dialog, &d);
                    QTest::keyClick(&d, Qt::Key_Escape);
                }))
                unseen << QString("%1 from %2").arg(m.dialog, m.action);
        }
        QVERIFY2(unseen.isEmpty(), qPrintable("not opened: " + unseen.join(", ")));
        // The chart of the popup for Customize Chart; the decomposition wizard on the screen shown.
        kchart::ChartWidget chart;
        auto* series = chart.chart().add<kchart::LineSeries>();
        for (int i = 0; i < 20; ++i) series->add(10 + (i % 5), QString("Obs %1").arg(i + 1));
        const std::vector<TVariableGroup> groups = {TVariableGroup{"Process", {"Temp", "Pressure"}}};
        TSpinGraph spin;  // the rotating plot whose setup dialog is tried
        // A baseline of two variables for the history parameters' viewer.
        TMvBaseline baseline;
        baseline.VariableNames = baseline.MatchingNames = {"Temp", "Pressure"};
        baseline.Means = TZelMatrix(1, 2);
        baseline.Minima = TZelMatrix(1, 2);
        baseline.Maxima = TZelMatrix(1, 2);
        baseline.Covariance = TZelMatrix(2, 2);
        for (int i = 0; i < 2; ++i) {
            baseline.Means->SetValue(0, i, 80.0 + i);
            baseline.Maxima->SetValue(0, i, 90.0 + i);
            baseline.Covariance->SetValue(i, i, 2.5 + i);
        }
        baseline.ObservationCount = 40;
        const std::pair<QString, std::function<QDialog*()>> made[] = {
            {"frmAppendData", [&] { return new TfrmAppendData(session.main.get()); }},
            {"frmChartProperties", [&] { return new TfrmChartProperties(session.main.get(), 0, &chart.chart()); }},
            {"frmDecompWiz", [&] { return new TfrmDecompWiz(w->CurrentScreen()); }},
            {"frmExprBuilder", [&] { return new TfrmExprBuilder(session.main.get()); }},
            {"frmVarGroupSelect", [&] { return new TfrmVarGroupSelect(session.main.get(), groups); }},
            {"frmViewHist", [&] { return new TfrmViewHist(w->CurrentScreen(), &baseline); }},
            {"frmDecomp", [&] { return new TfrmDecomp(w->CurrentScreen()); }},
            {"frmHistMap", [&] { return new TfrmHistMap(w->CurrentScreen(), {"Temp", "Pressure"}, &baseline); }},
            {"frmQQPlot", [&] { return new TfrmQQPlot(w->CurrentScreen()); }},
            {"frmExStatsWorklog", [&] { return new TfrmExStatsWorklog(session.main.get()); }},
            {"frmViewPlot", [&] { return new TfrmViewPlot(session.main.get()); }},
            {"frmSpinSetupDlg", [&] { return new TfrmSpinSetupDlg(&spin, session.main.get()); }},
        };
        for (const auto& [name, make] : made) {
            std::unique_ptr<QDialog> d(make());
            d->show();
            d->activateWindow();
            QVERIFY2(QTest::qWaitForWindowActive(d.get(), test::kPatienceMs), qPrintable(name));
            tryEveryPage(name, d.get());
            d->reject();
        }
        QVERIFY2(wizardSteps.size() >= 2, qPrintable("wizard pages tried: " + wizardSteps.join(", ")));
        QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults, listed above").arg(faults.size())));
    }

    // The import preview of a text file from File > Open, and Variable Parameters from the
    // univariate screen's "Optional Parameters" link, reached by Tab and followed by Space.
    void importPreviewAndVariableParametersByKeyboard() {
        const QString csv = dir.filePath("process.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream out(&f);
            out << "Lot,Temp,Pressure\n";
            for (int r = 0; r < 30; ++r) out << 100 + r / 10 << ',' << 180 + r % 7 << ',' << 2.5 + 0.1 * (r % 5) << '\n';
        }
        TfrmKorbForm* w = nullptr;
        QVERIFY(test::whileModal("frmImportData", [&] { w = session.openFromMenu(csv, 1); }, [&](QWidget& d) {
            tryWindow("frmImportData", &d);
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        test::writeVariablesKbf(dir.filePath("univ.kbf"));
        w = session.openFromMenu(dir.filePath("univ.kbf"));
        QVERIFY(w);
        session.main->findChild<QAction*>("dxlViewScreens3")->trigger();
        QWidget* screen = w->CurrentScreen();
        session.main->activateWindow();
        QApplication::setActiveWindow(session.main.get());
        auto* variable = screen->findChild<QComboBox*>("cbxCUVariables");
        QVERIFY(variable && variable->count() > 0);
        variable->setFocus(Qt::TabFocusReason);
        QTest::keyClick(variable, Qt::Key_Down);  // the first variable: its parameters are offered
        auto* link = screen->findChild<QLabel*>("lblInfo");
        QVERIFY(link && link->isVisible());
        // By Tab from the variable box to the link, as a user gets there.
        for (int i = 0; i < 5 && QApplication::focusWidget() != link; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        QVERIFY(test::whileModal("frmVarParams", [&] { QTest::keyClick(link, Qt::Key_Space); }, [&](QWidget& d) {
            tryWindow("frmVarParams", &d);
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults, listed above").arg(faults.size())));
    }

    // The typed grids' keys: a letter starts an editor only where the grid edits by typing and
    // never searches the rows; Tab from an open editor keeps the text and leaves the grid, Shift+Tab
    // goes back; the arrows move between cells and stop at the last one (no wrap).
    void typedGridsKeepTheirKeysOnly() {
        test::writeVariablesKbf(dir.filePath("design.kbf"));
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("design.kbf"));
        QVERIFY(w);
        QVERIFY(test::whileModal("frmDataDesign", [&] { session.main->Action("actDataDesign")->trigger(); }, [&](QWidget& d) {
            QApplication::setActiveWindow(&d);
            auto* grid = d.findChild<QTableWidget*>("agrdFields");
            QVERIFY(grid);
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentCell(1, 1);  // the second field's name
            QTest::keyClicks(grid, "Z");  // typed: an editor opens with it
            QVERIFY(QApplication::focusWidget() != grid && grid->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), "ed");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(grid->item(1, 1)->text(), QString("Zed"));
            QCOMPARE(QApplication::focusWidget()->objectName(), QString("btnNewField"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), grid);
            // The last cell of the last row: Right and Down stay there.
            grid->setCurrentCell(grid->rowCount() - 1, grid->columnCount() - 1);
            QTest::keyClick(grid, Qt::Key_Right);
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(grid->currentRow(), grid->rowCount() - 1);
            QCOMPARE(grid->currentColumn(), grid->columnCount() - 1);
            QTest::keyClick(grid, Qt::Key_Up);
            QCOMPARE(grid->currentRow(), grid->rowCount() - 2);
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        const QString csv = dir.filePath("letters.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
            f.write("Name,Value\nalpha,1\nbeta,2\nbravo,3\ngamma,4\n");
        }
        QVERIFY(test::whileModal("frmImportData", [&] { session.openFromMenu(csv, 1); }, [&](QWidget& d) {
            QApplication::setActiveWindow(&d);
            auto* grid = d.findChild<QTableView*>("agrdImport");
            QVERIFY(grid);
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            // "b" would search the rows and land on "beta"; here it does nothing.
            QTest::keyClick(grid, Qt::Key_B);
            QCOMPARE(grid->currentIndex().row(), 0);
            QCOMPARE(QApplication::focusWidget(), grid);
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(grid->currentIndex().row(), 1);
            QTest::keyClick(grid, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != grid);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), grid);
            QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(QApplication::focusWidget() != grid);
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
    }

    // The expression builder from Data Design's grid, by keys alone: a letter opens the
    // expression's editor, Ctrl+Enter the builder (the editor's "..." button is no stop of the
    // Tab order), whose own window is then tried.
    void expressionBuilderFromDataDesign() {
        test::writeVariablesKbf(dir.filePath("builder.kbf"));
        QVERIFY(session.openFromMenu(dir.filePath("builder.kbf")));
        bool built = false;
        QVERIFY(test::whileModal("frmDataDesign", [&] { session.main->Action("actDataDesign")->trigger(); }, [&](QWidget& d) {
            QApplication::setActiveWindow(&d);
            auto* grid = d.findChild<QTableWidget*>("agrdFields");
            QVERIFY(grid);
            int expression = -1;
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->horizontalHeaderItem(c) && grid->horizontalHeaderItem(c)->text().contains("Expression")) expression = c;
            QVERIFY(expression >= 0);
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentCell(1, expression);
            QTest::keyClicks(grid, "T");
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(editor && editor != grid && grid->isAncestorOf(editor));
            built = test::whileModal("frmExprBuilder", [&] { QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier); },
                                     [&](QWidget& b) {
                                         tryWindow("frmExprBuilder", &b);
                                         QTest::keyClick(&b, Qt::Key_Escape);
                                     });
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        QVERIFY(built);
        QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults, listed above").arg(faults.size())));
    }

    // The table of windows with grids holds: each of its windows showed its grid (and every grid
    // met had its key, checked window by window above). Runs after the walks over every window.
    void windowsWithGridsAsTabled() {
        QStringList missing;
        for (const auto& [window, grid] : kWindowsWithGrids)
            if (!gridWindows.contains(window + "/" + grid)) missing << window + "/" + grid;
        QVERIFY2(missing.isEmpty(), qPrintable("not met: " + missing.join(", ") + "; met: " +
                                               QStringList(gridWindows.begin(), gridWindows.end()).join(", ")));
    }

    // The table of tabbed dialogs holds: each of its dialogs was met with its pages on tabs (and
    // turned them by keys, checked window by window above). Runs after the walks.
    void tabbedDialogsAsTabled() {
        QStringList missing;
        for (const QString& d : kTabbedDialogs)
            if (!tabbedWindows.contains(d)) missing << d;
        QStringList met(tabbedWindows.begin(), tabbedWindows.end());
        met.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("not met: " + missing.join(", ") + "; met: " + met.join(", ")));
        QCOMPARE(met.size(), kTabbedDialogs.size());
    }

    // A screen's result table is one stop of the Tab order: Tab and Shift+Tab leave it.
    void resultTablesLeaveByTab() {
        QDialog d;
        auto* before = new QPushButton("Before", &d);
        auto* table = new StringGrid(&d);
        auto* after = new QPushButton("After", &d);
        auto* lay = new QVBoxLayout(&d);
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(table), static_cast<QWidget*>(after)})
            lay->addWidget(w);
        table->setDimensions(3, 3);
        d.show();
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d, test::kPatienceMs));
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // Ctrl+Tab and Ctrl+Shift+Tab turn Settings' pages from its buttons as from its pages.
    void settingsPagesByCtrlTab() {
        auto* d = new TfrmOptions(session.main.get());
        d->show();
        QApplication::setActiveWindow(d);
        QVERIFY(QTest::qWaitForWindowActive(d, test::kPatienceMs));
        QCOMPARE(d->pgctrlOptions->currentIndex(), 0);
        d->btnOk->setFocus(Qt::TabFocusReason);
        QTest::keyClick(d->btnOk, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(d->pgctrlOptions->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(d->pgctrlOptions->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(d->pgctrlOptions->currentIndex(), 1);
        // From the first page back to the last.
        d->pgctrlOptions->setCurrentIndex(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(d->pgctrlOptions->currentIndex(), d->pgctrlOptions->count() - 1);
        delete d;
    }
};

QTEST_MAIN(KeyboardTest)
#include "Keyboard_test.moc"
