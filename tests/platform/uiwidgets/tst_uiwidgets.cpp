// The report viewer and the string grid: lines kept as built, links never followed, copying,
// and printing to PDF counted by pdfinfo.
#include <QApplication>
#include <QClipboard>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/ScriptedPrompter.h"
#include "platform/ui/StringGrid.h"
#include "Patience.h"

using namespace korb;

namespace {

int pdfPages(const QString& path) {
    QProcess p;
    p.start("pdfinfo", {path});
    if (!p.waitForFinished(korb::test::kPatienceMs)) return -1;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

QStringList longReport(int rows) {
    QStringList l{"<html><body>", "<h1>Report</h1>", "<table border=1>"};
    for (int i = 0; i < rows; ++i) l << QString("<tr><td>row %1</td><td>%2</td></tr>").arg(i).arg(i * 1.5);
    l << "</table>" << "</body></html>";
    return l;
}

// A report as the screens build them: a style sheet in the head, a heading, and one table
// whose columns have fixed shares of the width.
QStringList wideReport(int rows) {
    QStringList l{"<html><style>\r\n<!--\r\nh1 { color: \"#000080\" }\r\n-->\r\n</style>\r\n<body>",
                  "<h1>Report</h1>", "<table border=\"1\" cellspacing=0 width=\"100%\">",
                  "<tr><th width=\"50%\" >Term</th><th width=\"50%\" >Value</th></tr>"};
    for (int i = 0; i < rows; ++i) l << QString("<tr><td>T(%1)</td><td align=\"center\" >%2</td></tr>").arg(i).arg(i * 1.5);
    l << "</table>" << "</body>\r\n</html>";
    return l;
}

// The x positions where a picture is dark nearly all the way down: a table's column borders.
QList<int> verticalLines(const QImage& image) {
    QList<int> xs;
    for (int x = 0; x < image.width(); ++x) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) dark += qGray(image.pixel(x, y)) < 160;
        if (dark > image.height() * 9 / 10) xs << x;
    }
    return xs;
}

// The distinct distances between the dark lines crossing column x from top to bottom: a
// table's row pitch.
QList<int> rowGaps(const QImage& image, int x) {
    QList<int> starts, gaps;
    for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 160 && (y == 0 || qGray(image.pixel(x, y - 1)) >= 160)) starts << y;
    for (qsizetype i = 1; i < starts.size(); ++i)
        if (!gaps.contains(starts[i] - starts[i - 1])) gaps << starts[i] - starts[i - 1];
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

}  // namespace

class TestUiWidgets : public QObject {
    Q_OBJECT
private slots:
    void init() {
        script_ = std::make_shared<ScriptedPrompter>();
        setPrompter(script_);
        QVERIFY(dir_.isValid());
        appPrinter().setOutputFormat(QPrinter::PdfFormat);
        appPrinter().setOutputFileName(dir_.filePath("out.pdf"));
        appPrinter().setPageSize(QPageSize(QPageSize::A4));
        QFile::remove(dir_.filePath("out.pdf"));
    }
    void cleanup() { setPrompter(nullptr); }

    void viewerKeepsLinesAndNeverFollowsLinks() {
        HtmlViewer v;
        const QStringList lines{"<html><body>", "<a href=\"BYOBS:A, B\">link</a>", "</body></html>"};
        v.setLines(lines);
        QCOMPARE(v.lines(), lines);
        QCOMPARE(v.documentSource(), lines.join("\r\n"));
        QSignalSpy clicked(&v, &HtmlViewer::linkClicked);
        emit v.anchorClicked(QUrl("BYOBS:A, B"));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(v.lines(), lines);  // still the same document
        QVERIFY(!v.openLinks());
    }

    void viewerCopiesEverythingWhenNothingIsSelected() {
        HtmlViewer v;
        v.setLines(QStringList{"<p>alpha beta</p>"});
        v.copySelectionOrAll();
        QCOMPARE(QApplication::clipboard()->text().trimmed(), QString("alpha beta"));
        QVERIFY(!v.textCursor().hasSelection());
        v.setLines(std::vector<std::string>{"<p>caf\xe9</p>"});  // Windows-1252 bytes
        QVERIFY(v.toPlainText().contains(QString::fromUtf8("café")));
    }

    void viewerPrintsTheChosenPageRange() {
        HtmlViewer v;
        v.setLines(longReport(400));
        HtmlPageSet pages(*v.document(), appPrinter());
        const int count = pages.pageCount();
        QVERIFY2(count >= 4, qPrintable(QString::number(count)));
        script_->answerPrint(2, 3);
        QVERIFY(printHtmlWithDialog(v, nullptr));
        QCOMPARE(script_->requests().back().text, QString("Print pages 1 to %1").arg(count));
        QCOMPARE(pdfPages(dir_.filePath("out.pdf")), 2);
        // "All", two copies: every page twice.
        script_->answerPrint(0, 0, 2);
        QVERIFY(printHtmlWithDialog(v, nullptr));
        QCOMPARE(pdfPages(dir_.filePath("out.pdf")), 2 * count);
        // Cancelled: nothing printed.
        QFile::remove(dir_.filePath("out.pdf"));
        script_->answerCancel();
        QVERIFY(!printHtmlWithDialog(v, nullptr));
        QVERIFY(!QFile::exists(dir_.filePath("out.pdf")));
    }

    // A long table is shown in slices: the source stays as built, the first screen is what the
    // whole document shows, keys scroll to the end laying out only what shows, and printing
    // gives the whole report's pages.
    void longReportShownInSlicesLooksAndPrintsAsWhole() {
        const QStringList lines = wideReport(3000);
        HtmlViewer v;
        v.resize(500, 400);
        v.setLines(lines);
        QVERIFY(v.isSliced());
        QCOMPARE(v.lines(), lines);
        QCOMPARE(v.documentSource(), lines.join("\r\n"));
        QTextBrowser whole;
        whole.resize(v.size());
        whole.setHtml(HtmlViewer::displayHtml(lines.join("\r\n")));
        v.show();
        whole.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, korb::test::kPatienceMs));
        QVERIFY(QTest::qWaitForWindowExposed(&whole, korb::test::kPatienceMs));
        QCOMPARE(v.viewport()->grab().toImage(), whole.viewport()->grab().toImage());
        QVERIFY(v.laidOutSlices() >= 1 && v.laidOutSlices() <= 2);
        // Its height is near the whole document's once a row has been measured.
        const int wholeMax = whole.verticalScrollBar()->maximum();
        QVERIFY2(std::abs(v.verticalScrollBar()->maximum() - wholeMax) < wholeMax / 20,
                 qPrintable(QString("%1 %2").arg(v.verticalScrollBar()->maximum()).arg(wholeMax)));

        QTest::keyClick(&v, Qt::Key_End);
        const QImage end = v.viewport()->grab().toImage();
        QCOMPARE(v.verticalScrollBar()->value(), v.verticalScrollBar()->maximum());
        QVERIFY(v.laidOutSlices() <= 12);
        // The last rows keep the columns of the first, and the rows go on evenly where one slice
        // ends and the next begins (the whole table has one border line between rows).
        const QImage top = whole.viewport()->grab().toImage();
        const QRect band(0, top.height() / 2, top.width(), top.height() / 4);
        const QList<int> columns = verticalLines(top.copy(band));
        QVERIFY(columns.size() >= 3);
        QCOMPARE(verticalLines(end.copy(band)), columns);
        const QList<int> pitch = rowGaps(top.copy(band), columns.first() + 20);
        QCOMPARE(pitch.size(), 1);
        QCOMPARE(rowGaps(end, columns.first() + 20), pitch);
        QTest::keyClick(&v, Qt::Key_PageUp);
        QVERIFY(v.verticalScrollBar()->value() < v.verticalScrollBar()->maximum());
        QTest::keyClick(&v, Qt::Key_Home);
        QCOMPARE(v.verticalScrollBar()->value(), 0);
        QCOMPARE(v.viewport()->grab().toImage(), whole.viewport()->grab().toImage());

        HtmlPageSet expected(*whole.document(), appPrinter());
        script_->answerPrint(0, 0);
        QVERIFY(printHtmlWithDialog(v, nullptr));
        QCOMPARE(pdfPages(dir_.filePath("out.pdf")), expected.pageCount());

        v.copySelectionOrAll();
        const QString copied = QApplication::clipboard()->text();
        QVERIFY(copied.startsWith("Report"));
        QVERIFY(copied.contains("T(0)") && copied.contains("T(2999)"));
        QCOMPARE(copied.count("T("), 3000);

        // A table at the limit is shown whole.
        v.setLines(wideReport(HtmlViewer::kSliceAbove - 1));
        QVERIFY(!v.isSliced());
        QVERIFY(v.toPlainText().contains("T(0)"));
    }

    void gridSelectionAndCopy() {
        StringGrid g;
        g.setDimensions(3, 3);
        g.setFixed(1, 1);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) g.setCell(c, r, QString("%1%2").arg(char('a' + c)).arg(r));
        g.setSelectionRect({1, 1, 2, 2});
        const GridRect s = g.selectionRect();
        QCOMPARE(s.left, 1);
        QCOMPARE(s.bottom, 2);
        QCOMPARE(g.selectionText(), QString("b1\tc1\r\nb2\tc2"));
        g.copySelection();
        QCOMPARE(QApplication::clipboard()->text(), QString("b1\tc1\r\nb2\tc2"));
        g.setCell(9, 9, "ignored");  // out of range: nothing happens
        QCOMPARE(g.columnCount(), 3);
    }

    void gridPaginatesAndPrintsEveryPage() {
        StringGrid g;
        g.setDimensions(4, 301);
        g.setFixed(0, 1);
        for (int r = 0; r < 301; ++r)
            for (int c = 0; c < 4; ++c) g.setCell(c, r, QString::number(r * 10 + c));
        const QSizeF letter(8.5, 11);
        const int pages = g.pageCount(letter);
        QVERIFY(pages > 1);
        // Shorter pages need more of them; titles only make one empty page.
        QVERIFY(g.pageCount(QSizeF(8.5, 5.5)) > pages);
        QVERIFY(g.print(appPrinter()));
        QCOMPARE(pdfPages(dir_.filePath("out.pdf")),
                 g.pageCount(appPrinter().paperRect(QPrinter::Inch).size()));
    }

private:
    std::shared_ptr<ScriptedPrompter> script_;
    QTemporaryDir dir_;
};

QTEST_MAIN(TestUiWidgets)
#include "tst_uiwidgets.moc"
