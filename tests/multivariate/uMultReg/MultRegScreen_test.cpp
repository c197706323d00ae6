// Screen 4 end to end, offscreen, in the real main window: File > Open loads
// tests/data/multivariate/regression.kbf (the rows of the frozen R case "stepwise" with one
// incomplete record added), View > Screen picks "Multiple Regression" and the screen is driven
// through its own controls. The steps table, the residual series and the result fields are checked
// against the R tables and the whole report against a golden page; then the selection errors, a
// cancelled run, commands asked mid-run, hiding an observation and the worklog page.
#include "CNumber.h"
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>

#include "charts/uSelNearTool.h"
#include "multivariate/uMultReg.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uCancel.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/BusyGuard.h"
#include <QMenu>
#include <QMenuBar>
#include "shell/uScreenRegistry.h"
#include "ReportCells.h"
#include "ScopedCommandHook.h"
#include "Patience.h"

namespace korb {

namespace {

// The tagged lines of a frozen R case.
std::vector<std::vector<std::string>> caseLines(const char* tag) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/regression/stepwise.txt");
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::vector<std::string> w;
        for (std::string x; ls >> x;) w.push_back(x);
        if (!w.empty() && w[0] == tag) out.push_back(w);
    }
    return out;
}

double num(const std::string& s) { return korb::test::CStrtod(s.c_str(), nullptr); }

// The points of each series of a chart, in order: what a chart that stays as it was keeps.
QList<int> pointsPerSeries(const kchart::Chart& c) {
    QList<int> out;
    for (int i = 0; i < c.seriesCount(); ++i) out << c.series(i)->count();
    return out;
}

}  // namespace

class MultRegScreenTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    std::unique_ptr<TfrmMain> main;
    std::shared_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    TfrmMultiRegress* screen = nullptr;

    template <class T>
    T* control(const char* name) {
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    void chooseDependent(const QString& name) {
        auto* box = control<QComboBox>("cmboxDependent");
        box->setCurrentIndex(box->findText(name));
        emit box->activated(box->currentIndex());
    }
    void calculate(const char* procedure) {
        control<QRadioButton>(procedure)->click();
        control<QPushButton>("btnRegCalc")->click();
    }

private slots:
    void initTestCase() {
        RegisterMultiRegressScreen();
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        main = std::make_unique<TfrmMain>(&settings);
        main->show();
        const QString path = dir.filePath("regression.kbf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/multivariate/regression.kbf", path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        prompts->answerFile(path, 4);
        main->Action("actFileOpen")->trigger();
        window = main->ActiveDataWindow();
        QVERIFY(window);
        auto* screens = main->findChild<QMenu*>("dxlViewScreens");
        QVERIFY(screens);
        for (QAction* a : screens->actions())
            if (a->text() == "&Multiple Regression") a->trigger();
        screen = qobject_cast<TfrmMultiRegress*>(window->CurrentScreen());
        QVERIFY(screen);
    }

    void selectionErrors() {
        prompts->clear();
        control<QPushButton>("btnRegCalc")->click();
        chooseDependent("y");
        control<QPushButton>("bbtnUnCheckAll")->click();
        control<QPushButton>("btnRegCalc")->click();
        QCOMPARE(prompts->messages(), (QStringList{"A Dependent variable must be selected.",
                                                   "A least 1 independent variable must be selected."}));
        QVERIFY(screen->ReportLines().empty());
    }

    void listsFollowThePredictedVariable() {
        chooseDependent("x3");
        auto* list = control<QListWidget>("lbVariables");
        QCOMPARE(list->count(), 4);
        QVERIFY(list->findItems("x3", Qt::MatchExactly).isEmpty());
        control<QRadioButton>("rbtnRegressNone")->click();
        QVERIFY(!control<QCheckBox>("cboxSqr")->isEnabled());
        QVERIFY(!control<QCheckBox>("cboxVarLimit")->isEnabled());
        control<QRadioButton>("rbtnRegressForward")->click();
        QVERIFY(control<QCheckBox>("cboxSqr")->isEnabled());
        QVERIFY(control<QCheckBox>("cboxVarLimit")->isEnabled());
        control<QRadioButton>("rbtnRegressBackward")->click();
        QVERIFY(!control<QCheckBox>("cboxVarLimit")->isEnabled());
    }

    void stepwiseMatchesR() {
        chooseDependent("y");
        control<QPushButton>("bbtnCheckAll")->click();
        calculate("rbtnRegressStepwise");
        const auto expected = caseLines("1");  // step rows start with their step number
        const auto& steps = screen->Steps();
        QVERIFY(!steps.empty());
        QCOMPARE(steps[0].Variable, std::string("x1"));
        QVERIFY(qAbs(steps[0].T2 - num(expected[0][3])) < 1e-8 * num(expected[0][3]));

        // Residuals in data order against R, the blank record (6) skipped.
        const auto diag = caseLines("diag");
        kchart::Series* ordered = screen->OrderedResidualChart()->chart().series(0);
        QCOMPARE(ordered->title, QString("Ordered Residuals"));
        QCOMPARE(ordered->count(), int(diag.size()));
        QCOMPARE(screen->PointRecordNumbers()[4], 5);
        QCOMPARE(screen->PointRecordNumbers()[5], 7);
        for (int i = 0; i < ordered->count(); ++i)
            QVERIFY2(qAbs(ordered->yValue(i) - num(diag[size_t(i)][3])) < 1e-8, qPrintable(QString::number(i)));
        QCOMPARE(screen->OrderedResidualChart()->chart().seriesCount(), 3);  // with +3 and -3 sigma
        QVERIFY(FindSelectNearestTool(screen->ResidualChart()->chart()));

        QString report;
        for (const auto& l : screen->ReportLines()) report += QString::fromStdString(l);
        QVERIFY(report.contains("<b>Stepwise Search Procedure</b>"));
        QVERIFY(report.contains("In order to predict <b>y</b>"));
        QCOMPARE(screen->StdErrChart()->chart().series(0)->count(), int(steps.size()));

        // The page's numbers are R's (tests/data/multivariate/regression/stepwise.txt), rounded to
        // the places shown.
        std::string lines;
        for (const auto& l : screen->ReportLines()) lines += l + "\n";
        const QString html = QString::fromStdString(lines);
        const auto sums = caseLines("sums")[0];  // MSE, MSR, SST, SSE, SSR
        const auto regression = test::reportRowCells(html, "<td >Regression</td>");
        const auto error = test::reportRowCells(html, "<td >Error</td>");
        const auto total = test::reportRowCells(html, "<td >Total</td>");
        QVERIFY(regression.size() == 5 && error.size() == 5 && total.size() == 5);
        QVERIFY(test::showsRounded(regression[1], num(sums[5])));
        QVERIFY(test::showsRounded(regression[3], num(sums[2])));
        const auto last = caseLines("2")[0];  // step, variable, action, param F, model F, R2, adj R2, std err
        QVERIFY(test::showsRounded(regression[4], num(last[4])));  // the model F of the last step
        QVERIFY(test::showsRounded(error[1], num(sums[4])));
        QVERIFY(test::showsRounded(error[3], num(sums[1])));
        QVERIFY(test::showsRounded(total[1], num(sums[3])));
        const auto anova = test::reportRowCells(html, "<td align=\"center\" >&lt; 0.00001</td>");
        QCOMPARE(anova.size(), 5);
        QVERIFY(test::showsRounded(anova[1], num(last[5])));
        QVERIFY(test::showsRounded(anova[2], num(last[6])));
        QVERIFY(test::showsRounded(anova[3], num(last[7])));
        QVERIFY(test::showsRounded(anova[4], num(caseLines("durbinwatson")[0][1])));
        QVERIFY(num(caseLines("probf")[0][1]) < 0.00001);
        // Estimate, t, its standard error, the standardised estimate and the 95% limits, which
        // are the estimate -/+ R's qt(0.975, 37) = 2.0261924630291088 standard errors; the
        // program finds its t quantile by bisection to 3e-7 in probability, 1e-6 in t here.
        const auto coefs = caseLines("coef");
        const char* names[] = {"Intercept", "x1", "x2"};
        for (int i = 0; i < 3; ++i) {
            const auto cells = test::reportRowCells(html, QString("<td align=\"center\" >%1</td>").arg(names[i]));
            QCOMPARE(cells.size(), 8);
            const double estimate = num(coefs[size_t(i)][1]), t = num(coefs[size_t(i)][2]), se = num(coefs[size_t(i)][3]);
            QVERIFY(test::showsRounded(cells[1], estimate));
            if (i > 0) QVERIFY(test::showsRounded(cells[2], num(coefs[size_t(i)][4])));
            QVERIFY(test::showsRounded(cells[3], t));
            QVERIFY(test::showsRounded(cells[4], se));
            QVERIFY(test::showsRounded(cells[5], estimate - 2.0261924630291088 * se, 1e-6 * se));
            QVERIFY(test::showsRounded(cells[6], estimate + 2.0261924630291088 * se, 1e-6 * se));
            QCOMPARE(cells[7], QString("&lt; 0.0001"));
            QVERIFY(num(coefs[size_t(i)][5]) < 0.0001);
        }
        // Residual statistics: minimum, maximum, mean and standard deviation (n - 1) of R's
        // residuals, standardised and studentised residuals and Cook's distances.
        const char* statistics[] = {"Residual", "Std Residual", "Stu Residual", "Cook's Dist"};
        for (int k = 0; k < 4; ++k) {
            std::vector<double> v;
            for (const auto& d : diag) v.push_back(num(d[size_t(3 + k)]));
            const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
            double ss = 0;
            for (double x : v) ss += (x - mean) * (x - mean);
            const auto plain = test::reportRowCells(html, QString("<td >%1</td>").arg(statistics[k]));
            QCOMPARE(plain.size(), 5);
            QVERIFY(test::showsRounded(plain[1], *std::min_element(v.begin(), v.end())));
            QVERIFY(test::showsRounded(plain[2], *std::max_element(v.begin(), v.end())));
            QVERIFY(test::showsRounded(plain[3], mean));
            QVERIFY(test::showsRounded(plain[4], std::sqrt(ss / double(v.size() - 1))));
        }
        // The search procedure's steps.
        for (const auto& step : {expected[0], last}) {
            const auto cells = test::reportRowCells(html, QString(">   %1</td>").arg(QString::fromStdString(step[0])));
            QCOMPARE(cells.size(), 8);
            QCOMPARE(cells[1].trimmed(), QString::fromStdString(step[1]));
            for (int c = 3; c < 8; ++c) QVERIFY(test::showsRounded(cells[c], num(step[size_t(c)])));
        }

        // The frozen page holds the layout: headings, texts, tables and places; its numbers are
        // checked against R above. KORB_UPDATE_GOLDEN=1 writes it anew.
        const QString golden = KORB_TEST_DATA "/multivariate/regression/stepwise_report.html";
        std::string page;
        for (const auto& l : screen->ReportLines()) page += l + "\n";
        if (qEnvironmentVariableIsSet("KORB_UPDATE_GOLDEN")) {
            QFile out(golden);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(page.data(), qint64(page.size()));
        }
        QFile in(golden);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(QByteArray::fromStdString(page), in.readAll());
    }

    void resultFieldsHoldTheFit() {
        control<QCheckBox>("cboxNewResidualCol")->setChecked(true);
        calculate("rbtnRegressStepwise");
        QVERIFY(!control<QCheckBox>("cboxNewResidualCol")->isChecked());
        TStatDSData* store = window->sdsMain().DataStore();
        const int32_t predicted = store->FindColumnIndex("#Predicted");
        QVERIFY(predicted >= 0);
        const auto diag = caseLines("diag");
        for (size_t i = 0; i < diag.size(); ++i) {
            const int32_t position = screen->PointRecordNumbers()[i] - 1;
            QVERIFY(qAbs(store->GetCellValue(position, predicted).toDouble() - num(diag[i][2])) < 1e-8);
        }
        QVERIFY(store->GetCellValue(5, store->FindColumnIndex("#LeverageValue")).isBlank());
        // Result fields are never offered as variables.
        QVERIFY(control<QListWidget>("lbVariables")->findItems("#Predicted", Qt::MatchExactly).isEmpty());
    }

    // Cancel pressed as the processing dialog comes up stops the run before it reads the data:
    // the last report and steps stay and the data set is as it was; the residual charts, which
    // the run's reset cleared before it read anything, stay empty (no series is left to read).
    void cancelFromTheProcessingDialog() {
        // A finished run first, so that the charts hold series the cancelled run's reset clears.
        calculate("rbtnRegressStepwise");
        const std::vector<std::string> report = screen->ReportLines();
        const size_t steps = screen->Steps().size();
        const int fields = window->sdsMain().FieldCount();
        QVERIFY(!report.empty());
        QVERIFY(!pointsPerSeries(screen->OrderedResidualChart()->chart()).isEmpty());
        control<QCheckBox>("cboxNewResidualCol")->setChecked(true);
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TfrmProcessing*>(w); d && d->isVisible())
                    QTest::mouseClick(d->btnCancel(), Qt::LeftButton);
        });
        calculate("rbtnRegressBackward");
        QCOMPARE(window->StatusText(), QString("Cancelled before calculation started."));
        QVERIFY(screen->ReportLines() == report);
        QCOMPARE(screen->Steps().size(), steps);
        for (kchart::ChartWidget* w : {screen->ResidualChart(), screen->OrderedResidualChart()})
            QCOMPARE(pointsPerSeries(w->chart()), QList<int>());
        QCOMPARE(window->sdsMain().FieldCount(), fields);
        QVERIFY(!screen->Busy());
        QVERIFY(control<QPushButton>("btnRegCalc")->isEnabled());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<TfrmProcessing*>(w) && w->isVisible()));
        control<QCheckBox>("cboxNewResidualCol")->setChecked(false);
    }

    void hideAnObservationAndKeepAWorklogPage() {
        calculate("rbtnRegressNone");
        kchart::ChartWidget* w = screen->OrderedResidualChart();
        kchart::Series* ordered = w->chart().series(0);
        const int before = ordered->count();
        const int shownBefore = window->sdsMain().RecordCount();
        TSelectNearestTool* tool = FindSelectNearestTool(w->chart());
        QVERIFY(tool);
        tool->AddSelection(ordered, 2);
        screen->HideObservations(w);
        QCOMPARE(ordered->count(), before - 1);
        QCOMPARE(window->sdsMain().RecordCount(), shownBefore - 1);
        QCOMPARE(screen->PointRecordNumbers()[2], 4);

        const size_t pages = window->Worklog().size();
        QVERIFY(screen->CanAddToWorklog());
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        QCOMPARE(window->Worklog().back().Title, std::string("Multiple Regression"));
    }

    void commandsAskedMidRunWait() {
        // The sort command and closing the data window, asked while Calculate pumps events, run
        // only once the work has ended.
        bool sortedWhileBusy = true;
        int sorts = 0;
        std::optional<test::ScopedCommandHook> sort;
        sort.emplace("actDataSort", [&](TfrmMain&) {
            sortedWhileBusy = BusyGuard::isBusy();
            ++sorts;
        });
        int closeAsks = 0;
        QTimer ask;  // asks once the run has started
        ask.setInterval(1);
        connect(&ask, &QTimer::timeout, [&] {
            if (!BusyGuard::isBusy()) return;
            ask.stop();
            main->Action("actDataSort")->trigger();
            window->close();
            ++closeAsks;
        });
        ask.start();
        window->SetModified(false);
        calculate("rbtnRegressStepwise");
        QCOMPARE(closeAsks, 1);
        QCOMPARE(sorts, 0);
        QVERIFY(!screen->Steps().empty());
        KORB_TRY_COMPARE(sorts, 1);
        QVERIFY(!sortedWhileBusy);
        sort.reset();
        KORB_TRY_VERIFY(main->DataWindows().isEmpty());
    }
};

}  // namespace korb

QTEST_MAIN(korb::MultRegScreenTest)
#include "MultRegScreen_test.moc"
