// Commands chosen while a value typed into the data entry grid is still in its cell's editor, on
// a real X display with a window manager, as a user chooses them: menus and toolbar buttons
// clicked, the side bar, the grid's popups, the screen's buttons and keys. R's stackloss data
// (21 records) opened from File > Open; 55 or "abc" typed over record 4's Water_Temp (24) and the
// editor left open; every dialog the command opens is cancelled and every question answered No.
// - 55: before the command acts, the value is posted where it was typed, and the grid shows it;
// - "abc": the refusal is said once. Where the command is chosen away from the grid (menu bar,
//   toolbar, keys), the editor keeps "abc" and nothing of the command runs: no dialog, no
//   question, no helper program, the data, the screen and the clipboard as they were. A click in
//   the data window or on the side bar leaves the cell first, as every click does: the refusal is
//   said there and the cell shows 24 again, which is what the command then finds.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolBox>
#include <QtTest>

#include <algorithm>
#include <optional>

#include "../newuser/NewUserFixture.h"
#include "MainWindowSession.h"
#include "MenuClicks.h"
#include "X11Display.h"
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
    bool settle() {
        return test::waitFor([this] {
            return QApplication::activeWindow() == &main() && !QApplication::activeModalWidget() &&
                   !QApplication::activePopupWidget();
        });
    }
    TfrmKorbForm* openStackloss() {
        const QString path = dir.filePath(QString("stackloss%1.kbf").arg(++files));
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral(KORB_TEST_DATA "/shell/entry/stackloss.kbf"), path)) return nullptr;
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TfrmKorbForm* w = session.openFromMenu(path);
        if (w) (void)test::waitExposed(w);
        return w;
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
            X11_TRY_VERIFY2(path.isEmpty() && !QApplication::activePopupWidget(), qPrintable("not chosen: " + path.join(" > ")));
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
        QVERIFY(settle());
    }
    void cleanup() { session.stop(); }

    void commandWithTheCellEditorOpen_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("what");
        QTest::addColumn<int>("shown");  // records shown once the command ran on 55
        QTest::addColumn<QString>("typed");
        const auto row = [](const char* name, const char* way, const QStringList& what, int shown = 21) {
            for (const char* typed : {"55", "abc"})
                QTest::addRow("%s, %s", name, typed) << QString(way) << what << shown << QString(typed);
        };
        row("File > Export", "menu", {"mnuFile", "Export ..."});
        row("File > Append > Korbinet File", "menu", {"mnuFile", "Korbinet File", "mnuFileAppend"});
        row("File > Settings", "menu", {"mnuFile", "Settings"});
        row("File > Send Mail", "menu", {"mnuFile", "Send Mail ..."});
        row("Edit > Copy", "menu", {"mnuEdit", "Copy"});
        row("Edit > Remove All", "menu", {"mnuEdit", "&Remove All"});
        row("Data > Data Design", "menu", {"mnuData", "Data Design"});
        row("Data > Filter", "menu", {"mnuData", "&Filter"});
        row("Data > Sort", "menu", {"mnuData", "&Sort"});
        row("Data > Transpose", "menu", {"mnuData", "Transpose"});
        row("Data > Field Visibility", "menu", {"mnuData", "Field Visibilty..."});
        row("Data > Records > Hide", "menu", {"mnuData", "Hide", "mnuDataRecords"}, 20);
        row("Data > Records > Show All", "menu", {"mnuData", "Show All", "mnuDataRecords"});
        row("View > Screen > Exploratory Statistics", "menu", {"mnuView", "&Exploratory Statistics", "dxlViewScreens"});
        row("Tools > Normality Test", "menu", {"mnuTools", "&Normality Test"});
        row("toolbar Filter", "toolbar", {"tbData", "actDataFilter"});
        row("toolbar Quick Charts by Obs", "toolbar", {"tbTools", "GraphicsAllByObsAction"});
        row("Ctrl+H", "key", {"Ctrl+H"}, 20);
        row("Alt+S (Sort ...)", "key", {"Alt+S"});
        row("side bar Exploratory Statistics", "side bar", {"lstGeneral", "1"});
        row("column popup Sort > Descending", "column popup", {"Sort", "Descending"});
        row("column popup Hide", "column popup", {"Hide"});
        row("row popup Hide Row(s)", "row popup", {"Hide Row(s)"}, 20);
        row("row popup Delete Row(s)", "row popup", {"Delete Row(s)"});
        row("Data Design ... button", "button", {"btnDESetup"});
        row("Filter ... button", "button", {"btnDEFilter"});
        row("Sort ... button", "button", {"btnSortBy"});
    }
    void commandWithTheCellEditorOpen() {
        QFETCH(QString, way);
        QFETCH(QStringList, what);
        QFETCH(int, shown);
        QFETCH(QString, typed);
        const bool refused = typed == "abc";
        // A click in the data window or on the side bar takes the focus from the cell's editor.
        const bool clickLeavesTheCell = way == "side bar" || way.endsWith("popup") || way == "button";
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(settle());
        TDataGrid* grid = gridOf(w);
        TStatDataSet& ds = w->sdsMain();
        const auto before = cells(*ds.DataStore());
        QCOMPARE(before[kRecord][1], kStored);
        session.prompts->onDialog<QDialog>([](QDialog&) { return QDialog::Rejected; });

        // Record 4's Water_Temp clicked and typed over, the editor left open.
        const QRect cell = grid->visualRect(grid->model()->index(kRecord, kWaterTemp));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        X11_TRY_VERIFY(grid->hasFocus());
        QTest::keyClicks(grid, typed.left(1));
        X11_TRY_VERIFY(qobject_cast<QLineEdit*>(focus()));
        QTest::keyClicks(focus(), typed.mid(1));
        QApplication::clipboard()->setText("on the clipboard before");
        session.prompts->clear();

        choose(w, way, what);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(settle());
        const QString refusal = "'abc' is not a valid floating point value";
        const QStringList said = session.prompts->messages();

        if (!refused) {
            QVERIFY2(!said.join('|').contains("not a valid"), qPrintable(said.join('|')));
            // Posted where it was typed, before the command acted.
            QVERIFY(ds.State() != TDataSetState::dsEdit && ds.State() != TDataSetState::dsInsert);
            QCOMPARE(ds.DataStore()->GetColumn(1)->GetFloat(kRecord), 55.0);
            QCOMPARE(ds.RecordCount(), shown);
            if (const auto value = shownValue(grid)) QCOMPARE(*value, QString("55"));
            return;
        }
        QVERIFY2(!said.isEmpty() && said[0] == refusal, qPrintable(said.join('|')));
        QCOMPARE(said.count(refusal), qsizetype(1));
        QCOMPARE(ds.DataStore()->GetColumn(1)->GetFloat(kRecord), kStored);
        if (clickLeavesTheCell) {
            // Left with the click: the cell shows its stored value and nothing of "abc" stays.
            QVERIFY(!grid->isEditing());
            QVERIFY(ds.State() != TDataSetState::dsEdit);
            if (const auto value = shownValue(grid)) QCOMPARE(*value, QString("24"));
            return;
        }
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
        QCOMPARE(ds.IndexFieldNames(), std::string());
        QCOMPARE(ds.GetFilterText(), std::string());
        QVERIFY(!w->Modified());
        QCOMPARE(QApplication::clipboard()->text(), QString("on the clipboard before"));
    }
};

QTEST_MAIN(X11CommandsTest)
#include "X11Commands_test.moc"
