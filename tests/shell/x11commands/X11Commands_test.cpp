// Commands chosen while a value typed into the data entry grid is still in its cell's editor, on
// a real X display with a window manager, as a user chooses them: menus and toolbar buttons
// clicked, the side bar, the grid's popups, the screen's buttons and keys. R's stackloss data
// (21 records) opened from File > Open; 55 or "abc" typed over record 4's Water_Temp (24) and the
// editor left open; every dialog the command opens is cancelled and every question answered No.
// - 55: before the command acts, the value is posted where it was typed and the grid shows it;
//   the command then runs (its dialog, question, screen or result is seen).
// - "abc": the refusal is said once, the editor keeps "abc" and nothing of the command runs: no
//   dialog, no question, no helper program, the data, the screen and the clipboard as they were.
// - Commands that leave the data alone run with the editor open and what was typed in it.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QtTest>

#include <algorithm>
#include <optional>

#include "../newuser/NewUserFixture.h"
#include "MainWindowSession.h"
#include "MenuClicks.h"
#include "X11Display.h"
#include "../x11typing/RealBoxes.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"

using namespace korb;

namespace {

constexpr int kRecord = 3;       // record 4, in entry order
constexpr int kWaterTemp = 2;    // its grid column; the store's column 1
constexpr double kStored = 24;

// The store's cells, in entry order (record position, column).
std::vector<std::vector<double>> cells(const TStatDSData& store) {
    std::vector<std::vector<double>> out(size_t(store.GetRecordCount()));
    for (int32_t p = 0; p < store.GetRecordCount(); ++p)
        for (int32_t c = 0; c < store.GetFieldCount(); ++c) {
            const TStatCol& col = *store.GetColumn(c);
            out[size_t(p)].push_back(col.FieldType == ftInteger ? col.GetInteger(p) : col.GetFloat(p));
        }
    return out;
}

}  // namespace

class X11CommandsTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;
    int files = 0;

    TfrmMain& main() { return *session.main; }
    TfrmKorbForm* openStackloss() {
        return session.openCopy(KORB_TEST_DATA "/shell/entry/stackloss.kbf",
                                dir.filePath(QString("stackloss%1.kbf").arg(++files)));
    }
    static TDataGrid* gridOf(TfrmKorbForm* w) { return w->findChild<TDataGrid*>("cxgrdMain"); }
    static QWidget* focus() { return QApplication::focusWidget(); }

    // What the grid shows as record 4's Water_Temp; nothing when the record is not shown.
    static std::optional<QString> shownValue(TDataGrid* grid) {
        const int column = grid->dataModel()->columnOfField("Water_Temp");
        if (!grid->isVisible() || column < 0) return std::nullopt;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == "4") return grid->model()->index(r, column).data().toString();
        return std::nullopt;
    }

    // The command chosen as a user does: `way` says where, `what` what is clicked or pressed.
    void choose(TfrmKorbForm* w, const QString& way, const QStringList& what) {
        TDataGrid* grid = gridOf(w);
        if (way == "menu") {
            QVERIFY2(test::chooseMenuItem(main(), qPrintable(what[0]), what[1], what.size() > 2 ? qPrintable(what[2]) : nullptr),
                     "the item is missing or off");
        } else if (way == "toolbar") {
            auto* bar = main().findChild<QToolBar*>(what[0]);
            QWidget* button = bar ? bar->widgetForAction(main().Action(what[1])) : nullptr;
            QVERIFY(button && button->isVisible() && button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (way == "side bar") {
            auto* list = main().SideBarGroups()->findChild<QListWidget*>(what[0]);
            QVERIFY(list);
            test::clickRow(list, what[1].toInt());
        } else if (way == "column popup" || way == "row popup") {
            // Right click on Air_Flow's header, or on record 10's row indicator; then the items
            // of `what` in turn, each in the menu the one before opened.
            QHeaderView* h = way == "column popup" ? grid->horizontalHeader() : grid->verticalHeader();
            const QPoint at = way == "column popup"
                                  ? QPoint(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2)
                                  : QPoint(h->width() / 2, h->sectionViewportPosition(9) + h->sectionSize(9) / 2);
            QStringList path = what;
            QMenu* last = nullptr;
            QTimer walk;
            walk.setInterval(5);
            connect(&walk, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || menu == last || !menu->isVisible() || path.isEmpty()) return;
                last = menu;
                for (QAction* a : menu->actions())
                    if (a->text() == path.first()) {
                        path.removeFirst();
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                        return;
                    }
                menu->close();  // the item is not there: the path stays unwalked
            });
            walk.start();
            QTest::mouseClick(h->viewport(), Qt::RightButton, {}, at);
            // A refused value is said in place of the popup, which does not open.
            X11_TRY_VERIFY2((path.isEmpty() || !session.prompts->messages().isEmpty()) && !QApplication::activePopupWidget(),
                            qPrintable("not chosen: " + path.join(" > ")));
        } else if (way == "button") {
            auto* button = w->CurrentScreen()->findChild<QPushButton*>(what[0]);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (way == "key") {
            QTest::keySequence(focus(), QKeySequence(what[0]));
            // A button's key shows it pressed and clicks it a moment later.
            const QList<QPushButton*> buttons = w->findChildren<QPushButton*>();
            X11_TRY_VERIFY(std::none_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDown(); }));
        } else {
            QFAIL(qPrintable("no way " + way));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init() {
        QVERIFY(session.start(QSize(1280, 800)));
        main().activateWindow();
        QVERIFY(session.settled());
    }
    void cleanup() { session.stop(); }

    // Record 4's Water_Temp clicked and `typed` typed over it, the editor left open.
    void typeIntoTheCell(TDataGrid* grid, const QString& typed) {
        const QRect cell = grid->visualRect(grid->model()->index(kRecord, kWaterTemp));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        X11_TRY_VERIFY(grid->hasFocus());
        QTest::keyClicks(grid, typed.left(1));
        X11_TRY_VERIFY(qobject_cast<QLineEdit*>(focus()));
        QTest::keyClicks(focus(), typed.mid(1));
    }

    void commandWithTheCellEditorOpen_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("what");
        // What shows that the command ran on 55: "asks" (a dialog or a question), "screen" (another
        // screen shown), "sorted", "copied" (record 4 on the clipboard), "20 shown" (record 4
        // hidden), "column hidden" (Air_Flow).
        QTest::addColumn<QString>("ran");
        QTest::addColumn<QString>("typed");
        const auto row = [](const char* name, const char* way, const QStringList& what, const char* ran) {
            for (const char* typed : {"55", "abc"})
                QTest::addRow("%s, %s", name, typed) << QString(way) << what << QString(ran) << QString(typed);
        };
        row("File > Export", "menu", {"mnuFile", "Export ..."}, "asks");
        row("File > Append > Korbinet File", "menu", {"mnuFile", "Korbinet File", "mnuFileAppend"}, "asks");
        row("File > Settings", "menu", {"mnuFile", "Settings"}, "asks");
        row("File > Send Mail", "menu", {"mnuFile", "Send Mail ..."}, "asks");
        row("Edit > Remove All", "menu", {"mnuEdit", "&Remove All"}, "asks");
        row("Data > Data Design", "menu", {"mnuData", "Data Design"}, "asks");
        row("Data > Transpose", "menu", {"mnuData", "Transpose"}, "asks");
        row("Data > Records > Hide", "menu", {"mnuData", "Hide", "mnuDataRecords"}, "20 shown");
        row("View > Screen > Exploratory Statistics", "menu", {"mnuView", "&Exploratory Statistics", "dxlViewScreens"}, "screen");
        row("Tools > Normality Test", "menu", {"mnuTools", "&Normality Test"}, "screen");
        row("toolbar Filter", "toolbar", {"tbData", "actDataFilter"}, "asks");
        row("toolbar Quick Charts by Obs", "toolbar", {"tbTools", "GraphicsAllByObsAction"}, "screen");
        row("Ctrl+H", "key", {"Ctrl+H"}, "20 shown");
        row("Alt+S (Sort ...)", "key", {"Alt+S"}, "asks");
        row("side bar Exploratory Statistics", "side bar", {"lstGeneral", "1"}, "screen");
        row("side bar Normality Test", "side bar", {"lstTools", "0"}, "screen");
        row("column popup Sort > Descending", "column popup", {"Sort", "Descending"}, "sorted");
        row("column popup Hide", "column popup", {"Hide"}, "column hidden");
        row("row popup Hide Row(s)", "row popup", {"Hide Row(s)"}, "20 shown");
        row("row popup Delete Row(s)", "row popup", {"Delete Row(s)"}, "asks");
        row("Data Design ... button", "button", {"btnDESetup"}, "asks");
        row("Filter ... button", "button", {"btnDEFilter"}, "asks");
        row("Sort ... button", "button", {"btnSortBy"}, "asks");
    }
    void commandWithTheCellEditorOpen() {
        QFETCH(QString, way);
        QFETCH(QStringList, what);
        QFETCH(QString, ran);
        QFETCH(QString, typed);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        TStatDataSet& ds = w->sdsMain();
        const auto before = cells(*ds.DataStore());
        QCOMPARE(before[kRecord][1], kStored);
        session.prompts->onDialog<QDialog>([](QDialog&) { return QDialog::Rejected; });
        if (way == "side bar" && what[0] == "lstTools") main().SideBarGroups()->setCurrentIndex(1);

        typeIntoTheCell(grid, typed);
        const QString clipboardBefore = "on the clipboard before";
        QApplication::clipboard()->setText(clipboardBefore);
        session.prompts->clear();

        choose(w, way, what);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(session.settled());
        const QString refusal = "'abc' is not a valid floating point value";
        // A refusal is said once the event that met it has been handled.
        if (typed == "abc") X11_TRY_VERIFY(!session.prompts->messages().isEmpty());
        const QStringList said = session.prompts->messages();

        if (typed == "55") {
            QVERIFY2(!said.join('|').contains("not a valid"), qPrintable(said.join('|')));
            // Posted where it was typed, before the command acted.
            QVERIFY(ds.State() != TDataSetState::dsEdit && ds.State() != TDataSetState::dsInsert);
            QCOMPARE(ds.DataStore()->GetColumn(1)->GetFloat(kRecord), 55.0);
            if (const auto value = shownValue(grid)) QCOMPARE(*value, QString("55"));
            // And the command ran.
            if (ran == "asks") QVERIFY(!session.prompts->requests().empty() || !session.prompts->dialogs().isEmpty());
            else if (ran == "screen") QVERIFY(w->CurrentScreenIndex() != int(scrDataEntry));
            else if (ran == "sorted") QCOMPARE(ds.IndexFieldNames(), std::string("Air_Flow"));
            else if (ran == "copied") {
                const QString line = QString("4\t%1\t55\t").arg(before[kRecord][0]);
                QVERIFY2(QApplication::clipboard()->text().startsWith(line), qPrintable(QApplication::clipboard()->text()));
            }
            else if (ran == "20 shown") {
                QCOMPARE(ds.RecordCount(), 20);
                QVERIFY(!shownValue(grid));
            } else if (ran == "column hidden") QCOMPARE(grid->dataModel()->columnOfField("Air_Flow"), -1);
            else QFAIL(qPrintable("no sign " + ran));
            return;
        }
        QVERIFY2(!said.isEmpty() && said[0] == refusal, qPrintable(said.join('|')));
        QCOMPARE(said.count(refusal), qsizetype(1));
        // Nothing of the command ran, and the editor keeps what was typed.
        auto* editor = qobject_cast<QLineEdit*>(focus());
        QVERIFY2(editor && grid->isAncestorOf(editor), "the cell's editor closed");
        QCOMPARE(editor->text(), typed);
        QCOMPARE(session.prompts->requests().size(), size_t(1));
        QCOMPARE(session.prompts->dialogs(), QStringList());
        QVERIFY(session.prompts->processes().empty());
        QCOMPARE(w->CurrentScreenIndex(), int(scrDataEntry));
        QVERIFY(cells(*ds.DataStore()) == before);
        QCOMPARE(ds.RecordCount(), 21);
        QVERIFY(grid->dataModel()->columnOfField("Air_Flow") > 0);
        QCOMPARE(ds.IndexFieldNames(), std::string());
        QCOMPARE(ds.GetFilterText(), std::string());
        QVERIFY(!w->Modified());
        QCOMPARE(QApplication::clipboard()->text(), clipboardBefore);
    }

    // Commands that leave the data alone run as ever with "abc" in the cell's editor: nothing is
    // refused, and the editor stays open with what was typed (Paste adds to it).
    void dataFreeCommandsLeaveTheEditorOpen_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("edited");
        QTest::addRow("Edit > Paste") << "mnuEdit" << "&Paste" << "abcXY";
        QTest::addRow("Help > About") << "mnuHelp" << "&About" << "abc";
        QTest::addRow("File > Printer Setup") << "mnuFile" << "Printer Setup ..." << "abc";
    }
    void dataFreeCommandsLeaveTheEditorOpen() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, edited);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        const auto before = cells(*w->sdsMain().DataStore());
        session.prompts->onDialog<QDialog>([](QDialog&) { return QDialog::Rejected; });
        typeIntoTheCell(grid, "abc");
        QApplication::clipboard()->setText("XY");
        session.prompts->clear();

        QVERIFY2(test::chooseMenuItem(main(), qPrintable(menu), item), "the item is missing or off");
        QVERIFY(session.settled());
        QVERIFY2(session.prompts->messages().isEmpty(), qPrintable(session.prompts->messages().join("|")));
        auto* editor = qobject_cast<QLineEdit*>(focus());
        QVERIFY2(editor && grid->isAncestorOf(editor), "the cell's editor closed");
        QCOMPARE(editor->text(), edited);
        QVERIFY(cells(*w->sdsMain().DataStore()) == before);
        // The command ran: its dialog, or what was pasted.
        if (edited == "abc") QVERIFY(!session.prompts->requests().empty() || !session.prompts->dialogs().isEmpty());
    }

    // Edit > Copy with a cell's editor open copies the editor's selection, as Cut and Paste act
    // in it: nothing is posted or refused, the editor stays open with what was typed.
    void copyTakesTheEditorsSelection_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("55") << "55";
        QTest::newRow("abc") << "abc";
    }
    void copyTakesTheEditorsSelection() {
        QFETCH(QString, typed);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        const auto before = cells(*w->sdsMain().DataStore());
        typeIntoTheCell(grid, typed);
        auto* editor = qobject_cast<QLineEdit*>(focus());
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);  // the text selected
        QVERIFY(editor->hasSelectedText());
        QApplication::clipboard()->setText("on the clipboard before");
        session.prompts->clear();
        QVERIFY2(test::chooseMenuItem(main(), "mnuEdit", "Copy"), "the item is missing or off");
        QVERIFY(session.settled());
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::clipboard()->text(), typed);
        QCOMPARE(session.prompts->messages(), QStringList());
        QCOMPARE(qobject_cast<QLineEdit*>(focus()), editor);
        QCOMPARE(editor->text(), typed);
        QVERIFY(cells(*w->sdsMain().DataStore()) == before);
    }

    // The same with the real message box on screen under the window manager: the box shown says
    // the refusal once, the window's title is the file's, the grid still shows the stored value
    // under the editor, and the editor keeps "abc".
    void refusalInARealBox_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("what");
        QTest::newRow("File > Save") << "menu" << QStringList{"mnuFile", "&Save"};
        QTest::newRow("toolbar Filter") << "toolbar" << QStringList{"tbData", "actDataFilter"};
        QTest::newRow("row popup Delete Row(s)") << "row popup" << QStringList{"Delete Row(s)"};
        QTest::newRow("Sort ... button") << "button" << QStringList{"btnSortBy"};
    }
    void refusalInARealBox() {
        QFETCH(QString, way);
        QFETCH(QStringList, what);
        auto boxes = std::make_shared<test::RealBoxes>();
        session.prompts = boxes;
        session.seam.emplace(boxes);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        const QString title = w->windowTitle();
        QVERIFY2(title.startsWith("stackloss"), qPrintable(title));
        TDataGrid* grid = gridOf(w);
        test::BoxAnswerer answerer;
        typeIntoTheCell(grid, "abc");
        choose(w, way, what);
        QVERIFY(!QTest::currentTestFailed());
        X11_TRY_COMPARE(answerer.seen().size(), qsizetype(1));
        QVERIFY(session.settled());
        QCOMPARE(answerer.seen(), QStringList{"'abc' is not a valid floating point value"});
        QCOMPARE(w->windowTitle(), title);
        const QModelIndex cell = grid->model()->index(kRecord, kWaterTemp);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(cell));
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(cell.data(), grid->locale()), QString("24"));
        QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(cell)));
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
        QVERIFY2(editor, "the cell's editor closed");
        QCOMPARE(editor->text(), QString("abc"));
        QCOMPARE(answerer.seen().size(), qsizetype(1));
    }

    // Every command named as leaving the data alone is one of the main window's commands: a
    // renamed one would otherwise drop out of the list unseen and be refused with a bad value.
    void everyDataFreeCommandIsACommand() {
        QVERIFY(!TfrmMain::DataFreeCommands().isEmpty());
        for (const QString& name : TfrmMain::DataFreeCommands()) QVERIFY2(main().Action(name), qPrintable(name));
    }
};

QTEST_MAIN(X11CommandsTest)
#include "X11Commands_test.moc"
