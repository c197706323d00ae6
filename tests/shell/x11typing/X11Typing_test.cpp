// Typing into the data entry grid on a real X display with openbox, with the real message boxes
// (answered by a key pressed on them, as a user does): R's stackloss data (21 records) opened
// from File > Open, keys sent where the keyboard's go, menus opened by their keys and by the
// mouse.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBox>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>
#include <vector>

#include "MainWindowSession.h"
#include "MenuClicks.h"
#include "RealBoxes.h"
#include "X11Display.h"
#include "shell/StacklossRecords.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "shell/uDataGrid.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"

using namespace korb;

namespace {

using test::Record;
using test::Records;
using test::readRecords;

QWidget* focus() { return QApplication::focusWidget(); }

// A key where the keyboard sends it: the open menu, else the widget with the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* at = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : focus();
    QVERIFY(at);
    QTest::keyClick(at, key, modifiers);
}

}  // namespace

class X11TypingTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    std::shared_ptr<test::RealBoxes> boxes;
    QTemporaryDir dir;
    int files = 0;
    Records stackloss;

    TfrmMain& main() { return *session.main; }
    TfrmKorbForm* openStackloss() {
        return session.openCopy(KORB_TEST_DATA "/shell/entry/stackloss.kbf",
                                dir.filePath(QString("stackloss%1.kbf").arg(++files)));
    }
    static TDataGrid* gridOf(TfrmKorbForm* w) { return w->findChild<TDataGrid*>("cxgrdMain"); }

    void clickCell(TDataGrid* grid, int row, int column) {
        static_cast<QAbstractItemView*>(grid)->scrollTo(grid->model()->index(row, column));
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        X11_TRY_VERIFY(grid->hasFocus());
    }
    // Text typed where the focus is; in the grid, the first key opens the cell's editor.
    static void type(TDataGrid* grid, const QString& text) {
        for (const QChar c : text) {
            QWidget* at = focus();
            QVERIFY(at);
            QTest::keyClick(at, c.toLatin1());
            if (at == grid) X11_TRY_VERIFY2(focus() && focus() != grid, "no cell editor opened");
        }
    }
    // The open cell editor (with the focus or not).
    static QLineEdit* editorOf(TDataGrid* grid) {
        return grid->isEditing() ? qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex())) : nullptr;
    }
    // No box, no menu open, the main window active.
    bool quiet() {
        QCoreApplication::processEvents();  // a box said after the event runs here
        return test::waitFor([this] { return boxes->openBoxes() == 0; }) && session.settled();
    }
    // One step as a user takes it, written as text:
    //   "cell R C"   a click on the cell (grid row R, column C; column 0 the record number)
    //   "right R"    a right click on row R's header (its popup's first item then Escape)
    //   "type T"     T typed where the focus is
    //   "menu M I"   menu M's item I chosen with the mouse (File: "&Save")
    //   a key name   Tab, Shift+Tab, Enter, Escape, Up, Down, PageUp, Ctrl+End, Ctrl+Tab
    void step(TDataGrid* grid, const QString& what) {
        const QStringList w = what.split(' ');
        if (w[0] == "cell") {
            const QModelIndex at = grid->model()->index(w[1].toInt(), w[2].toInt());
            static_cast<QAbstractItemView*>(grid)->scrollTo(at);
            QWidget* surface = w[2].toInt() == 0 ? grid->frozenView()->viewport() : grid->viewport();
            QTest::mouseClick(surface, Qt::LeftButton, {}, grid->visualRect(at).center());
        } else if (w[0] == "right") {
            // The popup runs its own loop: it is closed with Escape once it shows.
            QHeaderView* h = grid->verticalHeader();
            const int row = w[1].toInt();
            QTimer closer;
            closer.setInterval(5);
            connect(&closer, &QTimer::timeout, [] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible())
                    QTest::keyClick(menu, Qt::Key_Escape);
            });
            closer.start();
            QTest::mouseClick(h->viewport(), Qt::RightButton, {},
                              QPoint(h->width() / 2, h->sectionViewportPosition(row) + h->sectionSize(row) / 2));
            X11_TRY_VERIFY(!QApplication::activePopupWidget());
        } else if (w[0] == "type") {
            type(grid, what.mid(5));
        } else if (w[0] == "menu") {
            QVERIFY2(test::chooseMenuItem(main(), qPrintable(w[1]), what.section(' ', 2)), qPrintable(what));
        } else {
            static const QMap<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
                {"Tab", {Qt::Key_Tab, {}}},          {"Shift+Tab", {Qt::Key_Backtab, Qt::ShiftModifier}},
                {"Enter", {Qt::Key_Return, {}}},     {"Escape", {Qt::Key_Escape, {}}},
                {"Up", {Qt::Key_Up, {}}},            {"Down", {Qt::Key_Down, {}}},
                {"PageUp", {Qt::Key_PageUp, {}}},    {"Ctrl+End", {Qt::Key_End, Qt::ControlModifier}},
                {"Ctrl+Tab", {Qt::Key_Tab, Qt::ControlModifier}}};
            QVERIFY2(keys.contains(what), qPrintable(what));
            press(keys[what].first, keys[what].second);
        }
        QVERIFY(quiet());
    }
    // File > Save As to a new file, read back.
    Records saveAs(TfrmKorbForm* w) {
        const QString target = dir.filePath(QString("saved%1.kbf").arg(++files));
        boxes->answerFile(target, 1);
        if (!test::chooseMenuItem(main(), "mnuFile", "Save &As")) return {};
        if (!test::waitFor([&] { return w->FileName() == target && !w->Modified(); })) return {};
        return readRecords(target);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
        QApplication::setQuitOnLastWindowClosed(false);
        stackloss = readRecords(QStringLiteral(KORB_TEST_DATA "/shell/entry/stackloss.kbf"));
        QCOMPARE(stackloss.size(), size_t(21));
    }
    void init() {
        QVERIFY(session.start(QSize(1100, 760)));
        boxes = std::make_shared<test::RealBoxes>();
        session.prompts = boxes;
        session.seam.emplace(boxes);
        main().activateWindow();
        QVERIFY(session.settled());
    }
    void cleanup() {
        test::closeMenus();
        session.stop();
    }

    // "abc" typed over a number, then the File menu opened by its key and walked with Down to an
    // item, which Return chooses (or Escape closes the menu), twice over. The refusal is said at
    // most once a round, after the menu has closed, for a command on the data (Save), which then
    // does not run; a command that leaves the data alone (New) runs; the editor keeps "abc", the
    // program goes on and the file is as it was.
    void refusedValueWithTheKeyboardsMenus_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("last");    // Return or Escape
        QTest::addColumn<int>("answer");  // the key pressed on the box
        QTest::addColumn<bool>("refused");
        QTest::newRow("Alt+F, Down to Save, Return; Return on the box") << "&Save" << int(Qt::Key_Return) << int(Qt::Key_Return) << true;
        QTest::newRow("Alt+F, Down to Save, Return; Escape on the box") << "&Save" << int(Qt::Key_Return) << int(Qt::Key_Escape) << true;
        QTest::newRow("Alt+F, Down, Escape") << "&New" << int(Qt::Key_Escape) << int(Qt::Key_Return) << false;
        QTest::newRow("Alt+F, Down to New, Return (leaves the data alone)") << "&New" << int(Qt::Key_Return) << int(Qt::Key_Return) << false;
    }
    void refusedValueWithTheKeyboardsMenus() {
        QFETCH(QString, item);
        QFETCH(int, last);
        QFETCH(int, answer);
        QFETCH(bool, refused);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        const QString path = w->FileName();
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        boxes->onDialog<QDialog>([](QDialog&) { return QDialog::Rejected; });
        test::BoxAnswerer answerer{Qt::Key(answer)};
        for (int round = 0; round < 2; ++round) {
            boxes->clearShown();
            if (!editorOf(grid)) {
                clickCell(grid, 3, 2);
                type(grid, "abc");
            }
            QVERIFY(!QTest::currentTestFailed());
            QVERIFY(editorOf(grid));
            press(Qt::Key_F, Qt::AltModifier);
            X11_TRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (int steps = 0; steps < 40 && (!menu->activeAction() || menu->activeAction()->text() != item); ++steps)
                press(Qt::Key_Down);
            QVERIFY(menu->activeAction() && menu->activeAction()->text() == item);
            press(Qt::Key(last));
            QVERIFY(quiet());
            const QStringList said = boxes->shown();
            QCOMPARE(said.size(), refused && last == Qt::Key_Return ? 1 : 0);
            if (!said.isEmpty()) QCOMPARE(said[0], QString("'abc' is not a valid floating point value"));
            // Save did not run; New did (a second window, closed next round).
            QVERIFY(w->Modified() == false);
            if (item == "&New" && last == Qt::Key_Return) QCOMPARE(main().DataWindows().size(), qsizetype(2));
            if (main().DataWindows().size() > 1) main().MdiArea()->activeSubWindow()->close();
            X11_TRY_COMPARE(main().DataWindows().size(), qsizetype(1));
            if (QApplication::focusWidget() == main().menuBar()) press(Qt::Key_Escape);
            QVERIFY(quiet());
            QLineEdit* editor = editorOf(grid);
            QVERIFY2(editor, "the cell's editor closed");
            QCOMPARE(editor->text(), QString("abc"));
        }
        // Another window came and went: the user clicks into the editor to go on.
        if (focus() != editorOf(grid)) QTest::mouseClick(editorOf(grid), Qt::LeftButton);
        X11_TRY_VERIFY(editorOf(grid) && focus() == editorOf(grid));
        QCOMPARE(editorOf(grid)->text(), QString("abc"));
        press(Qt::Key_Escape);
        X11_TRY_VERIFY(!editorOf(grid));
        QCOMPARE(grid->model()->index(3, 2).data().toString(), QString("24"));
        QCOMPARE(readRecords(path), stackloss);
    }

    // Steps from a fresh window, then File > Save As: the records saved, the boxes said, and
    // whether a cell's editor is still open with the text given. A change is "record:field=value"
    // (1-based record, 0-based field, "blank"); "+record" adds a blank record; "21 records" etc.
    void stepsAgainstTheRecords_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("boxesSaid");
        QTest::addColumn<QString>("editorKeeps");  // "" when no editor is left open
        // Keys never move the cursor to another record.
        QTest::newRow("7 on record 15's number, Tab, 5, Enter")
            << QStringList{"cell 14 0", "type 7", "Tab", "type 5", "Enter"} << QStringList{"15:0=7", "15:1=5"} << 0 << "";
        QTest::newRow("71 on record 3's number goes into its first field")
            << QStringList{"cell 2 0", "type 71", "Enter"} << QStringList{"3:0=71"} << 0 << "";
        QTest::newRow("Shift+Tab from a first field goes to the last field above")
            << QStringList{"cell 5 1", "Shift+Tab", "type 9", "Enter"} << QStringList{"5:3=9"} << 0 << "";
        // A new record nobody typed into is dropped on every way out.
        QTest::newRow("new record typed, Tab past its end, Up")
            << QStringList{"cell 20 1", "Down", "type 1", "Tab", "type 2", "Tab", "type 3", "Tab", "type 4", "Tab", "Up"}
            << QStringList{"+record", "22:0=1", "22:1=2", "22:2=3", "22:3=4"} << 0 << "";
        QTest::newRow("new record typed, Tab past its end, click elsewhere")
            << QStringList{"cell 20 1", "Down", "type 1", "Tab", "type 2", "Tab", "type 3", "Tab", "type 4", "Tab", "cell 3 2"}
            << QStringList{"+record", "22:0=1", "22:1=2", "22:2=3", "22:3=4"} << 0 << "";
        QTest::newRow("new record typed, Tab past its end, Escape")
            << QStringList{"cell 20 4", "Down", "type 8", "Enter", "Ctrl+End", "Tab", "Escape"}
            << QStringList{"+record", "22:3=8"} << 0 << "";
        QTest::newRow("Down on the last record, then its number clicked")
            << QStringList{"cell 20 2", "Down", "cell 4 0"} << QStringList{} << 0 << "";
        QTest::newRow("Down on the last record, then a row header's popup")
            << QStringList{"cell 20 2", "Down", "right 3"} << QStringList{} << 0 << "";
        QTest::newRow("Down on the last record, then File > Save")
            << QStringList{"cell 20 2", "Down", "menu mnuFile &Save"} << QStringList{} << 0 << "";
        QTest::newRow("Down on the last record, Down again, Up")
            << QStringList{"cell 20 2", "Down", "Down", "Up"} << QStringList{} << 0 << "";
        // One rule for a refused value: said once, the editor keeps it, nothing moves or runs.
        for (const char* way : {"Tab", "Enter", "Down", "Up", "Shift+Tab", "cell 9 3", "cell 9 0", "right 9",
                                "menu mnuFile &Save", "menu mnuData Data Design"})
            QTest::addRow("abc, then %s", way) << QStringList{"cell 3 2", "type abc", QString(way)} << QStringList{} << 1 << "abc";
        QTest::newRow("abc, Tab, then Tab again: said twice, once each")
            << QStringList{"cell 3 2", "type abc", "Tab", "Tab"} << QStringList{} << 2 << "abc";
    }
    void stepsAgainstTheRecords() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, changes);
        QFETCH(int, boxesSaid);
        QFETCH(QString, editorKeeps);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        boxes->onDialog<QDialog>([](QDialog&) { return QDialog::Rejected; });
        test::BoxAnswerer answerer;
        for (const QString& s : steps) {
            step(grid, s);
            QVERIFY2(!QTest::currentTestFailed(), qPrintable("at " + s));
        }
        QCOMPARE(boxes->shown().size(), boxesSaid);
        for (const QString& text : boxes->shown()) QCOMPARE(text, QString("'abc' is not a valid floating point value"));
        if (!editorKeeps.isEmpty()) {
            QVERIFY2(editorOf(grid), "the cell's editor closed");
            QCOMPARE(editorOf(grid)->text(), editorKeeps);
            QCOMPARE(grid->currentIndex(), grid->model()->index(3, 2));
            QCOMPARE(w->CurrentScreenIndex(), 0);
            X11_TRY_VERIFY(editorOf(grid) == focus() || QApplication::focusWidget() == main().menuBar() ||
                           grid->isAncestorOf(focus()) == false);
            editorOf(grid)->setFocus();
            press(Qt::Key_Escape);
            X11_TRY_VERIFY(!editorOf(grid));
        }
        Records expected = stackloss;
        for (const QString& c : changes) {
            if (c == "+record") {
                expected.push_back(Record(4));
                continue;
            }
            const int record = c.section(':', 0, 0).toInt(), field = c.section(':', 1).section('=', 0, 0).toInt();
            const QString value = c.section('=', 1);
            expected[size_t(record - 1)][size_t(field)] = value == "blank" ? std::nullopt : std::optional<double>(value.toDouble());
        }
        const Records saved = saveAs(w);
        QCOMPARE(saved.size(), expected.size());
        for (size_t r = 0; r < saved.size(); ++r) QVERIFY2(saved[r] == expected[r], qPrintable(QString("record %1").arg(r + 1)));
        QCOMPARE(boxes->shown().size(), boxesSaid);
    }

    // Ways out of the data entry screen and its window: a click on a screen in the side bar, a
    // click on another data window, that window chosen from the Window menu, File > Close. With
    // "abc" refused in a cell: said once, the window stays active on its data entry screen (the
    // side bar's highlight with it), the editor keeps "abc", the file is as it was. With a new
    // record nothing was typed into (Down on the last record): it is dropped, and the file read
    // back holds the 21 records.
    void waysOutOfTheScreenAndWindow_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("way");
        for (const char* start : {"abc", "new record"})
            for (const char* way : {"side bar", "click on the other window", "Window menu", "File > Close"})
                if (QString(way) != "File > Close" || QString(start) == "new record")
                    QTest::addRow("%s, then %s", start, way) << QString(start) << QString(way);
    }
    void waysOutOfTheScreenAndWindow() {
        QFETCH(QString, start);
        QFETCH(QString, way);
        TfrmKorbForm* other = openStackloss();
        QVERIFY(other);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        const QString path = w->FileName();
        QVERIFY(session.settled());
        main().TileVertically();
        X11_TRY_COMPARE(main().ActiveDataWindow(), w);
        TDataGrid* grid = gridOf(w);
        boxes->onDialog<QDialog>([](QDialog&) { return QDialog::Rejected; });
        test::BoxAnswerer answerer;
        auto* general = main().SideBarGroups()->findChild<QListWidget*>("lstGeneral");
        QVERIFY(general);
        if (start == "abc") {
            step(grid, "cell 3 2");
            type(grid, "abc");
        } else {
            step(grid, "cell 20 2");
            step(grid, "Down");
            QCOMPARE(grid->model()->rowCount(), 22);
        }
        QVERIFY(!QTest::currentTestFailed());
        if (way == "side bar") {
            QTest::mouseClick(general->viewport(), Qt::LeftButton, {}, general->visualItemRect(general->item(1)).center());
        } else if (way == "click on the other window") {
            TDataGrid* there = gridOf(other);
            const QModelIndex at = there->model()->index(5, 3);
            QTest::mouseClick(there->viewport(), Qt::LeftButton, {}, there->visualRect(at).center());
        } else if (way == "Window menu") {
            QVERIFY(test::chooseMenuItem(main(), "mnuWindow", other->SubWindow()->windowTitle()));
        } else {
            QVERIFY(test::chooseMenuItem(main(), "mnuFile", "&Close"));
        }
        QCoreApplication::processEvents();
        X11_TRY_VERIFY(boxes->openBoxes() == 0 && !QApplication::activeModalWidget() && !QApplication::activePopupWidget());
        if (start == "abc") {
            QCOMPARE(boxes->shown(), QStringList{"'abc' is not a valid floating point value"});
            X11_TRY_COMPARE(main().ActiveDataWindow(), w);
            QCOMPARE(w->CurrentScreenIndex(), 0);
            QCOMPARE(general->currentRow(), 0);
            QVERIFY2(editorOf(grid), "the cell's editor closed");
            QCOMPARE(editorOf(grid)->text(), QString("abc"));
            QCOMPARE(grid->currentIndex(), grid->model()->index(3, 2));
            test::shot(QString("refused-then-%1").arg(way).replace(' ', '-'));
            X11_TRY_COMPARE(QApplication::activeWindow(), &main());
            editorOf(grid)->setFocus();
            press(Qt::Key_Escape);
            X11_TRY_VERIFY(!editorOf(grid));
            QCOMPARE(readRecords(path), stackloss);
            return;
        }
        QVERIFY(boxes->shown().isEmpty());
        if (way == "File > Close") {
            X11_TRY_VERIFY(!main().DataWindows().contains(w));
            QCOMPARE(readRecords(path), stackloss);
            return;
        }
        if (way == "side bar") QCOMPARE(w->CurrentScreenIndex(), 1);
        else QCOMPARE(main().ActiveDataWindow(), other);
        QCOMPARE(grid->model()->rowCount(), 21);
        main().MdiArea()->setActiveSubWindow(w->SubWindow());
        X11_TRY_COMPARE(main().ActiveDataWindow(), w);
        QCOMPARE(saveAs(w), stackloss);
    }

    // In a data window that is not maximized, scrolled to the end (Ctrl+End, then the scroll
    // bar to its end), every record number sits on its record's row.
    void recordNumbersStayOnTheirRowsAtTheEnd() {
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        QVERIFY(sub);
        sub->showNormal();
        sub->resize(380, 330);  // narrow: a horizontal scroll bar too
        TDataGrid* grid = gridOf(w);
        X11_TRY_VERIFY(grid->verticalScrollBar()->maximum() > 0);
        step(grid, "cell 1 1");
        step(grid, "Ctrl+End");
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QVERIFY(quiet());
        QTableView* frozen = grid->frozenView();
        // Then the window made taller and shorter again, still scrolled to the end.
        for (const int height : {330, 403, 297}) {
            sub->resize(380, height);
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            QVERIFY(quiet());
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                QVERIFY2(frozen->rowViewportPosition(r) == grid->rowViewportPosition(r),
                         qPrintable(QString("height %4, record %1: number at %2, row at %3").arg(r + 1).arg(frozen->rowViewportPosition(r)).arg(grid->rowViewportPosition(r)).arg(height)));
        }
        test::shot("record-numbers-at-the-end");
    }

    // The key table never lets a character, Tab or an arrow write into or move to a record the
    // user did not choose: for every key, kind of cell and place, a character opens an editor in
    // the record the cursor is on (or beeps), Tab and Shift+Tab never wrap past the grid's ends,
    // and only Tab or Down past the last record starts a new one, never after an untouched one.
    void keyTableKeepsTheCursorsRecord() {
        const EntryKey keys[] = {EntryKey::Printable, EntryKey::Tab, EntryKey::ShiftTab, EntryKey::Enter, EntryKey::Escape,
                                EntryKey::Up, EntryKey::Down, EntryKey::Left, EntryKey::Right, EntryKey::Home, EntryKey::End,
                                EntryKey::PageUp, EntryKey::PageDown, EntryKey::CtrlHome, EntryKey::CtrlEnd, EntryKey::Insert,
                                EntryKey::Delete, EntryKey::F2, EntryKey::CtrlTab, EntryKey::CtrlShiftTab, EntryKey::SelectAll};
        const CellKind kinds[] = {CellKind::Editable, CellKind::RecordNumber, CellKind::Calculated, CellKind::Hidden};
        for (EntryKey key : keys)
            for (CellKind kind : kinds)
                for (int bits = 0; bits < 128; ++bits) {
                    GridPlace p;
                    p.editing = bits & 1, p.firstField = bits & 2, p.lastField = bits & 4, p.firstRecord = bits & 8,
                    p.lastRecord = bits & 16, p.newRecord = bits & 32, p.appending = bits & 64;
                    const GridAction a = gridKeyAction(key, kind, p);
                    const QString where = QString("key %1 kind %2 place %3 -> %4").arg(int(key)).arg(int(kind)).arg(bits).arg(int(a));
                    if (key == EntryKey::Printable)
                        QVERIFY2(a == GridAction::Editor || a == GridAction::EditWithKey || a == GridAction::EditFirstField, qPrintable(where));
                    if (a == GridAction::AppendRecord)
                        QVERIFY2((key == EntryKey::Tab || key == EntryKey::Down) && p.lastRecord && p.appending && !p.newRecord, qPrintable(where));
                    if (a == GridAction::NextRecordFirst) QVERIFY2(key == EntryKey::Tab && !p.lastRecord, qPrintable(where));
                    if (a == GridAction::PriorRecordLast) QVERIFY2(key == EntryKey::ShiftTab && !p.firstRecord, qPrintable(where));
                    if (a == GridAction::Up) QVERIFY2(!p.firstRecord, qPrintable(where));
                    if (a == GridAction::Down) QVERIFY2(!p.lastRecord, qPrintable(where));
                    if (p.editing && (key == EntryKey::Left || key == EntryKey::Right || key == EntryKey::Home || key == EntryKey::End))
                        QVERIFY2(a == GridAction::Editor, qPrintable(where));
                    QVERIFY2(a != GridAction::NotMine, qPrintable(where));
                }
        QVERIFY(!gridKeyTableText().empty());
    }

    // Seeded random sequences of clicks on cells and record numbers, values typed (numbers and
    // refused "abc"), keys, a row header's popup and File > Save chosen with the mouse, against
    // a plain model of the records that the cursor shown on screen drives: a value goes into
    // the record the cursor was on when typing began, a refused one changes nothing (the user
    // escapes it), Escape on a record undoes its changes, a popup or a command posts the record,
    // a new record is kept only when something was typed into it. Then Save As, and the file read back
    // must equal the model; the program must still run. A failing seed stays in the table.
    void randomSequencesAgainstAModel_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 7u, 42u, 2024u, 31337u}) QTest::addRow("seed %u", seed) << seed;
    }
    void randomSequencesAgainstAModel() {
        QFETCH(quint32, seed);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        boxes->onDialog<QDialog>([](QDialog&) { return QDialog::Rejected; });
        test::BoxAnswerer answerer;
        QRandomGenerator random(seed);
        Records committed = stackloss;
        // The record in edit: its row, its values so far, whether it is new and typed into.
        int pendingRow = -1;
        Record pending;
        bool pendingTyped = false;
        QStringList done;
        const auto settle = [&] {
            // A record left: it goes in (a new one only when typed into).
            if (pendingRow < 0) return;
            if (pendingRow >= int(committed.size())) {
                if (pendingTyped) committed.push_back(pending);
            } else {
                committed[size_t(pendingRow)] = pending;
            }
            pendingRow = -1;
        };
        for (int n = 0; n < 30; ++n) {
            const int rows = grid->model()->rowCount();
            const int choice = int(random.bounded(12));
            QString what;
            if (choice == 10) {
                what = QString("right %1").arg(random.bounded(rows));
            } else if (choice == 11) {
                what = "menu mnuFile &Save";
            } else if (choice < 3) {
                what = QString("cell %1 %2").arg(random.bounded(rows)).arg(random.bounded(5));
            } else if (choice < 6) {
                what = random.bounded(4) == 0 ? QString("type abc") : QString("type %1").arg(random.bounded(1, 99));
            } else {
                static const QStringList keys = {"Tab", "Shift+Tab", "Up", "Down", "Enter", "Escape", "PageUp", "Ctrl+End"};
                what = keys[int(random.bounded(keys.size()))];
            }
            done << what;
            // Typing into an open editor replaces its text.
            if (what.startsWith("type ") && grid->isEditing()) editorOf(grid)->selectAll();
            const QModelIndex before = grid->currentIndex();
            const bool wasEditing = grid->isEditing();
            const QString wasText = wasEditing ? editorOf(grid)->text() : QString();
            const int said = int(boxes->shown().size());
            step(grid, what);
            QVERIFY2(!QTest::currentTestFailed(), qPrintable(done.join(", ")));
            const QModelIndex after = grid->currentIndex();
            if (int(boxes->shown().size()) > said) {
                // Refused: nothing moved; the user escapes the value.
                QVERIFY2(wasText == "abc" && after == before && editorOf(grid) && editorOf(grid)->text() == "abc",
                         qPrintable(done.join(", ")));
                step(grid, "Escape");
                done << "Escape";
                continue;
            }
            // The editor's text went into its record when the editor was left any way but Escape.
            if (wasEditing && what != "Escape" && !(grid->isEditing() && after == before)) {
                QVERIFY2(wasText != "abc", qPrintable(done.join(", ")));
                if (pendingRow != before.row()) {
                    settle();
                    pendingRow = before.row();
                    pending = before.row() < int(committed.size()) ? committed[size_t(before.row())] : Record(4);
                    pendingTyped = false;
                }
                const int field = before.column() - 1;
                if (!wasText.isEmpty() || pending[size_t(field)]) {
                    const std::optional<double> v = wasText.isEmpty() ? std::nullopt : std::optional<double>(wasText.toDouble());
                    if (v != pending[size_t(field)]) pendingTyped = true;
                    pending[size_t(field)] = v;
                }
            }
            if (what == "Escape" && !wasEditing) pendingRow = -1;  // the record's changes undone
            // A popup or a command on the data posts the record first.
            if (what.startsWith("right ") || what.startsWith("menu ")) settle();
            // A new record nobody typed into is dropped when left; any record left goes in.
            if (after.isValid() && pendingRow >= 0 && after.row() != pendingRow) settle();
            QVERIFY2(grid->model()->rowCount() == int(committed.size()) + (pendingRow >= int(committed.size()) ? 1 : 0) ||
                         grid->model()->rowCount() == int(committed.size()) + 1,
                     qPrintable(done.join(", ")));
        }
        if (grid->isEditing()) {
            const QString text = editorOf(grid)->text();
            if (text == "abc") {
                step(grid, "Escape");
            } else {
                step(grid, "Enter");
                const QModelIndex at = grid->currentIndex();
                if (pendingRow != at.row()) {
                    settle();
                    pendingRow = at.row();
                    pending = at.row() < int(committed.size()) ? committed[size_t(at.row())] : Record(4);
                    pendingTyped = false;
                }
                const std::optional<double> v = text.isEmpty() ? std::nullopt : std::optional<double>(text.toDouble());
                if (v != pending[size_t(at.column() - 1)]) pendingTyped = true;
                pending[size_t(at.column() - 1)] = v;
            }
        }
        settle();
        const Records saved = saveAs(w);
        QVERIFY2(saved.size() == committed.size(),
                 qPrintable(QString("%1 records saved, %2 in the model after %3").arg(saved.size()).arg(committed.size()).arg(done.join(", "))));
        for (size_t r = 0; r < saved.size(); ++r)
            QVERIFY2(saved[r] == committed[r], qPrintable(QString("record %1 after %2").arg(r + 1).arg(done.join(", "))));
    }
};

QTEST_MAIN(X11TypingTest)
#include "X11Typing_test.moc"
