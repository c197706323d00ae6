// Report tables in the worklog viewer, from the real main window at the viewer's default size: a
// cell that holds a number is laid out on one line, and a table wider than the view scrolls
// sideways instead of squeezing its columns.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolBox>
#include <QtTest>

#include "../newuser/NewUserFixture.h"
#include "MainWindowSession.h"
#include "app/Registrations.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/HtmlViewer.h"
#include "shell/uExStatWL.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uViewLog.h"
#include "univariate/uExpStat.h"
#include "Patience.h"

using namespace korb;

namespace {

struct CellLayout {
    QString text;
    int lines = 0;  // the most lines any block of the cell takes
};

void collectCells(QTextDocument& doc, QTextFrame* frame, QList<CellLayout>& out) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    CellLayout l;
                    QTextBlock b = cell.firstCursorPosition().block();
                    const QTextBlock last = cell.lastCursorPosition().block();
                    for (;; b = b.next()) {
                        doc.documentLayout()->blockBoundingRect(b);  // laid out by now
                        l.text += b.text();
                        l.lines = std::max(l.lines, b.layout()->lineCount());
                        if (b == last) break;
                    }
                    out << l;
                }
        }
        collectCells(doc, child, out);
    }
}

// What a number looks like to a reader: digits with a sign, separators, an exponent.
bool looksNumeric(const QString& t) {
    static const QRegularExpression number(R"(^[-+]?[\d][\d ,.']*([eE][-+]?\d+)?%?$)");
    return number.match(t.trimmed()).hasMatch();
}

}  // namespace

class WorklogTablesTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    std::unique_ptr<TfrmMain>& main = session.main;
    QTemporaryDir dir;

    TfrmKorbForm* openFromMenu(int rows) {
        const QString path = dir.filePath(QString("process%1.kbf").arg(rows));
        if (!QFile::exists(path)) test::writeVariablesKbf(path, rows);
        return session.openFromMenu(path);
    }
    // View > Worklog; `look` sees the viewer as it is shown.
    void viewWorklog(const std::function<void(TfrmWorklogViewer&)>& look) {
        bool seen = false;
        session.prompts->onNextDialog<TfrmWorklogViewer>([&](TfrmWorklogViewer& v) {
            v.show();
            QVERIFY(QTest::qWaitForWindowExposed(&v, korb::test::kPatienceMs));
            look(v);
            seen = true;
        });
        main->Action("actViewWorklog")->trigger();
        QVERIFY(seen);
    }
    static QList<CellLayout> cellsOf(TfrmWorklogViewer& v) {
        QList<CellLayout> cells;
        QTextDocument* doc = v.htmlWorklog()->document();
        collectCells(*doc, doc->rootFrame(), cells);
        return cells;
    }
    // The report scrolls sideways over all of its width.
    static void checkScrollsOverItsWidth(TfrmWorklogViewer& v) {
        HtmlViewer* html = v.htmlWorklog();
        const int docWidth = int(std::ceil(html->document()->size().width()));
        const int view = html->viewport()->width();
        QVERIFY2(html->horizontalScrollBar()->maximum() >= docWidth - view - 1,
                 qPrintable(QString("document %1, view %2, scroll %3")
                                .arg(docWidth).arg(view).arg(html->horizontalScrollBar()->maximum())));
    }

private slots:
    void initTestCase() { RegisterUnits(); }
    void init() { QVERIFY(session.start(QSize(1100, 800))); }
    void cleanup() { session.stop(); }

    // Exploratory statistics of six variables copied to the worklog with Ctrl+W: every number in
    // its tables stays on one line in the viewer, and the tables scroll where they are wider.
    void exploratoryStatisticsPage() {
        TfrmKorbForm* w = openFromMenu(40);
        QVERIFY(w);
        main->SideBarGroups()->setCurrentIndex(0);
        auto* general = main->SideBarGroups()->findChild<QListWidget*>("lstGeneral");
        test::clickRow(general, scrExploreStats);
        QCOMPARE(w->CurrentScreenIndex(), int(scrExploreStats));
        QWidget* screen = w->CurrentScreen();
        QTest::mouseClick(screen->findChild<QPushButton*>("btnCalculate"), Qt::LeftButton);
        bool asked = false;
        session.prompts->onDialog<TfrmExStatsWorklog>([&](TfrmExStatsWorklog& d) {
            asked = true;
            d.show();
            QTest::mouseClick(d.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
            return d.result();
        });
        KORB_TRY_VERIFY(main->Action("AddToWorklogAction")->isEnabled());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : main.get(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(asked);
        QCOMPARE(int(w->Worklog().size()), 1);

        viewWorklog([](TfrmWorklogViewer& v) {
            const QList<CellLayout> cells = cellsOf(v);
            int numbers = 0;
            for (const CellLayout& c : cells) {
                if (!looksNumeric(c.text)) continue;
                ++numbers;
                QVERIFY2(c.lines == 1, qPrintable(c.text + QString(" on %1 lines").arg(c.lines)));
            }
            QVERIFY2(numbers >= 60, qPrintable(QString::number(numbers)));  // six variables' statistics
            checkScrollsOverItsWidth(v);
        });
    }

    // Numbers as reports write them, in a table with more columns than the view has room for.
    void numberFormsInAWideTable_data() {
        QTest::addColumn<QString>("number");
        QTest::newRow("many digits") << "73.6352914573";
        QTest::newRow("negative exponent") << "-1.23456789E-05";
        QTest::newRow("blank thousands") << "1 234 567.25";
        QTest::newRow("comma thousands") << "12,345,678.125";
        QTest::newRow("percent") << "99.730020394%";
        QTest::newRow("plain integer") << "123456789012";
    }
    void numberFormsInAWideTable() {
        QFETCH(QString, number);
        TfrmKorbForm* w = openFromMenu(12);
        QVERIFY(w);
        std::vector<std::string> lines{HtmlHeader(), HtmlTableStart(true, true)};
        std::string head = "<tr>", row = "<tr>";
        for (int c = 0; c < 12; ++c) {
            head += HtmlTH("Variable " + std::to_string(c + 1), haRight, "");
            row += HtmlTD(number.toStdString(), haRight, "");
        }
        lines.push_back(head + "</tr>");
        lines.push_back(row + "</tr>");
        lines.push_back("</table>");
        lines.push_back(HtmlFooter());
        w->Worklog().emplace_back("Wide", lines);

        viewWorklog([&](TfrmWorklogViewer& v) {
            int numbers = 0;
            for (const CellLayout& c : cellsOf(v)) {
                if (c.text != number) continue;
                ++numbers;
                QVERIFY2(c.lines == 1, qPrintable(c.text + QString(" on %1 lines").arg(c.lines)));
            }
            QCOMPARE(numbers, 12);
            HtmlViewer* html = v.htmlWorklog();
            QVERIFY(html->document()->size().width() > html->viewport()->width());
            QVERIFY(html->horizontalScrollBar()->maximum() > 0);
            checkScrollsOverItsWidth(v);
        });
    }
};

QTEST_MAIN(WorklogTablesTest)
#include "WorklogTables_test.moc"
