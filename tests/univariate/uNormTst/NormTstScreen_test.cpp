// Screen 8 end to end, offscreen: a data window opens tests/data/univariate/screens/tests.kbf,
// the screen is selected from the data window and run through its own controls: the lists, a
// grouped run (one tab with a series per group, or a tab per entry) checked against R, the
// point hints with the watch list, an ungrouped run and the worklog page.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>

#include "charts/ChkList.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "shell/uScreenRegistry.h"
#include "univariate/uNormTst.h"
#include "univariate/uTTest/ScreenExpected.h"

namespace korb {

class NormTstScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFrame> frame;
    std::shared_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    TfrmNormTest* screen = nullptr;
    std::map<std::string, double> r;

    template <class T>
    T* control(const char* name) {
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    void tick(const QStringList& names) {
        auto* list = control<TCheckList>("clbVar");
        for (int i = 0; i < list->count(); ++i) list->setChecked(i, names.contains(list->item(i)->text()));
    }
    void group(const QString& field) {
        auto* box = control<QComboBox>("cmboxGroupVar");
        box->setCurrentIndex(box->findText(field));
    }
    QTabWidget* tabs() { return control<QTabWidget>("pgctrlCharts"); }
    kchart::Chart& chartOfTab(int i) { return tabs()->widget(i)->findChild<kchart::ChartWidget*>()->chart(); }

private slots:
    void initTestCase() {
        RegisterNormalityScreen();
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        frame = std::make_unique<TestFrame>();
        window = OpenTestsFile(*frame, dir.path(), scrNormTest);
        QVERIFY(window);
        screen = qobject_cast<TfrmNormTest*>(window->CurrentScreen());
        QVERIFY(screen);
        r = ScreenExpected();
        QVERIFY(r.size() > 30);
    }

    void listsAndGrouping() {
        auto* list = control<TCheckList>("clbVar");
        QCOMPARE(list->count(), 3);  // Value, Before, After; Lot is text
        auto* groups = control<QComboBox>("cmboxGroupVar");
        QCOMPARE(groups->count(), 2);
        QCOMPARE(groups->itemText(0), QString());
        QVERIFY(control<QPushButton>("btnCalc")->isEnabled());  // 30 records
        QVERIFY(!control<QCheckBox>("cboxMultiGroups")->isEnabled());
        group("Lot");
        QVERIFY(control<QCheckBox>("cboxMultiGroups")->isEnabled());
        group("");
        QVERIFY(!control<QCheckBox>("cboxMultiGroups")->isEnabled());
        control<QPushButton>("bbtnCheckAll")->click();
        QCOMPARE(list->checkedCount(), 3);
        control<QPushButton>("bbtnUnCheckAll")->click();
        QCOMPARE(list->checkedCount(), 0);
        control<QPushButton>("btnCalc")->click();  // nothing ticked: nothing happens
        QVERIFY(screen->ReportLines().empty());
        QVERIFY(!screen->CanAddToWorklog());
    }

    void groupedRunMatchesR() {
        tick({"Value"});
        group("Lot");
        control<QCheckBox>("cboxMultiGroups")->setChecked(true);
        control<QPushButton>("btnCalc")->click();

        // One tab for the variable, one series per group in group order, coloured 0, 1, 2, 3.
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->tabText(0), QString("Value"));
        kchart::Chart& c = chartOfTab(0);
        QCOMPARE(c.title.lines.value(0), QString("Normal Probability Plot for Value"));
        QVERIFY(c.legend.visible);
        QCOMPARE(c.bottomAxis().minimum, -3.0);
        QCOMPARE(c.leftAxis().maximum, 3.0);
        QCOMPARE(c.seriesCount(), 4);
        const QStringList titles{"a", "b", "c&d", "e"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(c.series(i)->title, titles[i]);
            QCOMPARE(c.series(i)->color, static_cast<TColor>(TAppOptions::SeriesColor(i)));
        }
        QCOMPARE(c.series(3)->count(), 0);  // the one-record group draws nothing

        // Entries against R: mean, sd and D exactly, W within R's other approximation.
        const auto& e = screen->Entries();
        QCOMPARE(int(e.size()), 4);
        const char* keys[] = {"a", "b", "cd"};
        // W and its probability per group by the second transcription of the Shapiro-Wilk
        // weights (scripts/oracles/swilk_as181.py).
        std::map<std::string, std::pair<double, double>> transcribed;
        std::ifstream groups(KORB_TEST_DATA "/univariate/screens/as181_groups.csv");
        std::string line;
        std::getline(groups, line);
        while (std::getline(groups, line)) {
            const QStringList f = QString::fromStdString(line).split(',');
            if (f.size() == 4) transcribed[f[0].toStdString()] = {f[2].toDouble(), f[3].toDouble()};
        }
        QCOMPARE(transcribed.size(), size_t(3));
        for (int g = 0; g < 3; ++g) {
            const std::string k = std::string("normality.") + keys[g];
            QCOMPARE(e[size_t(g)].Result.Count, int(r[k + "_n"]));
            QVERIFY(std::fabs(e[size_t(g)].Result.Mean - r[k + "_mean"]) < 1e-9);
            QVERIFY(std::fabs(e[size_t(g)].Result.StdDev - r[k + "_sd"]) < 1e-9);
            QVERIFY(std::fabs(e[size_t(g)].Result.D - r[k + "_d"]) < 1e-9);
            QVERIFY(std::fabs(e[size_t(g)].Result.W - r[k + "_w"]) < 0.01);
            QVERIFY(std::fabs(e[size_t(g)].Result.W - transcribed.at(keys[g]).first) < 1e-12);
            QVERIFY(std::fabs(e[size_t(g)].Result.ProbW - transcribed.at(keys[g]).second) < 1e-9);
            // The plotted values are the standardized values in ascending order, at plotting
            // positions symmetric about 0.
            kchart::Series* s = c.series(g);
            QCOMPARE(s->count(), int(r[k + "_n"]));
            for (int i = 0; i + 1 < s->count(); ++i) {
                QVERIFY(s->yValue(i) <= s->yValue(i + 1));
                QVERIFY(s->xValue(i) < s->xValue(i + 1));
            }
            QVERIFY(std::fabs(s->xValue(0) + s->xValue(s->count() - 1)) < 1e-7);
            double mean = 0;
            for (int i = 0; i < s->count(); ++i) mean += s->yValue(i);
            QVERIFY(std::fabs(mean) < 1e-9);
        }
        QCOMPARE(e[1].Name, std::string("Value (Value: b)"));

        // The report: one row per entry, names escaped, the one-record group too few.
        const auto& lines = screen->ReportLines();
        QStringList row = RowCells(lines, "Value (Value: c&amp;d)");
        QCOMPARE(row.size(), 10);
        QCOMPARE(row[1], QString("9"));
        QCOMPARE(row[2], QString::number(r["normality.cd_mean"], 'f', 2));
        QCOMPARE(row[7], QString::number(r["normality.cd_d"], 'f', 2));  // D as "%f"
        row = RowCells(lines, "Value (Value: e)");
        QCOMPARE(row, (QStringList{"Value (Value: e)", "1", "Too few observations."}));
        QVERIFY(screen->CanPrint());
    }

    void oneTabPerEntry() {
        control<QCheckBox>("cboxMultiGroups")->setChecked(false);
        control<QPushButton>("btnCalc")->click();
        QCOMPARE(tabs()->count(), 4);
        QCOMPARE(tabs()->tabText(2), QString("Value (Value: c&&d)"));  // '&' shown, not a mnemonic
        kchart::Chart& c = chartOfTab(2);
        QCOMPARE(c.title.lines.value(0), QString("Normal Probability Plot for Value (Value: c&d)"));
        QVERIFY(!c.legend.visible);
        QCOMPARE(c.seriesCount(), 1);
        QCOMPARE(c.series(0)->color, static_cast<TColor>(TAppOptions::SeriesColor(0)));
    }

    void pointHintMovesToTheRecord() {
        control<QCheckBox>("cboxMultiGroups")->setChecked(true);
        control<QPushButton>("btnCalc")->click();
        window->WatchList() = {"Lot"};
        auto* w = tabs()->widget(0)->findChild<kchart::ChartWidget*>();
        kchart::Series* s = w->chart().series(2);  // c&d
        const int last = s->count() - 1;
        const QString hint = screen->PointHint(w, s, last);
        const QString record = s->label(last);
        QVERIFY2(hint.startsWith("Series: c&amp;d<br>Value: "), qPrintable(hint));
        QVERIFY2(hint.contains("<br>Observation: " + record), qPrintable(hint));
        QVERIFY2(hint.contains("Lot: c&amp;d"), qPrintable(hint));
        QCOMPARE(window->sdsMain().RecNo(), record.toInt());
        window->WatchList().clear();
    }

    void ungroupedRunAndWorklog() {
        tick({"Before", "After"});
        group("");
        control<QPushButton>("btnCalc")->click();
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->tabText(1), QString("After"));
        QVERIFY(!chartOfTab(1).legend.visible);
        QCOMPARE(chartOfTab(0).series(0)->count(), 30);
        QCOMPARE(chartOfTab(1).series(0)->count(), 29);  // one blank
        // The plotted quantiles are Blom's, qnorm((i - 3/8) / (n + 1/4)); R's values at the ends.
        for (const auto& [tab, n, first] : {std::tuple{0, 30, -2.040281322010411}, std::tuple{1, 29, -2.0262903190727619}}) {
            const kchart::Series* points = chartOfTab(tab).series(0);
            QCOMPARE(points->count(), n);
            QVERIFY(std::fabs(points->xValue(0) - first) < 1e-6);
            QVERIFY(std::fabs(points->xValue(n - 1) + first) < 1e-6);
        }
        screen->resize(900, 650);
        tabs()->setCurrentIndex(1);
        (void)screen->grab();  // paints the chart as the user sees it, which lays out its axes
        // The bottom axis labels are at least half a unit apart, so none run into the next.
        const auto labels = kchart::axisLabels(chartOfTab(1), chartOfTab(1).bottomAxis());
        QVERIFY(labels.size() >= 7);
        for (size_t i = 1; i < labels.size(); ++i) QVERIFY(labels[i].value - labels[i - 1].value >= 0.5 - 1e-9);
        const size_t pages = window->Worklog().size();
        tabs()->setCurrentIndex(1);
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        const TWorklog& page = window->Worklog().back();
        QCOMPARE(QString::fromStdString(page.Title), QString("Normality Test"));
        QCOMPARE(page.HtmlLines, screen->ReportLines());
        QVERIFY(page.ChartStream.has_value());
        const std::string bytes(page.ChartStream->begin(), page.ChartStream->end());
        QVERIFY(bytes.find("Normal Probability Plot for After") != std::string::npos);
    }
};

}  // namespace korb

QTEST_MAIN(korb::NormTstScreenTest)
#include "NormTstScreen_test.moc"
