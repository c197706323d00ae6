// On a small screen (1024x768 of layout room, at scale factor 1 or 2) every window of the program
// lies inside the screen's available area with its frame and title bar, as the window manager
// draws them, and the buttons that close a dialog are within it: the main window started larger
// than the screen, the import preview of a text file, the first data window, Data Design opened
// from its button, and every dialog of the program's dialog list.
// With KORB_SHOT_DIR set to a folder, the screen is also saved there at each step.
#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cmath>

#include "../gridmenu/GridSession.h"
#include "../newuser/NewUserFixture.h"
#include "X11Display.h"
#include "app/Registrations.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"

using namespace korb;

namespace {

void shot(const QString& name) { test::shot("fit" + qEnvironmentVariable("QT_SCALE_FACTOR", "1") + "_" + name); }

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// What of a window lies outside the available area ("" when nothing): its frame, as the window
// manager reports it once it has framed the window, and each visible push button of it.
QString outside(QWidget* w) {
    if (!test::waitExposed(w)) return "never shown";
    auto rect = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QStringList faults;
    const QRect room = available();
    // The frame comes from the window manager a moment after the window is mapped, and its
    // placement with it; a window without one (a chart display) has none. Measured as the X
    // server has it, once the window manager has set the frame's extents on the window, the
    // toolkit has caught up with every move and resize it made, and two readings in a row agree:
    // on a loaded machine all of that may take seconds.
    if (!(w->windowFlags() & Qt::FramelessWindowHint)) {
        QList<int> extents, lastExtents;
        QRect server, lastServer;
        const bool settled = test::waitFor([&] {
            lastExtents = extents;
            lastServer = server;
            extents = test::frameExtents(w->winId());
            server = test::serverGeometry(w->winId());
            return extents.size() == 4 && extents != QList<int>{0, 0, 0, 0} && !server.isEmpty() &&
                   extents == lastExtents && server == lastServer && test::toolkitCaughtUp(w);
        });
        if (!settled) return "no frame from the window manager";
        // In the screen's pixels, as the server counts them.
        const QRect frame = server.marginsAdded(QMargins(extents[0], extents[2], extents[1], extents[3]));
        const double scale = w->devicePixelRatioF();
        const QRect screen(std::lround(room.x() * scale), std::lround(room.y() * scale),
                           std::lround(room.width() * scale), std::lround(room.height() * scale));
        if (!screen.contains(frame))
            faults << "frame " + rect(frame) + " outside " + rect(screen) + " (screen pixels)";
    }
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(w) || !b->isVisible()) continue;
        const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!room.contains(at)) faults << QString("button \"%1\" at %2").arg(b->text(), rect(at));
    }
    return faults.join("; ");
}

// A process file of text, for the import preview.
QString writeProcessCsv(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return {};
    QTextStream out(&f);
    out << "Date,Lot,Temp,Pressure,Flow\n";
    for (int r = 0; r < 60; ++r)
        out << QDate(2024, 1, 1).addDays(r).toString(Qt::ISODate) << ',' << 100 + r / 10 << ','
            << QString::number(180 + 3 * std::sin(r / 7.0), 'f', 2) << ','
            << QString::number(2.5 + 0.1 * std::cos(r / 5.0), 'f', 3) << ','
            << QString::number(40 + 2 * std::sin(r / 3.0), 'f', 2) << '\n';
    return path;
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
        // The test is about a small screen: 1024x768 of room for the layouts, whatever the scale.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QVERIFY2(screen.width() <= 1024 && screen.height() <= 768,
                 qPrintable(QString("screen %1x%2").arg(screen.width()).arg(screen.height())));
    }
    // The main window asked for more than the screen holds.
    void init() { QVERIFY(session.start(QSize(1300, 1000))); }
    void cleanup() { session.stop(); }

    // The main window, the import preview of a text file opened from File > Open, and the first
    // data window it makes.
    void mainWindowImportPreviewAndFirstDataWindowFit() {
        QString fault = outside(session.main.get());
        QVERIFY2(fault.isEmpty(), qPrintable("main window: " + fault));
        const QString csv = writeProcessCsv(dir.filePath("process.csv"));
        QVERIFY(!csv.isEmpty());
        TfrmKorbForm* w = nullptr;
        QVERIFY(test::whileModal("frmImportData", [&] { w = session.openFromMenu(csv, 1); }, [&](QWidget& d) {
            shot("import_preview");
            const QString fault = outside(&d);
            QVERIFY2(fault.isEmpty(), qPrintable("import preview: " + fault));
            QTest::mouseClick(d.findChild<QPushButton*>("btnImport"), Qt::LeftButton);
        }));
        QVERIFY(w);
        QVERIFY(test::waitExposed(w));
        shot("first_data_window");
        fault = outside(session.main.get());
        QVERIFY2(fault.isEmpty(), qPrintable("main window with a data window: " + fault));
        QMdiArea* area = session.main->MdiArea();
        const QRect inArea(w->SubWindow()->mapTo(area->viewport(), QPoint(0, 0)), w->SubWindow()->size());
        QVERIFY2(area->viewport()->rect().contains(inArea), "the data window reaches past its area");
        const QRect onScreen(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        QVERIFY2(available().contains(onScreen), "the data windows' area reaches past the screen");
    }

    // Data Design from the data entry screen's button: all of it inside the screen, Help too.
    void dataDesignFits() {
        test::writeVariablesKbf(dir.filePath("design.kbf"));
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("design.kbf"));
        QVERIFY(w);
        auto* button = w->CurrentScreen()->findChild<QPushButton*>("btnDESetup");
        QVERIFY(button);
        QVERIFY(test::whileModal("frmDataDesign", [&] { QTest::mouseClick(button, Qt::LeftButton); }, [&](QWidget& d) {
            shot("data_design");
            const QString fault = outside(&d);
            QVERIFY2(fault.isEmpty(), qPrintable("Data Design: " + fault));
            auto* help = d.findChild<QPushButton*>("btnHelp");
            QVERIFY(help && help->isVisible());
        }));
    }

    // Every dialog of the program's list, shown as it opens.
    void everyDialogFits() {
        test::writeVariablesKbf(dir.filePath("dialogs.kbf"));
        QVERIFY(session.openFromMenu(dir.filePath("dialogs.kbf")));
        QStringList faults;
        int shown = 0;
        for (const TScreenshotDialog& entry : ScreenshotDialogs()) {
            QWidget* d = entry.make(*session.main);
            if (!d) continue;
            d->show();
            ++shown;
            shot(entry.name);
            const QString fault = outside(d);
            if (!fault.isEmpty()) faults << entry.name + ": " + fault;
            if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
            delete d;
        }
        QVERIFY(shown > 10);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFit_test.moc"
