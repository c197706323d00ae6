// Long work of the exploratory statistics and principal components screens, offscreen in the
// real main window on a data file of 100,000 records and 100 variables (made here, opened from
// the File menu). Each command is cancelled from the processing dialog once its progress has
// moved and the window has repainted: nothing is added and the screen stays as it was; run to
// the end it gives the kernels' own results over the same data.
#include <QAction>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <random>
#include <set>

#include "ScopedPrompter.h"
#include "charts/ChkList.h"
#include "charts/SpinGraph.h"
#include "core/StatData.h"
#include "multivariate/uPrComp.h"
#include "multivariate/uPrComp_Model.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/ScriptedPrompter.h"
#include "platform/ui/StringGrid.h"
#include "shell/uCancel.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/ProcessingWatch.h"
#include "univariate/uExpStat.h"
#include "univariate/uScreenParts.h"
#include "Patience.h"

namespace korb {

namespace {

constexpr int kRecords = 100000;
constexpr int kVariables = 100;

std::vector<std::string> names() {
    std::vector<std::string> n;
    for (int c = 0; c < kVariables; ++c) n.push_back("V" + std::to_string(c + 1));
    return n;
}

// Correlated normal data in thousandths; every 97th record misses one value.
TZelMatrix makeData() {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> z;
    TZelMatrix x(kRecords, kVariables);
    for (int32_t r = 0; r < kRecords; ++r) {
        const double common = z(rng);
        for (int32_t c = 0; c < kVariables; ++c)
            x.SetValue(r, c, std::round(1000 * (5 + c % 7 + 0.6 * common + z(rng))) / 1000);
    }
    for (int32_t r = 0; r < kRecords; r += 97) x.SetValue(r, r % kVariables, kExBlank);
    return x;
}

}  // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

    test::RestoreOnExit<TfrmPrincipalComp::TScoreExporter> scoreExporter{TfrmPrincipalComp::ScoreExporter()};

    MemorySettingsStore settings;
    std::unique_ptr<TfrmMain> main;
    std::shared_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;
    TZelMatrix data;
    TfrmKorbForm* window = nullptr;
    std::unique_ptr<TStatDataSet> exported;  // what the export dialog was given
    std::set<int> progressSeen;              // while the processing dialog showed

    QProgressBar* progressBar() const { return main->findChild<QProgressBar*>("pbarStatus"); }

    // Presses `button` and cancels the command it starts (by the dialog's Cancel button or by
    // Escape) once its progress has been seen to move and has reached `cancelAt` percent, and
    // the window has repainted. Notes the progress values shown meanwhile.
    test::TProcessingWatch cancelWhenUnderWay(QPushButton* button, int cancelAt, bool escape) {
        test::TProcessingWatch watch;
        progressSeen.clear();
        watch.run(
            window->CurrentScreen(), [&] { QTest::mouseClick(button, Qt::LeftButton); },
            [&](TfrmProcessing*) {
                if (progressBar()->isVisible()) progressSeen.insert(progressBar()->value());
                return progressSeen.size() >= 2 && progressBar()->value() >= cancelAt;
            },
            escape);
        return watch;
    }

    // A cancelled run stopped at a stop point after the click (not run on to its end), with the dialog, repaints and moving
    // progress, and left nothing running or disabled behind.
    void checkCancelled(const test::TProcessingWatch& c) {
        QVERIFY(c.dialogSeen);
        QVERIFY(c.repainted);
        QVERIFY2(progressSeen.size() >= 2, "the progress moved");
        QVERIFY2(c.stoppedAtAStopPoint(), "the work left at a stop point after the cancel");
        QVERIFY(!BusyGuard::isBusy());
        QVERIFY(!window->sdsMain().ControlsDisabled());
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TfrmProcessing*>(w));
        QVERIFY(!progressBar()->isVisible() || progressBar()->value() == 0);
        QVERIFY(prompts->messages().isEmpty());
    }

    void showScreen(int index) {
        main->findChild<QAction*>(QString("dxlViewScreens%1").arg(index))->trigger();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        data = makeData();
        {
            TKorbDocument doc;
            TStatDataSet& ds = doc.DataSet;
            ds.Close();
            TStatDSData& st = *ds.DataStore();
            for (const std::string& n : names()) st.AddField(n, "", ftFloat, 8, 3, "");
            for (int32_t r = 0; r < kRecords; ++r) {
                st.AppendBlankRecord(r);
                for (int32_t c = 0; c < kVariables; ++c)
                    if (data.GetValue(r, c) != kExBlank) st.GetColumn(c)->SetFloat(r, data.GetValue(r, c));
            }
            ds.Open();
            doc.SaveToFile(dir.filePath("long.kbf").toStdString());
        }
        RegisterExplorationScreens();
        RegisterPrincipalCompScreen();
        TfrmPrincipalComp::ScoreExporter() = [this](QWidget*, TStatDataSet& scores) {
            scores.Close();
            exported = std::make_unique<TStatDataSet>();
            exported->SetShowRecordNumber(false);
            TStatDataSet::ExchangeDataStores(*exported, scores);
        };
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        main = std::make_unique<TfrmMain>(&settings);
        main->resize(1100, 850);
        main->show();
        prompts->answerFile(dir.filePath("long.kbf"), 4);
        main->Action("actFileOpen")->trigger();
        window = main->ActiveDataWindow();
        QVERIFY(window);
        QCOMPARE(window->sdsMain().RecordCount(), kRecords);
        window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main.get(), korb::test::kPatienceMs));
    }

    // Exploratory statistics: cancelled before any result, nothing is shown; run to the end,
    // the kernel's statistics of the file's data; cancelled again (by Escape, while the
    // statistics are being computed), the results and grids shown stay as they were.
    void exploratoryStatistics() {
        showScreen(scrExploreStats);
        auto* screen = qobject_cast<TfrmExploreStats*>(window->CurrentScreen());
        QVERIFY(screen);
        QCOMPARE(int(screen->ListedVariables().size()), kVariables);
        auto* calculate = screen->findChild<QPushButton*>("btnCalculate");
        auto* pages = screen->findChild<QTabWidget*>("pctrlExStats");
        auto* grid = screen->findChild<StringGrid*>("sgrdCorrelation");

        const bool pagesShown = pages->isVisible();
        const int gridRows = grid->rowCount();
        checkCancelled(cancelWhenUnderWay(calculate, 10, false));
        QVERIFY(!screen->Results());
        QCOMPARE(pages->isVisible(), pagesShown);
        QCOMPARE(grid->rowCount(), gridRows);

        QTest::mouseClick(calculate, Qt::LeftButton);
        const TExpStats* shown = screen->Results();
        QVERIFY(shown);
        QVERIFY(pages->isVisible());
        QCOMPARE(grid->rowCount(), kVariables + 1);
        const TExpStats expected = ComputeExpStats(data, names(), std::vector<int32_t>(kVariables, ftFloat), "", {}, false);
        QCOMPARE(shown->Groups.size(), size_t(1));
        const TExGroupStats& g = shown->Groups[0];
        const TExGroupStats& e = expected.Groups[0];
        QCOMPARE(g.Counts, e.Counts);
        QCOMPARE(g.Mean, e.Mean);
        QCOMPARE(g.Minimum, e.Minimum);
        QCOMPARE(g.Maximum, e.Maximum);
        QCOMPARE(g.Skewness, e.Skewness);
        QCOMPARE(g.Kurtosis, e.Kurtosis);
        QCOMPARE(g.Covariance, e.Covariance);
        QCOMPARE(g.Correlation, e.Correlation);
        const QString cell = grid->item(2, 1)->text();
        QVERIFY(!cell.isEmpty());

        // The statistics themselves run from 40 per cent on.
        checkCancelled(cancelWhenUnderWay(calculate, 41, true));
        QCOMPARE(screen->Results(), shown);
        QVERIFY(pages->isVisible());
        QCOMPARE(grid->item(2, 1)->text(), cell);
    }

    // Score export: cancelled while the table is filled, nothing reaches the export dialog;
    // run to the end, the export holds every record's scores as the kernel computes them.
    void principalComponentScores() {
        showScreen(scrPrincipalComp);
        auto* screen = qobject_cast<TfrmPrincipalComp*>(window->CurrentScreen());
        QVERIFY(screen);
        QCOMPARE(screen->findChild<QListWidget*>("lbVariables")->count(), kVariables);
        QTest::mouseClick(screen->findChild<QPushButton*>("btnExecute"), Qt::LeftButton);
        QVERIFY(screen->EigenResult());
        auto* save = screen->findChild<QPushButton*>("bbtnSavePCA");

        checkCancelled(cancelWhenUnderWay(save, 55, false));
        QVERIFY(!exported);

        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(exported);
        TStatDataSet& t = *exported;
        t.Open();
        QCOMPARE(t.FieldCount(), kVariables + 1);
        // The records without a missing value, in order.
        std::vector<int32_t> complete;
        for (int32_t r = 0; r < kRecords; ++r)
            if (r % 97 != 0) complete.push_back(r);
        QCOMPARE(t.RecordCount(), int(complete.size()));
        TZelMatrix rows(int32_t(complete.size()), kVariables);
        for (size_t i = 0; i < complete.size(); ++i)
            std::copy_n(data.RowData(complete[i]), kVariables, rows.RowData(int32_t(i)));
        const TZelMatrix scores = ComponentScores(rows, *screen->EigenResult(), esCorrelation);
        t.First();
        for (size_t i = 0; i < complete.size(); ++i, t.Next()) {
            QCOMPARE(t.Field(0).AsInteger(), complete[i] + 1);
            for (int k = 0; k < kVariables; ++k)
                if (t.Field(k + 1).AsFloat() != scores.GetValue(int32_t(i), k))
                    QFAIL(qPrintable(QString("record %1 component %2").arg(complete[i] + 1).arg(k + 1)));
        }
    }

    // The principal-components chart and 3-D plot of two components ticked from the keyboard,
    // their scores computed behind the processing dialog before the picture is rebuilt: one point
    // per record without a missing value, labelled with its record number.
    void principalComponentPictures() {
        auto* screen = qobject_cast<TfrmPrincipalComp*>(window->CurrentScreen());
        QVERIFY(screen && screen->EigenResult());
        auto* list = screen->findChild<TCheckList*>("clbPCAList");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(list->isChecked(0) && list->isChecked(1) && !list->isChecked(2));
        const int complete = kRecords - (kRecords + 96) / 97;

        const kchart::Chart& chart = screen->findChild<kchart::ChartWidget*>("ctPCAChart")->chart();
        QTest::mouseClick(screen->findChild<QPushButton*>("bbtnPCACreateGraph"), Qt::LeftButton);
        QCOMPARE(chart.seriesCount(), 2);
        QCOMPARE(chart.series(1)->count(), complete);
        QCOMPARE(chart.series(1)->label(complete - 1), QString::number(kRecords));
        QVERIFY(!BusyGuard::isBusy());
        QVERIFY(prompts->messages().isEmpty());

        QTest::mouseClick(screen->findChild<QPushButton*>("bbtnPCACreatePlot"), Qt::LeftButton);
        TSpinGraph* spin = screen->SpinGraph();
        QVERIFY(spin);
        const auto& points = spin->Data().Points();
        QCOMPARE(int(std::count_if(points.begin(), points.end(), [](const TDataPoint& p) { return p.Tag >= 0; })),
                 complete);
        QCOMPARE(points[size_t(complete) - 1].Tag, kRecords);
        QVERIFY(!BusyGuard::isBusy());
        QVERIFY(prompts->messages().isEmpty());
    }

    void cleanupTestCase() {
        window->SetModified(false);
        window = nullptr;
        main.reset();
        setPrompter(nullptr);
    }
};

}  // namespace korb

QTEST_MAIN(korb::LongWorkTest)
#include "LongWork_test.moc"
