// Screen 6 end to end, offscreen in the real main window: tests/data/multivariate/t2phase1.kbf
// (the rows of the frozen R cases of scripts/oracles/t2_phase1_oracle.R, with the batch field Lot
// and the date field When) is opened, "Create MvSPC Baseline" picked from View > Screen and the
// screen driven through its own controls. Series values, labels, limits, removal steps and the
// saved baseline are checked against the R tables; then the limit entry, the removal refusals,
// the signal analysis, the Q-Q plot, the batch tabs, the exports and hiding.
#include "CNumber.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "ScopedPrompter.h"
#include "multivariate/T2ChartLooks.h"
#include "charts/ChartPls.h"
#include "charts/VisTools.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uDecomp.h"
#include "multivariate/uQQPlot.h"
#include "multivariate/uT2Phse1.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "ReportCells.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"

namespace korb {

namespace {

// The tagged lines of a frozen oracle file of tests/data/multivariate/t2phase1.
std::map<std::string, std::vector<std::vector<double>>> oracle(const char* name) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/t2phase1/" + name);
    std::map<std::string, std::vector<std::vector<double>>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        std::vector<double> v;
        for (std::string w; ls >> w;) v.push_back(korb::test::CStrtod(w.c_str(), nullptr));
        out[tag].push_back(v);
    }
    return out;
}

// The removal steps of an oracle case: the records each removes.
std::vector<int32_t> removedRecords(const std::map<std::string, std::vector<std::vector<double>>>& c) {
    std::vector<int32_t> removed;
    for (const auto& step : c.at("step"))  // step, n, limit, count, records...
        for (size_t k = 4; k < step.size(); ++k) removed.push_back(static_cast<int32_t>(step[k]));
    return removed;
}

// The probability a phase-1 limit stands for (limits compare in probability space).
double limitTail(double limit, int n, int p) { return *TT2Phase1Model::ManualLimitAlpha(limit, n, p); }

}  // namespace

class T2Phase1ScreenTest : public QObject {
    Q_OBJECT

    test::RestoreOnExit<TfrmT2Phase1::TDataExporter> dataExporter{TfrmT2Phase1::DataExporter()};

    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> main;
    TfrmKorbForm* window = nullptr;
    TfrmT2Phase1* screen = nullptr;
    std::function<int(QDialog&)> dialogs;  // what each modal dialog shown does
    QStringList dialogsShown;
    std::vector<int32_t> exportedRecords;
    QStringList exportedFields;
    int exports = 0;

    template <class T>
    T* control(const char* name) {
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    void click(const char* name) { control<QPushButton>(name)->click(); }
    void speed(const char* name) { control<QToolButton>(name)->click(); }
    QString status() { return main->findChild<QLabel*>("pnlStatusText")->text(); }
    // A picture of the window to look at (KORB_SHOT_DIR keeps them).
    void shot(QWidget& w, const char* name) {
        w.grab().save(QDir(qEnvironmentVariable("KORB_SHOT_DIR", dir.path())).filePath(name));
    }
    void selectVariables(const QStringList& chosen) {
        dialogs = [chosen](QDialog& d) {
            auto& dual = dynamic_cast<TdlgDualList&>(d);
            QStringList rest = dual.UnselectedNames() + dual.SelectedNames();
            for (const QString& c : chosen) rest.removeAll(c);
            dual.SetLists(rest, chosen);
            return int(QDialog::Accepted);
        };
        click("btnT2SelVar");
        dialogs = nullptr;
    }
    void chooseBatch(const QString& name) {
        auto* box = control<QComboBox>("cmboxBatchVar");
        box->setCurrentIndex(box->findText(name));
        emit box->activated(box->currentIndex());
    }
    void selectPoint(int index) {
        TSelectNearestTool* tool = screen->T2Tool();
        tool->ClearSelection();
        tool->AddSelection(screen->T2Series(), index);
    }
    int indexOfRecord(int record) {
        for (int i = 0; i < screen->T2Series()->count(); ++i)
            if (screen->T2Series()->label(i) == QString::number(record)) return i;
        return -1;
    }
    // Builds afresh and compares with the case's first T-squared values and limit.
    void buildMatches(const char* caseName) {
        const auto c = oracle(caseName);
        prompts->clear();
        click("bbtnT2BuildChart");
        QVERIFY2(prompts->messages().isEmpty(), qPrintable(prompts->messages().join("|")));
        TTSquareSeries* s = screen->T2Series();
        QVERIFY(s);
        const std::vector<double>& first = c.at("first")[0];
        QCOMPARE(s->count(), int(first.size()));
        for (int i = 0; i < s->count(); ++i) {
            QVERIFY2(std::fabs(s->yValue(i) - first[size_t(i)]) <= 1e-9 * std::max(1.0, first[size_t(i)]),
                     qPrintable(QString::number(i)));
            QCOMPARE(s->label(i), QString::number(i + 1));
            QCOMPARE(s->xValue(i), i + 1.0);
        }
        const double cv = screen->Model().CriticalValue;
        QVERIFY(std::fabs(limitTail(cv, 80, 4) - limitTail(c.at("firstlimit")[0][0], 80, 4)) < 3e-7);
        QCOMPARE(screen->CriticalSeries()->yValue(0), cv);
        test::checkT2ChartLooks(screen->chartT2->chart(), screen->CriticalSeries(), s, cv);
        QCOMPARE(screen->chartT2->chart().title.lines, QStringList{"T\u00B2 Control Chart - Step 1"});
        const int signalCount = int(c.at("step")[0][3]);
        QCOMPARE(status(), QString("80 Rows(s), %1 Outlier(s), %1 Total Outlier(s)").arg(signalCount));
    }
    void autoRemoveMatches(const char* caseName) {
        const auto c = oracle(caseName);
        speed("spbtnT2AutoRemove");
        const std::vector<int32_t> removed = removedRecords(c);
        QCOMPARE(screen->Model().RemovedRecords, removed);
        const int finalRows = int(c.at("final")[0][0]), finalStep = int(c.at("final")[0][1]);
        TTSquareSeries* s = screen->T2Series();
        QCOMPARE(s->count(), finalRows);
        for (int i = 0; i < s->count(); ++i)
            QVERIFY(std::find(removed.begin(), removed.end(), s->label(i).toInt()) == removed.end());
        QCOMPARE(screen->chartT2->chart().title.lines, QStringList{QString("T\u00B2 Control Chart - Step %1").arg(finalStep)});
        QCOMPARE(status(), QString("%1 Rows(s), 0 Outlier(s), %2 Total Outlier(s)").arg(finalRows).arg(removed.size()));
        const double lastLimit = c.at("step").back()[2];
        QVERIFY(std::fabs(limitTail(screen->Model().CriticalValue, finalRows, 4) - limitTail(lastLimit, finalRows, 4)) < 3e-7);
    }

private slots:
    void initTestCase() {
        RegisterShellScreens();
        RegisterT2Phase1Screen();
        RegisterChartPlsClasses();
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        prompts->onDialog<QDialog>([this](QDialog& d) {
            dialogsShown << d.objectName();
            return dialogs ? dialogs(d) : int(QDialog::Rejected);
        });
        TfrmT2Phase1::DataExporter() = [this](QWidget*, TStatDataSet& ds, const std::vector<int32_t>& records) {
            ++exports;
            exportedRecords = records;
            exportedFields.clear();
            for (int32_t i = 0; i < ds.FieldCount(); ++i) exportedFields << QString::fromStdString(ds.Field(i).FieldName());
        };
        const QString path = dir.filePath("t2phase1.kbf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/multivariate/t2phase1.kbf", path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        main = std::make_unique<TfrmMain>();
        main->resize(1100, 800);
        main->show();
        main->OpenFile(path, 1);
        QCOMPARE(main->DataWindows().size(), 1);
        window = main->DataWindows().last();
        window->Options().HistAlphaLev = 0.01;  // the alpha of the R tables
        QAction* pick = main->findChild<QAction*>("dxlViewScreens6");
        QVERIFY(pick);
        QCOMPARE(pick->text().remove(QChar('&')), QString("Create MvSPC Baseline"));
        pick->trigger();
        screen = qobject_cast<TfrmT2Phase1*>(window->CurrentScreen());
        QVERIFY(screen);
    }
    void init() { prompts->clear(); }

    void listsAtStart() {
        auto* list = control<QListWidget>("lbT2Variables");
        QCOMPARE(list->count(), 4);
        QCOMPARE(control<QLabel>("lblT2Variables")->text(), QString("Selected Variables (Count=4):"));
        auto items = [](QComboBox* b) {
            QStringList s;
            for (int i = 0; i < b->count(); ++i) s << b->itemText(i);
            return s;
        };
        QCOMPARE(items(control<QComboBox>("cmboxBatchVar")), (QStringList{"(none)", "Lot"}));
        QCOMPARE(items(control<QComboBox>("cmboxDateVar")), (QStringList{"(none)", "When"}));
        QCOMPARE(window->ExtendedMessage(), QString("Alpha Level = 0.01"));
        QVERIFY(!control<QToolButton>("spbtnBatchMeanTest")->isEnabled());
        QCOMPARE(status(), QString("Select a signal by 'clicking' a point on the graph"));
        // Nothing to analyse yet.
        click("btnViewQQPlot");
        QCOMPARE(prompts->messages(), QStringList{"A valid T\u00B2 Chart must be created first."});
    }

    void buildRemoveSaveAndReload() {
        selectVariables({"a", "b", "c", "d"});
        // The main window's commands follow the chart as soon as it is drawn, not at a later click.
        QAction* preview = main->Action("actFilePrintPreview");
        QAction* worklog = main->Action("AddToWorklogAction");
        QVERIFY(preview && worklog);
        QVERIFY(!preview->isEnabled() && !worklog->isEnabled());
        buildMatches("plain.txt");
        QVERIFY(preview->isEnabled() && worklog->isEnabled());
        shot(*screen, "step1.png");
        autoRemoveMatches("plain.txt");

        // The baseline of the rows kept, through the save dialog, read back.
        const QString kpf = dir.filePath("plain.kpf");
        prompts->answerFile(kpf);
        click("bbtnT2CreateControl");
        QVERIFY2(prompts->messages().isEmpty(), qPrintable(prompts->messages().join("|")));
        QCOMPARE(prompts->requests().back().file.filter,
                 QString("Korbinet Historical Data files (*.kpf)|*.kpf|All files (*.*)|*.*"));
        TMvBaseline b;
        b.LoadFromFile(kpf.toStdString());
        const auto c = oracle("plain.txt");
        QCOMPARE(b.ObservationCount, int(c.at("final")[0][0]));
        QCOMPARE(b.Alpha, 0.01);
        QCOMPARE(b.VariableNames, (TStringList{"a", "b", "c", "d"}));
        for (int j = 0; j < 4; ++j) {
            QVERIFY(std::fabs(b.GetMean(j) - c.at("means")[0][size_t(j)]) < 1e-9 * std::fabs(c.at("means")[0][size_t(j)]));
            for (int k = 0; k < 4; ++k) QVERIFY(std::fabs(b.Covariance->GetValue(j, k) - c.at("cov")[size_t(j)][size_t(k)]) < 1e-9);
        }
        // A file that cannot be written says so.
        prompts->answerFile(dir.filePath("no/such/folder/x.kpf"));
        click("bbtnT2CreateControl");
        QCOMPARE(prompts->messages().size(), 1);
        QVERIFY(prompts->messages()[0].startsWith("Error saving the file ("));

        const size_t pages = window->Worklog().size();
        QVERIFY(screen->CanAddToWorklog());
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        QCOMPARE(window->Worklog().back().Title, std::string("T\xB2 Creation"));
        QVERIFY(window->Worklog().back().ChartStream.has_value());
    }

    void exportsAndHiddenCount() {
        exports = 0;
        speed("sbtnT2SaveOutliers");
        // The records R's removal took, then every other record of the 80 in order.
        const std::vector<int32_t> removed = removedRecords(oracle("plain.txt"));
        QCOMPARE(exportedRecords, removed);
        speed("sbtnT2SaveData");
        std::vector<int32_t> kept;
        for (int32_t r = 1; r <= 80; ++r)
            if (std::find(removed.begin(), removed.end(), r) == removed.end()) kept.push_back(r);
        QCOMPARE(exportedRecords, kept);
        speed("spbtnSaveValues");
        QCOMPARE(exportedFields, (QStringList{"Obs", "T2Value"}));
        QCOMPARE(exports, 3);
    }

    void criticalValueEntry() {
        prompts->answerInput("12");
        click("btnSetLimit");
        QCOMPARE(screen->Model().ManualLimit, 12.0);
        QCOMPARE(screen->Model().CriticalValue, 12.0);
        QVERIFY(screen->chartT2->chart().subTitle.lines.join("").endsWith(" (* Manually Set)"));
        // The alpha R finds a limit of 12 implies over the rows the removal kept, to the five
        // places shown.
        QCOMPARE(screen->Model().RowCount(), int(oracle("plain.txt").at("final")[0][0]));
        const QString shown = window->ExtendedMessage();
        QVERIFY2(shown.startsWith("Alpha Level = "), qPrintable(shown));
        QVERIFY2(test::showsRounded(shown.mid(14), oracle("plain.txt").at("manualfinal")[0][1]), qPrintable(shown));
        prompts->answerCancel();  // Cancel keeps the limit
        click("btnSetLimit");
        QCOMPARE(screen->Model().ManualLimit, 12.0);
        QCOMPARE(prompts->requests().back().text, QString("Critical Value (leave blank to remove):"));
        prompts->answerInput("");  // blank removes it
        click("btnSetLimit");
        QCOMPARE(screen->Model().ManualLimit, -1.0);
        QCOMPARE(window->ExtendedMessage(), QString("Alpha Level = 0.01"));
    }

    void removalRefusalsAndQuestions() {
        buildMatches("plain.txt");
        TSelectNearestTool* tool = screen->T2Tool();
        tool->ClearSelection();
        control<QToolButton>("sbtnT2RemoveOne")->click();
        QCOMPARE(prompts->messages(), QStringList{"Please select an outlier to remove by click the point on the graph."});
        prompts->clear();
        selectPoint(indexOfRecord(1));  // well inside the limit
        prompts->answer(ModalResult::No);
        control<QToolButton>("sbtnT2RemoveOne")->click();
        QCOMPARE(prompts->messages(), QStringList{"At least 1 selected point's value is not greater than the critical "
                                                  "value. Do you want to continue?"});
        QCOMPARE(screen->Model().RowCount(), 80);
        prompts->clear();
        selectPoint(indexOfRecord(7));
        control<QToolButton>("sbtnT2RemoveOne")->click();
        QVERIFY(prompts->messages().isEmpty());
        QCOMPARE(screen->Model().RemovedRecords, std::vector<int32_t>{7});
        QCOMPARE(screen->chartT2->chart().title.lines, QStringList{"T\u00B2 Control Chart - Step 2"});
        // Hiding the removed record: the count is taken before the refresh empties the list.
        prompts->answer(ModalResult::No);
        control<QToolButton>("spbtnHideOutliers")->click();
        QCOMPARE(prompts->messages(), QStringList{"1 row(s) hidden, rebuild chart?"});
        window->sdsMain().SetRecordVisible(7, true);
        window->sdsMain().Refresh();
        prompts->clear();
        control<QToolButton>("spbtnHideOutliers")->click();
        QCOMPARE(prompts->messages(), QStringList{"No outliers have been removed."});
    }

    void signalAnalysis() {
        buildMatches("plain.txt");
        // Record 2 lies far inside R's first limit: a point that is no signal is refused.
        const auto plain = oracle("plain.txt");
        QVERIFY(plain.at("first")[0][1] < plain.at("firstlimit")[0][0]);
        selectPoint(indexOfRecord(2));
        click("btnDecompose");
        QCOMPARE(prompts->messages(), QStringList{"You can only decompose signals (i.e. value above critical value)."});
        prompts->clear();
        selectPoint(indexOfRecord(7));
        // Asked while other work runs, the command does nothing.
        const int shown = dialogsShown.size();
        {
            BusyGuard busy;
            click("btnDecompose");
        }
        QCOMPARE(dialogsShown.size(), shown);

        std::string report;
        QStringList footer, narrowFooter;
        QString hint, expectedHint;
        int terms = 0;
        dialogs = [&](QDialog& d) {
            auto& w = dynamic_cast<TfrmDecomp&>(d);
            terms = w.bsValues->count();
            for (const QString& l : w.htmlAnalysis->lines()) report += l.toStdString();
            footer = w.ctDecompose->chart().footer.lines;
            // A bar's hint is its long label: the short label's positions named.
            TSelectNearestTool* tool = FindSelectNearestTool(w.ctDecompose->chart());
            tool->Series = w.bsValues;
            tool->NearestIndex = 0;
            tool->OnGetText(*tool, hint);
            for (QChar c : w.bsValues->label(0)) expectedHint += (c >= '1' && c <= '4') ? QChar('a' + (c.unicode() - '1')) : c;
            // Narrowed, the footer wraps again against the width less 40 pixels, 10 pixels a
            // character here: every item on a line of its own, the first at the bottom.
            w.TextWidth = [](const std::string& text) { return int(text.size()) * 10; };
            w.ctDecompose->resize(100, w.ctDecompose->height());
            w.ctDecomposeResize();
            narrowFooter = w.ctDecompose->chart().footer.lines;
            shot(w, "decomp-chart.png");
            w.pgctrlViews->setCurrentIndex(2);
            w.bbtnWorklogAdd->click();
            shot(w, "decomp.png");
            return int(QDialog::Accepted);
        };
        const size_t pages = window->Worklog().size();
        window->sdsMain().GotoRecordNumber(3);
        click("btnDecompose");
        dialogs = nullptr;
        QCOMPARE(dialogsShown.back(), QString("frmDecomp"));
        // The data set comes back as it was: cursor, controls; and no hourglass stays.
        QCOMPARE(window->sdsMain().RecNo(), 3);
        QVERIFY(!window->sdsMain().ControlsDisabled());
        QVERIFY(!BusyGuard::isBusy());
        QVERIFY(terms > 0);
        QCOMPARE(footer, QStringList{"1=a, 2=b, 3=c, 4=d"});
        QCOMPARE(narrowFooter, (QStringList{" 4=d", " 3=c,", " 2=b,", "1=a,"}));
        QCOMPARE(hint, expectedHint);
        // Record 7's row of R's table for each variable: its value, the baseline's mean and
        // deviation, z and its tail, to the places shown.
        const QString html = QString::fromStdString(report).replace("<tr>", "\n<tr>");
        const auto ztable = oracle("ztable.txt");
        int rows = 0;
        for (const auto& z : ztable.at("plain")) {
            if (z[0] != 7) continue;
            const QString name(QChar('a' + int(z[1]) - 1));
            const QStringList cells = test::reportRowCells(html, "<td >" + name + "</td>");
            QCOMPARE(cells.size(), 6);
            for (int k = 0; k < 5; ++k) QVERIFY2(test::showsRounded(cells[1 + k], z[size_t(2 + k)]), qPrintable(cells[1 + k]));
            ++rows;
        }
        QCOMPARE(rows, 4);
        QCOMPARE(window->Worklog().size(), pages + 1);
        QCOMPARE(window->Worklog().back().Title, std::string("Observation Analysis"));
        // The cursor is back where it was.
        QVERIFY(screen->T2PointHint("7", indexOfRecord(7)).startsWith("Observation 7<br>Value="));
    }

    void qqPlot() {
        buildMatches("plain.txt");
        const auto qq = oracle("qq.txt");
        double correlation = 0, varX = 0;
        QString caption;
        qsizetype helpOnEnter = -1, pagesOnEnter = -1;
        dialogs = [&](QDialog& d) {
            auto& w = dynamic_cast<TfrmQQPlot&>(d);
            if (w.Series()->count() != 80) return int(QDialog::Rejected);
            // Enter opens no help and adds no worklog page: the window has no forward button.
            QSignalSpy help(main.get(), &TfrmMain::helpRequested);
            const size_t before = window->Worklog().size();
            w.show();
            QWidget* focus = w.focusWidget();
            QTest::keyClick(focus ? focus : static_cast<QWidget*>(&w), Qt::Key_Return);
            helpOnEnter = help.size();
            pagesOnEnter = qsizetype(window->Worklog().size() - before);
            correlation = w.Correlation;
            caption = w.gradTitle->caption();
            w.cboxRegress->click();
            varX = w.Series()->VarX;
            w.bbtnAddToWorklog->click();
            shot(w, "qq.png");
            return int(QDialog::Accepted);
        };
        const size_t pages = window->Worklog().size();
        click("btnViewQQPlot");
        dialogs = nullptr;
        QCOMPARE(dialogsShown.back(), QString("frmQQPlot"));
        QCOMPARE(helpOnEnter, qsizetype(0));
        QCOMPARE(pagesOnEnter, qsizetype(0));
        QVERIFY(std::fabs(correlation - qq.at("correlation")[0][0]) < 1e-8);
        QCOMPARE(caption, QString("Q-Q Plot Information (Correlation = %1)").arg(qq.at("correlation")[0][0], 0, 'f', 4));
        QVERIFY(std::fabs(varX - qq.at("regression")[0][3]) < 1e-8);
        QCOMPARE(window->Worklog().size(), pages + 1);
        QCOMPARE(window->Worklog().back().Title, std::string("Q-Q Plot"));

        // Too few values for the beta shape (n < p + 2): the status bar says so.
        TfrmQQPlot few(screen);
        few.Data = TZelMatrix(3, 2);
        few.VariableCount = 2;
        few.ComputePlot();
        QCOMPARE(few.sbarQQ->currentMessage(), QString("Error computing plot (Invalid Beta)"));
        QCOMPARE(few.Series()->count(), 0);
    }

    void batchedAndBatchTabs() {
        chooseBatch("Lot");
        QVERIFY(control<QToolButton>("spbtnBatchMeanTest")->isEnabled());
        buildMatches("batched.txt");
        autoRemoveMatches("batched.txt");

        // Four variables in three batches: the batch means' covariance is singular.
        speed("spbtnBatchMeanTest");
        QCOMPARE(prompts->messages(), QStringList{"An error occured in the computation: batch singularity exists. "
                                                  "Verify the quality of the data."});
        prompts->clear();
        // Two variables: the R table's batch tests on all rows.
        selectVariables({"a", "b"});
        const auto t = oracle("batch.txt");
        speed("spbtnBatchMeanTest");
        QVERIFY(prompts->messages().isEmpty());
        QVERIFY(screen->pgctrlPhase1->isTabVisible(screen->pgctrlPhase1->indexOf(screen->tsBatchMeans)));
        kchart::Series* s = screen->ctBatchMeans->chart().series(0);
        QCOMPARE(s->count(), 3);
        for (int k = 0; k < 3; ++k) {
            QVERIFY(std::fabs(s->yValue(k) - t.at("meanvalues")[0][size_t(k)]) < 1e-9);
            QCOMPARE(s->label(k), QString("L%1").arg(k + 1));
        }
        QVERIFY(std::fabs(static_cast<TTSquareSeries*>(s)->ControlLimit - t.at("meanlimit")[0][0]) < 1e-5);
        speed("spbtnBatchVarianceTest");
        QCOMPARE(screen->pgctrlPhase1->currentWidget(), screen->tsBatchVariance);
        std::string html;
        for (const std::string& l : screen->BatchVarianceLines()) html += l;
        // The limit and each batch's ratio as R has them.
        const QString shown = QString::fromStdString(html);
        const QRegularExpressionMatch limit = QRegularExpression("<p>Lower Control Limit = ([^<]+)</p>").match(shown);
        QVERIFY(limit.hasMatch());
        QVERIFY(std::fabs(limit.captured(1).toDouble() - t.at("varlimit")[0][0]) < 1e-6);
        for (int k = 0; k < 3; ++k) {
            const QRegularExpressionMatch row =
                QRegularExpression(QString(">Batch %1 \\[L%1\\]</td><td[^>]*>([^<]+)</td>").arg(k + 1)).match(shown);
            QVERIFY2(row.hasMatch(), qPrintable(QString::number(k)));
            QVERIFY(std::fabs(row.captured(1).toDouble() - t.at("varvalues")[0][size_t(k)]) < 1e-10);
        }
        shot(*screen, "batch.png");
        // A new selection hides both tabs again.
        selectVariables({"a", "b", "c"});
        QVERIFY(!screen->pgctrlPhase1->isTabVisible(screen->pgctrlPhase1->indexOf(screen->tsBatchMeans)));
        QVERIFY(!screen->pgctrlPhase1->isTabVisible(screen->pgctrlPhase1->indexOf(screen->tsBatchVariance)));
    }

    void dateAxisAndPointText() {
        chooseBatch("(none)");
        auto* dates = control<QComboBox>("cmboxDateVar");
        dates->setCurrentIndex(dates->findText("When"));
        control<QCheckBox>("cboxAutoDecomp")->setChecked(true);
        window->Options().EvalAlphaLev = 0.01;  // the point text decomposes at the phase 2 alpha
        click("bbtnT2BuildChart");
        TTSquareSeries* s = screen->T2Series();
        QVERIFY2(s, qPrintable(prompts->messages().join("|") + status()));
        QVERIFY(s->xValues().dateTime);
        QCOMPARE(s->count(), 80);
        QCOMPARE(s->xValue(0), 44958.0);
        const QString hint = screen->T2PointHint("7", indexOfRecord(7));
        QVERIFY2(hint.startsWith("Observation 7<br>When: "), qPrintable(hint));
        QVERIFY2(hint.contains("Largest Component: T(<b>"), qPrintable(hint));
        shot(*main, "dated.png");
    }
};

}  // namespace korb

QTEST_MAIN(korb::T2Phase1ScreenTest)
#include "T2Phase1Screen_test.moc"
