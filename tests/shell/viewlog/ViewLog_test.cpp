// The worklog viewer offscreen on a data window's pages: viewed, renamed, reordered, deleted,
// saved as HTML and all together, printed to PDF, and the edits handed back to the window.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "ScopedPrompter.h"
#include "charts/SpinGraph.h"
#include "shell/datawin/TestFrame.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/rtl/Stream.h"
#include "platform/ui/Registry.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uExStatWL.h"
#include "shell/uFileOptions.h"
#include "shell/uFormMan.h"
#include "shell/uViewLog.h"
#include "shell/uVwPlot.h"
#include "shell/uXmlImportWin.h"
#include "ShotDir.h"

using namespace korb;

namespace {

// Builds a one-series line chart of 20 points (y = i*i mod 7) and returns its stream bytes in the
// form a page's ChartStream holds. Each call writes a fresh chart.
TWorklog::Bytes chartBytes() {
    kchart::Chart chart;
    auto* s = chart.add<kchart::LineSeries>();
    for (int i = 0; i < 20; ++i) s->addXY(i, i * i % 7);
    const QByteArray b = kchart::writeChartStream(chart);
    return TWorklog::Bytes(b.begin(), b.end());
}

// The first and last lines act as the page's head and tail, which Save All leaves out (see the
// expected bytes in saveAllAndSaveHtmlBytes). The middle lines carry entities that must come
// through unchanged.
std::vector<std::string> report(const std::string& body) {
    return {"<html><body>", "<h1>" + body + "</h1>", "<p>&lt;x&gt; &amp; \"q\"</p>", "</body></html>"};
}

// Returns empty bytes when the file cannot be opened, so the byte comparisons fail instead of
// reading a missing file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// init gives each test a fresh prompter, frame and three-page window. Rows 0, 1 and 2 are report
// only, report with chart, and chart only, and most tests rely on that order.
class TestViewLog : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFrame> frame;
    TfrmKorbForm* window = nullptr;
    std::shared_ptr<ScriptedPrompter> ask;
    // Optional so that init can install the scripted prompter for one test and cleanup can remove
    // it.
    std::optional<test::ScopedPrompter> seam;
    // Built from SpinPlotView() before initTestCase replaces its Create, Load and Save hooks with
    // TSpinGraph-based ones.
    test::RestoreOnExit<TSpinPlotView> spinPlot{SpinPlotView()};
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        RegisterShellScreens();
        // The 3-D plot as the program installs it: created, loaded and saved through its stream.
        SpinPlotView().Create = [](QWidget* parent) -> QWidget* { return new TSpinGraph(parent); };
        SpinPlotView().Load = [](QWidget* w, const std::vector<uint8_t>& bytes) {
            SpanStream in(bytes.data(), bytes.size());
            qobject_cast<TSpinGraph*>(w)->LoadFromStream(in);
        };
        SpinPlotView().Save = [](QWidget* w) {
            MemoryStream out;
            qobject_cast<TSpinGraph*>(w)->SaveToStream(out);
            return out.bytes();
        };
    }

    void init() {
        // Each test gets a new ScriptedPrompter. Whenever the file options dialog comes up, its
        // worklog-visible box is ticked.
        ask = std::make_shared<ScriptedPrompter>();
        seam.emplace(ask);
        ask->onDialog<TfrmFileOptions>([](TfrmFileOptions& d) { d.cboxVisWorklog()->setChecked(true); });
        frame = std::make_unique<TestFrame>();
        window = new TfrmKorbForm(*frame);
        window->Worklog() = {TWorklog("Report one", report("one")),
                             TWorklog("Chart page", report("two"), chartBytes()),
                             TWorklog("Chart only", {}, chartBytes())};
        // Filling the worklog is followed by clearing the modified flag, so each later Modified()
        // check reflects only what the viewer did.
        window->SetModified(false);
    }
    // The flag is cleared again and the frame is destroyed before the prompter is removed, so the
    // window's teardown still runs with the scripted prompter in place.
    void cleanup() {
        window->SetModified(false);
        frame.reset();
        seam.reset();
    }

    // Tabs follow what the page holds; the enabling rules follow the tab.
    void tabsAndEnabling() {
        // Tab indices as the checks use them: 0 blank, 1 report, 2 chart, 3 plot. Row 0 has only a
        // report, so tab 1 alone is visible and is current.
        TfrmWorklogViewer v(window->Worklog());
        v.show();
        QTabWidget* tabs = v.pgctrlWorklog();
        QCOMPARE(v.lvPages()->currentRow(), 0);
        QVERIFY(!tabs->isTabVisible(0) && tabs->isTabVisible(1) && !tabs->isTabVisible(2));
        QCOMPARE(tabs->currentWidget()->objectName(), QString("tsReport"));
        QVERIFY(v.Action("actSaveHtml")->isEnabled());
        QVERIFY(!v.Action("actSaveChanges")->isEnabled());

        // A chart with no report shows only the chart tab. Save Changes is enabled for the chart,
        // while Save HTML is disabled for lack of HTML.
        v.lvPages()->setCurrentRow(2);  // chart without report
        QVERIFY(!tabs->isTabVisible(1) && tabs->isTabVisible(2));
        QCOMPARE(tabs->currentWidget()->objectName(), QString("tsChart"));
        QVERIFY(v.chart());
        QCOMPARE(v.chart()->chart().seriesCount(), 1);
        QVERIFY(v.Action("actSaveChanges")->isEnabled());
        QVERIFY(!v.Action("actSaveHtml")->isEnabled());
        QVERIFY(v.Action("actCopy")->isEnabled());
        test::saveShot(v.grab(), "viewlog_chart.png");

        // After the delete no page is shown: only the blank tab is visible, Delete is disabled,
        // and chart() returns null.
        v.actDeletePageExecute();
        QVERIFY(tabs->isTabVisible(0) && !tabs->isTabVisible(1) && !tabs->isTabVisible(2));
        QVERIFY(!v.Action("actDeletePage")->isEnabled());
        QVERIFY(!v.chart());
    }

    // The list keeps the width the user gave it; a viewer that was never shown writes nothing.
    void listWidthKeptUnderWorklog() {
        // The width is written before the viewer is built, so the list's first width is read from
        // here.
        RegistryKey key("\\Software\\Brevandor Tech\\Korbinet\\Worklog");
        key.writeInteger("ListWidth", 150);
        {
            TfrmWorklogViewer v(window->Worklog());
            v.show();
            auto* split = v.findChild<QSplitter*>("splitPages");
            QCOMPARE(split->sizes().value(0), 150);
            split->setSizes({220, v.width() - 220});
        }
        // The shown viewer stores the splitter's width when it is destroyed. The never-shown
        // viewer below leaves the stored 220 alone.
        QCOMPARE(key.readInteger("ListWidth", 0), 220);
        { TfrmWorklogViewer hidden(window->Worklog()); }
        QCOMPARE(key.readInteger("ListWidth", 0), 220);
    }

    void emptyWorklogShowsBlank() {
        std::vector<TWorklog> none;
        // An empty page list shows the blank tab and disables both Save All and Copy.
        TfrmWorklogViewer v(none);
        QCOMPARE(v.pgctrlWorklog()->currentWidget()->objectName(), QString("tsBlank"));
        QVERIFY(!v.Action("actSaveAll")->isEnabled());
        QVERIFY(!v.Action("actCopy")->isEnabled());
    }

    // Renamed, moved and deleted in the viewer: the window gets the result and is modified.
    void editsGoBackToTheWindow() {
        // Trace of the edits: [Report one, Chart page, Chart only] with row 0 renamed, then row 2
        // moved up twice gives [Chart only, Renamed <b>, Chart page], and the third move up does
        // nothing. Deleting row 2 leaves two pages.
        ask->onDialog<TfrmWorklogViewer>([](TfrmWorklogViewer& v) {
            v.lvPages()->item(0)->setText("Renamed <b>");
            v.lvPages()->setCurrentRow(2);
            v.MoveItem(-1);
            QCOMPARE(v.lvPages()->currentRow(), 1);
            v.MoveItem(-1);
            v.MoveItem(-1);  // at the top: nothing
            QCOMPARE(v.lvPages()->currentRow(), 0);
            v.lvPages()->setCurrentRow(2);
            v.actDeletePageExecute();
        });
        // ViewWorklog opens the viewer as a dialog, and the script above runs while it is open.
        // The pages left when it closes replace the window's worklog and mark the window modified.
        ViewWorklog(*window, nullptr);
        const auto& pages = window->Worklog();
        QCOMPARE(pages.size(), size_t(2));
        QCOMPARE(QString::fromStdString(pages[0].Title), QString("Chart only"));
        QCOMPARE(QString::fromStdString(pages[1].Title), QString("Renamed <b>"));
        QVERIFY(pages[0].ChartStream && pages[0].HtmlLines.empty());
        QVERIFY(window->Modified());
    }

    void closingUntouchedLeavesWindowUnmodified() {
        // Closing without edits leaves all three pages and the modified flag as they were.
        ask->onDialog<TfrmWorklogViewer>([](TfrmWorklogViewer& v) { v.Action("actClose")->trigger(); });
        ViewWorklog(*window, nullptr);
        QCOMPARE(window->Worklog().size(), size_t(3));
        QVERIFY(!window->Modified());
    }

    void saveChangesWritesTheShownChart() {
        ask->onDialog<TfrmWorklogViewer>([](TfrmWorklogViewer& v) {
            // Row 1 has both a report and a chart. Tab 2 is brought forward so the edit is made to
            // the chart being shown.
            v.lvPages()->setCurrentRow(1);
            v.pgctrlWorklog()->setCurrentIndex(2);
            v.chart()->chart().title.lines = QStringList{"Edited"};
            v.actSaveChangesExecute();
        });
        // Copied beforehand because ViewWorklog replaces the stream that the reference would point
        // into.
        const auto before = *window->Worklog()[1].ChartStream;
        ViewWorklog(*window, nullptr);
        QVERIFY(*window->Worklog()[1].ChartStream != before);
        kchart::Chart back;
        // Reading the stream back shows that the edit itself was stored, not merely that the bytes
        // changed.
        kchart::readChartStream(*window->Worklog()[1].ChartStream, back);
        QCOMPARE(back.title.lines, QStringList{"Edited"});
        QVERIFY(window->Modified());
    }

    void saveAllAndSaveHtmlBytes() {
        TfrmWorklogViewer v(window->Worklog());
        // Moving row 1 up puts page "two" first. Save All then writes each report's middle lines
        // in list order, each ending in CRLF, inside an upper-case HTML/BODY wrapper.
        v.lvPages()->setCurrentRow(1);
        v.MoveItem(-1);
        ask->answerFile(dir.filePath("all.htm"));
        v.actSaveAllExecute();
        QCOMPARE(fileBytes(dir.filePath("all.htm")),
                 QByteArray("<HTML><BODY>\r\n<h1>two</h1>\r\n<p>&lt;x&gt; &amp; \"q\"</p>\r\n"
                            "<h1>one</h1>\r\n<p>&lt;x&gt; &amp; \"q\"</p>\r\n</BODY></HTML>\r\n"));

        ask->answerFile(dir.filePath("page"));  // no extension: ".htm" is added
        // Save HTML writes only the current page, which after the move is "two". It keeps that
        // page's own head and tail, joins the lines with CRLF, and adds no final line break.
        v.actSaveHtmlExecute();
        QCOMPARE(fileBytes(dir.filePath("page.htm")),
                 QByteArray("<html><body>\r\n<h1>two</h1>\r\n<p>&lt;x&gt; &amp; \"q\"</p>\r\n</body></html>"));

        // The folder does not exist, so the save fails and the viewer's failure message is the
        // last request made.
        ask->answerFile(dir.filePath("no/such/folder/x.htm"));
        v.actSaveHtmlExecute();
        QCOMPARE(ask->requests().back().text, QString("Unable to save file."));
    }

    void printReportToPdf() {
        TfrmWorklogViewer v(window->Worklog());
        // Sends the application printer to a PDF file, so accepting the scripted print dialog
        // produces bytes the test can check for the PDF header.
        QPrinter& printer = appPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("report.pdf"));
        ask->answerPrint();
        v.actPrintExecute();
        QCOMPARE(ask->requests().back().text, QString("Print pages 1 to 9999"));
        QVERIFY(fileBytes(dir.filePath("report.pdf")).startsWith("%PDF"));
    }

    // Pages from a screen (report, chart, 3-D plot) edited in the viewer, saved with the data file
    // and reopened: the reopened window holds the same pages, and its viewer shows them.
    void pagesSurviveSaveAndReopen() {
        frame->area.show();
        // The entries are added through the window's current screen, the way a screen adds its own
        // pages.
        auto* w = new TfrmKorbForm(*frame);
        TKorbinetChildForm* screen = w->CurrentScreen();
        QVERIFY(screen);
        kchart::Chart chart;
        auto* series = chart.add<kchart::LineSeries>();
        for (int i = 0; i < 50; ++i) series->addXY(i, i % 9);
        TSpinGraph spin;
        spin.AddPoint(1, 2, 3, 0, 2, 1, "first");
        spin.AddPoint(4, 1, 6, 0, 2, 2, "second");
        spin.AddPoint(2, 5, 1, 0, 2, 3, "third");
        MemoryStream plot;
        spin.SaveToStream(plot);
        const auto lines = report("kept");
        // The three pages hold a chart, a 3-D plot stream and nothing extra. The viewer script
        // then renames row 0, moves the plot page to the top and deletes "Dropped".
        screen->AddWorklogEntry("Report & chart", &lines, &chart, std::nullopt);
        screen->AddWorklogEntry("Plot <3>", &lines, nullptr, plot.bytes());
        screen->AddWorklogEntry("Dropped", &lines, nullptr, std::nullopt);
        w->SetModified(false);

        ask->onDialog<TfrmWorklogViewer>([](TfrmWorklogViewer& v) {
            v.lvPages()->item(0)->setText(QString::fromUtf8("Renamed \u00e9"));
            v.lvPages()->setCurrentRow(1);
            v.MoveItem(-1);
            v.lvPages()->setCurrentRow(2);
            v.actDeletePageExecute();
        });
        ViewWorklog(*w, nullptr);
        QVERIFY(w->Modified());
        const std::vector<TWorklog> edited = w->Worklog();
        QCOMPARE(edited.size(), size_t(2));
        QCOMPARE(edited[0].Title, std::string("Plot <3>"));
        // The list shows é, but the stored title holds the single byte 0xE9 rather than UTF-8.
        QCOMPARE(edited[1].Title, std::string("Renamed \xE9"));
        QVERIFY(edited[0].PlotStream && !edited[0].ChartStream && edited[1].ChartStream);

        const QString path = dir.filePath("pages.kbf");
        ask->answerFile(path);
        // Save As takes its path from the scripted file answer and clears the modified flag once
        // it succeeds.
        QVERIFY(w->FileSaveAsAction());
        QVERIFY(!w->Modified());
        // Deleting the subwindow closes the first window before the same file is opened again.
        delete w->SubWindow();

        TfrmKorbForm* again = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(again);
        // The whole page list, streams included, must compare equal after the round trip through
        // the file.
        QVERIFY(again->Worklog() == edited);

        TfrmWorklogViewer v(again->Worklog());
        v.show();
        QTabWidget* tabs = v.pgctrlWorklog();
        QCOMPARE(v.lvPages()->item(1)->text(), QString::fromUtf8("Renamed \u00e9"));
        // Row 0 is the plot page: its report and plot tabs are visible and its chart tab is not.
        // GetPoint(1) is the second point added, "second" with z 6.
        QVERIFY(tabs->isTabVisible(1) && !tabs->isTabVisible(2) && tabs->isTabVisible(3));
        auto* shown = qobject_cast<TSpinGraph*>(v.spinPlot());
        QVERIFY(shown);
        double x, y, z;
        std::string label;
        int tag = 0;
        QVERIFY(shown->GetPoint(1, x, y, z, label, tag));
        QCOMPARE(label, std::string("second"));
        QCOMPARE(z, 6.0);
        v.lvPages()->setCurrentRow(1);
        QVERIFY(v.chart());
        QCOMPARE(v.chart()->chart().seriesCount(), 1);
        v.lvPages()->setCurrentRow(0);
        tabs->setCurrentIndex(3);
        QCOMPARE(tabs->currentWidget()->objectName(), QString("tsPlot"));
        QVERIFY(v.Action("actSaveChanges")->isEnabled() && v.Action("actCopy")->isEnabled());
        test::saveShot(v.grab(), "viewlog_plot.png");
    }

    // Imported text reaches HTML as data: the source's name shows as plain text in the title,
    // values with markup are escaped in the watch list, and a page titled with them stays text.
    void importedMarkupStaysData() {
        auto* w = new TfrmKorbForm(*frame);
        const QString xml = "<KORBINET_XML SourceApp='&lt;i&gt;Lab &amp; Co'>"
                            "<FIELD Name='Note' FieldType='string' Width='40'/>"
                            "<ROW Note='&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;'/></KORBINET_XML>";
        // The source name's entities are decoded into the window title as plain characters. A
        // fresh import leaves the window unmodified.
        QVERIFY(ImportXML(*w, xml, QString()));
        QCOMPARE(w->windowTitle(), QString("Imported from <i>Lab & Co XML"));
        QVERIFY(!w->Modified());  // a fresh import is unmodified until the user changes something
        w->WatchList() = {"Note"};
        // The watch list builds HTML, so the imported value's markup characters come out escaped.
        QCOMPARE(w->WatchListHtml(),
                 std::string("<br><br><b>Watch List</b><br>Note: &lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;"));
        std::vector<TWorklog> pages{TWorklog("<b>bold</b> & \"q\"", report("x"))};
        TfrmWorklogViewer v(pages);
        QCOMPARE(v.lvPages()->item(0)->text(), QString("<b>bold</b> & \"q\""));
        // The report's entities display as the characters themselves, showing they stayed text
        // rather than becoming markup.
        QVERIFY(v.htmlWorklog()->toPlainText().contains("<x> & \"q\""));
        delete w->SubWindow();
    }

    // Stored pages refer to nothing outside: an image in a page is not fetched.
    void pageLoadsNothingFromOutside() {
        const QString img = dir.filePath("pic.png");
        QImage(4, 4, QImage::Format_RGB32).save(img);
        std::vector<TWorklog> pages{TWorklog("x", {"<html><body>", "<img src=\"file://" + img.toStdString() + "\">",
                                                   "</body></html>"})};
        TfrmWorklogViewer v(pages);
        // The image exists on disk, but the viewer's document resolves no resource for it and
        // returns an empty QVariant.
        QCOMPARE(v.htmlWorklog()->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(img)),
                 QVariant());
    }
    // The exploratory statistics' worklog dialog: defaults, the two heights, the hidden Select
    // All, and OK refused while the title is blank.
    void exStatsWorklogDialog() {
        TfrmExStatsWorklog d;
        d.show();
        // 206 is the dialog's height with the options hidden and 327 its height with them shown,
        // as the More and Hide Options clicks toggle.
        QCOMPARE(d.height(), 206);
        QVERIFY(d.cboxGeneralStats->isChecked() && d.cboxAnalysis->isChecked());
        QVERIFY(!d.cboxStatsTogether->isChecked() && !d.cboxLimitDecimals->isChecked());
        QCOMPARE(d.ledTitle->text(), QString("Exploratory Statistics"));
        // Checks the three spin defaults together as one weighted sum.
        QCOMPARE(d.ledCorrelation->value() * 100 + d.ledVariance->value() * 10 + d.ledSkew->value(), 422);
        QVERIFY(!d.btnSelectAll->isVisible());
        d.btnMoreOptions->click();
        QCOMPARE(d.height(), 327);
        QCOMPARE(d.btnMoreOptions->text(), QString("Hide Options"));
        test::saveShot(d.grab(), "exstats_worklog.png");
        d.btnMoreOptions->click();
        QCOMPARE(d.height(), 206);
        QCOMPARE(d.btnMoreOptions->text(), QString("More Options"));
        d.cboxVarianceMatrix->setChecked(false);
        d.SelectAll();
        QVERIFY(d.cboxVarianceMatrix->isChecked());
        // A title of only spaces is refused and the dialog stays open. " T " is accepted, so the
        // check ignores surrounding spaces.
        d.ledTitle->setText("   ");
        d.btnOk->click();
        QVERIFY(d.isVisible());
        QVERIFY(ask->requests().empty());  // refused silently
        d.ledTitle->setText(" T ");
        d.btnOk->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void viewPlotShowsTheLabelUnderTheMouse() {
        TfrmViewPlot v;
        QCOMPARE(v.windowTitle(), QString("View Plot"));
        // The label is shown after "Obs " in plain-text format, so its markup appears literally.
        // An empty label clears the text.
        v.ShowPointLabel("17 <b>");
        QCOMPARE(v.lblInfo()->text(), QString("Obs 17 <b>"));
        QCOMPARE(v.lblInfo()->textFormat(), Qt::PlainText);
        v.ShowPointLabel("");
        QCOMPARE(v.lblInfo()->text(), QString());
    }

    // The spin plot's one popup menu (the worklog viewer's, the principal components' and the
    // charts and graphs screen's): each item reaches its operation on the plot shown when it is
    // chosen, none without a plot, and a failing one ends in an error box.
    void spinPopupActsOnTheShownPlot_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("operation");
        QTest::newRow("bitmap") << QStringList{"&Copy...", "&Bitmap"} << "bitmap";
        QTest::newRow("metafile") << QStringList{"&Copy...", "&Metafile"} << "vector";
        QTest::newRow("enhanced") << QStringList{"&Copy...", "&Enhanced Metafile"} << "vector";
        QTest::newRow("print") << QStringList{"&Print"} << "print dialog";
        QTest::newRow("customize") << QStringList{"Customize..."} << "customize";
    }
    void spinPopupActsOnTheShownPlot() {
        QFETCH(QStringList, path);
        QFETCH(QString, operation);
        // Restores the plot hooks at the end of each row, so the recording hooks set here do not
        // reach other tests.
        test::RestoreOnExit<TSpinPlotView> restore(SpinPlotView());
        QWidget owner;
        QWidget* plot = new TSpinGraph(&owner);
        QWidget* shown = nullptr;
        QStringList done;
        // Builds a hook that records the operation's name. It throws when given any widget but
        // `plot`, which lets the test see which plot an item acted on.
        const auto record = [&](const QString& name) {
            return [&done, &plot, name](QWidget* w) {
                if (w != plot) throw std::runtime_error("not the plot shown");
                done << name;
            };
        };
        SpinPlotView().CopyBitmap = record("bitmap");
        SpinPlotView().CopyVector = record("vector");
        SpinPlotView().Customize = record("customize");
        SpinPlotView().Print = [&](QWidget*, QPrinter&, const QRect&) { done << "printed"; };
        QMenu* popup = NewSpinPopupMenu(&owner, [&] { return shown; });
        QCOMPARE(popup->objectName(), QString("pmenuSpinPopup"));
        QStringList top;
        for (QAction* a : popup->actions()) top << a->text();
        QCOMPARE(top, QStringList({"&Copy...", "&Print", "Customize..."}));

        QMenu* menu = popup;
        QAction* item = nullptr;
        // Follows the menu texts down the path, descending into each submenu, so `item` ends as
        // the leaf action the row names.
        for (const QString& text : path) {
            item = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == text) item = a;
            QVERIFY2(item, qPrintable(text));
            if (item->menu()) menu = item->menu();
        }

        // The getter still returns null, so triggering the item must call no hook and ask nothing.
        item->trigger();  // no plot yet: nothing
        QCOMPARE(done, QStringList());
        QVERIFY(ask->requests().empty());

        shown = plot;
        item->trigger();
        // Print goes through the print dialog request, which the scripted prompter records instead
        // of calling the Print hook.
        if (operation == "print dialog") {
            QCOMPARE(ask->requests().size(), size_t(1));
            QCOMPARE(ask->requests()[0].kind, ScriptedPrompter::Kind::Print);
        } else {
            QCOMPARE(done, QStringList{operation});
            QVERIFY(ask->requests().empty());
        }

        if (operation == "print dialog") return;
        // With a different widget shown, the recording hook throws. Its message comes back as the
        // one error box, with a full stop added.
        shown = new QWidget(&owner);  // another plot than the one the operations expect
        item->trigger();
        QCOMPARE(ask->messages(), QStringList{"not the plot shown."});
    }
};

QTEST_MAIN(TestViewLog)
#include "ViewLog_test.moc"
