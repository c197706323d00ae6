// Screen 3 end to end, offscreen: a data window opens tests/data/univariate/spc.kbf (the values of
// the frozen R cases), the screen is selected from the data window, and each chart type is built
// through the screen's own controls. Series values and colours are checked against the R tables,
// then the hint, the divider, the runs panel, the capability wizard and the worklog pages.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <array>
#include <cmath>
#include <memory>

#include "ScopedPrompter.h"
#include "charts/ChartPls.h"
#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/MarkerCheck.h"
#include "platform/kchart/Renderer.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "univariate/uCapWiz.h"
#include "univariate/uUnivGrp.h"
#include "univariate/uUnivGrpCalc.h"
#include "univariate/uUnivGrpCalc/UnivCsv.h"
#include "ShotDir.h"
#include "Patience.h"

namespace korb {

namespace {

// Maps a point's own colour to the words in the R tables' xcolor, rcolor and scolor columns.
// clDefault means the point keeps its series colour, so it reads "series". Any colour other than
// red or black reads "other".
QString colorName(TColor c) {
    if (c == clDefault) return "series";
    if (c == clRed) return "red";
    if (c == clBlack) return "black";
    return "other";
}

// Scans the chart's series in order and returns the first one whose name matches exactly, or null
// when none does.
kchart::Series* seriesNamed(kchart::ChartWidget* w, const QString& name) {
    for (int i = 0; i < w->chart().seriesCount(); ++i)
        if (w->chart().series(i)->name == name) return w->chart().series(i);
    return nullptr;
}

}  // namespace

// QtTest runs these private slots in declaration order, and they all share one window and one
// screen, so each test starts from whatever chart, variable and grouping the test before it left.
// For example, the hint test reads the X-bar - S chart that ends the X-bar loop.
class UnivScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFrame> frame;
    // Every message box and modal dialog the screen raises goes through this scripted prompter.
    // Tests clear it, then compare the messages it collected or drive the next dialog from a
    // callback.
    std::shared_ptr<ScriptedPrompter> prompts;
    // Installs the scripted prompter only after it exists, and is reset in cleanupTestCase so the
    // prompter is uninstalled once the window is closed.
    std::optional<test::ScopedPrompter> seam;
    // Holds a writable copy of the data file so the window works on the copy and never on the file
    // under tests/data; the directory is removed when the test object goes away.
    QTemporaryDir dir;
    // Set once in initTestCase; every later test dereferences both pointers without checking them.
    TfrmKorbForm* window = nullptr;
    TfrmUnivariate* screen = nullptr;

    template <class T>
    T* control(const char* name) {
        // findChild searches all descendants by objectName. A missing control aborts the whole run
        // with qFatal instead of failing one test, because every step after it would dereference
        // the pointer.
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    void chooseVariable(const QString& name) {
        auto* box = control<QComboBox>("cbxCUVariables");
        // findText gives -1 for an unknown name, which leaves no variable selected. The screen's
        // change handler is then called directly, so its work on the labels and lists is done
        // before the next step.
        box->setCurrentIndex(box->findText(name));
        screen->cbxCUVariablesChange();
    }
    // The radio is clicked before the size is set because some chart types change the spin box
    // (MA/MR caps it at 25). Setting the size afterwards makes the requested value the one used by
    // Create.
    void create(const char* radio, int size) {
        control<QRadioButton>(radio)->click();
        control<QSpinBox>("spedCUSubSize")->setValue(size);
        control<QPushButton>("btnCUCreate")->click();
    }

private slots:
    void initTestCase() {
        // Registered before the window opens, since the screen is built by a selection from the
        // window later in this slot.
        RegisterScreenClass<TfrmUnivariate>(QStringLiteral("TfrmUnivariate"));
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        frame = std::make_unique<TestFrame>();
        const QString path = dir.filePath("spc.kbf");
        // KORB_TEST_DATA is joined to the relative path by string-literal concatenation; the copy
        // fails if the target already exists.
        QVERIFY(QFile::copy(KORB_TEST_DATA "/univariate/spc.kbf", path));
        // Makes the copy readable and writable by the owner, whatever permissions the checked-in
        // file carried.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        window = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(window);
        // Opens the univariate screen from the data window's menu. The cast gives null if no
        // screen or another class became current, which fails the QVERIFY below.
        window->opnlMenuItemSelect(scrUnivariate);
        screen = qobject_cast<TfrmUnivariate*>(window->CurrentScreen());
        QVERIFY(screen);
    }

    // Checks which controls each chart type enables, hides or limits.
    void listsAndRadioRules() {
        auto* vars = control<QComboBox>("cbxCUVariables");
        // Only numeric columns are offered as variables, while the grouping list below also takes
        // the text column Lot after its "(none)" entry.
        QCOMPARE(vars->count(), 2);  // Width, Temp (Lot is text)
        auto* groups = control<QComboBox>("cmboxUniGroupVar");
        QCOMPARE(groups->itemText(0), QString("(none)"));
        QVERIFY(groups->findText("Lot") > 0);
        chooseVariable("Width");
        // Width carries stored spec limits, and the info label shows them to two places.
        QCOMPARE(control<QLabel>("lblInfo")->text(), QString("Lower Spec=6.00, Upper Spec=14.00"));

        // MA/MR caps the size at 25 and selects fixed-size grouping; X-bar - R keeps 25.
        auto* size = control<QSpinBox>("spedCUSubSize");
        // A size above 25 is set first so that the MA/MR cap is visible: 40 becomes 25.
        size->setValue(40);
        control<QRadioButton>("rbtnMAMR")->click();
        QCOMPARE(size->value(), 25);
        QVERIFY(!control<QRadioButton>("rbtnGroupVar")->isEnabled());
        control<QRadioButton>("rbtnXBarR")->click();
        QCOMPARE(size->value(), 25);
        // Returning to X-bar - R keeps the capped value but lifts the maximum back to 200.
        QCOMPARE(size->maximum(), 200);
        control<QRadioButton>("rbtnIndividual")->click();
        QVERIFY(!control<QRadioButton>("rbtnGroupSize")->isEnabled());
        QVERIFY(control<QRadioButton>("rbtnCUMSUM")->isHidden());
    }

    // Covers both kinds of refusal: a dialog message for a missing choice, and a status-bar error
    // for too little data.
    void validationAndTooFewValues() {
        prompts->clear();
        chooseVariable("Width");
        control<QRadioButton>("rbtnXBarR")->click();
        control<QRadioButton>("rbtnGroupVar")->click();
        // Index 0 is "(none)", so grouping by a variable with no variable chosen makes Create
        // refuse with a message.
        control<QComboBox>("cmboxUniGroupVar")->setCurrentIndex(0);
        control<QPushButton>("btnCUCreate")->click();
        QCOMPARE(prompts->messages(), QStringList{"Please select a grouping variable or group size."});
        // Fixed-size grouping is restored so every later Create groups by size.
        control<QRadioButton>("rbtnGroupSize")->click();
        create("rbtnIndividual", 200);  // 101 values are fewer than the subgroup size
        QCOMPARE(frame->status, QString("ERROR: Not enough observations."));
        // The refused Create leaves the screen without any chart widget.
        QVERIFY(!screen->ChartWidget());
    }

    void xbarChartsMatchR() {
        chooseVariable("Width");
        // Reference values from the frozen R case: one row per subgroup with its n, its mean and
        // the colour R gives each point.
        const test::UnivCsv table("fixed_h0_table.csv");
        for (const char* type : {"rbtnXBarR", "rbtnXBarS"}) {
            // The flag picks both the spread series and the colour column that the spread points
            // are checked against.
            const bool range = QByteArray(type) == "rbtnXBarR";
            create(type, 5);
            kchart::ChartWidget* w = screen->ChartWidget();
            QVERIFY(w);
            QCOMPARE(w->objectName(), QString("TChartPlusXBar"));
            QCOMPARE(w->chart().title.lines, QStringList{"Shewhart Chart for Width"});
            QCOMPARE(w->chart().customAxisCount(), 2);
            // Two custom axes split the chart into upper and lower panels, the first ending at 50
            // percent of the height.
            QCOMPARE(w->chart().customAxis(0)->endPosition, 50.0);
            auto* points = seriesNamed(w, "TChartPlusXBarSeriesPoints");
            auto* spread = seriesNamed(w, range ? "TLineSeriesRanges" : "TLineSeriesSStdDevs");
            QVERIFY(points && spread);
            QCOMPARE(screen->RunsSeries(), points);
            // p counts only the plotted points. Rows with n == 0 are skipped, but x keeps the
            // row's number: if row 2 is empty, rows 0, 1 and 3 plot at x = 1, 2 and 4, and p
            // reaches 2 at x = 4.
            int p = 0;
            for (size_t r = 0; r < table.rows(); ++r) {
                if (table.number(r, "n") == 0) continue;
                QCOMPARE(points->xValue(p), double(r + 1));
                // The means must agree with R to within an absolute 1e-9.
                QVERIFY(qAbs(points->yValue(p) - table.number(r, "mean")) < 1e-9);
                QCOMPARE(colorName(points->ownValueColor(p)), QString::fromStdString(table.text(r, "xcolor")));
                QCOMPARE(colorName(spread->ownValueColor(p)),
                         QString::fromStdString(table.text(r, range ? "rcolor" : "scolor")));
                ++p;
            }
            // Plotted points equal the number of non-empty subgroups; there are none extra at the
            // end.
            QCOMPARE(points->count(), p);
            QVERIFY(seriesNamed(w, "TChartPlusXBarSeriesUpperSpec"));
            // The second subtitle line shows the spec limits with exactly this spacing.
            QCOMPARE(w->chart().subTitle.lines.value(1), QString("LSL =6, USL = 14"));
        }
        // Runs analysis is offered once an X-bar chart exists.
        QVERIFY(control<QPushButton>("btnRunsCalc")->isEnabled());
    }

    // Works on the X-bar - S chart left by the loop above.
    void hintOfASubgroupMean() {
        kchart::ChartWidget* w = screen->ChartWidget();
        auto* tool = FindSelectNearestTool(w->chart());
        QVERIFY(tool);
        QCOMPARE(int(tool->SeriesList.size()), 2);  // the means and the spread, titled "Width ..."
        auto* points = seriesNamed(w, "TChartPlusXBarSeriesPoints");
        // Only the leading text is fixed. The numbers agree with (10.819 − 10.276) / 0.91 ≈ 0.60
        // for the Z value.
        const QString hint = screen->PointHintFor(points, 0, *tool);
        QVERIFY2(hint.startsWith("Value: 10.819<br>Series Mean: 10.276<br>Series Std Dev: 0.91<br>Z Value: 0.60"),
                 qPrintable(hint));
    }

    // Drags the boundary between the two panels with synthetic mouse events and checks that both
    // axes follow it.
    void dividerDragsTo70Percent() {
        create("rbtnXBarR", 5);
        kchart::ChartWidget* w = screen->ChartWidget();
        w->resize(900, 600);
        // grab() paints the widget once, so the chart's rectangles and panel bands are laid out
        // before they are read.
        w->grab();  // lay the chart out
        kchart::Chart& c = w->chart();
        // The bottom pixel row of the panel that holds series 0's vertical axis, which is where
        // the divider sits.
        const int border = kchart::panelBand(c, *c.series(0)->vertAxisPtr()).bottom();
        // Through the chart toolbar, which forwards the chart's mouse events in its normal mode.
        QCOMPARE(screen->ChartBar()->Panel(), w);
        QVERIFY(!screen->ChartBar()->isHidden());
        kchart::ChartMouseEvent e;
        // Two pixels below the border is close enough to catch the divider, which a hover shows by
        // switching to the pointing-hand cursor.
        e.pos = QPoint(c.chartRect().center().x(), border + 2);
        w->handleMove(e);
        QCOMPARE(w->cursor().shape(), Qt::PointingHandCursor);
        e.button = Qt::LeftButton;
        e.buttons = Qt::LeftButton;
        w->handlePress(e);
        // The target row lies 70 percent of the way down the chart rectangle. For a rectangle with
        // top 40 and height 500, that is 40 + 350 = 390.
        e.pos.setY(c.chartRect().top() + int(0.7 * c.chartRect().height()));
        e.button = Qt::NoButton;
        w->handleMove(e);
        e.button = Qt::LeftButton;
        e.buttons = Qt::NoButton;
        w->handleRelease(e);
        // Axis positions are percentages. The upper panel's end and the lower panel's start move
        // together, so the panels neither overlap nor leave a gap.
        QCOMPARE(c.customAxis(0)->endPosition, 70.0);
        QCOMPARE(c.customAxis(1)->startPosition, 70.0);
        screen->resize(1000, 700);
        test::saveShot(screen->grab(), "univ_xbar_r.png");
    }

    void runsPanel() {
        create("rbtnXBarR", 5);
        // The runs panel is expanded before Calculate is clicked.
        control<QToolButton>("advpRunsRules")->click();  // expand
        control<QPushButton>("btnRunsCalc")->click();
        auto* rules = control<QComboBox>("cmboxRules");
        QVERIFY(rules->isEnabled());
        // The runs the separately written model finds on R's X-bar chart of Width
        // (scripts/oracles/univariate_runs_model.py): the rules marked, the first one chosen.
        const test::UnivCsv model("runs_fixed_h0.csv");
        // One list of expected runs per rule; the CSV numbers rules from 1, hence the − 1.
        std::array<std::vector<TRun>, kRunsRuleCount> expected;
        for (size_t r = 0; r < model.rows(); ++r)
            expected[size_t(model.number(r, "rule")) - 1].push_back(
                {int32_t(model.number(r, "first")), int32_t(model.number(r, "last"))});
        const TRunsResult& result = screen->Runs().Result();
        int firstRule = -1;
        for (int r = 0; r < kRunsRuleCount; ++r) {
            QCOMPARE(result.Runs[size_t(r)], expected[size_t(r)]);
            // A rule shows an icon in the list exactly when it has at least one run.
            QCOMPARE(!rules->itemIcon(r).isNull(), !expected[size_t(r)].empty());
            if (firstRule < 0 && !expected[size_t(r)].empty()) firstRule = r;
        }
        QVERIFY(firstRule >= 0);
        // After calculating, the list selects the lowest-numbered rule that found a run.
        QCOMPARE(rules->currentIndex(), firstRule);
        auto* next = control<QPushButton>("btnRunsNext");
        auto* prev = control<QPushButton>("btnRunsPrev");
        QVERIFY(next->isEnabled());
        QVERIFY(!prev->isEnabled());
        // Next moves to the first run of the chosen rule. Prev stays disabled because no earlier
        // run exists.
        next->click();
        const TRun first = expected[size_t(firstRule)][0];
        // The highlighted stretch of the runs series spans that run's first and last point.
        QCOMPARE(screen->RunsSeries()->StartingPoint, first.First);
        QCOMPARE(screen->RunsSeries()->EndingPoint, first.Last);
        QVERIFY(!prev->isEnabled());
        control<QToolButton>("spbtnRunsRulesWorklog")->click();
        // The worklog button adds a page whose second HTML line is the heading naming the
        // variable.
        QCOMPARE(QString::fromStdString(window->Worklog().back().Title), QString("Run Rules Analysis"));
        QCOMPARE(QString::fromStdString(window->Worklog().back().HtmlLines[1]).trimmed(),
                 QString("<h1>Runs Tests for Width</h1>"));
    }

    void otherChartTypes() {
        chooseVariable("Temp");
        create("rbtnIndividual", 2);
        kchart::ChartWidget* w = screen->ChartWidget();
        QCOMPARE(w->objectName(), QString("TChartPlusIndividuals"));
        // Series 0 of the individuals chart is the X-bar series class, so its mean, sigma and
        // limits can be read directly.
        auto* ind = dynamic_cast<TShewhartXBarSeries*>(w->chart().series(0));
        QVERIFY(ind);
        QCOMPARE(ind->count(), 123);
        // Each of Temp's 123 values forms its own plotted point.
        QCOMPARE(screen->SubgroupStats()->Count(), 123);
        // The limits R computes for Temp's 123 values.
        const test::UnivCsv r("individuals_temp123_summary.csv");
        // Each limit must agree with R to a relative 1e-9.
        for (auto [shown, name] : {std::pair{ind->MeanValue, "mean"}, {ind->StdDevValue, "sigma"}, {ind->UCL, "ucl"},
                                   {ind->LCL, "lcl"}})
            QVERIFY2(qAbs(shown - r.value(name)) < 1e-9 * qAbs(r.value(name)), name);
        // The point hint moves the data set to the point's record.
        auto* tool = FindSelectNearestTool(w->chart());
        // The hint is asked for only for its side effect. Point index 36 selects record 37, since
        // record numbers here count from one.
        screen->PointHintFor(ind, 36, *tool);
        QCOMPARE(window->sdsMain().RecNo(), 37);

        create("rbtnMAMR", 5);
        w = screen->ChartWidget();
        QCOMPARE(w->objectName(), QString("TChartPlusMA"));
        // A moving average of span 5 over 123 values gives 123 − 5 + 1 = 119 points.
        QCOMPARE(w->chart().series(0)->count(), 123 - 5 + 1);
        QCOMPARE(w->chart().customAxis(0)->startPosition, 2.0);
        // Runs analysis is not offered for MA/MR.
        QVERIFY(!control<QPushButton>("btnRunsCalc")->isEnabled());

        create("rbtnEWMA", 4);
        w = screen->ChartWidget();
        QCOMPARE(w->objectName(), QString("TChartPlusEWMA"));
        // Subgroups of 4 from 123 values give 30 whole subgroups, and the chart is expected to
        // plot 29 points.
        QCOMPARE(w->chart().series(0)->count(), 123 / 4 - 1);
        // The limits R computes for Temp in subgroups of 4 with weight 0.25, as shown.
        const QRegularExpressionMatch limits =
            QRegularExpression("^LCL = ([0-9.]+), UCL =([0-9.]+)$").match(w->chart().subTitle.lines.value(0));
        QVERIFY2(limits.hasMatch(), qPrintable(w->chart().subTitle.lines.value(0)));
        const test::UnivCsv ewma("ewma_temp123_summary.csv");
        for (int k : {1, 2}) {
            const QString shown = limits.captured(k);
            // Half a unit in the last shown decimal, so the shown value must be R's value rounded.
            // "12.345" has 3 decimals, giving 0.0005 plus 1e-9.
            const double half = 0.5 * std::pow(10.0, -(shown.size() - shown.indexOf('.') - 1)) + 1e-9;
            QVERIFY2(qAbs(shown.toDouble() - ewma.value(k == 1 ? "lcl" : "ucl")) <= half, qPrintable(shown));
        }
        screen->resize(1000, 700);
        test::saveShot(screen->grab(), "univ_ewma.png");
    }

    void groupedChartAndItsHint() {
        chooseVariable("Width");
        control<QRadioButton>("rbtnXBarR")->click();
        auto* groups = control<QComboBox>("cmboxUniGroupVar");
        groups->setCurrentIndex(groups->findText("Lot"));
        // Picking a grouping variable switches grouping to that variable, which the next line
        // checks.
        screen->cmboxUniGroupVarChange();
        QVERIFY(control<QRadioButton>("rbtnGroupVar")->isChecked());
        control<QPushButton>("btnCUCreate")->click();
        kchart::ChartWidget* w = screen->ChartWidget();
        auto* points = seriesNamed(w, "TChartPlusXBarSeriesPoints");
        // Lot values are grouped without regard to case, and each group takes the spelling it
        // first meets.
        QCOMPARE(points->count(), 5);  // "Lot0" and "LOT0" are one group
        QCOMPARE(points->label(0), QString("LOT0"));  // the text first met
        // The hint of a grouped point ends with the name of its group.
        const QString hint = screen->PointHintFor(points, 1, *FindSelectNearestTool(w->chart()));
        QVERIFY2(hint.endsWith("<br>Group: Lot1"), qPrintable(hint));
        // Fixed-size grouping is restored for the tests that follow.
        control<QRadioButton>("rbtnGroupSize")->click();
    }

    void parameterLinkEditsTheColumn() {
        chooseVariable("Temp");
        // Temp has no stored parameters, so the label offers them as a link.
        QCOMPARE(control<QLabel>("lblInfo")->text(), QString("Optional Parameters"));
        // Keeps the original editor and puts it back when this test returns, even on a failed
        // check.
        const test::RestoreOnExit editor(TfrmUnivariate::VarParamsEditor());
        // Stands in for the dialog: it sets the mean to 20 and returns true, as if accepted.
        TfrmUnivariate::VarParamsEditor() = [](QWidget*, TUnivParams& p) {
            p.Mean = 20;
            return true;
        };
        // Cleared first, so the check below shows that the edit itself marked the document
        // modified.
        window->SetModified(false);
        screen->lblInfoClick();
        QCOMPARE(control<QLabel>("lblInfo")->text(), QString("Mean = 20.00"));
        QVERIFY(window->Modified());
        create("rbtnIndividual", 2);
        // A chart built with user-entered parameters says so on its second subtitle line.
        QCOMPARE(screen->ChartWidget()->chart().subTitle.lines.value(1),
                 QString("* User-entered variable parameters used."));
    }

    void chartToWorklogKeepsHandlers() {
        chooseVariable("Width");
        create("rbtnXBarR", 5);
        const size_t pages = window->Worklog().size();
        QVERIFY(screen->CanAddToWorklog());
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        QCOMPARE(QString::fromStdString(window->Worklog().back().Title), QString("Univariate Chart"));
        QVERIFY(window->Worklog().back().ChartStream.has_value());
        // Adding the chart to the worklog leaves the chart's after-draw handler in place; the
        // divider is drawn by that handler.
        QVERIFY(bool(screen->ChartWidget()->chart().onAfterDraw));
    }

    void capabilityWizard() {
        chooseVariable("Width");
        // The subgroup size is set before the wizard opens, because the wizard is started from the
        // screen's current settings.
        control<QSpinBox>("spedCUSubSize")->setValue(5);
        prompts->clear();
        QStringList labels;
        int page = -1;
        // The callback runs when the wizard is shown modally and drives it from inside. Its
        // results are copied out to locals and checked after the button's click returns.
        prompts->onNextDialog<TfrmCapWiz>([&](TfrmCapWiz& wiz) {
            auto* use = wiz.findChild<QCheckBox*>("cboxUseParams");
            // Width has stored parameters, so the wizard starts using them with the mean locked.
            QVERIFY(use->isChecked());
            QVERIFY(wiz.findChild<QLineEdit*>("edMean")->isReadOnly());
            QCOMPARE(wiz.findChild<QLineEdit*>("edUSL")->text(), QString("14"));
            wiz.btnNext1Click();
            // A USL of 5 is below the LSL of 6, so Next on the specs page shows a message and
            // stays there.
            wiz.findChild<QLineEdit*>("edUSL")->setText("5");  // below LSL 6
            wiz.btnNext2Click();
            QCOMPARE(wiz.CurrentPage(), int(TfrmCapWiz::pgSpecs));
            wiz.findChild<QLineEdit*>("edUSL")->setText("14");
            wiz.btnNext2Click();
            page = wiz.CurrentPage();
            for (const char* n : {"lblCPVal", "lblCPUVal", "lblCPLVal", "lblCPKVal"})
                labels << wiz.findChild<QLabel*>(n)->text();
            // Adding to the worklog gives the second expected message. Help records context 530 in
            // the frame.
            wiz.bbtnAddToWorkLogClick();
            wiz.btnHelpClick();
            wiz.resize(467, 288);
            test::saveShot(wiz.grab(), "univ_capwiz.png");
        });
        control<QPushButton>("btnCPWizard")->click();
        QCOMPARE(page, int(TfrmCapWiz::pgAction));
        QCOMPARE(prompts->messages(), (QStringList{"Upper specification limit must be greater than the lower limit.",
                                                   "Output added to the worklog."}));
        // Cp, Cpu, Cpl and Cpk as R has them for Width's values, to the two places shown.
        QCOMPARE(labels.size(), 4);
        // Each label reads "value, verdict"; for Width the Cp verdict is that the process is not
        // capable.
        QVERIFY2(labels[0].endsWith(", the process is not capable"), qPrintable(labels[0]));
        const test::UnivCsv r("capability_width_summary.csv");
        const char* indices[] = {"cp", "cpu", "cpl", "cpk"};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(labels[i].section(',', 0, 0).toDouble() - r.value(indices[i])) <= 0.005 + 1e-9,
                     qPrintable(labels[i]));
        QCOMPARE(QString::fromStdString(window->Worklog().back().Title), QString("CP Analysis"));
        // The single Help click in the wizard recorded context 530.
        QCOMPARE(frame->helpContexts, std::vector<int>{530});
    }

    // Enter moves the wizard on, page by page, and finishes it; Help opens only when clicked,
    // and Enter after that click still goes forward.
    void wizardEnterMovesOnAndHelpOnlyByClick() {
        chooseVariable("Width");
        prompts->clear();
        frame->helpContexts.clear();
        QList<int> pages;
        int result = -1;
        prompts->onNextDialog<TfrmCapWiz>([&](TfrmCapWiz& wiz) {
            // The wizard is shown and exposed so that key clicks reach a real focus widget.
            wiz.show();
            QVERIFY(QTest::qWaitForWindowExposed(&wiz, korb::test::kPatienceMs));
            const auto enter = [&] {
                QWidget* focus = wiz.focusWidget();
                // Return goes to the focused widget, or to the wizard itself when nothing has
                // focus; the page reached is recorded after each key.
                QTest::keyClick(focus ? focus : static_cast<QWidget*>(&wiz), Qt::Key_Return);
                pages << wiz.CurrentPage();
            };
            enter();  // the parameters: on to the limits
            enter();  // the variable's limits (6 and 14): on to the indices
            // Two presses of Enter moved the wizard on without opening any help.
            QCOMPARE(frame->helpContexts, std::vector<int>{});
            QTest::mouseClick(wiz.findChild<QPushButton*>("btnHelp"), Qt::LeftButton);
            // The third Enter, pressed on the action page, closes the wizard as accepted; the
            // recorded page is still the action page.
            enter();  // Finished
            result = wiz.result();
        });
        control<QPushButton>("btnCPWizard")->click();
        QCOMPARE(pages, (QList<int>{int(TfrmCapWiz::pgSpecs), int(TfrmCapWiz::pgAction), int(TfrmCapWiz::pgAction)}));
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(frame->helpContexts, std::vector<int>{530});
        // Width's own limits pass, so no message was raised.
        QCOMPARE(prompts->messages(), QStringList{});
    }

    void wizardRefusesANonPositiveSigma() {
        chooseVariable("Width");
        prompts->clear();
        int page = -1;
        prompts->onNextDialog<TfrmCapWiz>([&](TfrmCapWiz& wiz) {
            // Unchecking the box lets the user type parameters, so the standard deviation field
            // becomes editable.
            wiz.findChild<QCheckBox*>("cboxUseParams")->click();  // type our own parameters
            QVERIFY(!wiz.findChild<QLineEdit*>("edStdDev")->isReadOnly());
            wiz.findChild<QLineEdit*>("edStdDev")->setText("0");
            wiz.btnNext1Click();
            wiz.btnNext2Click();
            page = wiz.CurrentPage();
        });
        control<QPushButton>("btnCPWizard")->click();
        QCOMPARE(prompts->messages(), QStringList{"Standard deviation must be greater than zero."});
        // A zero standard deviation is refused with a message, and the wizard ends on the specs
        // page.
        QCOMPARE(page, int(TfrmCapWiz::pgSpecs));
    }

    void doubleClickOnAChartTypeCreatesTheChart() {
        chooseVariable("Temp");
        control<QSpinBox>("spedCUSubSize")->setValue(5);
        // A double click on a chart-type radio builds that chart without the Create button.
        QTest::mouseDClick(control<QRadioButton>("rbtnMAMR"), Qt::LeftButton);
        QCOMPARE(screen->ChartWidget()->objectName(), QString("TChartPlusMA"));
    }

    // Each row is a variable, chart type and subgroup size that yields a two-panel chart.
    void edgeMarkersClearOfTheDivider_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::newRow("X-bar - R of Temp") << "Temp" << "rbtnXBarR" << 2;
        QTest::newRow("X-bar - R of Width") << "Width" << "rbtnXBarR" << 5;
        QTest::newRow("X-bar - S of Width") << "Width" << "rbtnXBarS" << 4;
        QTest::newRow("MA/MR of Temp") << "Temp" << "rbtnMAMR" << 5;
    }

    // In a two-panel chart the highest and lowest point of each panel lie on its ends, next to
    // the frame or the divider: at any size of the chart neither touches any of them.
    void edgeMarkersClearOfTheDivider() {
        QFETCH(QString, variable);
        QFETCH(QString, type);
        QFETCH(int, size);
        chooseVariable(variable);
        control<QSpinBox>("spedCUSubSize")->setValue(size);
        // Real mouse clicks are sent here, so the widgets' own event handling is exercised.
        QTest::mouseClick(control<QRadioButton>(qPrintable(type)), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>("btnCUCreate"), Qt::LeftButton);
        kchart::ChartWidget* w = screen->ChartWidget();
        QVERIFY(w);
        kchart::Chart& c = w->chart();
        QCOMPARE(c.customAxisCount(), 2);
        // Each size lays the panels out differently, so the markers land on different pixels.
        for (const QSize chartSize : {QSize(900, 600), QSize(640, 420), QSize(1200, 500)}) {
            // The divider's pixels are those the chart's after-draw handler changes.
            auto afterDraw = std::move(c.onAfterDraw);
            c.onAfterDraw = nullptr;
            const QImage bare = kchart::renderToImage(c, chartSize);
            c.onAfterDraw = std::move(afterDraw);
            const QImage img = kchart::renderToImage(c, chartSize);
            const QRect plot = c.chartRect();
            // A pixel counts as a line if it lies on the plot rectangle's edge, or if the two
            // renders differ there, which marks it as drawn by the after-draw handler.
            const auto isLine = [&](QPoint at) {
                const bool frame = (at.x() == plot.left() || at.x() == plot.right()) ||
                                   (at.y() == plot.top() || at.y() == plot.bottom());
                return frame || img.pixel(at) != bare.pixel(at);
            };
            int checked = 0;
            for (int k = 0; k < c.seriesCount(); ++k) {
                auto* s = dynamic_cast<kchart::CustomSeries*>(c.series(k));
                // Only series with visible point markers and at least one point are checked.
                if (!s || !s->pointer.visible || s->count() == 0) continue;
                int lo = 0, hi = 0;
                // lo and hi keep the earliest index of the lowest and the highest value.
                for (int i = 1; i < s->count(); ++i) {
                    if (s->yValue(i) < s->yValue(lo)) lo = i;
                    if (s->yValue(i) > s->yValue(hi)) hi = i;
                }
                for (int i : {lo, hi}) {
                    const QPoint centre(kchart::roundToPixel(s->calcXPos(i)), kchart::roundToPixel(s->calcYPos(i)));
                    // checkMarker counts the marker pixels that fall on a line (covered) and those
                    // close by one (crowded); both counts must be zero.
                    const test::MarkerPixels m = test::checkMarker(img, s->pointer, centre, s->valueColor(i), isLine);
                    QVERIFY2(m.covered == 0 && m.crowded == 0,
                             qPrintable(QStringLiteral("%1 point %2 at %3x%4: %5 pixels under the divider or frame, "
                                                       "%6 of them close by")
                                            .arg(s->name).arg(i).arg(chartSize.width()).arg(chartSize.height())
                                            .arg(m.covered).arg(m.crowded)));
                    ++checked;
                }
            }
            // Four checks are expected, meaning two series with visible markers at two points
            // each.
            QCOMPARE(checked, 4);  // both panels' points
        }
    }

    void cleanupTestCase() {
        // Clears the modified flag before closing the window, then uninstalls the scripted
        // prompter.
        window->SetModified(false);
        window->close();
        seam.reset();
    }
};

}  // namespace korb

// QTEST_MAIN creates the application object and runs the private slots in order.
QTEST_MAIN(korb::UnivScreenTest)
#include "UnivScreen_test.moc"
