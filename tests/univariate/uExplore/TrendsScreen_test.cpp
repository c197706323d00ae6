// Screen 9 end to end, offscreen, on tests/data/univariate/trends.kbf (the Mann-Kendall cases of
// scripts/oracles/explore_oracle.R, one field each): the "Test Details" rows against R, the chart
// pages and series (record numbers as labels, the trend line's statistics), grouped pages with and
// without "Multiple groups per chart", the point text that moves to the record, Select All and
// Unselect All, and the worklog page with the chart shown.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QDir>
#include <QtTest>

#include <cmath>

#include "ExploreFixture.h"
#include "ExploreTests.h"
#include "charts/ChartPls.h"
#include "charts/ChkList.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/HtmlViewer.h"
#include "univariate/uMKTest.h"
#include "univariate/uMKTest_Calc.h"
#include "univariate/uUnivGrpCalc/UnivCsv.h"
#include "ShotDir.h"

namespace korb {

namespace {

// The cells of the report row whose first cell is `name`.
QStringList rowCells(const HtmlViewer* v, const QString& name) {
    // Takes the text of each cell that contains no tags. A cell with markup inside it is not
    // matched.
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>([^<]*)</td>"));
    // Scans line by line, so a row must sit on one line. The first row found wins, and the result
    // is an empty list when no row matches.
    for (const QString& line : v->lines()) {
        QStringList cells;
        for (auto it = cell.globalMatch(line); it.hasNext();) cells << it.next().captured(1);
        if (!cells.isEmpty() && cells.front() == name) return cells;
    }
    return {};
}

// Returns the first chart widget on tab i, or null when the tab has none.
kchart::ChartWidget* pageChart(QTabWidget* pages, int i) { return pages->widget(i)->findChild<kchart::ChartWidget*>(); }

}  // namespace

// The slots share one fixture and run in order. Later slots use the pages, ticks and groups left
// by earlier ones.
class TrendsScreenTest : public QObject {
    Q_OBJECT

    test::ScreenFixture<TfrmMannKendall> f;

    void tick(const QStringList& names) {
        auto* list = f.control<TCheckList>("clbVar");
        // Ticks exactly the named fields and unticks all the others.
        for (int i = 0; i < list->count(); ++i) list->setChecked(i, names.contains(list->item(i)->text()));
    }
    void group(const QString& name, bool multi) {
        auto* box = f.control<QComboBox>("cmboxGroupVar");
        // findText("") finds the empty first entry, which means no group.
        box->setCurrentIndex(box->findText(name));
        f.control<QCheckBox>("cboxMultiGroups")->setChecked(multi);
    }

private slots:
    void initTestCase() { QVERIFY(f.open("trends.kbf", scrMannKendall)); }

    void lists() {
        auto* list = f.control<TCheckList>("clbVar");
        QCOMPARE(list->count(), 10);  // the Float fields; Half is text
        auto* groups = f.control<QComboBox>("cmboxGroupVar");
        QCOMPARE(groups->count(), 2);
        QCOMPARE(groups->itemText(0), QString());
        QVERIFY(!f.control<QCheckBox>("cboxMultiGroups")->isEnabled());
        // "Multiple groups per chart" can be used only while a group field is chosen.
        group("Half", true);
        QVERIFY(f.control<QCheckBox>("cboxMultiGroups")->isEnabled());
        group("", true);
        QVERIFY(!f.control<QCheckBox>("cboxMultiGroups")->isEnabled());
        // Nothing ticked: nothing happens.
        f.control<QPushButton>("btnCalc")->click();
        // Calculating with nothing ticked must make no pages and leave nothing to print.
        QCOMPARE(f.screen->ChartPages()->count(), 0);
        QVERIFY(!f.screen->CanPrint());
    }

    void selectAllAndUnselectAll() {
        auto* list = f.control<TCheckList>("clbVar");
        f.control<QPushButton>("bbtnCheckAll")->click();
        QCOMPARE(list->checkedCount(), 10);
        f.control<QPushButton>("bbtnUnCheckAll")->click();
        QCOMPARE(list->checkedCount(), 0);
    }

    void reportRowsMatchR() {
        f.control<QPushButton>("bbtnCheckAll")->click();
        f.control<QPushButton>("btnCalc")->click();
        // One page per ticked field, so ten in all.
        QCOMPARE(f.screen->ChartPages()->count(), 10);
        const test::UnivCsv r("explore/mk_results.csv");
        for (size_t i = 0; i < r.rows(); ++i) {
            const QString name = QString::fromStdString(r.text(i, "series"));
            // Values at the double limit are blank in a data file: the kernel's own test has them.
            if (name == "extreme7") continue;
            const QStringList cells = rowCells(f.screen->Results(), name);
            QCOMPARE(cells.size(), 7);
            QCOMPARE(cells[1], QString::number(int(r.number(i, "n"))));
            // S is compared exactly. VarS and Z must be within 0.005, and P within 0.0005.
            QCOMPARE(cells[2].toDouble(), r.number(i, "S"));
            QVERIFY2(std::fabs(cells[3].toDouble() - r.number(i, "VarS")) <= 0.005, qPrintable(name));
            QVERIFY2(std::fabs(cells[4].toDouble() - r.number(i, "Z")) <= 0.005, qPrintable(name));
            QVERIFY2(std::fabs(cells[5].toDouble() - r.number(i, "P")) <= 0.0005, qPrintable(name));
            // The verdict expected is TrendIndication of R's P value, with 0.05 and 0.1 as the
            // thresholds.
            QCOMPARE(cells[6].toStdString(), TrendIndication(r.number(i, "P"), 0.05, 0.1));
        }
        QCOMPARE(rowCells(f.screen->Results(), "rise5")[6], QString("Indication of Trend"));
        QCOMPARE(rowCells(f.screen->Results(), "flat4")[6], QString("No Trend"));
        QVERIFY(f.screen->CanPrint() && f.screen->CanAddToWorklog());
    }

    void pagesSeriesAndTrendLine() {
        tick({"rise5"});
        f.control<QCheckBox>("cboxFit")->setChecked(true);
        f.control<QPushButton>("btnCalc")->click();
        QTabWidget* pages = f.screen->ChartPages();
        QCOMPARE(pages->count(), 1);
        QCOMPARE(pages->tabText(0), QString("rise5"));
        kchart::Chart& c = pageChart(pages, 0)->chart();
        QCOMPARE(c.title.lines, QStringList{"Trend Chart for rise5"});
        QVERIFY(!c.legend.visible);
        QCOMPARE(c.seriesCount(), 1);
        // With the fit ticked, the series must be a TRegressSeries.
        auto* s = dynamic_cast<TRegressSeries*>(c.series(0));
        QVERIFY(s);
        // Values at X = 0..4; the record numbers (every second record) as labels.
        QCOMPARE(s->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(s->xValue(i), double(i));
            QCOMPARE(s->yValue(i), double(i + 1));
            // rise5's five values sit on records 1, 3, 5, 7 and 9, so point i is labelled 2i+1.
            QCOMPARE(s->label(i), QString::number(2 * i + 1));
        }
        QVERIFY(!s->HideStatOverlay);
        // The statistics divide by n: with x = 0..4 and y = x+1, MeanX is 2, MeanY is 3, VarX is
        // (4+1+0+1+4)/5 = 2, and CovXY is 2 as well.
        QCOMPARE(s->MeanX, 2.0);
        QCOMPARE(s->MeanY, 3.0);
        QCOMPARE(s->VarX, 2.0);
        QCOMPARE(s->CovXY, 2.0);
        QVERIFY(FindSelectNearestTool(c));
        f.screen->resize(1000, 700);
        test::saveShot(f.screen->grab(), "trends_test.png");
        // Unticks the fit, so the later runs draw no trend line.
        f.control<QCheckBox>("cboxFit")->setChecked(false);
    }

    void pointTextMovesToTheRecord() {
        kchart::Chart& c = pageChart(f.screen->ChartPages(), 0)->chart();
        TSelectNearestTool* tool = FindSelectNearestTool(c);
        f.window->WatchList() = {"Half"};
        // Point 2 has value 3 and is record 2·2+1 = 5. Because a watch list is set, the text
        // includes it.
        const QString text = f.screen->ChartToolGetText(*tool, c.series(0), 2);
        QVERIFY2(text.startsWith("Value: 3<br>Observation: 5"), qPrintable(text));
        QVERIFY2(text.contains("Watch List"), qPrintable(text));
        // Asking for the text also moves the data window's current record to that observation.
        QCOMPARE(f.window->sdsMain().FieldByName("RecNo").AsString(), std::string("5"));
        // Clears the watch list, so it does not affect later slots.
        f.window->WatchList().clear();
    }

    void groupedPages() {
        tick({"levels200"});
        // With "Multiple groups per chart" ticked, both halves share one page, with one series per
        // group value.
        group("Half", true);
        f.control<QPushButton>("btnCalc")->click();
        QTabWidget* pages = f.screen->ChartPages();
        QCOMPARE(pages->count(), 1);
        QCOMPARE(pages->tabText(0), QString("levels200"));
        kchart::Chart& c = pageChart(pages, 0)->chart();
        QVERIFY(c.legend.visible);
        QCOMPARE(c.seriesCount(), 2);
        QCOMPARE(c.series(0)->title, QString("A"));
        QCOMPARE(c.series(1)->title, QString("b"));
        QCOMPARE(c.series(0)->color, TColor(TAppOptions::SeriesColor(0)));
        QCOMPARE(c.series(1)->color, TColor(TAppOptions::SeriesColor(1)));
        // The first point of half b is record 101.
        QCOMPARE(c.series(1)->label(0), QString("101"));
        // When a chart shows several series, the point text starts with the series name.
        QVERIFY(f.screen->ChartToolGetText(*FindSelectNearestTool(c), c.series(1), 0).startsWith("Series: b<br>"));
        // Each half's row: the test of its own values, as R computes it for each half.
        const test::UnivCsv halves("explore/mk_halves.csv");
        QCOMPARE(int(halves.rows()), 2);
        for (size_t i = 0; i < halves.rows(); ++i) {
            const QString name = QString::fromStdString(halves.text(i, "series"));
            const QStringList cells = rowCells(f.screen->Results(), name);
            QCOMPARE(cells.size(), 7);
            // Each half holds 100 values, and its test must match R's test of that half alone.
            QCOMPARE(cells[1], QString("100"));
            QCOMPARE(cells[2].toDouble(), halves.number(i, "S"));
            QVERIFY2(std::fabs(cells[3].toDouble() - halves.number(i, "VarS")) <= 0.005, qPrintable(name));
            QVERIFY2(std::fabs(cells[4].toDouble() - halves.number(i, "Z")) <= 0.005, qPrintable(name));
            QVERIFY2(std::fabs(cells[5].toDouble() - halves.number(i, "P")) <= 0.0005, qPrintable(name));
        }

        // Without "Multiple groups per chart", each group value gets its own page, with no legend.
        f.control<QCheckBox>("cboxMultiGroups")->setChecked(false);
        f.control<QPushButton>("btnCalc")->click();
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QString("levels200 (Value: A)"));
        QCOMPARE(pages->tabText(1), QString("levels200 (Value: b)"));
        QVERIFY(!pageChart(pages, 1)->chart().legend.visible);
        QCOMPARE(pageChart(pages, 1)->chart().title.lines, QStringList{"Trend Chart for levels200 (Value: b)"});
    }

    void worklogTakesThePageShown() {
        // The worklog must take the chart on page 1, the one shown, which belongs to half b.
        f.screen->ChartPages()->setCurrentIndex(1);
        f.screen->AddToWorklog();
        const TWorklog& page = f.window->Worklog().back();
        QCOMPARE(page.Title, std::string("Mann-Kendall Trends Test"));
        QVERIFY(page.ChartStream && !page.ChartStream->empty());
        // The worklog page holds the whole report, one HTML line for each report line.
        QCOMPARE(int(page.HtmlLines.size()), f.screen->Results()->lines().size());
    }

    // Closes without asking to save and removes the scripted prompter.
    void cleanupTestCase() { f.close(); }
};

// Runs every slot in order. QTest::qExec returns the number of failed tests.
int test::RunTrendsScreenTest(int argc, char** argv) {
    TrendsScreenTest t;
    return QTest::qExec(&t, argc, argv);
}

}  // namespace korb

#include "TrendsScreen_test.moc"
