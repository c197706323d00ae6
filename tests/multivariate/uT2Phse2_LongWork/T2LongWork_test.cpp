// Long work of the phase 2 screen, offscreen in the real main window: the data of 300 records
// and 14 variables frozen by scripts/oracles/t2_oracle.R (tests/data/t2/oracle_t2_decomposition.txt),
// made into a data file here and opened from the File menu, and baselines over its 14 and first
// 10 variables (records 2 to 300). A complete decomposition of 14 variables (114,688 terms) is
// cancelled from the processing dialog while the window repaints; one of 10 variables runs to the
// end and its report and chart show R's 5,120 terms of record 1; and a window whose page holds
// the 114,688-row report is switched to and scrolled.
#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "ScopedPrompter.h"
#include "charts/ChartPls.h"
#include "charts/uSelNearTool.h"
#include "core/StatData.h"
#include "multivariate/uDcmpWiz.h"
#include "multivariate/uMvSPC_DataSet.h"
#include "multivariate/uT2Phse2.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uCancel.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/ProcessingWatch.h"
#include "Patience.h"

namespace korb {

namespace {

constexpr int kVariables = 14;

size_t heapInUse() { return mallinfo2().uordblks; }

// The frozen data and R's decomposition of record 1 (format in scripts/oracles/t2_oracle.R).
struct DecompositionOracle {
    struct Term {
        int target = 0;
        std::vector<int32_t> conditioning;
        double value = 0;
    };
    double alpha = 0;
    std::vector<std::vector<double>> records;  // record 1 first
    int p = 0, n = 0;                          // the decomposition's variables and baseline size
    double uncond = 0;
    std::map<int, double> cond;                // limit by number of conditioning variables
    std::vector<Term> terms;                   // in the engine's order

    explicit DecompositionOracle(const std::string& path) {
        std::ifstream in(path);
        if (!in) throw std::runtime_error("cannot open " + path);
        for (std::string line; std::getline(in, line);) {
            std::istringstream ls(line);
            std::string key;
            ls >> key;
            if (key == "alpha") {
                ls >> alpha;
            } else if (key == "record") {
                std::vector<double> r(kVariables);
                for (double& v : r) ls >> v;
                records.push_back(r);
            } else if (key == "baseline") {
                ls >> p >> n;
            } else if (key == "uncond") {
                ls >> uncond;
            } else if (key == "cond") {
                int k = 0;
                ls >> k;
                ls >> cond[k];
            } else if (key == "term") {
                Term t;
                int k = 0;
                ls >> t.target >> k;
                t.conditioning.resize(size_t(k));
                for (int32_t& j : t.conditioning) ls >> j;
                ls >> t.value;
                terms.push_back(t);
            }
        }
    }
    double limit(const Term& t) const { return t.conditioning.empty() ? uncond : cond.at(int(t.conditioning.size())); }
    // R's terms, largest value first (no two values lie closer than 3e-7 of each other).
    std::vector<Term> sorted() const {
        std::vector<Term> s = terms;
        std::stable_sort(s.begin(), s.end(), [](const Term& a, const Term& b) { return a.value > b.value; });
        return s;
    }
};

TStringList names(int p) {
    TStringList n;
    for (int c = 0; c < p; ++c) n.push_back("X" + std::to_string(c + 1));
    return n;
}

// "T(X2.X1,X3)" as the report names a term, "T(2.1,3)" as the chart labels it.
std::string termText(const DecompositionOracle::Term& t, bool numbers) {
    const auto name = [numbers](int32_t position) { return (numbers ? "" : "X") + std::to_string(position + 1); };
    std::string s = "T(" + name(t.target);
    for (size_t i = 0; i < t.conditioning.size(); ++i) s += (i ? "," : ".") + name(t.conditioning[i]);
    return s + ")";
}

// The baseline of the first p variables over records 2 to the last.
void writeBaseline(const DecompositionOracle& o, int p, const std::string& path) {
    TZelMatrix rows(int32_t(o.records.size()) - 1, p);
    for (int32_t r = 1; r < int32_t(o.records.size()); ++r)
        for (int32_t c = 0; c < p; ++c) rows.SetValue(r - 1, c, o.records[size_t(r)][size_t(c)]);
    TMvBaseline b;
    b.Compute(rows, names(p));
    b.Alpha = o.alpha;
    b.SaveToFile(path);
}

// Within the report's four decimals of R's value; `rel` is what the program's arithmetic may
// add (the limits come from an F inverse that stops within 3e-7 of its probability).
bool shownAs(const QString& text, double r, double rel) {
    bool ok = false;
    const double shown = text.toDouble(&ok);
    return ok && std::fabs(shown - r) <= 0.50001e-4 + rel * std::fabs(r);
}

bool nearRel(double actual, double expected, double rel) {
    return std::fabs(actual - expected) <= rel * std::max(1.0, std::fabs(expected));
}

}  // namespace

class T2LongWorkTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    std::unique_ptr<TfrmMain> main;
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    TfrmT2Phase2* screen = nullptr;
    bool report = true;            // the wizard's output type
    bool significantOnly = false;  // its "Show only significant T² values"
    std::unique_ptr<DecompositionOracle> oracle;

    QString path(const char* name) const { return dir.filePath(name); }
    QWidget* currentPage() const { return screen->pctrlT2ECharts->currentWidget(); }

    void loadBaseline(const char* name) {
        prompts->clear();
        window->Options().EvalAlphaLev = 0.05;  // the files' alpha: no question
        prompts->answerFile(path(name));
        QTest::mouseClick(screen->afneBaselineButton, Qt::LeftButton);
        QVERIFY(screen->Baseline());
        QVERIFY(screen->T2Series());
        QVERIFY(screen->T2Series()->yValue(0) > screen->CriticalSeries()->yValue(0));
    }
    // The signal of record 1 selected, then the wizard through "Complete" to Finish.
    void decomposeCompleteFromTheWizard() {
        screen->ChartTool()->ClearSelection();
        screen->ChartTool()->AddSelection(screen->T2Series(), 0);
        QTest::mouseClick(screen->bbtnT2EDecompose, Qt::LeftButton);
    }
    // The report's frame and table head as the program writes them: frozen here for the layout
    // only; every number of the report is checked against R.
    static void checkReportLayout(const std::vector<std::string>& lines) {
        QVERIFY(lines.size() >= 7);
        // The page head carries the user's report styles; its frame is fixed.
        const QString head = QString::fromStdString(lines[0]);
        QVERIFY(head.startsWith("<html>\r\n") && head.endsWith("\r\n<body>"));
        QCOMPARE(lines[1], std::string("<h1>Decomposition of Observation</h1>\r\n"));
        QCOMPARE(lines[2], std::string("<h3>Observation 1</h3>\r\n"));
        QCOMPARE(lines[3], std::string("<table bordercolor=\"#000000\" cellspacing=0 bordercolordark=\"#FFFFFF\" border=\"1\" "
                                       "bordercolorlight=\"#000000\" width=\"100%\">"));
        QCOMPARE(lines[4], std::string("<tr><th width=\"50%\" >Components</th><th width=\"25%\" >Value</th>"
                                       "<th width=\"25%\" >Critical Value</th></tr>"));
        QCOMPARE(lines[lines.size() - 2], std::string("</table>"));
        QCOMPARE(lines.back(), std::string("</body>\r\n</html>"));
    }
    // The report's rows against R's terms in R's order: the term, its value and limit to the
    // report's four decimals, and the mark " **" exactly where R's value exceeds R's limit
    // (`marked`; no term lies within 0.4 percent of its limit).
    void checkReportRows(const std::vector<std::string>& lines, const std::vector<DecompositionOracle::Term>& expected,
                         bool marked) {
        static const QRegularExpression row(
            R"(^<tr><td >(T\([^<]*\))</td><td align="center" >(-?[0-9]+\.[0-9]{4})( \*\*)?</td>)"
            R"(<td align="center" >(-?[0-9]+\.[0-9]{4})</td></tr>$)");
        QCOMPARE(lines.size(), expected.size() + 7);
        for (size_t i = 0; i < expected.size(); ++i) {
            const DecompositionOracle::Term& want = expected[i];
            const QString line = QString::fromStdString(lines[i + 5]);
            const QRegularExpressionMatch m = row.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            QCOMPARE(m.captured(1).toStdString(), termText(want, false));
            QVERIFY2(shownAs(m.captured(2), want.value, 1e-9), qPrintable(line + " R " + QString::number(want.value, 'g', 17)));
            QVERIFY2(shownAs(m.captured(4), oracle->limit(want), 3e-5), qPrintable(line));
            QCOMPARE(!m.captured(3).isEmpty(), marked && want.value > oracle->limit(want));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        oracle = std::make_unique<DecompositionOracle>(std::string(KORB_TEST_DATA) + "/t2/oracle_t2_decomposition.txt");
        const int records = int(oracle->records.size());
        QCOMPARE(records, 300);
        QCOMPARE(oracle->p, 10);
        QCOMPARE(oracle->n, records - 1);
        QCOMPARE(oracle->terms.size(), size_t(10 << 9));
        {
            TKorbDocument doc;
            TStatDataSet& ds = doc.DataSet;
            ds.Close();
            TStatDSData& st = *ds.DataStore();
            for (const std::string& n : names(kVariables)) st.AddField(n, "", ftFloat, 8, 4, "");
            for (int32_t r = 0; r < records; ++r) {
                st.AppendBlankRecord(r);
                for (int32_t c = 0; c < kVariables; ++c) st.GetColumn(c)->SetFloat(r, oracle->records[size_t(r)][size_t(c)]);
            }
            ds.Open();
            doc.SaveToFile(path("long.kbf").toStdString());
        }
        writeBaseline(*oracle, 14, path("p14.kpf").toStdString());
        writeBaseline(*oracle, oracle->p, path("p10.kpf").toStdString());

        RegisterT2Phase2Screen();
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        prompts->onDialog<TfrmDecompWiz>([this](QDialog& d) {
            auto& w = static_cast<TfrmDecompWiz&>(d);
            w.show();
            // Each page is laid out before its buttons are clicked; a radio button on its circle.
            const auto click = [](QAbstractButton* b) {
                QCoreApplication::processEvents();
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            };
            click(w.btnNextDefault);
            click(w.rbtnComplete);
            if (significantOnly) click(w.cboxSignificant);
            click(w.btnNextRepOpt);
            click(report ? w.rbtnReport : w.rbtnChart);
            click(w.btnOptionNext);
            click(w.btnFinish);
            return w.result();
        });
        main = std::make_unique<TfrmMain>(&settings);
        main->resize(1100, 850);
        main->show();
        prompts->answerFile(path("long.kbf"), 4);
        main->Action("actFileOpen")->trigger();
        window = main->ActiveDataWindow();
        QVERIFY(window);
        QCOMPARE(window->sdsMain().RecordCount(), records);
        window->showMaximized();
        main->findChild<QAction*>("dxlViewScreens7")->trigger();
        screen = qobject_cast<TfrmT2Phase2*>(window->CurrentScreen());
        QVERIFY(screen);
        QVERIFY(QTest::qWaitForWindowExposed(main.get(), korb::test::kPatienceMs));
    }

    // Cancel from the processing dialog, by its button or by Escape: the run stops at once,
    // no page is added, the window repainted meanwhile, and the memory of the run is given back.
    void cancelledCompleteDecompositionLeavesNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelledCompleteDecompositionLeavesNothing() {
        QFETCH(bool, escape);
        loadBaseline("p14.kpf");
        report = true;
        const int pages = screen->pctrlT2ECharts->count();
        const size_t before = heapInUse();
        size_t during = 0;
        test::TProcessingWatch watch;
        watch.run(
            screen->pctrlT2ECharts, [&] { decomposeCompleteFromTheWizard(); },
            [&](TfrmProcessing* dialog) {
                if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
                    dialog->grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_processing.png");
                during = heapInUse();
                return true;
            },
            escape);
        QVERIFY(watch.dialogSeen);
        QVERIFY(watch.repainted);
        QVERIFY2(watch.stoppedAtAStopPoint(), "the decomposition left at a stop point after the cancel");
        QCOMPARE(screen->pctrlT2ECharts->count(), pages);
        QVERIFY(!BusyGuard::isBusy());
        QVERIFY(!window->sdsMain().ControlsDisabled());
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TfrmProcessing*>(w));
        QVERIFY2(during > before, "the run held its terms");
        const size_t after = heapInUse();
        QVERIFY2(after < before + std::max<size_t>(512 * 1024, (during - before) / 4),
                 qPrintable(QString("before %1 during %2 after %3").arg(before).arg(during).arg(after)));
        QVERIFY(prompts->messages().isEmpty());
    }

    // Run to the end: the report lists R's terms of record 1, largest first, with R's values and
    // limits and the mark on exactly the terms above their limit; the chart holds the same terms
    // at full precision; "Show only significant" lists exactly R's terms at or above their limit.
    void completeDecompositionShowsRsTerms() {
        loadBaseline("p10.kpf");
        const std::vector<DecompositionOracle::Term> expected = oracle->sorted();
        report = true;
        decomposeCompleteFromTheWizard();
        QCOMPARE(screen->pctrlT2ECharts->tabText(screen->pctrlT2ECharts->currentIndex()),
                 QString("Decomposition of Obs 1"));
        const std::vector<std::string>* lines = screen->ReportOf(currentPage());
        QVERIFY(lines);
        checkReportLayout(*lines);
        checkReportRows(*lines, expected, true);
        // The viewer, shown in slices, keeps the report's source as built.
        auto* viewer = currentPage()->findChild<HtmlViewer*>();
        QVERIFY(viewer && viewer->isSliced());
        QStringList source;
        for (const std::string& line : *lines) source << QString::fromStdString(line);
        QCOMPARE(viewer->documentSource(), source.join("\r\n"));

        report = false;
        decomposeCompleteFromTheWizard();
        kchart::ChartWidget* chart = screen->ChartOf(currentPage());
        QVERIFY(chart);
        const kchart::Chart& c = chart->chart();
        QCOMPARE(c.series(0)->count(), int(expected.size()));
        auto* info = dynamic_cast<TDecompositionChartInfo*>(FindSelectNearestTool(c)->Info.get());
        QVERIFY(info);
        QCOMPARE(info->Components.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const DecompositionOracle::Term& want = expected[i];
            QVERIFY2(nearRel(c.series(0)->yValue(int(i)), want.value, 1e-9), qPrintable(QString::number(i)));
            QVERIFY2(nearRel(c.series(1)->yValue(int(i)), oracle->limit(want), 3e-5), qPrintable(QString::number(i)));
            QCOMPARE(c.series(0)->label(int(i)).toStdString(), termText(want, true));
            QCOMPARE(info->Components[i].Variable, want.target);
            QCOMPARE(info->Components[i].ConditionedOn, want.conditioning);
        }

        // Significant terms only: R's terms whose value is not below their limit, unmarked.
        std::vector<DecompositionOracle::Term> significant;
        for (const DecompositionOracle::Term& t : expected)
            if (t.value >= oracle->limit(t)) significant.push_back(t);
        QVERIFY(significant.size() > 100 && significant.size() < expected.size());
        report = true;
        significantOnly = true;
        decomposeCompleteFromTheWizard();
        significantOnly = false;
        lines = screen->ReportOf(currentPage());
        QVERIFY(lines);
        checkReportLayout(*lines);
        checkReportRows(*lines, significant, false);
    }

    // The 114,688-row report: its window is switched to at once and shows its first screen,
    // scrolls to its end, and the source stays as built.
    void windowWithTheLargeReportSwitchesAtOnce() {
        loadBaseline("p14.kpf");
        report = true;
        decomposeCompleteFromTheWizard();
        const std::vector<std::string>* lines = screen->ReportOf(currentPage());
        QVERIFY(lines);
        QCOMPARE(lines->size(), size_t((14 << 13) + 7));
        auto* viewer = currentPage()->findChild<HtmlViewer*>();
        QVERIFY(viewer && viewer->isSliced());
        QCOMPARE(viewer->lines().size(), qsizetype(lines->size()));

        main->Action("actFileNew")->trigger();
        QVERIFY(main->ActiveDataWindow() != window);
        QCoreApplication::processEvents();
        const QStringList entries = main->WindowListEntries();
        const int back = int(entries.indexOf(window->windowTitle()));
        QVERIFY2(back >= 0, qPrintable(entries.join("|")));
        main->WindowListClick(back);
        QCoreApplication::processEvents();
        const QImage first = viewer->viewport()->grab().toImage();
        QCOMPARE(main->ActiveDataWindow(), window);
        QVERIFY(!first.isNull());
        // Coming back lays out only the slices in view, not the whole report (which took
        // minutes): counted, not timed.
        QVERIFY(viewer->laidOutSlices() <= 2);

        if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
            screen->grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_large_report.png");
        QTest::keyClick(viewer, Qt::Key_End);
        viewer->viewport()->grab();
        if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
            screen->grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_large_report_end.png");
        QCOMPARE(viewer->verticalScrollBar()->value(), viewer->verticalScrollBar()->maximum());
        QVERIFY(viewer->laidOutSlices() <= 12);
        QVERIFY(screen->CanPrint());
        screen->actCloseTabExecute();
        QCOMPARE(screen->pctrlT2ECharts->count(), 1);
    }

    // Each test starts from the chart page alone, also after a failed one.
    void cleanup() {
        while (screen && screen->pctrlT2ECharts->count() > 1) {
            screen->pctrlT2ECharts->setCurrentIndex(screen->pctrlT2ECharts->count() - 1);
            screen->actCloseTabExecute();
        }
    }

    void cleanupTestCase() {
        window = nullptr;
        main.reset();
        seam.reset();
    }
};

}  // namespace korb

QTEST_MAIN(korb::T2LongWorkTest)
#include "T2LongWork_test.moc"
