// Layouts at the default font and window size, on a real X display with a window manager (the
// offscreen platform lays text out with other metrics): the settings dialog shows all of its tabs
// without scroll arrows and no label or button of it is cut; the side bar's screen names are
// shown whole; a data window's buttons keep their captions when the windows are tiled.
// With KORB_SHOT_DIR set to a folder, the screen is also saved there at each step.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QPaintEngine>
#include <QProcess>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>
#include <QScrollBar>

#include "../newuser/NewUserFixture.h"
#include "DrawnTexts.h"
#include "MainWindowSession.h"
#include "X11Display.h"
#include "app/Registrations.h"
#include "shell/uFileOptions.h"
#include "shell/uOptions_Dialog.h"

using namespace korb;
using test::shot;

namespace {

// The text a user reads: mnemonic ampersands out, a doubled one kept.
QString shownText(QString t) {
    t.replace("&&", QChar(0x1));
    t.remove('&');
    t.replace(QChar(0x1), '&');
    return t;
}

// Where a widget draws its caption, and the caption. Empty when it shows none.
struct Caption {
    QString text;
    QRect room;
    QFont font;
};

Caption captionOf(QWidget* w) {
    Caption c;
    c.font = w->font();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->textFormat() == Qt::RichText || l->wordWrap() || !l->pixmap().isNull()) return c;
        c.text = shownText(l->text());
        c.room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->indent() > 0) c.room.adjust(l->indent(), 0, 0, 0);
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        c.text = shownText(b->text());
        c.room = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, b);
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(r);
        o.text = r->text();
        c.text = shownText(r->text());
        c.room = r->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, r);
    } else if (auto* p = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(p);
        o.text = p->text();
        o.features = p->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        c.text = shownText(p->text());
        const QRect contents = p->style()->subElementRect(QStyle::SE_PushButtonContents, &o, p);
        const int margin = p->style()->pixelMetric(QStyle::PM_ButtonMargin, &o, p);
        c.room = contents.adjusted(margin / 2, 0, -margin / 2, 0);
    } else if (auto* t = qobject_cast<QToolButton*>(w)) {
        if (t->toolButtonStyle() != Qt::ToolButtonTextOnly) return c;
        c.text = shownText(t->text());
        c.room = t->rect().adjusted(2, 0, -2, 0);
    }
    return c;
}

// Every visible label and button under `top` whose caption is wider than its room.
QStringList cutCaptions(QWidget* top) {
    QStringList cut;
    QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(top) || !w->isVisible()) continue;
        const Caption c = captionOf(w);
        if (c.text.trimmed().isEmpty()) continue;
        const int need = QFontMetrics(c.font).horizontalAdvance(c.text);
        if (need > c.room.width())
            cut << QString("%1 \"%2\": %3 > %4").arg(w->objectName(), c.text).arg(need).arg(c.room.width());
    }
    return cut;
}

}  // namespace

class LayoutFitTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;

    QString file(const char* name, int rows = 20) {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path)) test::writeVariablesKbf(path, rows);
        return path;
    }
    TfrmMain& main() { return *session.main; }
    // A data file that keeps a worklog page: opening it asks what to keep.
    QString fileWithStoredSettings() {
        const QString path = file("stored.kbf");
        TKorbDocument doc;
        doc.LoadFromFile(path.toStdString());
        doc.Worklog.emplace_back("Page", std::vector<std::string>{"<html><body>", "</body></html>"});
        doc.SaveToFile(path.toStdString());
        return path;
    }

private slots:
    void initTestCase() { RegisterUnits(); }
    void init() { QVERIFY(session.start(QSize(1024, 720))); }
    void cleanup() { session.stop(); }

    // File > Settings and Tools > Application Defaults, every tab brought up by a click on it.
    void settingsDialogShowsEveryTabAndCaption_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("file settings") << "actFileSettings";
        QTest::newRow("application defaults") << "actToolsAppDefaults";
    }
    void settingsDialogShowsEveryTabAndCaption() {
        QFETCH(QString, command);
        QVERIFY(session.openFromMenu(file("settings.kbf")));
        bool seen = false;
        session.prompts->onDialog<TfrmOptions>([&](TfrmOptions& d) {
            d.show();
            if (!test::waitExposed(&d)) return int(QDialog::Rejected);
            QTabBar* bar = d.pgctrlOptions->tabBar();
            QStringList problems;
            for (QToolButton* arrow : bar->findChildren<QToolButton*>())
                if (arrow->isVisible()) problems << "a tab scroll arrow is shown";
            if (bar->sizeHint().width() > bar->width())
                problems << QString("tab bar needs %1, has %2").arg(bar->sizeHint().width()).arg(bar->width());
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i)) continue;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                if (bar->currentIndex() != i) problems << "tab " + bar->tabText(i) + " did not come up";
                shot(command + "_" + d.pgctrlOptions->currentWidget()->objectName());
                problems << cutCaptions(&d);
                // The series colours: all 16 cells in view (the grid has no scroll bars).
                QTableWidget* colours = d.agrdChartSeriesColor;
                if (colours->isVisible() &&
                    (colours->horizontalHeader()->length() > colours->viewport()->width() ||
                     colours->verticalHeader()->length() > colours->viewport()->height()))
                    problems << "the series colour grid is cut";
            }
            problems.removeDuplicates();
            seen = true;
            [&] { QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n"))); }();
            return int(QDialog::Rejected);
        });
        main().Action(command)->trigger();
        QVERIFY(seen);
    }

    // The side bar at its default width: both group captions and every screen name drawn whole
    // (names wrapped, no ellipsis), in each group as a click brings it up.
    void sideBarNamesAreWhole() {
        QVERIFY(session.openFromMenu(file("side.kbf")));
        QToolBox* box = main().SideBarGroups();
        QWidget* bar = main().findChild<QWidget*>("dxsbarOptions");
        QVERIFY(bar);
        const QList<QAbstractButton*> tabs = box->findChildren<QAbstractButton*>();
        QCOMPARE(tabs.size(), 2);
        for (int g = 0; g < box->count(); ++g) {
            QTest::mouseClick(tabs[g], Qt::LeftButton);
            X11_TRY_COMPARE(box->currentIndex(), g);
            auto* list = qobject_cast<QListWidget*>(box->currentWidget());
            QVERIFY(list);
            shot(QString("sidebar_%1").arg(g));
            for (int i = 0; i < list->count(); ++i) {
                list->scrollToItem(list->item(i));
                const QStringList drawn = test::drawnTexts(bar);
                for (const QString& t : drawn)
                    QVERIFY2(!t.contains(QChar(0x2026)) && !t.contains("..."), qPrintable("cut: " + t));
                QVERIFY2(drawn.contains(box->itemText(g)), qPrintable(drawn.join('|')));
                // The name is drawn whole, on one or two lines.
                const QString name = list->item(i)->text();
                int lines = 0;
                for (int from = 0; from < drawn.size() && !lines; ++from) {
                    QString run;
                    for (int to = from; to < drawn.size() && run.size() < name.size(); ++to) {
                        run += (run.isEmpty() ? "" : " ") + drawn[to].trimmed();
                        if (run == name) lines = to - from + 1;
                    }
                }
                QVERIFY2(lines == 1 || lines == 2, qPrintable(name + " drawn as " + drawn.join('|')));
            }
        }
    }

    // Two and then four data windows, tiled both ways from the Window menu's commands: in each,
    // every button of the screen it shows keeps its whole caption.
    void tiledDataWindowsKeepTheirCaptions_data() {
        QTest::addColumn<QString>("tile");
        QTest::newRow("vertically") << "actWindowTileVertical";
        QTest::newRow("horizontally") << "actWindowTileHorizontal";
    }
    void tiledDataWindowsKeepTheirCaptions() {
        QFETCH(QString, tile);
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(session.openFromMenu(file(qPrintable(QString("tiled%1.kbf").arg(n)))));
            if (n != 2 && n != 4) continue;
            main().Action(tile)->trigger();
            QCoreApplication::processEvents();
            shot(QString("%1_%2").arg(tile).arg(n));
            QStringList problems;
            for (TfrmKorbForm* w : main().DataWindows())
                for (const QString& p : cutCaptions(w)) problems << w->windowTitle() + ": " + p;
            QVERIFY2(problems.isEmpty(), qPrintable(QString("%1 windows:\n").arg(n) + problems.join("\n")));
        }
    }

    // "Apply File Settings", as a file with stored settings brings it up: its title bar holds the
    // whole title beside the window manager's icon and three buttons, each about as wide as the
    // title bar is high, and their padding (about one more); no caption of it is cut.
    void fileOptionsTitleFits() {
        bool seen = false;
        session.prompts->onNextDialog<TfrmFileOptions>([&](TfrmFileOptions& d) {
            d.show();
            QVERIFY(test::waitExposed(&d));
            // The frame the window manager put around it (left, right, top, bottom).
            QList<int> frame;
            X11_TRY_VERIFY((frame = test::frameExtents(d.winId())).size() == 4);
            shot("file_settings");
            QFont bold = d.font();
            bold.setBold(true);
            const int titleBar = frame[2];
            const int outer = d.width() + frame[0] + frame[1];
            const int need = QFontMetrics(bold).horizontalAdvance(d.windowTitle()) + 5 * titleBar;
            QVERIFY2(outer >= need, qPrintable(QString("frame %1 < %2").arg(outer).arg(need)));
            const QStringList cut = cutCaptions(&d);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
            seen = true;
        });
        QVERIFY(session.openFromMenu(fileWithStoredSettings()));
        QVERIFY(seen);
    }
};

QTEST_MAIN(LayoutFitTest)
#include "LayoutFit_test.moc"
