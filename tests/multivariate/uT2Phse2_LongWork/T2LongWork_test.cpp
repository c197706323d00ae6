// Long work of the phase 2 screen, offscreen in the real main window: a data file of 300
// records and 14 variables (made here, opened from the File menu) and baselines over its 14 and
// first 10 variables. A complete decomposition of 14 variables (114,688 terms) is cancelled
// from the processing dialog while the window repaints; one of 10 variables runs to the end
// and gives the engine's own result list, term for term; and a window whose page holds the
// 114,688-row report is switched to and scrolled.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <malloc.h>

#include <memory>
#include <random>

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

namespace korb {

namespace {

constexpr int kRecords = 300;
constexpr int kVariables = 14;

size_t heapInUse() { return mallinfo2().uordblks; }

// Correlated normal data; record 1 is far off in every variable (a signal).
TZelMatrix makeData() {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> z;
    TZelMatrix x(kRecords, kVariables);
    for (int32_t r = 0; r < kRecords; ++r) {
        const double common = z(rng);
        for (int32_t c = 0; c < kVariables; ++c) x.SetValue(r, c, 10 + c + 0.7 * common + z(rng));
    }
    for (int32_t c = 0; c < kVariables; ++c) x.SetValue(0, c, x.GetValue(0, c) + (c % 2 ? 4.0 : -3.0));
    return x;
}

TStringList names(int p) {
    TStringList n;
    for (int c = 0; c < p; ++c) n.push_back("X" + std::to_string(c + 1));
    return n;
}

// The baseline of the first p variables over records 2 to 300.
void writeBaseline(const TZelMatrix& x, int p, const std::string& path) {
    TZelMatrix rows(kRecords - 1, p);
    for (int32_t r = 1; r < kRecords; ++r)
        for (int32_t c = 0; c < p; ++c) rows.SetValue(r - 1, c, x.GetValue(r, c));
    TMvBaseline b;
    b.Compute(rows, names(p));
    b.Alpha = 0.05;
    b.ObservationCount = kRecords - 1;
    b.SaveToFile(path);
}

}  // namespace

class T2LongWorkTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    std::unique_ptr<TfrmMain> main;
    std::shared_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    TfrmT2Phase2* screen = nullptr;
    bool report = true;  // the wizard's output type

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
    // The engine's own decomposition of record 1, largest first: the result list every output
    // showed before the terms were kept compactly.
    std::vector<TMvResult> engineResults() {
        THotellingTSquare e;
        e.SetBaseline(screen->Baseline());
        e.Alpha = screen->EvalAlpha();
        window->sdsMain().GotoRecordNumber(1);
        TMvDataSetSource source(window->sdsMain());
        e.DecomposeRecord(source, false, false, "");
        e.SortResults();
        return e.Results;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        const TZelMatrix x = makeData();
        {
            TKorbDocument doc;
            TStatDataSet& ds = doc.DataSet;
            ds.Close();
            TStatDSData& st = *ds.DataStore();
            for (const std::string& n : names(kVariables)) st.AddField(n, "", ftFloat, 8, 4, "");
            for (int32_t r = 0; r < kRecords; ++r) {
                st.AppendBlankRecord(r);
                for (int32_t c = 0; c < kVariables; ++c) st.GetColumn(c)->SetFloat(r, x.GetValue(r, c));
            }
            ds.Open();
            doc.SaveToFile(path("long.kbf").toStdString());
        }
        writeBaseline(x, 14, path("p14.kpf").toStdString());
        writeBaseline(x, 10, path("p10.kpf").toStdString());

        RegisterT2Phase2Screen();
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        TfrmT2Phase2::WizardRunner() = [this](QDialog& d) {
            auto& w = static_cast<TfrmDecompWiz&>(d);
            w.show();
            // Each page is laid out before its buttons are clicked; a radio button on its circle.
            const auto click = [](QAbstractButton* b) {
                QCoreApplication::processEvents();
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            };
            click(w.btnNextDefault);
            click(w.rbtnComplete);
            click(w.btnNextRepOpt);
            click(report ? w.rbtnReport : w.rbtnChart);
            click(w.btnOptionNext);
            click(w.btnFinish);
            return w.result();
        };
        main = std::make_unique<TfrmMain>(&settings);
        main->resize(1100, 850);
        main->show();
        prompts->answerFile(path("long.kbf"), 4);
        main->Action("actFileOpen")->trigger();
        window = main->ActiveDataWindow();
        QVERIFY(window);
        QCOMPARE(window->sdsMain().RecordCount(), kRecords);
        window->showMaximized();
        main->findChild<QAction*>("dxlViewScreens7")->trigger();
        screen = qobject_cast<TfrmT2Phase2*>(window->CurrentScreen());
        QVERIFY(screen);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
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
        const qint64 afterCancel = watch.msAfterCancel;
        QVERIFY(watch.dialogSeen);
        QVERIFY(watch.repainted);
        QVERIFY2(afterCancel >= 0 && afterCancel < 3000, qPrintable(QString::number(afterCancel)));
        QCOMPARE(screen->pctrlT2ECharts->count(), pages);
        QVERIFY(!CancelRequested);
        QVERIFY(!BusyGuard::isBusy());
        QVERIFY(!window->sdsMain().ControlsDisabled());
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TfrmProcessing*>(w));
        QVERIFY2(during > before, "the run held its terms");
        const size_t after = heapInUse();
        QVERIFY2(after < before + std::max<size_t>(512 * 1024, (during - before) / 4),
                 qPrintable(QString("before %1 during %2 after %3").arg(before).arg(during).arg(after)));
        QVERIFY(prompts->messages().isEmpty());
    }

    // Run to the end: the report and the chart hold the engine's result list in its order,
    // values, limits and marks.
    void completeDecompositionMatchesTheEngine() {
        loadBaseline("p10.kpf");
        const std::vector<TMvResult> results = engineResults();
        QCOMPARE(results.size(), size_t(10 << 9));
        report = true;
        decomposeCompleteFromTheWizard();
        QCOMPARE(screen->pctrlT2ECharts->tabText(screen->pctrlT2ECharts->currentIndex()),
                 QString("Decomposition of Obs 1"));
        const std::vector<std::string>* lines = screen->ReportOf(currentPage());
        QVERIFY(lines);
        const std::vector<std::string> expected =
            DecompositionReport(1, results, false, window->sdsMain().DataStore()->Settings);
        QCOMPARE(lines->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) QCOMPARE((*lines)[i], expected[i]);
        auto* viewer = currentPage()->findChild<HtmlViewer*>();
        QVERIFY(viewer && viewer->isSliced());
        QCOMPARE(viewer->documentSource(), QString::fromStdString(lines->front()) + "\r\n" +
                                               viewer->lines().mid(1).join("\r\n"));

        report = false;
        decomposeCompleteFromTheWizard();
        kchart::ChartWidget* chart = screen->ChartOf(currentPage());
        QVERIFY(chart);
        const kchart::Chart& c = chart->chart();
        QCOMPARE(c.series(0)->count(), int(results.size()));
        auto* info = dynamic_cast<TDecompositionChartInfo*>(FindSelectNearestTool(c)->Info.get());
        QVERIFY(info);
        for (size_t i = 0; i < results.size(); ++i) {
            QCOMPARE(c.series(0)->yValue(int(i)), results[i].Value);
            QCOMPARE(c.series(1)->yValue(int(i)), results[i].Limit);
            QCOMPARE(c.series(0)->label(int(i)).toStdString(), TermLabel(*screen->Baseline(), results[i]));
            QCOMPARE(info->Components[i].ConditionedOn, ComponentInfoOf(*screen->Baseline(), results[i]).ConditionedOn);
        }
        // Significant terms only: the same terms, filtered.
        screen->pctrlT2ECharts->setCurrentIndex(0);
        screen->DecomposeSignal(false, false, true);
        const std::vector<std::string> significant =
            DecompositionReport(1, ShownTerms(results, true), true, window->sdsMain().DataStore()->Settings);
        QCOMPARE(*screen->ReportOf(currentPage()), significant);
        QVERIFY(significant.size() > 7 && significant.size() < results.size() + 7);
        while (screen->pctrlT2ECharts->count() > 1) {
            screen->pctrlT2ECharts->setCurrentIndex(screen->pctrlT2ECharts->count() - 1);
            screen->actCloseTabExecute();
        }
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
        QElapsedTimer t;
        t.start();
        main->WindowListClick(back);
        QCoreApplication::processEvents();
        const QImage first = viewer->viewport()->grab().toImage();
        const qint64 switched = t.elapsed();
        QCOMPARE(main->ActiveDataWindow(), window);
        QVERIFY2(switched < 5000, qPrintable(QString::number(switched)));  // minutes before
        QVERIFY(!first.isNull());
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

    void cleanupTestCase() {
        window = nullptr;
        main.reset();
        setPrompter(nullptr);
    }
};

}  // namespace korb

QTEST_MAIN(korb::T2LongWorkTest)
#include "T2LongWork_test.moc"
