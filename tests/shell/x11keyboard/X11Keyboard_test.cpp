// By keyboard alone on a real X display with a window manager (openbox), where activation, the
// window manager's placement and the shortcut map are real:
// - message boxes open centred on the window they speak for: the main window moved off the
//   screen's centre (Data > Records > Hide on the data entry grid: "row(s) hidden", and a box
//   raised while no window is active), and Data Design moved elsewhere (Delete Field's
//   confirmation), with the program's own prompter;
// - the worklog's way: the normality test chosen from View > Screen by its letters, calculated
//   by its letter, copied to the worklog by Ctrl+W, the viewer opened from View > Worklog by
//   letters, Save All reached by Tab and pressed by Space, Alt+P printing the report into a PDF,
//   Alt+C closing the viewer.
// With KORB_SHOT_DIR set to a folder, the screen is also saved there at each step.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include "../gridmenu/GridSession.h"
#include "../newuser/NewUserFixture.h"
#include "MainWindowSession.h"
#include "ShotDir.h"
#include "X11Display.h"
#include "app/Registrations.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"

using namespace korb;

namespace {

void shot(const QString& name) {
    if (QScreen* s = QGuiApplication::primaryScreen()) test::saveShot(s->grabWindow(0), "x11keyboard_" + name + ".png");
}

// A window's frame on the screen, as the window manager drew it, once it has settled.
QRect frameOf(QWidget* w) {
    QList<int> extents, last;
    QRect server, lastServer;
    const bool settled = test::waitFor([&] {
        last = extents;
        lastServer = server;
        extents = test::frameExtents(w->winId());
        server = test::serverGeometry(w->winId());
        return extents.size() == 4 && !server.isEmpty() && extents == last && server == lastServer;
    });
    if (!settled) return {};
    return server.marginsAdded(QMargins(extents[0], extents[2], extents[1], extents[3]));
}

// Runs `open`; the first message box it shows is measured against `over` and closed by Escape.
// The distance between the two frames' centres (-1: no box, or no frame).
int boxOffCentre(QWidget* over, const std::function<void()>& open, QString* text = nullptr) {
    int off = -1;
    bool seen = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen || !box->isVisible()) return;
        seen = true;
        watch.stop();
        if (text) *text = box->text();
        if (test::waitExposed(box)) {
            const QRect a = frameOf(box), b = frameOf(over);
            shot("box_" + QString::number(reinterpret_cast<quintptr>(over) % 1000));
            if (!a.isEmpty() && !b.isEmpty()) off = int((a.center() - b.center()).manhattanLength());
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    watch.start();
    open();
    watch.stop();
    return off;
}

// Presses `keys` one after the other on whatever has the focus (a menu when one is open).
void press(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    for (const auto& [key, modifiers] : keys) {
        QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        QVERIFY(to);
        QTest::keyClick(to, key, modifiers);
        QCoreApplication::processEvents();
    }
}

constexpr int kCentred = 48;  // a title bar's height and rounding

}  // namespace

class X11KeyboardTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
    }
    void init() {
        QVERIFY(session.start(QSize(900, 620)));
        QVERIFY(session.settled());
    }
    void cleanup() { session.stop(); }

    void messageBoxesOpenOverTheirWindow() {
        test::writeVariablesKbf(dir.filePath("boxes.kbf"));
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("boxes.kbf"));
        QVERIFY(w);
        w->SubWindow()->showMaximized();
        // Off the screen's centre, to the right and down.
        session.main->move(640, 330);
        X11_TRY_VERIFY(frameOf(session.main.get()).left() > 600);
        QVERIFY(session.settled());
        setPrompter(std::make_shared<QtPrompter>());  // the program's own boxes
        // Data > Records > Hide on the data entry grid's second record, by the menus' letters.
        QWidget* grid = w->CurrentScreen()->findChild<QWidget*>("cxgrdMain");
        QVERIFY(grid);
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Down);
        QString said;
        const int hidden = boxOffCentre(session.main.get(), [&] {
            press({{Qt::Key_D, Qt::AltModifier}, {Qt::Key_R, Qt::NoModifier}});
            QWidget* records = QApplication::activePopupWidget();
            QVERIFY(records);
            // "Hide" has no letter: the first item, active as the menu opens, chosen by Enter.
            press({{Qt::Key_Return, Qt::NoModifier}});
        }, &said);
        QVERIFY2(hidden >= 0, "no box for the hidden row");
        QVERIFY2(said.contains("hidden"), qPrintable(said));
        QVERIFY2(hidden <= kCentred, qPrintable(QString("the box is %1 px off the main window's centre").arg(hidden)));

        // A box raised at a moment when no window is active (a menu just closed, another
        // program in front) still opens over the main window.
        QVERIFY(session.settled());
        QApplication::setActiveWindow(nullptr);
        const int inactive = boxOffCentre(session.main.get(), [] { prompter().showInformation("1 row hidden."); });
        QVERIFY2(inactive >= 0, "no box");
        QVERIFY2(inactive <= kCentred, qPrintable(QString("with no active window the box is %1 px off the main window's centre").arg(inactive)));

        // Data Design moved to the top left; its Delete Field asks over it.
        int deleting = -1;
        QVERIFY(test::whileModal("frmDataDesign", [&] { session.main->Action("actDataDesign")->trigger(); }, [&](QWidget& d) {
            d.move(20, 20);
            X11_TRY_VERIFY(frameOf(&d).left() < 100);
            auto* fields = d.findChild<QTableWidget*>("agrdFields");
            fields->setFocus(Qt::TabFocusReason);
            QTest::keyClick(fields, Qt::Key_Down);
            // Tab from the grid to the buttons: New Field, then Delete Field.
            QTest::keyClick(fields, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString("btnDeleteField"));
            deleting = boxOffCentre(&d, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); });
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        setPrompter(session.prompts);
        QVERIFY2(deleting >= 0, "no confirmation for Delete Field");
        QVERIFY2(deleting <= kCentred, qPrintable(QString("the confirmation is %1 px off Data Design's centre").arg(deleting)));
    }

    void worklogByKeys() {
        test::writeVariablesKbf(dir.filePath("worklog.kbf"));
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("worklog.kbf"));
        QVERIFY(w);
        QVERIFY(session.settled());
        // View > Screen > Normality Test, each menu waited for as it opens.
        press({{Qt::Key_V, Qt::AltModifier}});
        X11_TRY_VERIFY(QApplication::activePopupWidget() && QApplication::activePopupWidget()->objectName() == "mnuView");
        press({{Qt::Key_S, Qt::NoModifier}});
        X11_TRY_VERIFY(QApplication::activePopupWidget() && QApplication::activePopupWidget()->objectName() == "dxlViewScreens");
        press({{Qt::Key_N, Qt::NoModifier}});
        X11_TRY_VERIFY(w->CurrentScreen() && w->CurrentScreen()->objectName() == "TfrmNormTest");
        QWidget* screen = w->CurrentScreen();
        // Every variable ("All" by Tab and Space), then Alt+C calculates.
        auto* all = screen->findChild<QPushButton*>("bbtnCheckAll");
        QVERIFY(all);
        for (int i = 0; i < 40 && QApplication::focusWidget() != all; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), all);
        QTest::keyClick(all, Qt::Key_Space);
        // Alt+C calculates (its button clicks a moment after the key); Ctrl+W then copies the
        // report at the first try.
        auto* calc = screen->findChild<QPushButton*>("btnCalc");
        QVERIFY(calc);
        QSignalSpy calculated(calc, &QPushButton::clicked);
        press({{Qt::Key_C, Qt::AltModifier}});
        X11_TRY_COMPARE(calculated.count(), 1);
        press({{Qt::Key_W, Qt::ControlModifier}});
        X11_TRY_COMPARE(int(w->Worklog().size()), 1);
        shot("normality");

        const QString html = dir.filePath("worklog.htm");
        const QString pdf = dir.filePath("worklog.pdf");
        appPrinter().setOutputFormat(QPrinter::PdfFormat);
        appPrinter().setOutputFileName(pdf);
        session.prompts->answerFile(html);
        session.prompts->answerPrint();
        bool closed = false;
        QVERIFY(test::whileModal("frmWorklogViewer", [&] {
            press({{Qt::Key_V, Qt::AltModifier}});
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), test::kPatienceMs);
            press({{Qt::Key_W, Qt::NoModifier}});
        }, [&](QWidget& viewer) {
            shot("viewer");
            // Save All by Tab from the page list, pressed by Space.
            auto* saveAll = qobject_cast<QToolButton*>(viewer.findChild<QToolBar*>()->widgetForAction(
                viewer.findChild<QAction*>("actSaveAll")));
            QVERIFY(saveAll);
            for (int i = 0; i < 30 && QApplication::focusWidget() != saveAll; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), saveAll);
            QTest::keyClick(saveAll, Qt::Key_Space);
            X11_TRY_VERIFY(QFile::exists(html));
            // Alt+P prints the report.
            press({{Qt::Key_P, Qt::AltModifier}});
            X11_TRY_VERIFY(QFileInfo(pdf).size() > 0);
            // Alt+C closes.
            press({{Qt::Key_C, Qt::AltModifier}});
            closed = test::waitFor([&] { return !viewer.isVisible(); });
        }));
        QVERIFY2(closed, "Alt+C did not close the viewer");
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.read(5), QByteArray("%PDF-"));
        QFile saved(html);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("<HTML><BODY>"));
    }
};

QTEST_MAIN(X11KeyboardTest)
#include "X11Keyboard_test.moc"
