// Typing into the data entry grid on a real X display with openbox, with the real message boxes
// (answered by a key pressed on them, as a user does): R's stackloss data (21 records) opened
// from File > Open, keys sent where the keyboard's go, menus opened by their keys and by the
// mouse.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>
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
        return test::waitFor([this] {
            return boxes->openBoxes() == 0 && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
                   QApplication::activeWindow() == &main();
        });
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
};

QTEST_MAIN(X11TypingTest)
#include "X11Typing_test.moc"
