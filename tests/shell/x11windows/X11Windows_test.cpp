// The data windows on a real X display with a window manager, where activation and stacking are
// decided as on a user's desktop (the offscreen platform activates every new window by itself).
// A process file is opened from the File menu through the import preview, the windows are
// arranged from the Window menu or by a window's own title-bar buttons, and each file opened
// afterwards must be the active window, ticked in the window list, and on top of the others.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include "X11Display.h"
#include "app/Registrations.h"
#include "io/uImport.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"

using namespace korb;

namespace {

// A process file: an ISO date, a lot and five measurements per record.
void writeProcessCsv(const QString& path, int records, int seed) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&f);
    out << "Date,Lot,Temp,Pressure,Flow,Viscosity,Yield\n";
    const QDate start(2024, 1, 1);
    for (int r = 0; r < records; ++r) {
        const double t = r + seed;
        out << start.addDays(r).toString(Qt::ISODate) << ',' << 100 + r / 25 << ','
            << QString::number(180 + 3 * std::sin(t / 7), 'f', 2) << ','
            << QString::number(2.5 + 0.1 * std::cos(t / 5), 'f', 3) << ','
            << QString::number(40 + 2 * std::sin(t / 3 + 1), 'f', 2) << ','
            << QString::number(310 + 8 * std::cos(t / 11), 'f', 1) << ','
            << QString::number(92 + std::sin(t / 13) - 0.001 * r, 'f', 3) << '\n';
    }
}

// The centre of a menu bar's or a menu's item, for a mouse click.
QPoint itemCentre(QMenuBar* bar, QAction* a) { return bar->actionGeometry(a).center(); }
QPoint itemCentre(QMenu* menu, QAction* a) { return menu->actionGeometry(a).center(); }

}  // namespace

// The real file dialog, driven by the test; every other question is scripted.
class FileDialogPrompter : public ScriptedPrompter {
public:
    FileDialogResult openFile(const FileDialogRequest& request) override {
        return QtPrompter().openFile(request);
    }
};

class X11WindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemorySettingsStore> settings;
    std::shared_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> main;
    int csvCount = 0;

    QMdiArea* area() { return main->MdiArea(); }
    QMdiSubWindow* top() {
        const QList<QMdiSubWindow*> order = area()->subWindowList(QMdiArea::StackingOrder);
        return order.isEmpty() ? nullptr : order.last();
    }

    // Everything the window manager and the program still have to do after a command is done:
    // the main window has the input focus again and no dialog or menu is up.
    bool settle() {
        return test::waitFor([this] {
            return QApplication::activeWindow() == main.get() && !QApplication::activeModalWidget() &&
                   !QApplication::activePopupWidget();
        });
    }

    // A command chosen from the menu bar with the mouse: the menu opens, the item is clicked.
    void chooseFromMenu(const char* menuName, const QString& itemText) {
        auto* menu = main->findChild<QMenu*>(menuName);
        QVERIFY2(menu, menuName);
        QTest::mouseClick(main->menuBar(), Qt::LeftButton, {}, itemCentre(main->menuBar(), menu->menuAction()));
        X11_TRY_VERIFY(menu->isVisible());
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == itemText) item = a;
        QVERIFY2(item && item->isEnabled(), qPrintable(itemText));
        QTest::mouseClick(menu, Qt::LeftButton, {}, itemCentre(menu, item));
    }

    // File > Open of a new process file of 300 records, through the file dialog and the import
    // preview.
    void openProcessFileFromMenu() {
        const QString path = dir.filePath(QString("process%1.csv").arg(++csvCount));
        writeProcessCsv(path, 300, 17 * csvCount);
        // The dialogs are answered as they come up: the file dialog with the file's path under
        // "All files", the import preview with its Open button. Whatever is still up after the
        // display tests' bound of patience is cancelled, so a fault fails the test instead of hanging it.
        bool fileDialogShown = false, previewShown = false;
        QElapsedTimer since;
        since.start();
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* fd = qobject_cast<QFileDialog*>(modal); fd && !fileDialogShown) {
                fileDialogShown = true;
                QTest::keyClick(fd->findChild<QComboBox*>("fileTypeCombo"), Qt::Key_End);
                auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
                name->setFocus();
                name->setText(path);  // pasted: no completion list in the way
                QTest::keyClick(name, Qt::Key_Return);
            } else if (auto* d = qobject_cast<TfrmImportData*>(modal); d && !previewShown) {
                previewShown = true;
                QTest::mouseClick(d->findChild<QPushButton*>("btnImport"), Qt::LeftButton);
            } else if (modal && since.elapsed() > test::kPatienceMs) {
                if (auto* dlg = qobject_cast<QDialog*>(modal)) dlg->reject();
            }
        });
        driver.start();
        const int before = int(main->DataWindows().size());
        chooseFromMenu("mnuFile", "&Open");
        X11_TRY_COMPARE(int(main->DataWindows().size()), before + 1);
        driver.stop();
        QVERIFY(fileDialogShown && previewShown);
        QVERIFY(settle());
        QCOMPARE(main->DataWindows().last()->RecordCount(), 300);
    }

    // The maximise button of a data window's own title bar, clicked with the mouse.
    void clickMaximiseButton(QMdiSubWindow* sub) {
        QStyleOptionTitleBar opt;
        opt.initFrom(sub);
        opt.subControls = QStyle::SC_All;
        opt.titleBarFlags = sub->windowFlags();
        opt.titleBarState = int(sub->windowState());
        opt.text = sub->windowTitle();
        // The title bar lies inside the window's 4-pixel border.
        const int border = 4;
        const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
        opt.rect = QRect(border, border, sub->width() - 2 * border, height);
        const QRect button =
            sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarMaxButton, sub);
        QVERIFY(button.isValid());
        // The button answers a press only with the pointer over it, and the pointer's move
        // reaches the window through the X server: the click waits for it.
        QTest::mouseMove(sub, button.center());
        X11_TRY_VERIFY(sub->underMouse());
        QTest::mouseClick(sub, Qt::LeftButton, {}, button.center());
        X11_TRY_VERIFY(sub->isMaximized());
        QVERIFY(settle());
    }

    // A click on a cell of a data window's grid, as a user starts to work there.
    void clickIntoGrid(TfrmKorbForm* w) {
        auto* grid = w->CurrentScreen()->findChild<QAbstractItemView*>("cxgrdMain");
        QVERIFY(grid);
        const QRect cell = grid->visualRect(grid->model()->index(1, 2));
        QTest::mouseMove(grid->viewport(), cell.center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        X11_TRY_VERIFY(grid->hasFocus());
    }

    // The Window menu's list: the entries and which one is ticked.
    QStringList tickedInWindowList() {
        QMenu* menu = main->WindowMenu();
        emit menu->aboutToShow();  // the list is refreshed as the menu opens
        QStringList ticked;
        for (QAction* a : menu->actions())
            if (a->objectName().startsWith("dxlWindowList") && a->isChecked()) ticked << a->text();
        emit menu->aboutToHide();
        return ticked;
    }

    // The user turns to another program and comes back: the main window loses the input focus
    // and gets it again from the window manager.
    void switchAwayAndBack() {
        QWidget other;
        other.setWindowTitle("Another program");
        other.resize(300, 200);
        other.show();
        // The window manager may refuse a request made while the window is still being mapped.
        QVERIFY(test::waitFor([&] {
            if (QApplication::activeWindow() != &other) other.activateWindow();
            return QApplication::activeWindow() == &other;
        }));
        other.hide();
        main->activateWindow();
        QVERIFY(settle());
    }

    // The last window opened is the active one, on top, holding the keyboard focus and ticked in
    // the window list; still so after the user has been in another program.
    void checkNewestWindowInFront(const char* after) {
        switchAwayAndBack();
        TfrmKorbForm* newest = main->DataWindows().last();
        QMdiSubWindow* sub = newest->SubWindow();
        QVERIFY2(sub->isVisible(), after);
        QVERIFY2(area()->activeSubWindow() == sub, after);
        QVERIFY2(main->ActiveDataWindow() == newest, after);
        QVERIFY2(top() == sub, after);
        // Keys typed now go to the new window.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus && sub->isAncestorOf(focus), after);
        QCOMPARE(tickedInWindowList(), QStringList{sub->windowTitle()});
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
    }
    void init() {
        prompts = std::make_shared<FileDialogPrompter>();
        setPrompter(prompts);
        settings = std::make_unique<MemorySettingsStore>();
        main = std::make_unique<TfrmMain>(settings.get());
        main->resize(1200, 850);
        main->show();
        QVERIFY(test::waitExposed(main.get()));
        main->activateWindow();
        QVERIFY(settle());
    }
    void cleanup() {
        for (TfrmKorbForm* w : main->DataWindows()) w->SetModified(false);
        main.reset();
        setPrompter(nullptr);
    }

    // Two files tiled, one of them maximised with its own button, then more files opened: each
    // comes up in front, not behind the maximised window, for as long as the session lasts.
    void newFileComesToTheFrontOverAMaximisedWindow() {
        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        chooseFromMenu("mnuWindow", "&Tile Vertically");
        QVERIFY(!QTest::currentTestFailed() && settle());
        QMdiSubWindow* first = main->DataWindows().first()->SubWindow();
        QVERIFY(!first->isMaximized());
        clickMaximiseButton(first);
        QVERIFY(!QTest::currentTestFailed());
        clickIntoGrid(main->DataWindows().first());
        QVERIFY(!QTest::currentTestFailed());

        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        checkNewestWindowInFront("third file, over the maximised first");
        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        checkNewestWindowInFront("fourth file");
        QCOMPARE(prompts->messages(), QStringList());
    }

    // After each arrangement of the Window menu a new file is the active, front window.
    void newFileComesToTheFrontAfterEveryArrangement_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("tile vertically") << "&Tile Vertically";
        QTest::newRow("tile horizontally") << "Tile &Horizontally";
        QTest::newRow("cascade") << "&Cascade";
        QTest::newRow("minimise all") << "&Minimize All";
        QTest::newRow("arrange") << "&Arrange";
    }
    void newFileComesToTheFrontAfterEveryArrangement() {
        QFETCH(QString, command);
        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        chooseFromMenu("mnuWindow", command);
        QVERIFY(!QTest::currentTestFailed() && settle());
        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        checkNewestWindowInFront(qPrintable(command));
        openProcessFileFromMenu();
        QVERIFY(!QTest::currentTestFailed());
        checkNewestWindowInFront(qPrintable(command + ", the next file"));
    }
};

QTEST_MAIN(X11WindowsTest)
#include "X11Windows_test.moc"
