// Commands that fail, as a user meets them: each row drives one command from the real main window
// (menus opened and items clicked with the mouse, screen buttons clicked, the open and save
// dialogs answered by a scripted prompter) into a failure it cannot avoid: a damaged file, a
// folder that does not exist. The user must see exactly one error box, with the command's own
// text, and the window must go on working. The failure must stop at the command: the program's
// application object (in place of the test framework's, see main) logs whatever its last net under
// the event loop catches, and nothing may reach that log.
#include <QAbstractButton>
#include <cerrno>
#include <cstring>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QtTest>

#include "../newuser/NewUserFixture.h"
#include "MainWindowSession.h"
#include "app/Registrations.h"
#include "io/uExport.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Application.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "UnguardedLog.h"
#include "Patience.h"

using namespace korb;

namespace {

enum class Command {
    OpenDamagedFile,        // File > Open
    AppendDamagedFile,      // File > Append > Korbinet File
    ExportIntoNoFolder,     // File > Export ..., the dialog's Export button
    DamagedBaseline,        // Principal Components, Baseline tab, the file button
    ComponentsOfTooFewRecords,  // Principal Components, Calculate: the eigen solver refuses
    SaveBaselineIntoNoFolder,  // Create MvSPC Baseline, Build T² Chart, then Create Baseline
};

}  // namespace

Q_DECLARE_METATYPE(Command)

class CommandErrorsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString dataFile, nextFile, smallFile;  // 24, 6 and 3 records
    test::MainWindowSession session;
    std::shared_ptr<ScriptedPrompter> prompts;
    TfrmMain* main = nullptr;

    QString damaged(const char* name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray("\x63\x00garbage", 9));
        return path;
    }
    QString noFolder(const char* name) const { return dir.filePath(QString("no/such/folder/") + name); }

    // A click on an item of a menu shown on screen.
    static void clickItem(QMenu* menu, QAction* item) {
        KORB_TRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    // The menu bar's title `title` clicked, then the items along `path` (object names).
    void chooseFromMenu(const char* title, const QStringList& path) {
        QMenuBar* bar = main->menuBar();
        auto* menu = bar->findChild<QMenu*>(title);
        QVERIFY(menu);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        for (const QString& name : path) {
            QAction* item = nullptr;
            for (QAction* a : menu->actions())
                if (a->objectName() == name || (a->menu() && a->menu()->objectName() == name)) item = a;
            QVERIFY2(item, qPrintable(name));
            QMenu* sub = item->menu();
            clickItem(menu, item);
            if (sub) menu = sub;
        }
    }
    TfrmKorbForm* openFromMenu(const QString& path) {
        const int before = main->DataWindows().size();
        prompts->answerFile(path, 4);
        chooseFromMenu("mnuFile", {"actFileOpen"});
        return main->DataWindows().size() > before ? main->DataWindows().last() : nullptr;
    }
    void selectScreen(int row) {
        main->SideBarGroups()->setCurrentIndex(0);
        auto* general = main->SideBarGroups()->findChild<QListWidget*>("lstGeneral");
        test::clickRow(general, row);
    }
    template <class T>
    T* control(const QString& name) {
        TfrmKorbForm* w = main->ActiveDataWindow();
        T* c = w ? w->findChild<T*>(name) : nullptr;
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    // A click on the tab of a tab widget's page (the page's parent is the widget's page stack).
    static void clickTab(QWidget* page) {
        auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        QVERIFY(tabs);
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Runs the command into its failure; returns the text its box must show.
    QString failCommand(Command command) {
        switch (command) {
            case Command::OpenDamagedFile:
                openFromMenu(damaged("broken.kbf"));
                return "Unknown file tag.";
            case Command::AppendDamagedFile:
                prompts->answerFile(damaged("broken.kbf"));
                chooseFromMenu("mnuFile", {"mnuFileAppend", "actFileAppendKorbinet"});
                return "Unable to load the file.";
            case Command::ExportIntoNoFolder: {
                const QString target = noFolder("out.wks");
                bool stayed = false;
                // The export dialog is modal: it is worked while the menu command waits for it.
                QTimer::singleShot(0, this, [&] {
                    auto* d = qobject_cast<TfrmExportData*>(QApplication::activeModalWidget());
                    if (!d) return;
                    click(d->findChild<QAbstractButton*>("rbtnLotus"));
                    auto* name = d->findChild<QLineEdit*>("fneFilename");
                    name->clear();
                    QTest::keyClicks(name, target);
                    click(d->findChild<QAbstractButton*>("btnExport"));
                    stayed = d->isVisible();  // a failed export keeps the dialog
                    click(d->findChild<QAbstractButton*>("btnCancel"));
                });
                chooseFromMenu("mnuFile", {"actFileExport"});
                if (!stayed) return "the export dialog closed on a failed export";
                return "Error occurred exporting file (Cannot create file \"" + target +
                       "\". " + QString::fromLocal8Bit(std::strerror(ENOENT)) + ").";
            }
            case Command::DamagedBaseline: {
                selectScreen(scrPrincipalComp);
                clickTab(control<QWidget>("tsBaseline"));
                prompts->answerFile(damaged("broken.kpf"));
                click(control<QAbstractButton>("afneBaselineButton"));
                // The damaged file's first bytes read as a version number.
                return "Error (File format newer than currently supported (v.1634140259)) loading file.";
            }
            case Command::ComponentsOfTooFewRecords: {
                // A second window with fewer records than variables.
                if (!openFromMenu(smallFile)) return "the small file did not open";
                selectScreen(scrPrincipalComp);
                click(control<QAbstractButton>("btnExecute"));
                return "Not enough data to calculate Eigenvalues.";
            }
            case Command::SaveBaselineIntoNoFolder:
                selectScreen(scrT2Phase1);
                click(control<QAbstractButton>("bbtnT2BuildChart"));
                if (!prompts->messages().isEmpty()) return "the chart was not built";
                prompts->answerFile(noFolder("x.kpf"));
                click(control<QAbstractButton>("bbtnT2CreateControl"));
                return "Error saving the file (Cannot create file \"" + noFolder("x.kpf") +
                       "\". " + QString::fromLocal8Bit(std::strerror(ENOENT)) + ").";
        }
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY(dynamic_cast<Application*>(qApp));
        RegisterUnits();
        dataFile = dir.filePath("data.kbf");
        nextFile = dir.filePath("next.kbf");
        test::writeVariablesKbf(dataFile, 24);
        test::writeVariablesKbf(nextFile, 6);
        smallFile = dir.filePath("small.kbf");
        test::writeVariablesKbf(smallFile, 3);
    }
    void init() {
        QVERIFY(session.start(QSize(1100, 800)));
        prompts = session.prompts;
        main = session.main.get();
    }
    void cleanup() {
        main = nullptr;
        session.stop();
    }

    void aFailingCommandShowsOneBoxAndStopsThere_data() {
        QTest::addColumn<Command>("command");
        QTest::newRow("File > Open, a damaged data file") << Command::OpenDamagedFile;
        QTest::newRow("File > Append > Korbinet File, a damaged file") << Command::AppendDamagedFile;
        QTest::newRow("File > Export, into a folder that does not exist") << Command::ExportIntoNoFolder;
        QTest::newRow("Principal Components, a damaged baseline file") << Command::DamagedBaseline;
        QTest::newRow("Principal Components, Calculate on fewer records than variables")
            << Command::ComponentsOfTooFewRecords;
        QTest::newRow("Create MvSPC Baseline, saved into a folder that does not exist")
            << Command::SaveBaselineIntoNoFolder;
    }
    void aFailingCommandShowsOneBoxAndStopsThere() {
        QFETCH(Command, command);
        TfrmKorbForm* data = openFromMenu(dataFile);
        QVERIFY(data);
        QVERIFY(prompts->messages().isEmpty());
        prompts->clear();
        const test::UnguardedLog net;

        const QString shown = failCommand(command);
        QCoreApplication::processEvents();

        QCOMPARE(net.caught(), QStringList{});  // the command's guard stopped it, not the last net
        QCOMPARE(prompts->messages(), QStringList{shown});
        QCOMPARE(prompts->requests().back().msgKind, MsgKind::Error);
        QCOMPARE(BusyGuard::depth(), 0);
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // The program goes on: the window that was there is still there and the next command works.
        QVERIFY(main->DataWindows().contains(data));
        QVERIFY(!data->sdsMain().ControlsDisabled());
        prompts->clear();
        TfrmKorbForm* next = openFromMenu(nextFile);
        QVERIFY(next && next != data);
        QCOMPARE(main->ActiveDataWindow(), next);
        QCOMPARE(next->RecordCount(), 6);
        QVERIFY2(prompts->messages().isEmpty(), qPrintable(prompts->messages().join("|")));
    }
};

// The program's application object in place of the test framework's, with its last net.
int main(int argc, char** argv) {
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    CommandErrorsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CommandErrors_test.moc"
