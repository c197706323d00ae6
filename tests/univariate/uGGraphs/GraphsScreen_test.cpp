// Screen 2 end to end, offscreen: a data window opens tests/data/univariate/ggraphs/graphs.kbf
// (the data of the frozen R tables), the screen is selected from the data window, and every
// chart type is built through the screen's own controls; series values are checked against the
// R tables and the box model, then Update, Refresh, Close Tab, hiding points, the best-fit
// toggle, a "BYOBS:" link, the main window's quick-chart buttons, the XY chart matrix with its
// warning and a cancel mid-way, and the worklog pages.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "ScopedPrompter.h"
#include "charts/ChartPls.h"
#include "charts/ChkList.h"
#include "charts/SpinGraph.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/ui/Registry.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uCancel.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVwPlot.h"
#include "shell/uWarnDlg.h"
#include "univariate/uGGraphs.h"
#include "ShotDir.h"
#include "Patience.h"

namespace korb {

namespace {

// Rows of a frozen table whose first column is `key`, split at tabs.
std::vector<QStringList> tableRows(const QString& name, const QString& key) {
    // The path is built from the KORB_TEST_DATA macro; a missing table stops the whole run with
    // qFatal instead of failing one check, since every caller indexes into the rows it returns.
    QFile f(QStringLiteral(KORB_TEST_DATA "/univariate/ggraphs/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("no table");
    std::vector<QStringList> rows;
    // SkipEmptyParts drops blank lines, so a trailing newline in the table never yields an empty
    // row.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // Only the first tab-separated field is compared with `key`. The returned fields still include
    // that key, so a caller's column 0 is the key and column 1 the first value after it.
    for (const QString& l : lines)
        if (l.section('\t', 0, 0) == key) rows.push_back(l.split('\t'));
    return rows;
}

// Relative tolerance of 1e-9 of |b|, with a floor of 1e-9 absolute when |b| is below 1: near(1e6,
// 1e6 + 0.01) is false because 0.01 exceeds 1e-3, while near(0, 5e-10) is true.
bool near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

}  // namespace

// The slots run in declaration order against one data window and one screen. Each slot relies on
// the tabs, ticks and combo choices the earlier ones leave; for example, histogramMatchesR expects
// its create to make the first tab.
class GraphsScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFrame> frame;
    // Messages and scripted dialog answers go to `prompts`. `seam` installs it until
    // cleanupTestCase resets it, so no message box blocks the offscreen run.
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    // The data file is copied here, so hiding observations and marking the window modified never
    // touch the frozen fixture.
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    TfrmGeneralGraphs* screen = nullptr;

    // Looks a control up by object name and aborts on a miss, so a renamed control is reported by
    // name rather than crashing on a null pointer.
    template <class T>
    T* control(const QString& name) {
        T* c = screen->findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    void tick(const QStringList& names) {
        auto* list = control<TCheckList>("lbCGVariables");
        for (int i = 0; i < list->count(); ++i) list->setChecked(i, names.contains(list->item(i)->text()));
    }
    // The radio buttons are named rbtnChartType0 to rbtnChartType6; click() runs the screen's own
    // handler, which also switches the options page.
    void chooseType(int i) { control<QRadioButton>(QStringLiteral("rbtnChartType%1").arg(i))->click(); }
    void create() { control<QToolButton>("sbtnCustomGraph")->click(); }
    void update() { control<QToolButton>("spbtnUpdateCustom")->click(); }
    // The screen is resized before each grab so that every picture has the same size, whatever
    // earlier slots did to it.
    void shot(const QString& name) {
        screen->resize(1100, 700);
        test::saveShot(screen->grab(), "ggraphs_" + name + ".png");
    }

private slots:
    void initTestCase() {
        RegisterGeneralGraphsScreen();
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        frame = std::make_unique<TestFrame>();
        const QString path = dir.filePath("graphs.kbf");
        // QFile::copy keeps the source's permissions, which may be read-only. The next line makes
        // the copy owner-writable so the window can change it.
        QVERIFY(QFile::copy(KORB_TEST_DATA "/univariate/ggraphs/graphs.kbf", path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        window = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(window);
        window->opnlMenuItemSelect(scrGeneralGraphs);
        // qobject_cast gives null if the selected screen is of another type, and the QVERIFY below
        // then fails.
        screen = qobject_cast<TfrmGeneralGraphs*>(window->CurrentScreen());
        QVERIFY(screen);
        screen->resize(1100, 700);
    }

    void listsAndCountChecks() {
        auto* list = control<TCheckList>("lbCGVariables");
        QStringList names;
        for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
        // The list shows the variables in this order, including the date variable "When" and the
        // constant "Const".
        QCOMPARE(names, (QStringList{"A", "B", "C", "Cnt", "When", "Code", "Const"}));
        auto* group = control<QComboBox>("cmboxGroup");
        QCOMPARE(group->itemText(0), QString("(none)"));
        // Index 0 is "(none)", so a found group must be above 0. "Grp" and "Code" are offered as
        // groups, but "When" is not.
        QVERIFY(group->findText("Grp") > 0 && group->findText("Code") > 0 && group->findText("When") < 0);
        QCOMPARE(control<QComboBox>("cmboxObsDateVar")->count(), 2);

        // Messages are cleared before each create so the comparison sees only that command's
        // output.
        prompts->clear();
        // No chart type is chosen yet, so Create refuses.
        create();
        QCOMPARE(prompts->messages(), QStringList{"You must select a chart type."});
        tick({"A"});
        // Type 2 is the XY chart (see the next slots). With only one ticked variable it is
        // refused, and the next checks show that no tab is made.
        chooseType(2);
        prompts->clear();
        create();
        QCOMPARE(prompts->messages(), QStringList{"Invalid selection for this chart type."});
        QCOMPARE(frame->status, QString("Invalid selection for this chart type."));
        QCOMPARE(screen->Tabs()->count(), 0);
        // Ticks survive a refresh of the lists.
        screen->NeedsRefresh = true;
        screen->DataSetChanged();
        QVERIFY(list->isChecked(0));
    }

    void histogramMatchesR() {
        tick({"A", "B", "C"});
        chooseType(0);
        // Choosing type 0 shows options page 1.
        QCOMPARE(control<QStackedWidget>("nbkOptions")->currentIndex(), 1);
        // Without a tab the Update command is disabled; run anyway, it makes a new tab.
        QVERIFY(!control<QToolButton>("spbtnUpdateCustom")->isEnabled());
        // The handler is called directly because click() does nothing on a disabled button.
        screen->sbtnCustomGraphClick(true);
        QCOMPARE(screen->Tabs()->count(), 1);
        QVERIFY(control<QToolButton>("spbtnUpdateCustom")->isEnabled());
        // Three variables are ticked, but the histogram keeps two (two series, title "A,B") and
        // reports the rest in the status.
        QCOMPARE(frame->status, QString("Additional variables ignored."));
        kchart::ChartWidget* w = screen->ActiveChart();
        QVERIFY(w);
        QCOMPARE(w->chart().seriesCount(), 2);
        QCOMPARE(w->chart().title.lines, QStringList{"Histogram of A,B"});
        tick({"A"});
        // Update replaces the current tab's chart instead of adding a tab, so the count stays 1.
        update();
        QCOMPARE(screen->Tabs()->count(), 1);
        w = screen->ActiveChart();
        auto* hs = dynamic_cast<TZelHistogramSeries*>(w->chart().series(0));
        QVERIFY(hs);
        // The "A" rows of the bin table: column 4 is compared with bar heights exactly and column
        // 3 with bar middles within `near`.
        const auto bins = tableRows("hist_bins.tsv", "A");
        QCOMPARE(hs->count(), int(bins.size()));
        for (int k = 0; k < hs->count(); ++k) {
            QCOMPARE(hs->yValue(k), bins[size_t(k)][4].toDouble());
            QVERIFY(near(hs->xValue(k), bins[size_t(k)][3].toDouble()));
        }
        // A has 113 values, the same count as the observation chart of A further down.
        QCOMPARE(hs->CountValue, 113.0);
        // Bars offer neither hiding nor a best-fit line, but a refresh.
        screen->PreparePopup(w);
        QVERIFY(!screen->HideAction()->isEnabled());
        QVERIFY(!screen->BestFitAction()->isEnabled());
        QVERIFY(screen->RefreshAction()->isEnabled());
        const QString hint = screen->PointHint(*FindSelectNearestTool(w->chart()), hs, 2);
        QCOMPARE(hint, QString("Variable: A<br>Observations in interval: ") + bins[2][4]);
        shot("histogram");
    }

    void xyChartMatchesRAndTogglesBestFit() {
        tick({"A", "B", "C"});
        chooseType(2);
        auto* x = control<QComboBox>("cmboxXAxis");
        QCOMPARE(x->itemText(0), QString("(first variable)"));
        x->setCurrentIndex(x->findText("B"));
        create();
        QCOMPARE(screen->Tabs()->count(), 2);
        kchart::ChartWidget* w = screen->ActiveChart();
        QCOMPARE(w->chart().title.lines, (QStringList{"XY Chart of B", "by A, C"}));
        // The "plain" rows: column 1 holds the series title, 2 the point count, 3 the X mean and 7
        // the covariance.
        const auto rows = tableRows("xy_stats.tsv", "plain");
        QCOMPARE(w->chart().seriesCount(), 2);
        for (int i = 0; i < 2; ++i) {
            auto* rs = dynamic_cast<TRegressSeries*>(w->chart().series(i));
            QVERIFY(rs);
            QCOMPARE(rs->title, rows[size_t(i)][1]);
            QCOMPARE(rs->count(), rows[size_t(i)][2].toInt());
            QVERIFY(near(rs->MeanX, rows[size_t(i)][3].toDouble()));
            QVERIFY(near(rs->CovXY, rows[size_t(i)][7].toDouble()));
            QVERIFY(!rs->HideStatOverlay);
        }
        // The second series is drawn against the right vertical axis.
        QCOMPARE(w->chart().series(1)->vertAxis, kchart::VertAxisChoice::Right);
        screen->PreparePopup(w);
        QVERIFY(screen->BestFitAction()->isEnabled() && screen->BestFitAction()->isChecked());
        // ToggleBestFit hides the statistics overlay of series 0, and the next PreparePopup shows
        // the action unchecked.
        screen->ToggleBestFit();
        QVERIFY(dynamic_cast<TRegressSeries*>(w->chart().series(0))->HideStatOverlay);
        screen->PreparePopup(w);
        QVERIFY(!screen->BestFitAction()->isChecked());
        // The hint names X, Y and the record, and moves the data set there.
        auto* rs = w->chart().series(0);
        // Asking for a point's hint also moves the data set to that point's record, checked two
        // lines down.
        const QString hint = screen->PointHint(*FindSelectNearestTool(w->chart()), rs, 0);
        QVERIFY2(hint.startsWith("B: ") && hint.contains("<br>Observation: " + rs->label(0)), qPrintable(hint));
        QCOMPARE(window->sdsMain().RecNo(), rs->label(0).toInt());
        shot("xy");
        // Clearing the X variable's tick returns the box to "(first variable)".
        tick({"A", "C"});
        auto* list = control<TCheckList>("lbCGVariables");
        // tick() sends no signal, so itemClicked is emitted by hand; the screen's reaction resets
        // the X box to index 0 because B is no longer ticked.
        emit list->itemClicked(list->item(0));
        QCOMPARE(x->currentIndex(), 0);
    }

    // Const has zero variance, so standardizing it must fail with a message and add no tab.
    void standardizingAConstantFails() {
        tick({"A", "Const"});
        chooseType(2);
        control<QCheckBox>("cboxCGStandardize")->setChecked(true);
        const int tabs = screen->Tabs()->count();
        prompts->clear();
        create();
        // The box is unchecked before the checks so that a failing QCOMPARE, which leaves the
        // slot, cannot leave standardizing on for later slots.
        control<QCheckBox>("cboxCGStandardize")->setChecked(false);
        QCOMPARE(prompts->messages(), QStringList{"Unable to Standardize data due to zero variance."});
        QCOMPARE(screen->Tabs()->count(), tabs);
    }

    void updateReplacesWithBoxesMatchingTheModel() {
        tick({"A", "C"});
        // Type 4 is the box plot. Update replaces the XY tab left current by the earlier slots, so
        // the tab count does not change.
        chooseType(4);
        const int tabs = screen->Tabs()->count();
        update();
        QCOMPARE(screen->Tabs()->count(), tabs);
        QCOMPARE(screen->Tabs()->tabText(screen->Tabs()->currentIndex()), QString("Box and Whisker Plot"));
        kchart::ChartWidget* w = screen->ActiveChart();
        // Series 0 holds extreme outliers, series 1 ordinary outliers and series 2 the boxes.
        QCOMPARE(w->chart().series(0)->title, QString("Extreme Outlier"));
        auto* box = dynamic_cast<TBoxWiskersSeries*>(w->chart().series(2));
        QVERIFY(box);
        // Column 5 is compared with medians, 6 with box bottoms and 10 with upper whisker ends,
        // one row per box.
        const auto rows = tableRows("box_stats.tsv", "vars_AC");
        QCOMPARE(box->count(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(box->MedianValues().values[size_t(i)], rows[size_t(i)][5].toDouble());
            QCOMPARE(box->BoxBottomValues().values[size_t(i)], rows[size_t(i)][6].toDouble());
            QCOMPARE(box->HiValues().values[size_t(i)], rows[size_t(i)][10].toDouble());
        }
        int extreme = 0, outliers = 0;
        // Column 4 of each outlier row decides whether it counts as extreme or as an ordinary
        // outlier.
        for (const auto& r : tableRows("box_outliers.tsv", "vars_AC")) (r[4] == "Extreme" ? extreme : outliers)++;
        QCOMPARE(w->chart().series(0)->count(), extreme);
        QCOMPARE(w->chart().series(1)->count(), outliers);
        // The bottom axis names the boxes, not the outlier points drawn before them.
        QStringList names;
        kchart::renderToImage(w->chart(), QSize(800, 500));  // lays the axes out
        for (const kchart::AxisLabel& l : kchart::axisLabels(w->chart(), w->chart().bottomAxis())) names << l.text;
        QCOMPARE(names, (QStringList{"A", "C"}));
        // Refreshing builds a new chart widget; the check waits for a different active widget with
        // the same three series.
        screen->RefreshChart(w);
        KORB_TRY_VERIFY(screen->ActiveChart() && screen->ActiveChart() != w);
        QCOMPARE(screen->ActiveChart()->chart().seriesCount(), 3);
        shot("box");
    }

    void observationChartHidesRecords() {
        tick({"A"});
        chooseType(1);
        create();
        kchart::ChartWidget* w = screen->ActiveChart();
        QCOMPARE(w->chart().title.lines, (QStringList{"Observation Chart", "of A"}));
        kchart::Series* s = w->chart().series(0);
        // One point per value of A: 113, matching the histogram's count.
        QCOMPARE(s->count(), 113);
        TSelectNearestTool* tool = FindSelectNearestTool(w->chart());
        const QString first = s->label(3), second = s->label(7);
        // Points 3 and 7 are selected and then hidden together.
        tool->AddSelection(s, 3);
        tool->AddSelection(s, 7);
        screen->PreparePopup(w);
        QVERIFY(screen->HideAction()->isEnabled());
        const int32_t before = window->sdsMain().RecordCount();
        // The modified flag is cleared first, so the check after the hide shows that hiding set
        // it.
        window->SetModified(false);
        screen->HideObservations(w);
        QCOMPARE(window->sdsMain().RecordCount(), before - 2);
        QVERIFY(window->Modified());
        QCOMPARE(s->count(), 111);
        QCOMPARE(tool->SelectedCount(), 0);
        // After point 3 is removed, the old point 7 sits at index 6; the labels there must have
        // changed.
        QVERIFY(s->label(3) != first && s->label(6) != second);
        // Clicking point 0 shows its observation in the status and moves the data set to that
        // record.
        screen->ChartSeriesClick(s, 0);
        QCOMPARE(frame->status, "Observation " + s->label(0));
        QCOMPARE(window->sdsMain().RecNo(), s->label(0).toInt());
        // After a zoom the vertical axis covers every value again.
        w->chart().leftAxis().setMinMax(0, 1);
        screen->ChartZoom(w);
        QCOMPARE(frame->status, QString());
        QCOMPARE(w->chart().leftAxis().minimum, s->minYValue());
        QCOMPARE(w->chart().leftAxis().maximum, s->maxYValue());

        // Stacked: one vertical axis per variable, each over its share of the height.
        tick({"A", "B", "C"});
        // Stacked mode is switched off right after create so later observation charts are
        // unstacked.
        control<QCheckBox>("cboxStackedObsCharts")->setChecked(true);
        create();
        control<QCheckBox>("cboxStackedObsCharts")->setChecked(false);
        kchart::Chart& c = screen->ActiveChart()->chart();
        QCOMPARE(c.customAxisCount(), 3);
        QCOMPARE(c.customAxis(1)->title, QString("B"));
        // Three stacked axes split the height into thirds, so axis 1 starts at 100/3 percent.
        QVERIFY(near(c.customAxis(1)->startPosition, 100.0 / 3));
        // Each series sits on its own custom axis, in variable order.
        QCOMPARE(c.series(2)->customVertAxis(), c.customAxis(2));
        QCOMPARE(c.title.lines, QStringList{"Observation Chart"});
    }

    void hintsEscapeTextsFromData() {
        tick({"A"});
        chooseType(1);
        auto* group = control<QComboBox>("cmboxGroup");
        group->setCurrentIndex(group->findText("Grp"));
        create();
        kchart::ChartWidget* w = screen->ActiveChart();
        kchart::Series* s = w->chart().series(0);
        int solo = -1;
        // Record 65 is the point whose group label carries HTML characters; the hint must escape
        // them.
        for (int i = 0; i < s->count(); ++i)
            if (s->label(i) == "65") solo = i;
        QVERIFY(solo >= 0);
        const QString hint = screen->PointHint(*FindSelectNearestTool(w->chart()), s, solo);
        QVERIFY2(hint.contains("<br>Observation: 65<br>Group: Solo &lt;b&gt;&amp;"), qPrintable(hint));
        // A grouped histogram keeps the raw group text, quotes included, in its series title; the
        // hint shows it escaped.
        chooseType(0);
        create();
        w = screen->ActiveChart();
        kchart::Series* last = w->chart().series(w->chart().seriesCount() - 1);
        QCOMPARE(last->title, QString("A, \"Solo <b>&\""));
        QVERIFY(screen->PointHint(*FindSelectNearestTool(w->chart()), last, 0)
                    .startsWith("Variable: A, &quot;Solo &lt;b&gt;&amp;&quot;<br>"));
        // The group goes back to "(none)" so later slots build ungrouped charts.
        group->setCurrentIndex(0);
    }

    void byObsLinkAndQuickChartButtons() {
        const int tabs = screen->Tabs()->count();
        prompts->clear();
        // A link naming an unknown variable reports it and draws nothing; the next link shows that
        // a space after the comma is accepted.
        screen->HtmlLinkClick("BYOBS:A,Nope");
        QCOMPARE(prompts->messages(), QStringList{"Variable [Nope] not available."});
        QCOMPARE(screen->Tabs()->count(), tabs);
        screen->HtmlLinkClick("BYOBS:A, C");
        QCOMPARE(screen->Tabs()->count(), tabs + 1);
        QCOMPARE(screen->ActiveChart()->chart().seriesCount(), 2);
        // What the main window's quick charts do: find the button by name and click it.
        for (const char* name : {"rbtnChartType6", "rbtnChartType5"}) {
            auto* b = screen->findChild<QAbstractButton*>(name);
            QVERIFY(b);
            b->setChecked(true);
            b->click();
        }
        // The last button clicked is type 5, whose options live on page 0. Choosing a type alone
        // adds no tab.
        QCOMPARE(control<QStackedWidget>("nbkOptions")->currentIndex(), 0);
        QCOMPARE(screen->Tabs()->count(), tabs + 1);  // nothing drawn until Create
    }

    void xyzPlotAndWorklog() {
        tick({"A", "B", "C", "Cnt"});
        chooseType(3);
        create();
        // Type 3 uses three variables, so the fourth is reported as ignored.
        QCOMPARE(frame->status, QString("Additional variables ignored."));
        TSpinGraph* g = screen->ActiveSpinGraph();
        QVERIFY(g);
        double x, y, z;
        std::string label;
        int tag = 0;
        // GetPoint fills the point's coordinates, label and tag; the status after hovering names
        // the tag.
        QVERIFY(g->GetPoint(0, x, y, z, label, tag));
        screen->SpinPointOver(0);
        QCOMPARE(frame->status, QString("Observation %1").arg(tag));
        // A spin graph can be printed but has no print preview.
        QVERIFY(screen->CanPrint() && !screen->CanPrintPreview());
        const size_t pages = window->Worklog().size();
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        QCOMPARE(window->Worklog().back().Title, std::string("General Graphics"));
        QVERIFY(window->Worklog().back().PlotStream.has_value());
        bool viewed = false;
        // The callback takes the place of the modal plot viewer, and `viewed` shows that it was
        // opened.
        prompts->onNextDialog<TfrmViewPlot>([&](TfrmViewPlot&) { viewed = true; });
        screen->ShowSpinPlot();
        QVERIFY(viewed);
        shot("xyz");
        const int tabs = screen->Tabs()->count();
        // Closing the spin tab leaves a chart tab current, so the next worklog page holds a chart
        // stream instead of a plot stream.
        control<QToolButton>("btnCloseTab")->click();
        QCOMPARE(screen->Tabs()->count(), tabs - 1);
        screen->AddToWorklog();  // now a chart tab
        QVERIFY(window->Worklog().back().ChartStream.has_value());
    }

    // Six variables against all six give 36 graphs, enough to raise the warning; the scripted
    // dialog accepts it.
    void xyChartMatrixWithWarningAndCancel() {
        tick({"A", "B", "C", "Cnt", "Code", "Const"});
        chooseType(6);
        auto* quick = control<QComboBox>("cmboxXYQuickAxis");
        QCOMPARE(quick->itemText(0), QString("(all variables)"));
        QString asked;
        prompts->onDialog<TfrmWarningDlg>([&](TfrmWarningDlg& d) {
            asked = d.lblWarning->text();
            return int(QDialog::Accepted);
        });
        const int tabs = screen->Tabs()->count();
        create();
        QCOMPARE(asked, QString("The option will create 36 graphs. This may take an excessive amount of time. "
                                "Do you want to continue?"));
        QTableWidget* grid = screen->ActiveGrid();
        QVERIFY(grid);
        // The grid has one header row and one header column around the 6 × 6 graphs; column 3's
        // header is the third variable, C.
        QCOMPARE(grid->rowCount(), 7);
        QCOMPARE(grid->columnCount(), 7);
        QCOMPARE(grid->item(0, 3)->text(), QString("C"));
        // Each cell's thumbnail is stored as an RGB888 image in the decoration role.
        QVERIFY(!grid->item(2, 2)->data(Qt::DecorationRole).value<QImage>().isNull());
        QCOMPARE(grid->item(2, 2)->data(Qt::DecorationRole).value<QImage>().format(), QImage::Format_RGB888);
        QVERIFY(!screen->CanPrint() && !screen->CanPrintPreview());
        shot("xy_matrix");
        // A diagonal cell opens a histogram, another an XY chart without best-fit lines.
        screen->MatrixDblClick(2, 2);
        QCOMPARE(screen->Tabs()->tabText(screen->Tabs()->currentIndex()), QString("Histogram"));
        // The first double-click opened and selected a histogram tab, so the matrix tab is made
        // current again before the second one.
        screen->Tabs()->setCurrentIndex(tabs);
        screen->MatrixDblClick(1, 2);
        QCOMPARE(screen->Tabs()->tabText(screen->Tabs()->currentIndex()), QString("XY Chart"));
        QVERIFY(dynamic_cast<TRegressSeries*>(screen->ActiveChart()->chart().series(0))->HideStatOverlay);

        // One X variable: 6 graphs, no question.
        asked.clear();
        // With C as the only X there are 6 graphs, no warning, and a grid of a header row plus one
        // row.
        quick->setCurrentIndex(quick->findText("C"));
        create();
        QVERIFY(asked.isEmpty());
        QCOMPARE(screen->ActiveGrid()->rowCount(), 2);
        quick->setCurrentIndex(0);

        // Closing the data window while it draws: the window stays, the build is cancelled, its
        // tab goes away and the flag is clear again.
        const int before = screen->Tabs()->count();
        // `closed` starts true, so the `!closed` check can pass only if CloseQuery actually ran
        // and refused.
        bool closed = true, closeAsked = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (closeAsked || screen->Tabs()->count() == before) return;  // not yet drawing thumbnails
            closeAsked = true;
            closed = window->CloseQuery();
        });
        // A 0 ms timer fires whenever the build lets the event loop run, so the close arrives in
        // the middle of the build.
        closer.start(0);
        create();
        closer.stop();
        QVERIFY(closeAsked);
        QVERIFY(!closed);
        QCOMPARE(screen->Tabs()->count(), before);
        // Once the build is over, CloseQuery may still refuse only because the window is modified.
        QVERIFY(window->CloseQuery() || window->Modified());  // afterwards nothing holds it
        QVERIFY(!screen->Busy());
    }

    void observationMatrix() {
        // With no variables ticked, type 5 still builds a matrix; the corner cell shows the
        // selected cell's text after a click.
        tick({});
        chooseType(5);
        create();
        QTableWidget* grid = screen->ActiveGrid();
        QVERIFY(grid);
        QCOMPARE(grid->item(0, 0)->text(), QString("Selected:"));
        screen->MatrixCellClick(1, 1);
        QCOMPARE(grid->item(0, 0)->text(), QString("Selected: ") + grid->item(1, 1)->text());
        shot("obs_matrix");
        const int tabs = screen->Tabs()->count();
        // Double-clicking cell (1, 0) opens an observation chart of A in a new tab.
        screen->MatrixDblClick(1, 0);
        QCOMPARE(screen->Tabs()->count(), tabs + 1);
        QCOMPARE(screen->ActiveChart()->chart().title.lines.value(1), QString("of A"));
    }

    void quickChartsFromTheMainWindow() {
        // A separate copy, so the main window's data window is not the one shared by the other
        // slots.
        const QString path = dir.filePath("quick.kbf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/univariate/ggraphs/graphs.kbf", path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TfrmMain main;
        main.show();
        main.OpenFile(path, 4);
        TfrmKorbForm* w = main.ActiveDataWindow();
        QVERIFY(w);
        // The first trigger selects the screen, and the second one, on the now current screen,
        // chooses chart type 6 and its options page 6.
        main.Action("GraphicsSelXYAction")->trigger();  // selects the screen
        QCOMPARE(w->CurrentScreenIndex(), int(scrGeneralGraphs));
        auto* graphs = qobject_cast<TfrmGeneralGraphs*>(w->CurrentScreen());
        QVERIFY(graphs);
        main.Action("GraphicsSelXYAction")->trigger();  // and then its chart type
        QVERIFY(graphs->findChild<QRadioButton*>("rbtnChartType6")->isChecked());
        QCOMPARE(graphs->findChild<QStackedWidget*>("nbkOptions")->currentIndex(), 6);
        QCOMPARE(graphs->Tabs()->count(), 0);
        // This action prepares the by-observation quick graph; nothing is drawn until Create is
        // clicked.
        main.Action("GraphicsAllByObsAction")->trigger();
        graphs->findChild<QToolButton*>("sbtnCustomGraph")->click();
        QVERIFY(graphs->ActiveGrid());
        QCOMPARE(graphs->Tabs()->tabText(0), QString("By Observation Quick Graph"));
        // The modified flag is cleared so that closing does not ask to save.
        w->SetModified(false);
        w->close();
    }

    void variableBoxSizeIsKept() {
        RegistryKey key("\\Software\\Brevandor Tech\\Korbinet\\Chart");
        // The stored size is applied when the screen is built: the variable panel comes up 230
        // pixels wide.
        key.writeInteger("Variable Box Size", 230);
        {
            TfrmGeneralGraphs other(nullptr);
            other.resize(1100, 700);
            // grab() forces layout, so the panel has its real width before it is measured.
            other.grab();
            auto* panel = other.findChild<QWidget*>("pnlChartMainSection");
            QCOMPARE(panel->width(), 230);
            other.findChild<QSplitter*>("splitGraphs")->setSizes({260, 800});
        }
        // The splitter's new first size, 260, is written back when the screen is destroyed at the
        // end of the block.
        QCOMPARE(key.readInteger("Variable Box Size", 0), 260);  // written as the screen goes
    }

    void cleanupTestCase() {
        // The modified flag is cleared so closing asks nothing, and the prompter is uninstalled
        // last.
        window->SetModified(false);
        window->close();
        seam.reset();
    }
};

}  // namespace korb

QTEST_MAIN(korb::GraphsScreenTest)
#include "GraphsScreen_test.moc"
