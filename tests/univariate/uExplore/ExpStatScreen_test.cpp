// Screen 1 end to end, offscreen, on tests/data/univariate/explore.kbf (the R case of
// scripts/oracles/explore_oracle.R): a grouped run's three grids against R's pairwise cov/cor
// and scipy's moments, their styling, the track bar recolouring, the analysis page, incomplete
// rows excluded, dates shown as dates, no variables, Save to File and the worklog page.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QDir>
#include <QtTest>

#include <cmath>

#include "ExploreFixture.h"
#include "ExploreTests.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StringGrid.h"
#include "shell/uExStatWL.h"
#include "univariate/uExpStat.h"
#include "univariate/uUnivGrpCalc/UnivCsv.h"
#include "ShotDir.h"

namespace korb {

namespace {

// Parses the cell and accepts it when it lies within `rel` times max(1, |expected|) of `expected`,
// so the tolerance is relative for large values and absolute near zero. For example, with expected
// 1000 the cell may differ by 0.02, and with expected 0.001 it may differ by 2e-5. An empty or
// "N/A" cell never parses, so it always fails.
bool near(const QString& cell, double expected, double rel = 2e-5) {
    bool ok = false;
    const double v = cell.toDouble(&ok);
    return ok && std::fabs(v - expected) <= rel * std::max(1.0, std::fabs(expected));
}

// The variables the grids are built from, in the order they appear. A variable's position here is
// its row or column offset inside a group block.
const std::vector<std::string> kVars{"A", "B", "C", "D"};

// Returns 4 (kVars.size()) for a name that is not listed, which would point one row past the
// block.
int varIndex(const std::string& v) { return int(std::find(kVars.begin(), kVars.end(), v) - kVars.begin()); }

}  // namespace

// One fixture is shared by every slot, and the slots run in declaration order. Each slot relies on
// what the earlier ones left behind: the analysis page reads the grouped run, and Save to File and
// the worklog use the run that noVariablesWarns recomputes.
class ExpStatScreenTest : public QObject {
    Q_OBJECT

    test::ScreenFixture<TfrmExploreStats> f;
    StringGrid* grid(const char* name) { return f.control<StringGrid>(name); }

    // Chooses the group by its text, so a missing text gives index -1 and clears the selection. It
    // then sets the checkbox that excludes incomplete rows and presses Calculate.
    void calculate(const QString& group, bool exclude) {
        auto* box = f.control<QComboBox>("cmboxGroup");
        box->setCurrentIndex(box->findText(group));
        f.control<QCheckBox>("cboxMissing")->setChecked(exclude);
        f.control<QPushButton>("btnCalculate")->click();
    }
    // The group blocks' first rows by group label, in the screen's order.
    int blockRow(const std::string& label) const {
        // A grouped run gives each group a block of P+2 rows: a merged title row, a header row,
        // then P data rows. The value returned is the header row, and the data starts one row
        // below it. With P = 4, the header rows are 2, 8 and 14. An ungrouped run has its header
        // at row 0.
        const TExpStats* s = f.screen->Results();
        const bool grouped = !s->GroupField.empty();
        for (size_t k = 0; k < s->Groups.size(); ++k)
            if (s->Groups[k].GroupValue == label) return grouped ? int(k) * (s->P + 2) + 2 : 0;
        return -1;
    }
    // Every row of the R tables of `mode` against the grids.
    void compareWithR(const char* mode) {
        // Rows are kept when they match `mode` and when their group is empty exactly when the run
        // is ungrouped. A grouped run is therefore compared only with R's per-group rows, and an
        // ungrouped run only with R's overall rows.
        const test::UnivCsv stats("explore/explore_stats.csv"), moments("explore/explore_moments.csv"),
            pairs("explore/explore_pairs.csv");
        const bool grouped = !f.screen->Results()->GroupField.empty();
        int checked = 0;
        for (size_t r = 0; r < stats.rows(); ++r) {
            if (stats.text(r, "mode") != mode || stats.text(r, "group").empty() == grouped) continue;
            const int b = blockRow(stats.text(r, "group"));
            QVERIFY2(b >= 0, stats.text(r, "group").c_str());
            // StringGrid::cell takes (column, row), while item below takes (row, column).
            const int row = b + 1 + varIndex(stats.text(r, "variable"));
            StringGrid* g = grid("sgrdStats");
            QCOMPARE(g->cell(0, row), QString::fromStdString(stats.text(r, "variable")));
            QCOMPARE(g->cell(1, row), QString::number(int(stats.number(r, "n"))));
            // A blank mean in R means no values at all, so only the mean cell is checked and min
            // and max are not.
            if (stats.blank(r, "mean")) {
                QCOMPARE(g->cell(2, row), QString());
            } else {
                QVERIFY2(near(g->cell(2, row), stats.number(r, "mean")), qPrintable(g->cell(2, row)));
                QVERIFY(near(g->cell(3, row), stats.number(r, "min")));
                QVERIFY(near(g->cell(4, row), stats.number(r, "max")));
            }
            if (!stats.blank(r, "sd")) QVERIFY2(near(g->cell(5, row), stats.number(r, "sd")), qPrintable(g->cell(5, row)));
            ++checked;
        }
        // Makes sure the filter matched at least one row per variable, so the comparison cannot
        // pass without checking anything.
        QVERIFY(checked >= 4);
        for (size_t r = 0; r < moments.rows(); ++r) {
            if (moments.text(r, "mode") != mode || moments.text(r, "group").empty() == grouped) continue;
            const int row = blockRow(moments.text(r, "group")) + 1 + varIndex(moments.text(r, "variable"));
            const QString skew = grid("sgrdStats")->cell(6, row), kurt = grid("sgrdStats")->cell(7, row);
            if (moments.blank(r, "skew")) QCOMPARE(skew, QString());  // fewer than 3 values: empty, never NaN
            else QVERIFY2(near(skew, moments.number(r, "skew"), 1e-4), qPrintable(skew));
            if (moments.blank(r, "kurt")) QCOMPARE(kurt, QString());
            else QVERIFY2(near(kurt, moments.number(r, "kurt"), 1e-4), qPrintable(kurt));
        }
        for (size_t r = 0; r < pairs.rows(); ++r) {
            if (pairs.text(r, "mode") != mode || pairs.text(r, "group").empty() == grouped) continue;
            const int b = blockRow(pairs.text(r, "group"));
            const int i = varIndex(pairs.text(r, "v1")), j = varIndex(pairs.text(r, "v2"));
            // The covariance and correlation grids use the same block layout as the statistics
            // grid. Column 0 holds the variable names, so variable j is in column j+1.
            const QString cov = grid("sgrdVarCovar")->cell(j + 1, b + 1 + i);
            const QString cor = grid("sgrdCorrelation")->cell(j + 1, b + 1 + i);
            if (!pairs.blank(r, "cov")) QVERIFY2(near(cov, pairs.number(r, "cov")), qPrintable(cov));
            // R leaves the correlation blank where it is undefined, and the screen shows "N/A"
            // there.
            if (pairs.blank(r, "cor")) QCOMPARE(cor, QString("N/A"));
            else QVERIFY2(near(cor, pairs.number(r, "cor")), qPrintable(cor));
            QCOMPARE(grid("sgrdCorrelation")->cell(i + 1, b + 1 + j), cor);  // symmetric
        }
    }
    // Cells coloured as significant, and a check that they are exactly the pairs R finds
    // significant at `alpha` (explore_pairs.csv, the mode of the run shown); -1 where one differs.
    int yellowCells(double alpha) {
        // The run's mode is read from the exclude checkbox, so the helper checks the run now
        // shown. Alpha is compared exactly, and any value other than 0.05 or 0.10 uses the 0.01
        // column.
        const char* mode = f.control<QCheckBox>("cboxMissing")->isChecked() ? "complete" : "pairwise";
        const char* column = alpha == 0.05 ? "sig05" : alpha == 0.10 ? "sig10" : "sig01";
        const test::UnivCsv pairs("explore/explore_pairs.csv");
        const bool grouped = !f.screen->Results()->GroupField.empty();
        StringGrid* g = grid("sgrdCorrelation");
        int yellow = 0, cells = 0;
        for (size_t r = 0; r < pairs.rows(); ++r) {
            if (pairs.text(r, "mode") != mode || pairs.text(r, "group").empty() == grouped) continue;
            const int b = blockRow(pairs.text(r, "group"));
            const int i = varIndex(pairs.text(r, "v1")), j = varIndex(pairs.text(r, "v2"));
            // Each pair is checked in both triangles, (i,j) and (j,i).
            for (auto [row, col] : {std::pair{i, j}, {j, i}}) {
                QTableWidgetItem* it = g->item(b + 1 + row, col + 1);
                // A cell counts as marked only when it has the pale yellow background and a bold
                // font together.
                const bool marked = it->background().color() == QColor(255, 255, 176) && it->font().bold();
                if (marked != (pairs.number(r, column) == 1)) return -1;
                yellow += marked;
                ++cells;
            }
        }
        const TExpStats* s = f.screen->Results();
        // The rows must cover every off-diagonal cell exactly once. For example, 3 groups with P =
        // 4 give 3·4·3 = 36 cells, which is 18 pairs.
        return cells == int(s->Groups.size()) * s->P * (s->P - 1) ? yellow : -1;
    }

private slots:
    // Every later slot depends on this copy of explore.kbf being open with this screen selected.
    void initTestCase() { QVERIFY(f.open("explore.kbf", scrExploreStats)); }

    void listsAndTrackBarStart() {
        // Every Integer, Float and DateTime field is listed at first; groups are text and integers.
        QCOMPARE(f.screen->ListedVariables(), (std::vector<std::string>{"A", "B", "C", "D", "Made"}));
        auto* groups = f.control<QComboBox>("cmboxGroup");
        QCOMPARE(groups->count(), 2);
        QCOMPARE(groups->itemText(0), QString("(none)"));
        QCOMPARE(groups->itemText(1), QString("G"));
        // The slider holds 100·(1 − alpha). The value 95 shows 0.05, and later 90 shows 0.10 and
        // 99 shows 0.01.
        QCOMPARE(f.control<QSlider>("tbPearsonAlpha")->value(), 95);
        QCOMPARE(f.control<QLabel>("lblCurrentAlpha")->text(), QString("0.05"));
        QVERIFY(f.control<QSlider>("tbPearsonAlpha")->isHidden());  // only on the Correlation page
    }

    void groupedRunMatchesR() {
        // Drops Made from the list, so the grid rows line up with kVars.
        f.screen->SetListedVariables(kVars);
        calculate("G", false);
        const TExpStats* s = f.screen->Results();
        QVERIFY(s);
        // Groups in order of first appearance, compared without regard to case; "" is in none.
        QCOMPARE(int(s->Groups.size()), 3);  // y, x, z
        QCOMPARE(s->Groups[0].GroupValue, std::string("y"));
        compareWithR("pairwise");
        // A merged title row above each block, grey bold headers, "1.0" on light blue.
        StringGrid* corr = grid("sgrdCorrelation");
        // Row 1 is the title of group y, and it spans the full width of the grid.
        QCOMPARE(corr->cell(0, 1), QString("Group Value: y"));
        QCOMPARE(corr->columnSpan(1, 0), corr->columnCount());
        // Column 1 of y's header row (row 2) holds "N". The item lookup on the next line is (row,
        // column).
        QCOMPARE(grid("sgrdStats")->cell(1, 2), QString("N"));
        QCOMPARE(grid("sgrdStats")->item(2, 1)->background().color(), QColor(216, 216, 216));
        QVERIFY(grid("sgrdStats")->item(2, 1)->font().bold());
        // Row 3 is A's data row, so column 1 is the A–A diagonal.
        QCOMPARE(corr->cell(1, 3), QString("1.0"));
        QCOMPARE(corr->item(3, 1)->background().color(), QColor(166, 202, 240));
        // Sets a fixed size so that the screenshot is always taken at the same dimensions.
        f.screen->resize(1000, 700);
        test::saveShot(f.screen->grab(), "exploratory_statistics.png");
    }

    void analysisPageListsQualityIssuesPerGroup() {
        // Reads the page left by the grouped pairwise run of groupedRunMatchesR.
        const QString page = f.control<HtmlViewer>("htmlAnalysis")->documentSource();
        QVERIFY(page.contains("<h1>Group Value: y</h1>"));
        QVERIFY(page.contains("<hr noshade color=\"#000000\">"));
        // Group z holds one value of D: zero variance, not blank.
        const int z = int(page.indexOf("<h1>Group Value: z</h1>"));
        QVERIFY(z > 0);
        // Only the text from group z's heading onwards is searched, so the warnings found belong
        // to z or to later groups.
        const QString zPart = page.mid(z);
        const int zero = int(zPart.indexOf("Zero Variance Warnings")), blank = int(zPart.indexOf("Blank Variable Warnings"));
        QVERIFY(zero > 0 && blank > zero);
        // The Zero Variance section, up to the Blank heading, must name D as a separate word.
        QVERIFY(zPart.mid(zero, blank - zero).contains(QRegularExpression("<p>\\s*D\\s")));
        // The Blank section, up to the Outliers heading, must report nothing, so D is not counted
        // as blank.
        QVERIFY(zPart.mid(blank).section("Outliers and Extreme Values", 0, 0).contains("none found"));
        QVERIFY(page.contains("Significant Correlations"));
    }

    void trackBarRecoloursTheCorrelationGrid() {
        // Over complete rows, B and D of group x are significant at 0.10 but not at 0.05.
        calculate("G", true);
        compareWithR("complete");
        auto* tabs = f.control<QTabWidget>("pctrlExStats");
        tabs->setCurrentWidget(grid("sgrdCorrelation"));
        // The slider appears only while the Correlation page is shown.
        QVERIFY(!f.control<QSlider>("tbPearsonAlpha")->isHidden());
        const int at05 = yellowCells(0.05);
        QVERIFY(at05 > 0);
        f.control<QSlider>("tbPearsonAlpha")->setValue(90);
        QCOMPARE(f.control<QLabel>("lblCurrentAlpha")->text(), QString("0.10"));
        // The one extra pair, B–D in group x, is marked in both triangles, so two more cells are
        // marked.
        QCOMPARE(yellowCells(0.10), at05 + 2);
        f.control<QSlider>("tbPearsonAlpha")->setValue(99);
        QCOMPARE(yellowCells(0.01), at05);
        // Recolouring must keep the merged title row spanning the whole grid.
        QCOMPARE(grid("sgrdCorrelation")->columnSpan(1, 0), grid("sgrdCorrelation")->columnCount());
        tabs->setCurrentWidget(grid("sgrdStats"));
        QVERIFY(f.control<QSlider>("tbPearsonAlpha")->isHidden());
        // Puts alpha back to 0.05 for the slots that follow.
        f.control<QSlider>("tbPearsonAlpha")->setValue(95);
    }

    void incompleteRowsExcluded() {
        // With "(none)" selected the run is ungrouped, so blockRow returns 0 and the data sits in
        // rows 1–4.
        calculate("(none)", true);
        QVERIFY(f.screen->Results()->GroupField.empty());
        compareWithR("complete");
        // One count for every variable: the complete rows.
        const QString n = grid("sgrdStats")->cell(1, 1);
        // Column 1 holds N. With incomplete rows excluded, every variable must show the same
        // count.
        for (int i = 2; i <= 4; ++i) QCOMPARE(grid("sgrdStats")->cell(1, i), n);
    }

    void datesShownAsDates() {
        f.screen->SetListedVariables({"A", "Made"});
        calculate("(none)", false);
        // Row 1 is A and row 2 is Made. Columns 2 and 3 are the mean and the minimum.
        const QString mean = grid("sgrdStats")->cell(2, 2), minimum = grid("sgrdStats")->cell(3, 2);
        QVERIFY2(minimum.contains("2023") && minimum.contains(':'), qPrintable(grid("sgrdStats")->cell(1, 2) + "|" + minimum + "|" + mean));  // 2023-03-15 12:00
        QVERIFY2(mean.contains("2023"), qPrintable(mean));
        // Puts back the variable list the later slots expect.
        f.screen->SetListedVariables(kVars);
    }

    void noVariablesWarns() {
        f.screen->SetListedVariables({});
        // Clicks the button directly, so the group and exclude settings are left as they were.
        f.control<QPushButton>("btnCalculate")->click();
        QCOMPARE(f.frame->status, QString("WARNING: No numeric columns available."));
        QVERIFY(f.control<QTabWidget>("pctrlExStats")->isHidden());
        // A run without variables must also clear any earlier results, which makes AddToWorklog do
        // nothing.
        QVERIFY(!f.screen->Results());
        f.screen->AddToWorklog();  // nothing without results
        QVERIFY(f.window->Worklog().empty());
        f.screen->SetListedVariables(kVars);
        // Rebuilds a grouped pairwise run for Save to File and the worklog.
        calculate("G", false);
        QVERIFY(!f.control<QTabWidget>("pctrlExStats")->isHidden());
    }

    void saveToFile() {
        f.prompts->clear();
        const QString base = f.dir.filePath("report");
        // The answer has no extension, and the saved file is expected at base + ".htm".
        f.prompts->answerFile(base);
        f.screen->menuHTMLSaveToFileClick();
        const auto& req = f.prompts->requests().front().file;
        QCOMPARE(req.fileName, QString("analysis.htm"));
        QCOMPARE(req.filter, QString("HTML files (*.htm)|*.htm|All files (*.*)|*.*"));
        QFile saved(base + ".htm");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file holds the analysis page source encoded as Windows-1252.
        QCOMPARE(saved.readAll(), QByteArray::fromStdString(toCp1252(f.control<HtmlViewer>("htmlAnalysis")->documentSource())));
        f.prompts->clear();
        // A folder that does not exist makes the save fail, and that must produce exactly one
        // message giving the error in parentheses.
        f.prompts->answerFile(f.dir.filePath("no/such/folder/x.htm"));
        f.screen->menuHTMLSaveToFileClick();
        QCOMPARE(f.prompts->messages().size(), 1);
        QVERIFY(f.prompts->messages().front().startsWith("Unable to save the file (Error: "));
        QVERIFY(f.prompts->messages().front().endsWith(")"));
    }

    void worklogPage() {
        bool together = false;
        // Runs when the worklog dialog opens. It records whether "statistics together" was enabled
        // before changing anything, then accepts.
        f.prompts->onNextDialog<TfrmExStatsWorklog>([&](TfrmExStatsWorklog& d) {
            together = d.cboxStatsTogether->isEnabled();
            d.cboxStatsTogether->setChecked(true);
            d.cboxLimitDecimals->setChecked(true);
            d.ledCorrelation->setValue(3);
            d.ledTitle->setText("First look");
            return int(QDialog::Accepted);
        });
        QVERIFY(f.screen->CanAddToWorklog());
        f.screen->AddToWorklog();
        QVERIFY(together);  // grouped results may keep each group's statistics together
        QCOMPARE(int(f.window->Worklog().size()), 1);
        const TWorklog& page = f.window->Worklog().back();
        QCOMPARE(page.Title, std::string("First look"));
        std::string all;
        // The page's HTML lines are joined so the search can find text split across lines.
        for (const std::string& l : page.HtmlLines) all += l;
        QVERIFY(all.find("Group: y") != std::string::npos);
        QVERIFY(all.find("General Statistics") != std::string::npos);
        // Cancel adds nothing.
        f.prompts->onNextDialog<TfrmExStatsWorklog>([](TfrmExStatsWorklog&) { return int(QDialog::Rejected); });
        f.screen->AddToWorklog();
        QCOMPARE(int(f.window->Worklog().size()), 1);
    }

    // Closing clears the modified flag first, so closing does not ask to save, and then removes
    // the scripted prompter.
    void cleanupTestCase() { f.close(); }
};

// Runs every slot in order. QTest::qExec returns the number of failed tests.
int test::RunExpStatScreenTest(int argc, char** argv) {
    ExpStatScreenTest t;
    return QTest::qExec(&t, argc, argv);
}

}  // namespace korb

#include "ExpStatScreen_test.moc"
