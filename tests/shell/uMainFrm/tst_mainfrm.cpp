// The main window tried as a user would: start, open a data file from the menu and the recent
// list, enabling with and without a data window, the status bar, the window layouts, Save HTML,
// Send Mail, help, and shutdown with its registry values.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <stdexcept>

#include "MainFixture.h"
#include "ScopedCommandHook.h"
#include "ScopedPrompter.h"
#include "platform/ui/BusyGuard.h"
#include "platform/rtl/Errors.h"
#include "platform/ui/HtmlViewer.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uFileOptions.h"
#include "shell/uFormMan.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uOLE_App.h"
#include "shell/uScreenRegistry.h"
#include "Patience.h"

using namespace korb;

namespace {
// Actions that must be disabled while no data window is open and enabled once one is, checked in
// both states by enablingWithoutAndWithADataWindow.
const char* const kNeedsWindow[] = {
    "actFileSave", "actFileSaveAs", "actFileClose", "actFileExport", "actFileSettings",
    "actFileSendMail", "actDataDesign", "actDataFilter", "actDataSort", "actDataTranspose",
    "actDataHideFields", "actDataRecordsShow", "actDataRecordsShowAll", "actDataWatchList",
    "actDataVarGroups", "actViewWorklog", "actNormalTest", "actMannKendallTest",
    "actGroupCompareTest", "actSurfacePlots", "actToolsCorrelogram", "GraphicsAllByObsAction",
    "GraphicsSelXYAction", "actFileAppendExternal", "actFileAppendKorbinet"};
// Actions enabled whatever the window count; ODBC import, preview and Remove Filter are checked on
// their own because they depend on more than an open window.
const char* const kAlways[] = {"actFileNew", "actFileOpen", "actFilePrinterSetup", "actFileExit",
                               "actToolsAppDefaults", "actHelpContents", "actHelpTopic",
                               "actHelpAbout", "actFileImportHistorian", "actViewTBScreens"};
}  // namespace

// Each test builds its own TfrmMain on store_, so settings written by one test never reach
// another; init and cleanup install and remove the shared prompter and ODBC check around every
// test.
class TestMainFrm : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test: a fresh scripted prompter, a freshly written five-row sample file,
    // an empty settings store, and an ODBC check that reports no driver manager.
    void init() {
        // A new seam each test gives each test an empty script of answers, messages and requests.
        seam_.emplace();
        script_ = seam_->get();
        QVERIFY(dir_.isValid());
        kbf_ = dir_.filePath("Sample Data.kbf");
        // Written anew before each test, so a test that changes or saves the file cannot affect
        // the next one.
        test::writeSampleKbf(kbf_);
        store_ = std::make_unique<MemorySettingsStore>();
        // The current check is kept before it is replaced, so what cleanup puts back is the check
        // that was there before this test.
        odbc_.emplace(TfrmMain::OdbcCheck());
        TfrmMain::OdbcCheck() = [] { return false; };
    }
    // Undoes init in reverse: the ODBC check comes back first, then the shared prompter pointer is
    // dropped before the seam that installed it.
    void cleanup() {
        odbc_.reset();
        script_.reset();
        seam_.reset();
    }

    void enablingWithoutAndWithADataWindow() {
        TfrmMain m(store_.get());
        m.show();
        // With no data window every listed action must be off and every always-on action on.
        for (const char* n : kNeedsWindow) QVERIFY2(!m.Action(n)->isEnabled(), n);
        for (const char* n : kAlways) QVERIFY2(m.Action(n)->isEnabled(), n);
        QVERIFY(!m.Action("actFileImportODBC")->isEnabled());  // no driver manager
        // F1 without a data window: the help contents (missing here, so the message).
        m.Action("actHelpTopic")->trigger();
        QVERIFY(script_->messages().last().startsWith("The help pages of Korbinet were not found"));

        // Queues the answer for the next file dialog: the sample path chosen under filter index 4.
        script_->answerFile(kbf_, 4);
        m.Action("actFileOpen")->trigger();
        QCOMPARE(script_->requests().back().file.filterIndex, 4);  // the data-file filter first
        QCOMPARE(m.DataWindows().size(), 1);
        // Enabling is refreshed explicitly so the checks below see the state with the new window.
        m.updateActions();
        for (const char* n : kNeedsWindow) QVERIFY2(m.Action(n)->isEnabled(), n);
        // The data entry screen is current: no data preview toggle there.
        QVERIFY(!m.Action("actDataPreview")->isEnabled());
        // No filter has been applied yet, so Remove Filter stays off.
        QVERIFY(!m.Action("actDataFilterDelete")->isEnabled());
        // Copy carries no shortcut here, while Ctrl+W and Ctrl+H belong to the worklog and
        // hide-rows commands.
        QCOMPARE(m.Action("actEditCopy")->shortcut(), QKeySequence());
        QCOMPARE(m.Action("AddToWorklogAction")->shortcut(), QKeySequence("Ctrl+W"));
        QCOMPARE(m.Action("actZelDataHideRows")->shortcut(), QKeySequence("Ctrl+H"));
        QCOMPARE(m.Action("actHelpTopic")->shortcut(), QKeySequence(Qt::Key_F1));
    }

    void openingByMenuRecentAndErrors() {
        TfrmMain m(store_.get());
        m.show();
        // Opening by path also puts the path at the front of the recent list, which the next two
        // checks rely on.
        m.OpenFile(kbf_, 4);
        QCOMPARE(m.DataWindows().size(), 1);
        QCOMPARE(m.DataWindows().first()->FileName(), kbf_);
        QCOMPARE(m.RecentFiles().Items().front(), kbf_.toStdString());
        // Reopening a file that is open shows its window instead of loading it twice.
        m.ReopenClick(0);
        QCOMPARE(m.DataWindows().size(), 1);
        // A path that does not exist, and a folder.
        for (const QString& bad : {dir_.filePath("none.kbf"), dir_.path()}) {
            // Cleared for each bad path so the message compared is that path's alone.
            script_->clear();
            m.OpenFile(bad, 5);
            QCOMPARE(script_->messages(), QStringList{"Unable to open file."});
        }
        QCOMPARE(m.DataWindows().size(), 1);
        // A missing recent file: the question, and Yes removes it.
        const QString gone = dir_.filePath("gone.kbf");
        // The missing path goes to the front, making it entry 0 and the list two long; answering
        // Yes takes it back to one.
        m.AddRecentFile(gone);
        script_->clear();
        script_->answer(ModalResult::Yes);
        m.ReopenClick(0);
        QCOMPARE(script_->messages(),
                 QStringList{"The selected file cannot be found. Remove it from the list?"});
        QCOMPARE(m.RecentFiles().Items().size(), 1u);
        // The Recent menu holds the entries as paths.
        QCOMPARE(m.RecentMenu()->actions().size(), 1);
        QCOMPARE(m.RecentMenu()->actions().first()->text(), kbf_);
        // An extension without an import hook cannot be opened here.
        QFile txt(dir_.filePath("a.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.close();
        QString importPath;
        int importIndex = 0;
        {
            // The previous hook returns when this block ends, so the lambda that captures the two
            // locals is never left installed.
            const test::RestoreOnExit importHook(TfrmMain::ImportFileHook());
            TfrmMain::ImportFileHook() = [&](TfrmMain&, const QString& p, int i) { importPath = p; importIndex = i; };
            m.OpenFile(dir_.filePath("a.txt"), 1);
        }
        QCOMPARE(importPath, dir_.filePath("a.txt"));
        QCOMPARE(importIndex, 1);
    }

    void statusBarHintsProgressAndPanels() {
        TfrmMain m(store_.get());
        m.show();
        // The same event a hovered menu item sends; its text lands in panel 0 and the bar's
        // temporary message stays empty.
        QStatusTipEvent tip("Open a new data file");
        QApplication::sendEvent(&m, &tip);
        QCOMPARE(static_cast<QLabel*>(m.StatusPanel(0))->text(), QString("Open a new data file"));
        QVERIFY(m.statusBar()->currentMessage().isEmpty());
        QCOMPARE(m.StatusPanel(0)->width(), 275);
        // The date and time: 140 pixels wide, or wider when the whole text needs it.
        const auto* clock = static_cast<QLabel*>(m.StatusPanel(4));
        QVERIFY(!clock->text().isEmpty());
        QVERIFY(clock->width() >= 140);
        QVERIFY(clock->width() >= clock->fontMetrics().horizontalAdvance(clock->text()));
        QVERIFY(m.ProgressBar()->isHidden());
        // A fraction of 0.456 shows as 45, not 46, and 0.4599 shows as 45 as well.
        m.SetProgress(0.456);
        QVERIFY(!m.ProgressBar()->isHidden());
        QCOMPARE(m.ProgressBar()->value(), 45);
        m.SetProgress(0.4599);
        QCOMPARE(m.ProgressBar()->value(), 45);  // the same value shown (TProgressState decides)
        // Zero progress hides the bar again.
        m.SetProgress(0);
        QVERIFY(m.ProgressBar()->isHidden());
        m.SetStatusText("Building");
        QCOMPARE(static_cast<QLabel*>(m.StatusPanel(5))->text(), QString("Building"));
        // Seven toolbars exist, and the window toolbar starts hidden.
        QCOMPARE(m.Toolbars().size(), 7);
        QVERIFY(m.findChild<QToolBar*>("tbWindow")->isHidden());
    }

    void windowListAndLayouts() {
        TfrmMain m(store_.get());
        m.resize(1000, 700);
        m.show();
        const QString second = dir_.filePath("second.kbf");
        // A second file with three rows, so two data windows are open for the layouts.
        test::writeSampleKbf(second, 3);
        m.OpenFile(kbf_, 4);
        m.OpenFile(second, 4);
        QCOMPARE(m.DataWindows().size(), 2);
        QCOMPARE(m.WindowListEntries().size(), 2);
        QVERIFY(m.WindowListEntries()[1].contains("second.kbf"));
        // Side by side: for a viewport w wide and h high the first window takes x 0, width w/2,
        // full height, and the second starts at x = w/2.
        m.TileVertically();
        const auto subs = m.MdiArea()->subWindowList(QMdiArea::CreationOrder);
        const int half = m.MdiArea()->viewport()->width() / 2;
        QCOMPARE(subs[0]->geometry(), QRect(0, 0, half, m.MdiArea()->viewport()->height()));
        QCOMPARE(subs[1]->geometry().x(), half);
        // Stacked: the second window starts at y = h/2 and spans the full width.
        m.TileHorizontally();
        QCOMPARE(subs[1]->geometry().y(), m.MdiArea()->viewport()->height() / 2);
        QCOMPARE(subs[1]->geometry().width(), m.MdiArea()->viewport()->width());
        // Index 0 of the window list is the first file opened, and clicking it makes that window
        // active.
        m.WindowListClick(0);
        QCOMPARE(m.ActiveDataWindow(), m.DataWindows()[0]);
    }

    void saveHtmlAndSendMail() {
        TfrmMain m(store_.get());
        m.show();
        m.OpenFile(kbf_, 4);
        TfrmKorbForm* w = m.ActiveDataWindow();
        QVERIFY(w);
        // A viewer inside the data window's client panel; Save HTML and Copy enable only while it
        // holds focus.
        auto* viewer = new HtmlViewer(w->ClientPanel());
        viewer->setLines(QStringList{"<html>", "<p>caf\u00e9 &amp; more</p>", "</html>"});
        viewer->show();
        viewer->setFocus();
        // The offscreen platform needs the main window made active before focus can reach the
        // viewer.
        QApplication::setActiveWindow(&m);
        KORB_TRY_VERIFY(QApplication::focusWidget() == viewer);
        m.updateActions();
        QVERIFY(m.Action("actEditSaveHTML")->isEnabled());
        QVERIFY(m.Action("actEditCopy")->isEnabled());
        // The answer has no extension; the save adds .htm, which is why report.htm is read back
        // below.
        script_->answerFile(dir_.filePath("report"));
        m.Action("actEditSaveHTML")->trigger();
        const FileDialogRequest& r = script_->requests().back().file;
        QCOMPARE(r.filter, QString("HTML files (*.htm)|*.htm;*.html"));
        QFile saved(dir_.filePath("report.htm"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Lines are joined with CRLF and no line break after the last, and the accented letter is
        // written as one byte.
        QCOMPARE(saved.readAll(), QByteArray("<html>\r\n<p>caf\xe9 &amp; more</p>\r\n</html>"));
        // Writing into a folder that does not exist fails with the message.
        script_->clear();
        // A path inside a folder that does not exist makes the write fail.
        script_->answerFile(dir_.filePath("no/such/folder/x.htm"));
        m.Action("actEditSaveHTML")->trigger();
        QCOMPARE(script_->messages(), QStringList{"Unable to save file."});

        // Send Mail: an unmodified file goes as an argument vector.
        script_->clear();
        // An unmodified file needs no question: one process is started, xdg-email with --attach
        // and the file path.
        m.Action("actFileSendMail")->trigger();
        QCOMPARE(script_->processes().size(), size_t(1));
        QCOMPARE(script_->processes()[0].program, QString("xdg-email"));
        QCOMPARE(script_->processes()[0].arguments, (QStringList{"--attach", kbf_}));
        QCOMPARE(script_->messages(), QStringList());
        // No mail program could be started: the user is told which file to attach.
        script_->clear();
        // The next start fails; the result is set back at once so later sends start normally.
        script_->setStartResult(false);
        m.Action("actFileSendMail")->trigger();
        script_->setStartResult(true);
        QCOMPARE(script_->messages(),
                 QStringList{"No mail program was found to send the file. It is the file " +
                             QDir::toNativeSeparators(kbf_) + "; attach it to a mail by hand."});
        // Modified and the question answered No: nothing is sent.
        w->SetModified(true);
        script_->clear();
        // Answering No sends nothing; clear() leaves the process log, so the two entries are the
        // earlier send and the failed start.
        script_->answer(ModalResult::No);
        m.Action("actFileSendMail")->trigger();
        QCOMPARE(script_->messages(),
                 QStringList{"You must save the file before sending it. Do you want to do this now?"});
        QCOMPARE(script_->processes().size(), size_t(2));
        w->SetModified(false);
    }

    void commandHooksRunTheirWork() {
        TfrmMain m(store_.get());
        m.show();
        m.OpenFile(kbf_, 4);
        int transposed = 0, before = 0;
        // A scoped hook installs its function on an action for its lifetime; a null function
        // leaves the action with no work.
        const test::ScopedCommandHook first("actDataTranspose", [&](TfrmMain&) { ++before; });
        const test::ScopedCommandHook watchList("actDataWatchList", nullptr);
        {
            // The inner hook replaces the outer one until this block ends, so one trigger counts
            // transposed and not before.
            const test::ScopedCommandHook transpose("actDataTranspose", [&](TfrmMain&) { ++transposed; });
            m.Action("actDataTranspose")->trigger();
            m.Action("actDataWatchList")->trigger();  // no hook: nothing happens
        }
        QCOMPARE(transposed, 1);
        QCOMPARE(before, 0);
        // The hook it replaced is connected again.
        m.Action("actDataTranspose")->trigger();
        QCOMPARE(transposed, 1);
        QCOMPARE(before, 1);
    }

    // A command that fails, from the menus or from the favourites, shows its error in a box and
    // the window goes on: the next command runs.
    void failingCommandsShowTheirError_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("hooked command") << "actDataTranspose";
        QTest::newRow("data command") << "actDataSort";
        QTest::newRow("favourite") << "dxlFileOdbcFavorites0";
    }
    void failingCommandsShowTheirError() {
        QFETCH(QString, item);
        // One favourite labelled Plant gives the favourites list its first item,
        // dxlFileOdbcFavorites0.
        store_->writeString("\\Software\\Brevandor Tech\\Korbinet\\ODBC\\Favorites\\Fav1", "Label", "Plant");
        const test::RestoreOnExit favourites(TfrmMain::OpenFavoriteHook());
        // Every path throws the same text; the box shows it with a full stop added and the error
        // kind.
        const auto fail = [] { throw std::runtime_error("The data source is not there"); };
        TfrmMain::OpenFavoriteHook() = [&](TfrmMain&, int) { fail(); };
        const test::ScopedCommandHook transpose("actDataTranspose", [&](TfrmMain&) { fail(); });
        const test::ScopedCommandHook sort("actDataSort", [&](TfrmMain&) { fail(); });
        TfrmMain m(store_.get());
        m.show();
        m.OpenFile(kbf_, 4);
        auto* action = m.findChild<QAction*>(item);
        QVERIFY(action && action->isEnabled());
        action->trigger();
        QCOMPARE(script_->messages(), QStringList{"The data source is not there."});
        QCOMPARE(script_->requests().back().msgKind, MsgKind::Error);
        int worked = 0;
        // A hook installed after the failure still runs once, showing the window handles commands
        // after the error box.
        const test::ScopedCommandHook watchList("actDataWatchList", [&](TfrmMain&) { ++worked; });
        m.Action("actDataWatchList")->trigger();
        QCOMPARE(worked, 1);
    }

    void helpOpensPagesAsFileUrls() {
        const QString help = dir_.filePath("help");
        QDir().mkpath(help);
        QFile page(help + "/3.html");
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        store_->writeString(kMainRegistryKey, "HelpFilePath", help.toStdString());
        TfrmMain m(store_.get());
        m.ShowHelpContext(3);
        const QList<QUrl>& urls = script_->urls();
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls[0], QUrl::fromLocalFile(help + "/3.html"));
        QVERIFY(urls[0].isLocalFile());
    }

    // The window is closed and destroyed inside the block, so the values it writes on shutdown are
    // in the store before they are read.
    void shutdownWritesTheMainKeyAndClosesWindows() {
        {
            TfrmMain m(store_.get());
            m.show();
            m.OpenFile(kbf_, 4);
            QVERIFY(m.close());
            QCOMPARE(m.DataWindows().size(), 0);
        }
        // One recent file was opened, so the count is 1 and entry 0 is its path; the window width
        // and side bar are written too.
        QCOMPARE(store_->readInteger(kMainRegistryKey, "MRUCount"), 1);
        QCOMPARE(store_->readString(kMainRegistryKey, "MRUFile0"), kbf_.toStdString());
        QVERIFY(store_->readInteger(kMainRegistryKey, "Width").has_value());
        QVERIFY(store_->readInteger(kMainRegistryKey, "SideBar").has_value());
        // The next start reads them back; a broken toolbar layout keeps the design.
        store_->writeString("\\Software\\Brevandor Tech\\Korbinet\\ToolbarsV5", "State", "not a layout");
        TfrmMain again(store_.get());
        QCOMPARE(again.RecentFiles().Items().front(), kbf_.toStdString());
        QCOMPARE(again.Toolbars().size(), 7);
    }

    void aModifiedWindowThatRefusesKeepsTheApplicationOpen() {
        TfrmMain m(store_.get());
        m.show();
        m.OpenFile(kbf_, 4);
        m.DataWindows().first()->SetModified(true);
        // Cancel to the save question refuses the close, and the data window stays open.
        script_->answer(ModalResult::Cancel);
        QVERIFY(!m.close());
        QCOMPARE(m.DataWindows().size(), 1);
        QVERIFY(script_->messages().first().startsWith("The file '"));
        // Cleared so the window closes without a question when the test ends.
        m.DataWindows().first()->SetModified(false);
    }

    void hideRowsHidesTheSelectedRecords() {
        TfrmMain m(store_.get());
        m.show();
        m.OpenFile(kbf_, 4);
        TfrmKorbForm* w = m.ActiveDataWindow();
        QVERIFY(w && w->CurrentScreen());
        auto* grid = w->CurrentScreen()->findChild<TDataGrid*>();
        QVERIFY(grid);
        QApplication::setActiveWindow(&m);
        grid->setFocus();
        KORB_TRY_VERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
        // Cells in rows 1 and 3 are selected; hiding works on their rows, taking five records down
        // to three.
        grid->selectionModel()->select(grid->model()->index(1, 1), QItemSelectionModel::Select);
        grid->selectionModel()->select(grid->model()->index(3, 1), QItemSelectionModel::Select);
        m.updateActions();
        QVERIFY(m.Action("actZelDataHideRows")->isEnabled());
        w->SetModified(false);
        m.Action("actZelDataHideRows")->trigger();
        QCOMPARE(script_->messages(), QStringList{"2 row(s) hidden"});
        QCOMPARE(w->sdsMain().RecordCount(), 3);
        QVERIFY(w->Modified());
        QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
        w->SetModified(false);
    }

    // Dates typed year first into a date column of the grid are dates, whatever the locale's
    // own order; one that does not exist is refused with the run time's message.
    void yearFirstDatesTypedIntoTheGrid() {
        const QString path = dir_.filePath("dates.kbf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/io/export/sample.kbf", path));
        // Made writable, so the copy can be changed even if the test data it came from is
        // read-only.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        TfrmMain m(store_.get());
        m.show();
        QApplication::setActiveWindow(&m);
        script_->answerFile(path, 4);
        // The file keeps a hidden record: its settings question is answered with its defaults.
        script_->onDialog<TfrmFileOptions>([](TfrmFileOptions&) {});
        m.Action("actFileOpen")->trigger();
        TfrmKorbForm* w = m.ActiveDataWindow();
        QVERIFY(w && w->CurrentScreen());
        auto* grid = w->CurrentScreen()->findChild<TDataGrid*>();
        QVERIFY(grid);
        auto* model = grid->dataModel();
        const int made = model->columnOfField("Made");
        // The Made column must exist and must not be the first column.
        QVERIFY(made > 0);
        const auto typeInto = [&](int row, const QString& text) {
            const QModelIndex at = model->index(row, made);
            static_cast<QAbstractItemView*>(grid)->scrollTo(at);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
            QCOMPARE(grid->currentIndex(), at);
            // The first key opens the cell's editor and the rest go to it; moving down to the
            // next record ends the edit and posts it.
            QTest::keyClicks(grid, text.left(1));
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(editor && editor != grid);
            QTest::keyClicks(editor, text.mid(1));
            // Moving down ends the edit and posts the record, so the value shown below is the
            // stored one.
            QTest::keyClick(grid, Qt::Key_Down);
        };
        struct Case {
            int row;
            QString typed, shown;
        } cases[] = {
            {2, "2024-01-31 13:45:00", "1/31/2024 1:45:00 PM"},  // into a blank cell
            {0, "2023-06-05", "6/5/2023"},
            {1, "2020-02-29T08:00:05", "2/29/2020 8:00:05 AM"},
        };
        for (const Case& c : cases) {
            typeInto(c.row, c.typed);
            QCOMPARE(model->data(model->index(c.row, made)).toString(), c.shown);
        }
        QVERIFY(script_->messages().isEmpty());
        // 2023 is not a leap year, so February 29 is refused; the message may come after the key,
        // hence the retrying compare.
        typeInto(0, "2023-02-29");
        KORB_TRY_COMPARE(script_->messages().value(0), QString("'2023-02-29' is not a valid date and time"));
        w->SetModified(false);
    }

    void nothingClosesWhileWorkRuns() {
        TfrmMain m(store_.get());
        m.show();
        {
            // While a guard is alive the main window refuses to close; once it goes the same close
            // succeeds.
            BusyGuard busy;
            QVERIFY(!m.close());
        }
        QVERIFY(m.close());
    }

    void aTransposedDataSetGetsTheNextUntitledNumber() {
        TfrmMain m(store_.get());
        m.show();
        m.OpenFile(kbf_, 4);
        const int before = m.NewWindowCount();
        TStatDataSet other;
        // A data set with no file opens in a new window and takes the next untitled number.
        m.OpenDataSet(other);
        QCOMPARE(m.NewWindowCount(), before + 1);
        QCOMPARE(m.DataWindows().size(), 2);
    }

    void newWindowRunsTheDataDesignAndCountsUntitled() {
        TfrmMain m(store_.get());
        m.show();
        int designs = 0;
        {
            const test::RestoreOnExit design(DataCommandHooks().DataDesign);
            // Each New runs the data design once; after two, the count is 2 and the last window is
            // Untitled2.
            DataCommandHooks().DataDesign = [&](TfrmKorbForm&) { ++designs; };
            m.Action("actFileNew")->trigger();
            m.Action("actFileNew")->trigger();
        }
        QCOMPARE(designs, 2);
        QCOMPARE(m.NewWindowCount(), 2);
        QCOMPARE(m.DataWindows().last()->Title, QString("Untitled2"));
    }

    void quickChartsSelectTheChartsScreenThenItsChartType() {
        // A stand-in for the charts-and-graphs screen with its two chart-type buttons.
        struct Graphs : TKorbinetChildForm {
            // Two radio buttons under the names the quick-chart commands look for, each recording
            // its click.
            explicit Graphs(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
                for (const char* n : {"rbtnChartType5", "rbtnChartType6"}) {
                    auto* b = new QRadioButton(n, this);
                    b->setObjectName(n);
                    connect(b, &QRadioButton::clicked, this, [this, n] { clicked << n; });
                }
            }
            void DataSetChanged() override {}
            QStringList clicked;
        };
        // Registered for this test only: whatever was there before comes back at its end.
        struct StandIn {
            // RegisterScreenClass hands back the factory it replaces; the destructor registers
            // that one again when the test ends.
            TScreenFactory previous = RegisterScreenClass(
                "TfrmGeneralGraphs", [](TfrmKorbForm* owner) -> TKorbinetChildForm* { return new Graphs(owner); });
            ~StandIn() { RegisterScreenClass("TfrmGeneralGraphs", std::move(previous)); }
        } standIn;
        TfrmMain m(store_.get());
        m.show();
        m.OpenFile(kbf_, 4);
        TfrmKorbForm* w = m.ActiveDataWindow();
        // The first trigger only selects the charts screen; the second clicks type 6, and the
        // All-by-observation command then clicks type 5.
        m.Action("GraphicsSelXYAction")->trigger();
        QCOMPARE(w->CurrentScreenIndex(), int(scrGeneralGraphs));
        auto* graphs = static_cast<Graphs*>(w->CurrentScreen());
        QVERIFY(graphs->clicked.isEmpty());  // the first click only selects the screen
        m.Action("GraphicsSelXYAction")->trigger();
        m.Action("GraphicsAllByObsAction")->trigger();
        QCOMPARE(graphs->clicked, (QStringList{"rbtnChartType6", "rbtnChartType5"}));
        QVERIFY(graphs->findChild<QRadioButton*>("rbtnChartType5")->isChecked());
    }

    // An automation call that fails leaves the queue running: its error is shown in the program's
    // own characters, and the calls after it run, also one that arrives later.
    void anAutomationCallThatFailsLeavesTheQueueRunning() {
        TfrmMain m(store_.get());
        QStringList ran;
        const test::RestoreOnExit hook(TfrmMain::ImportXmlTextHook());
        TfrmMain::ImportXmlTextHook() = [&](TfrmMain&, const QString& text) {
            ran << text;
            if (text == "first") throw Exception("Caf\xe9 refused");  // Windows-1252
        };
        // Calls made through TApp are queued and run later, which is why the results are awaited
        // with retrying checks.
        TApp app(m);
        app.ImportFromXML("first", 2);
        app.ImportFromXML("second", 2);
        KORB_TRY_COMPARE(ran, (QStringList{"first", "second"}));
        // The exception text, in the program's own characters, shows as the same letters in
        // Unicode with a full stop added.
        QCOMPARE(script_->messages(), QStringList{QString::fromUtf8("Caf\u00e9 refused.")});
        // A call made after the failure and after the queue has emptied still runs.
        app.ImportFromXML("third", 2);
        KORB_TRY_COMPARE(ran.size(), 3);
    }

private:
    // Optional so init can build a fresh seam for each test and cleanup can drop it.
    std::optional<test::ScopedPrompter> seam_;
    std::shared_ptr<ScriptedPrompter> script_;
    // Holds the ODBC check that was there before init replaced it, until cleanup.
    std::optional<test::RestoreOnExit<std::function<bool()>>> odbc_;
    std::unique_ptr<MemorySettingsStore> store_;
    // One folder for the whole run; init writes the sample file in it anew before each test.
    QTemporaryDir dir_;
    QString kbf_;
};

QTEST_MAIN(TestMainFrm)
#include "tst_mainfrm.moc"
