// Typing records into the data entry grid on a real X display with a window manager, as a user
// does: R's stackloss data (21 records) opened from File > Open, keys sent where the keyboard's
// go (the widget with the focus), buttons and menus clicked, the file saved and read back.
// - Tab never wraps to the first record: past the last field of the last record it starts a new
//   record, as the navigator's "+" does; Shift+Tab and Down at the grid's ends (a table of keys);
// - after "+" the first key typed goes into the new record's first field;
// - a value the field refuses leaves nothing behind once its editor is left or escaped: Save,
//   Close and Exit then go on without a second refusal;
// - Help's pages and Send Mail through a stand-in xdg-open or xdg-email on PATH: a failing exit
//   status is said, naming the file; success says nothing; the window goes on while it runs.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <cmath>
#include <optional>
#include <vector>

#include "MainWindowSession.h"
#include "MenuClicks.h"
#include "X11Display.h"
#include "shell/StacklossRecords.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/HelperProgram.h"
#include "shell/uDataGrid.h"
#include "shell/uFormMan.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm_Model.h"

using namespace korb;

namespace {

using test::Record;
using test::Records;
using test::readRecords;

QString describe(const Record& r) {
    QStringList cells;
    for (const auto& v : r) cells << (v ? QString::number(*v) : QString("blank"));
    return cells.join(", ");
}

// The saved records against the expected ones, the first difference named.
bool sameRecords(const Records& saved, const Records& expected, QString& why) {
    if (saved.size() != expected.size()) {
        why = QString("%1 records, %2 expected").arg(saved.size()).arg(expected.size());
        return false;
    }
    for (size_t r = 0; r < saved.size(); ++r)
        if (saved[r] != expected[r]) {
            why = QString("record %1 reads %2, %3 expected").arg(r + 1).arg(describe(saved[r]), describe(expected[r]));
            return false;
        }
    return true;
}

// A key as the keyboard gives it: Shift+Tab arrives as Backtab with Shift held.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
Key keyNamed(const QString& name) {
    if (name == "Tab") return {Qt::Key_Tab, {}};
    if (name == "Shift+Tab") return {Qt::Key_Backtab, Qt::ShiftModifier};
    if (name == "Down") return {Qt::Key_Down, {}};
    if (name == "Up") return {Qt::Key_Up, {}};
    if (name == "PageDown") return {Qt::Key_PageDown, {}};
    if (name == "Ctrl+End") return {Qt::Key_End, Qt::ControlModifier};
    if (name == "Escape") return {Qt::Key_Escape, {}};
    if (name == "Enter") return {Qt::Key_Return, {}};
    return {Qt::Key_unknown, {}};
}

}  // namespace

class X11EntryTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;
    int files = 0;
    Records stackloss;

    TfrmMain& main() { return *session.main; }


    // A copy of the stackloss data file opened from File > Open.
    TfrmKorbForm* openStackloss() {
        return session.openCopy(KORB_TEST_DATA "/shell/entry/stackloss.kbf",
                                dir.filePath(QString("stackloss%1.kbf").arg(++files)));
    }
    TDataGrid* gridOf(TfrmKorbForm* w) { return w->findChild<TDataGrid*>("cxgrdMain"); }

    static QWidget* focus() { return QApplication::focusWidget(); }
    // A key pressed, as the keyboard sends it to the widget with the focus.
    static void press(const QString& name) {
        const Key k = keyNamed(name);
        QVERIFY2(k.key != Qt::Key_unknown, qPrintable(name));
        QVERIFY(focus());
        QTest::keyClick(focus(), k.key, k.modifiers);
    }
    // Text typed where the focus is: in the grid, the first key opens the cell's editor, which
    // takes the focus and the rest.
    static void type(TDataGrid* grid, const QString& text) {
        for (const QChar c : text) {
            if (QTest::currentTestFailed()) return;
            QWidget* at = focus();
            QVERIFY(at);
            QTest::keyClick(at, c.toLatin1());
            if (at == grid) X11_TRY_VERIFY2(focus() && focus() != grid, "no cell editor opened");
        }
    }
    void clickCell(TDataGrid* grid, int row, int column) {
        static_cast<QAbstractItemView*>(grid)->scrollTo(grid->model()->index(row, column));
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        X11_TRY_VERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), grid->model()->index(row, column));
    }
    void clickNavigator(TfrmKorbForm* w, const char* button) {
        auto* nav = w->CurrentScreen()->findChild<QToolBar*>("dbnavDataEntry");
        QAction* a = nav ? nav->findChild<QAction*>(button) : nullptr;
        QVERIFY(a);
        QTest::mouseClick(nav->widgetForAction(a), Qt::LeftButton);
    }
    // File > Save As to a new file, which is then read back.
    Records saveAs(TfrmKorbForm* w) {
        const QString target = dir.filePath(QString("saved%1.kbf").arg(++files));
        session.prompts->answerFile(target, 1);
        if (!test::chooseMenuItem(main(), "mnuFile", "Save &As")) return {};
        if (!test::waitFor([&] { return w->FileName() == target && !w->Modified(); })) return {};
        return readRecords(target);
    }
    // Only the error boxes shown.
    QStringList errorsSaid() const {
        QStringList out;
        for (const auto& r : session.prompts->requests())
            if (r.kind == ScriptedPrompter::Kind::Message && r.msgKind == MsgKind::Error) out << r.text;
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
        QApplication::setQuitOnLastWindowClosed(false);  // Exit closes the main window here
        stackloss = readRecords(QStringLiteral(KORB_TEST_DATA "/shell/entry/stackloss.kbf"));
        QCOMPARE(stackloss.size(), size_t(21));
        QCOMPARE(stackloss[0], (Record{80.0, 27.0, 89.0, 42.0}));
    }
    void init() {
        QVERIFY(session.start(QSize(1100, 760)));
        main().activateWindow();
        QVERIFY(session.settled());
    }
    void cleanup() { session.stop(); }

    // On the last record (the navigator's ">|"), the navigator's "+", then four values typed
    // with Tab between them, Tab past the last field, 99, Tab, 22 and File > Save As: the typed
    // record is record 22, the next one record 23 with 99 and 22, and record 1 is as it was. The
    // first field is clicked first, or typing starts at once, the focus having been in the
    // record's comment before: after "+" the keyboard is the new record's.
    void tabPastTheLastFieldStartsANewRecord_data() {
        QTest::addColumn<bool>("clickFirst");
        QTest::newRow("first field clicked") << true;
        QTest::newRow("typed at once, from the comment") << false;
    }
    void tabPastTheLastFieldStartsANewRecord() {
        QFETCH(bool, clickFirst);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        QCOMPARE(grid->model()->rowCount(), 21);
        clickNavigator(w, "nbLast");
        X11_TRY_COMPARE(w->sdsMain().RecNo(), 21);
        if (!clickFirst) {
            auto* memo = w->CurrentScreen()->findChild<QPlainTextEdit*>("memoComment");
            QVERIFY(memo);
            QTest::mouseClick(memo->viewport(), Qt::LeftButton);
            X11_TRY_VERIFY(memo->hasFocus());
        }
        clickNavigator(w, "nbInsert");
        X11_TRY_COMPARE(w->sdsMain().State(), TDataSetState::dsInsert);
        QCOMPARE(grid->model()->rowCount(), 22);
        if (clickFirst) {
            clickCell(grid, 21, 1);
        } else {
            X11_TRY_VERIFY2(focus() == grid, "the grid does not have the keyboard after \"+\"");
            QCOMPARE(grid->currentIndex(), grid->model()->index(21, 1));
        }
        for (const char* value : {"65", "21", "85", "16"}) {
            type(grid, value);
            press("Tab");
            QVERIFY(!QTest::currentTestFailed());
        }
        // Past the last field of the last record: a new record, its first field's editor open.
        QCOMPARE(grid->model()->rowCount(), 23);
        QCOMPARE(grid->currentIndex(), grid->model()->index(22, 1));
        type(grid, "99");
        press("Tab");
        type(grid, "22");
        QVERIFY(!QTest::currentTestFailed());
        Records expected = stackloss;
        expected.push_back({65.0, 21.0, 85.0, 16.0});
        expected.push_back({99.0, 22.0, std::nullopt, std::nullopt});
        QString why;
        QVERIFY2(sameRecords(saveAs(w), expected, why), qPrintable(why));
        QCOMPARE(session.prompts->messages(), QStringList());
    }

    // Keys at the grid's ends, from a clicked cell: the cell the cursor ends on, and where a
    // value typed there goes (the file saved and read back, every other value unchanged). No key
    // takes the cursor from the last record to the first or from the first to the last.
    void keysAtTheGridsEnds_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("endRow");
        QTest::addColumn<int>("endColumn");
        QTest::addColumn<int>("rows");  // records shown once the keys are pressed
        const QStringList tab{"Tab"}, back{"Shift+Tab"}, down{"Down"};
        QTest::newRow("Tab past the last record's last field") << 20 << 4 << tab << 21 << 1 << 22;
        QTest::newRow("Tab from a record's last field") << 4 << 4 << tab << 5 << 1 << 21;
        QTest::newRow("Ctrl+End, then Tab") << 0 << 1 << QStringList{"Ctrl+End", "Tab"} << 21 << 1 << 22;
        QTest::newRow("Shift+Tab at the first record's first field") << 0 << 1 << back << 0 << 1 << 21;
        QTest::newRow("Shift+Tab twice there") << 0 << 2 << QStringList{"Shift+Tab", "Shift+Tab"} << 0 << 1 << 21;
        QTest::newRow("Shift+Tab from a record's first field") << 5 << 1 << back << 4 << 4 << 21;
        QTest::newRow("Shift+Tab from the new record") << 20 << 4 << QStringList{"Tab", "Shift+Tab"} << 20 << 4 << 21;
        QTest::newRow("Down on the last record") << 20 << 3 << down << 21 << 3 << 22;
        QTest::newRow("Down twice on the last record") << 20 << 3 << QStringList{"Down", "Down"} << 21 << 3 << 22;
        QTest::newRow("Down, then Up drops the new record") << 20 << 3 << QStringList{"Down", "Up"} << 20 << 3 << 21;
        QTest::newRow("PageDown on the last record") << 20 << 2 << QStringList{"PageDown"} << 20 << 2 << 21;
        QTest::newRow("Up on the first record") << 0 << 2 << QStringList{"Up"} << 0 << 2 << 21;
    }
    void keysAtTheGridsEnds() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QStringList, keys);
        QFETCH(int, endRow);
        QFETCH(int, endColumn);
        QFETCH(int, rows);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        clickCell(grid, row, column);
        for (const QString& k : keys) press(k);
        QVERIFY(!QTest::currentTestFailed());
        X11_TRY_COMPARE(grid->model()->rowCount(), rows);
        QVERIFY2(focus() == grid, "the focus left the grid");
        QCOMPARE(grid->currentIndex(), grid->model()->index(endRow, endColumn));
        type(grid, "7");
        press("Enter");
        QVERIFY(!QTest::currentTestFailed());
        // What the view shows there, as drawn (the delegate's text), in sight.
        const QModelIndex typedAt = grid->model()->index(endRow, endColumn);
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(typedAt));
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(typedAt.data(), grid->locale()), QString("7"));
        QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(typedAt)));
        QVERIFY2(w->windowTitle().startsWith("stackloss"), qPrintable(w->windowTitle()));
        Records expected = stackloss;
        if (endRow == 21) expected.push_back(Record(4));
        expected[size_t(endRow)][size_t(endColumn - 1)] = 7.0;
        QString why;
        QVERIFY2(sameRecords(saveAs(w), expected, why), qPrintable(why));
        QCOMPARE(session.prompts->messages(), QStringList());
    }

    // "abc" typed into a number field is refused when the file is saved or closed, or when the
    // cell is left; the refused value then leaves nothing behind: after Escape (or with the cell
    // left), File > Save, Close and Exit each go on with no second refusal, and the value
    // stored before is what stays.
    void aRefusedValueLeavesNothingBehind_data() {
        QTest::addColumn<QString>("refusedBy");
        QTest::addColumn<QString>("then");
        for (const char* by : {"File > Save", "File > Close", "Tab", "Enter"})
            for (const char* then : {"File > Save", "File > Close", "File > Exit"})
                QTest::addRow("refused by %s, then %s", by, then) << QString(by) << QString(then);
    }
    void aRefusedValueLeavesNothingBehind() {
        QFETCH(QString, refusedBy);
        QFETCH(QString, then);
        TfrmKorbForm* w = openStackloss();
        QVERIFY(w);
        const QString path = w->FileName();
        QVERIFY(session.settled());
        TDataGrid* grid = gridOf(w);
        clickCell(grid, 3, 2);  // Water.Temp of record 4: 24
        type(grid, "abc");
        QVERIFY(!QTest::currentTestFailed());
        session.prompts->clear();
        if (refusedBy.startsWith("File > ")) {
            QVERIFY(test::chooseMenuItem(main(), "mnuFile", refusedBy == "File > Save" ? "&Save" : "&Close"));
        } else {
            press(refusedBy);
        }
        X11_TRY_COMPARE(errorsSaid().size(), 1);
        QVERIFY2(errorsSaid()[0].contains("'abc' is not a valid"), qPrintable(errorsSaid()[0]));
        QCOMPARE(main().DataWindows().size(), qsizetype(1));
        QVERIFY(session.settled());
        if (refusedBy.startsWith("File > ")) {
            // The editor kept what was typed; Escape puts the stored value back.
            auto* editor = qobject_cast<QLineEdit*>(focus());
            QVERIFY(editor);
            QCOMPARE(editor->text(), QString("abc"));
        }
        // Tab opened the next cell's editor: the user escapes that one.
        if (qobject_cast<QLineEdit*>(focus())) {
            press("Escape");
            X11_TRY_VERIFY(focus() == grid);
        }
        QCOMPARE(grid->model()->index(3, 2).data().toString(), QString("24"));
        session.prompts->clear();
        session.prompts->answer(ModalResult::No);  // a save question, should one come
        if (then == "File > Save") {
            QVERIFY(test::chooseMenuItem(main(), "mnuFile", "&Save"));
            X11_TRY_VERIFY(!w->Modified());
        } else if (then == "File > Close") {
            QVERIFY(test::chooseMenuItem(main(), "mnuFile", "&Close"));
            X11_TRY_VERIFY(main().DataWindows().isEmpty());
        } else {
            QVERIFY(test::chooseMenuItem(main(), "mnuFile", "E&xit"));
            X11_TRY_VERIFY(!main().isVisible());
        }
        QCOMPARE(errorsSaid(), QStringList());
        QString why;
        QVERIFY2(sameRecords(readRecords(path), stackloss, why), qPrintable(why));
    }

    // Help > Contents, Keyword Search and F1 (the data entry screen's page) with a stand-in
    // xdg-open first on PATH, and File > Send Mail with a stand-in xdg-email, each of which holds
    // the file it was given until the test lets it go and then ends with the status given: while
    // it runs the window goes on; a failing status is said, naming the file; 0 says nothing.
    void helperFailuresAreSaid_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("status");
        for (const char* command : {"Contents", "Keyword Search", "F1", "Send Mail"})
            for (int status : {3, 0})
                QTest::addRow("%s, %s ends with %d", command,
                              std::string_view(command) == "Send Mail" ? "xdg-email" : "xdg-open", status)
                    << QString(command) << status;
    }
    void helperFailuresAreSaid() {
        QFETCH(QString, command);
        QFETCH(int, status);
        session.stop();
        const std::string help = KORB_HELP_DIR;
        QVERIFY(session.start(QSize(1100, 760), [&](MemorySettingsStore& s) {
            s.writeString(kMainRegistryKey, "HelpFilePath", help);
        }));
        main().activateWindow();
        QVERIFY(session.settled());
        // The stand-in notes the file it was given (its last argument) and waits for the word to
        // end.
        const QString helper = command == "Send Mail" ? "xdg-email" : "xdg-open";
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString asked = bin.filePath("asked"), release = bin.filePath("release");
        {
            QFile script(bin.filePath(helper));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QString("#!/bin/sh\nfor a; do last=$a; done\nprintf '%s' \"$last\" > '%1'\ni=0\n"
                                 "while [ ! -e '%2' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                 "exit %3\n")
                             .arg(asked, release)
                             .arg(status)
                             .toUtf8());
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
        session.prompts->setRunHelpers(true);
        // Whatever happens, the stand-in ends and PATH is the test's own again.
        const auto restore = qScopeGuard([&] {
            QFile mark(release);
            (void)mark.open(QIODevice::WriteOnly);
            (void)test::waitFor([] { return runningHelpers() == 0; });
            qputenv("PATH", path);
            session.prompts->setRunHelpers(false);
        });
        std::string page;
        if (command == "Contents") {
            page = HelpPageFor(help, 0);
            QVERIFY(test::chooseMenuItem(main(), "mnuHelp", "&Contents"));
        } else if (command == "Keyword Search") {
            page = HelpKeywordPage(help);
            QVERIFY(test::chooseMenuItem(main(), "mnuHelp", "&Keyword Search"));
        } else if (command == "F1") {
            TfrmKorbForm* w = openStackloss();
            QVERIFY(w);
            QVERIFY(session.settled());
            page = HelpPageFor(help, 1);  // the data entry screen
            QTest::keyClick(focus(), Qt::Key_F1);
        } else {
            TfrmKorbForm* w = openStackloss();
            QVERIFY(w);
            QVERIFY(session.settled());
            page = QFileInfo(w->FileName()).absoluteFilePath().toStdString();
            QVERIFY(test::chooseMenuItem(main(), "mnuFile", "Send Mail ..."));
        }
        const QString file = QDir::toNativeSeparators(QString::fromStdString(page));
        QVERIFY(!page.empty());
        X11_TRY_VERIFY(QFile::exists(asked) && QFile(asked).size() > 0);
        QFile given(asked);
        QVERIFY(given.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(given.readAll()), QString::fromStdString(page));
        // The viewer is still running and the window answers: a menu opens and closes.
        QCOMPARE(runningHelpers(), 1);
        auto [menu, item] = test::openMenuItem(main(), "mnuHelp", "&Contents");
        QVERIFY(menu && item);
        test::closeMenus();
        QCOMPARE(session.prompts->messages(), QStringList());
        QFile mark(release);
        QVERIFY(mark.open(QIODevice::WriteOnly));
        X11_TRY_COMPARE(runningHelpers(), 0);
        if (status == 0) {
            QCOMPARE(session.prompts->messages(), QStringList());
            return;
        }
        const QStringList said = errorsSaid();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(file) && said[0].contains(helper), qPrintable(said[0]));
    }
};

QTEST_MAIN(X11EntryTest)
#include "X11Entry_test.moc"
