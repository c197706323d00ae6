// Screen 7 end to end, offscreen, in the real main window: File > Open loads
// tests/data/multivariate/t2phase2/newdata.kbf (the new records of the frozen R table), View >
// Screen picks "MvSPC Evaluation", a baseline file is loaded through the scripted open dialog, and
// the chart's points and limits are compared with the R table. Then the signals, the wizard to each output as chart and report,
// a bar re-plotted over all observations, the batch baseline, the mean effect, a sub-model,
// the export, hiding an observation and the worklog page.
#include "CNumber.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "ScopedPrompter.h"
#include "multivariate/T2ChartLooks.h"
#include "charts/ChartPls.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uDcmpWiz.h"
#include "multivariate/uMapHVar.h"
#include "multivariate/uVwHist.h"
#include "multivariate/uT2Phse2.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/ScriptedPrompter.h"
#include "platform/rtl/SettingsStore.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "Patience.h"

namespace korb {

namespace {

// Folder of the test inputs. Every data and baseline file is copied from here into the temporary
// directory before use, and the oracle is read from here on each call to tagged(). The path is
// formed by joining the KORB_TEST_DATA string literal with the subfolder.
const QString kDir = QStringLiteral(KORB_TEST_DATA "/multivariate/t2phase2/");

// The oracle's tagged lines as numbers.
std::vector<std::vector<double>> tagged(const char* tag) {
    // The oracle is reopened and read from the start on each call. If it cannot be opened, the
    // loop ends at once and the result is empty, so callers then fail on the row count.
    std::ifstream in((kDir + "oracle.txt").toStdString());
    std::vector<std::vector<double>> out;
    // A line's first whitespace-separated word is its tag; lines with any other tag are skipped.
    // For example, with tag "score", the line "score 3 1 4.2 9.5" gives the row {3, 1, 4.2, 9.5}.
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string first;
        ls >> first;
        if (first != tag) continue;
        std::vector<double> v;
        // The remaining words keep their order in the row. Callers rely on that order for their
        // column indexes, such as 0 for the record, 2 for T² and 3 for the limit.
        for (std::string x; ls >> x;) v.push_back(korb::test::CStrtod(x.c_str(), nullptr));
        // One row per matching line, in file order, so a tag that appears on several lines yields
        // several rows.
        out.push_back(v);
    }
    return out;
}

// The tolerance is absolute while |b| is at most 1 and relative above that, and it is scaled by b
// alone. With rel 1e-9: b = 0.2 allows a difference of 1e-9, and b = 250 allows 2.5e-7.
bool nearRel(double a, double b, double rel) { return std::fabs(a - b) <= rel * std::max(1.0, std::fabs(b)); }

}  // namespace

// QtTest runs the private slots in the order they are declared, and they share this state. Later
// cases depend on earlier ones: which baseline is loaded, which option alpha is set, and that
// record 4 is hidden from hidingAnObservationRescores onwards.
class T2Phase2ScreenTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    // Destroyed explicitly in cleanupTestCase, before the prompter seam is released.
    std::unique_ptr<TfrmMain> main;
    // Takes the answers that the test queues (files, modal results, dialog handlers) and records
    // the messages, requests and beeps the screen produces.
    std::shared_ptr<ScriptedPrompter> prompts;
    // Optional so that it can be emplaced once prompts exists in initTestCase, and reset last in
    // cleanupTestCase.
    std::optional<test::ScopedPrompter> seam;
    // Holds every copied or generated file; the directory is removed when the fixture is
    // destroyed.
    QTemporaryDir dir;
    // Both pointers refer to widgets owned by main; they are set in initTestCase and are not owned
    // here.
    TfrmKorbForm* window = nullptr;
    TfrmT2Phase2* screen = nullptr;
    // Assigned by each case before it opens the wizard; the TfrmDecompWiz handler installed in
    // initTestCase calls whatever was assigned last.
    std::function<void(TfrmDecompWiz&)> driveWizard;
    // Called by the handler from installDialogRunner whenever a TdlgDualList is shown.
    std::function<void(TdlgDualList&)> driveDualList;

    QString copy(const QString& name) {
        const QString path = dir.filePath(name);
        // QFile::copy does not overwrite an existing file, so the previous copy of the same name
        // is removed first.
        QFile::remove(path);
        // qFatal ends the whole run, since no later case can work without its input.
        if (!QFile::copy(kDir + name, path)) qFatal("cannot copy %s", qPrintable(name));
        // The copy gets owner read and write, whatever the permissions of the source.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    // Loads a baseline through the open dialog; the option differs from the file's alpha, so
    // the alpha question comes, and Yes takes the file's 0.05.
    void loadBaseline(const QString& name) {
        // Clears queued answers and recorded messages, so the checks after the load see only this
        // load's prompts.
        prompts->clear();
        window->Options().EvalAlphaLev = 0.001;
        // The answers are used in the order they are asked for: the file first, for the open
        // dialog, then Yes for the alpha question.
        prompts->answerFile(copy(name));
        prompts->answer(ModalResult::Yes);
        screen->afneBaselineButton->click();
        // No answers left over shows that both the dialog and the alpha question actually came.
        QCOMPARE(prompts->pendingAnswers(), size_t(0));
        QCOMPARE(window->Options().EvalAlphaLev, 0.05);
    }
    // Each point of the main chart against an oracle table REC X T2 UCL.
    void compareChart(const char* tag) {
        const auto expected = tagged(tag);
        TTSquareSeries* t2 = screen->T2Series();
        QVERIFY(t2);
        // The counts must agree, so a record without a point (record 6 in "score") must be missing
        // from both the series and the oracle.
        QCOMPARE(t2->count(), int(expected.size()));
        for (int i = 0; i < t2->count(); ++i) {
            const auto& e = expected[size_t(i)];
            // The record number and the label tie point i to oracle row i, so a shifted point
            // fails here before its values are compared.
            QCOMPARE(screen->RecordNumbers()[size_t(i)], int(e[0]));
            QCOMPARE(t2->label(i), QString::number(int(e[0])));
            QVERIFY2(nearRel(t2->yValue(i), e[2], 1e-9), qPrintable(QStringLiteral("%1 point %2").arg(tag).arg(i)));
            // The critical value is held to a looser 3e-5 than the T² values.
            QVERIFY2(nearRel(screen->CriticalSeries()->yValue(i), e[3], 3e-5), qPrintable(QString::number(i)));
        }
    }
    void select(std::initializer_list<int> indexes) {
        TSelectNearestTool* tool = screen->ChartTool();
        // Clearing first makes the selection exactly the given list.
        tool->ClearSelection();
        // Indexes are positions in the T² series, not record numbers. For example, index 3 is
        // record 4 while records 1 to 4 all have points.
        for (int i : indexes) tool->AddSelection(screen->T2Series(), i);
    }
    // The two-list selection answered by driveDualList; other dialogs are cancelled.
    void installDialogRunner() {
        // Registered for every QDialog. viewerEditsRescore and unmappedOldBaselineWarnsAndMaps
        // install their own QDialog handler; viewerEditsRescore calls this again afterwards to
        // restore the dual-list runner.
        prompts->onDialog<QDialog>([this](QDialog& d) {
            if (auto* dual = qobject_cast<TdlgDualList*>(&d)) {
                driveDualList(*dual);
                // The returned value becomes the dialog's result, so Accepted makes the screen
                // take the lists that driveDualList set.
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }
    // The status text is looked up on the main window by object name on each call.
    QString status() const { return main->findChild<QLabel*>("pnlStatusText")->text(); }
    // Tab 0 of the output tab widget is the main T² chart; each output the cases create adds a tab
    // after it.
    QWidget* currentPage() const { return screen->pctrlT2ECharts->currentWidget(); }
    void closeOutputs() {
        // Tabs are closed from the last one down to tab 0. The loop ends only if each
        // actCloseTabExecute call removes the tab that was made current.
        while (screen->pctrlT2ECharts->count() > 1) {
            screen->pctrlT2ECharts->setCurrentIndex(screen->pctrlT2ECharts->count() - 1);
            screen->actCloseTabExecute();
        }
    }

private slots:
    void initTestCase() {
        // Called before TfrmMain is constructed; that window's View > Screen menu is checked for
        // this screen's entry below.
        RegisterT2Phase2Screen();
        prompts = std::make_shared<ScriptedPrompter>();
        // The seam keeps prompts installed until cleanupTestCase, which resets it after the main
        // window is destroyed.
        seam.emplace(prompts);
        prompts->onDialog<TfrmDecompWiz>([this](QDialog& d) {
            auto& wizard = static_cast<TfrmDecompWiz&>(d);
            // The wizard is shown before it is driven, so visibility checks and keyboard focus,
            // which enterMovesTheWizardOn relies on, behave as they would on screen.
            wizard.show();
            driveWizard(wizard);
            // Whatever driveWizard did (finish, reject or nothing) is returned as the modal
            // result.
            return wizard.result();
        });
        installDialogRunner();
        main = std::make_unique<TfrmMain>(&settings);
        main->resize(1100, 850);
        main->show();
        // Queues the copied data file for the dialog that actFileOpen opens.
        prompts->answerFile(copy("newdata.kbf"), 4);
        main->Action("actFileOpen")->trigger();
        // If the file fails to open there is no active window; a failure in initTestCase stops
        // QtTest from running any of the cases.
        window = main->ActiveDataWindow();
        QVERIFY(window);
        window->showMaximized();
        QAction* pick = main->findChild<QAction*>("dxlViewScreens7");
        QVERIFY(pick);
        // Mnemonic ampersands are removed before the comparison, so the check fails if this menu
        // entry opens another screen.
        QCOMPARE(pick->text().remove(QChar('&')), QString("MvSPC Evaluation"));
        pick->trigger();
        // qobject_cast gives null when the current screen is of another type.
        screen = qobject_cast<TfrmT2Phase2*>(window->CurrentScreen());
        QVERIFY(screen);
        // Waits up to kPatienceMs for the main window to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(main.get(), korb::test::kPatienceMs));
    }

    void noBaselineNoWizard() {
        // Runs before any baseline is loaded, because the slots run in declaration order.
        prompts->clear();
        screen->bbtnT2EDecomposeClick();
        QCOMPARE(prompts->messages(),
                 QStringList{"A Historical Parameter file must be selected before the T\u00B2 can be displayed."});
        // Scoring without a baseline puts the same text into the chart title instead of drawing
        // points.
        screen->ScoreData();
        QCOMPARE(screen->chT2EValues->chart().title.lines,
                 QStringList{"A Historical Parameter file must be selected before the T\u00B2 can be displayed."});
    }

    void badFileKeepsNothing() {
        // Also runs with no baseline loaded yet, so a refused file must leave Baseline() null.
        prompts->clear();
        const QString bad = dir.filePath("bad.kpf");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x04\x00\x00\x00\x03", 5));  // version 4, then cut off
        f.close();
        prompts->answerFile(bad);
        screen->afneBaselineButton->click();
        QCOMPARE(prompts->messages(), QStringList{"Error (Invalid file format) loading file."});
        QVERIFY(!screen->Baseline());
    }

    // Damaged copies of a good baseline, each through the file button: every one is refused
    // with the loader's message and leaves the screen's baseline as it was; the rows that
    // are unusual but sound still load.
    void damagedBaselinesAreRefused() {
        // Loaded once directly from the test folder, without the screen; each case below damages
        // its own clone.
        TMvBaseline good;
        good.LoadFromFile((kDir + "baseline.kpf").toStdString());
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        struct Case {
            const char* name;
            std::function<void(TMvBaseline&)> damage;
            bool refused;
            // Written after the serialized bytes, to test what the loader does with data past the
            // end of the layout.
            QByteArray tail = {};  // bytes after the last value
        };
        const std::vector<Case> cases{
            {"mean NaN", [&](TMvBaseline& b) { b.Means->SetValue(0, 1, nan); }, true},
            {"mean infinite", [&](TMvBaseline& b) { b.Means->SetValue(0, 0, -inf); }, true},
            {"minimum infinite", [&](TMvBaseline& b) { b.Minima->SetValue(0, 2, -inf); }, true},
            {"maximum NaN", [&](TMvBaseline& b) { b.Maxima->SetValue(0, 0, nan); }, true},
            {"covariance NaN", [&](TMvBaseline& b) { b.Covariance->SetValue(0, 1, nan); }, true},
            {"SSCP infinite", [&](TMvBaseline& b) { b.SSCP->SetValue(2, 1, inf); }, true},
            {"variance zero", [&](TMvBaseline& b) { b.Covariance->SetValue(1, 1, 0); }, true},
            {"variance negative", [&](TMvBaseline& b) { b.Covariance->SetValue(2, 2, -0.5); }, true},
            {"alpha NaN", [&](TMvBaseline& b) { b.Alpha = nan; }, true},
            {"alpha 0", [&](TMvBaseline& b) { b.Alpha = 0; }, true},
            {"alpha 1", [&](TMvBaseline& b) { b.Alpha = 1; }, true},
            {"alpha -1", [&](TMvBaseline& b) { b.Alpha = -1; }, true},
            {"alpha 1.5", [&](TMvBaseline& b) { b.Alpha = 1.5; }, true},
            {"no observations", [&](TMvBaseline& b) { b.ObservationCount = 0; }, true},
            {"negative observations", [&](TMvBaseline& b) { b.ObservationCount = -25; }, true},
            // Sound, if unusual: these load (reading stops at the end of the layout).
            {"bytes beyond the last value", [](TMvBaseline&) {}, false, QByteArray(8, '\0')},
            {"negative covariance and mean", [&](TMvBaseline& b) {
                 b.Covariance->SetValue(0, 1, -0.25);
                 b.Covariance->SetValue(1, 0, -0.25);
                 b.Means->SetValue(0, 0, -3);
             }, false},
            {"alpha close to 1", [&](TMvBaseline& b) { b.Alpha = 0.999; }, false},
            {"alpha close to 0", [&](TMvBaseline& b) { b.Alpha = 1e-9; }, false},
        };
        for (const Case& c : cases) {
            // Each case starts from the good baseline, so the damage of one case never carries
            // over to the next.
            TMvBaseline damaged = good.Clone();
            c.damage(damaged);
            MemoryStream bytes;
            damaged.SaveToStream(bytes);
            const QString path = dir.filePath("damaged.kpf");
            QFile f(path);
            // Truncate makes sure a shorter file written now leaves none of an earlier, longer one
            // behind.
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char*>(bytes.bytes().data()), qint64(bytes.size()));
            f.write(c.tail);
            f.close();
            // For the first refused cases this is still null. After a sound case loads, it is that
            // case's baseline, which a refusal must keep.
            const TMvBaseline* before = screen->Baseline();
            // The option is set to the file's own alpha so that a sound file loads without the
            // alpha question and its single Yes/No answer is not needed.
            window->Options().EvalAlphaLev = damaged.Alpha;  // no alpha question for what loads
            prompts->clear();
            prompts->answerFile(path);
            screen->afneBaselineButton->click();
            if (c.refused) {
                QVERIFY2(prompts->messages() == QStringList{"Error (Invalid file format) loading file."}, c.name);
                QVERIFY2(screen->Baseline() == before, c.name);
            } else {
                // The messages are joined into the failure text, so an unexpected prompt shows
                // what it said.
                QVERIFY2(prompts->messages().isEmpty(), qPrintable(QString(c.name) + ": " + prompts->messages().join('|')));
                // A sound file must replace the earlier baseline with a new object, not keep the
                // old one.
                QVERIFY2(screen->Baseline() && screen->Baseline() != before, c.name);
                // The alpha survives saving and loading unchanged; for example, 1e-9 comes back as
                // 1e-9.
                QCOMPARE(screen->Baseline()->Alpha, damaged.Alpha);
            }
        }
    }

    void loadsAsksAlphaAndScoresAsR() {
        loadBaseline("baseline.kpf");
        // The one message is the alpha question that loadBaseline answered with Yes.
        QCOMPARE(prompts->messages(),
                 QStringList{"The default alpha level for phase 2 and the alpha level for the historical parameter "
                             "file do not match. Adjust the phase 2 alpha level?"});
        QVERIFY(screen->Baseline());
        // The batch combo stays disabled for this baseline; batchBaselineCentresOnLots shows it
        // enabled for a batch file.
        QVERIFY(!screen->cmboxBatchVar->isEnabled());
        compareChart("score");  // record 3 over 3 variables, 10 over 2, record 6 without a point
        const kchart::Chart& c = screen->chT2EValues->chart();
        QCOMPARE(c.title.lines, QStringList{"T\u00B2 Values for Observations"});
        QCOMPARE(c.subTitle.lines, QStringList{"Maximum Critical value = 12.6441"});
        // The limit changes with the variables a record has: it is drawn as steps, not slopes.
        QVERIFY(screen->CriticalSeries()->stairs);
        test::checkT2ChartLooks(c, screen->CriticalSeries(), screen->T2Series(), screen->MaxLimit());
        // All 13 records are counted in the status, including record 6, which has no point.
        QCOMPARE(status(), QString("13 Row(s)"));
        // A freshly loaded baseline is not marked as modified.
        QVERIFY(!screen->lblModified->isVisible());

        // Loading again with another alpha asks again; No keeps the option.
        prompts->clear();
        window->Options().EvalAlphaLev = 0.01;
        prompts->answer(ModalResult::No);
        // Refresh loads the file again with the option at 0.01, so the question comes once more
        // and No leaves the option as it was.
        screen->bbtnBaselineRefresh->click();
        QCOMPARE(prompts->messages().size(), 1);
        QCOMPARE(window->Options().EvalAlphaLev, 0.01);
        // The option goes back to the file's 0.05 and the data are scored again, so the cases that
        // follow see the oracle's limits.
        window->Options().EvalAlphaLev = 0.05;
        screen->ScoreData();
    }

    void dateAxisAndColours() {
        screen->cmboxDateVar->setCurrentIndex(screen->cmboxDateVar->findText("Day"));
        // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the
        // signal is emitted by hand to make the screen react.
        emit screen->cmboxDateVar->activated(screen->cmboxDateVar->currentIndex());
        QVERIFY(screen->T2Series()->xValues().dateTime);
        QCOMPARE(screen->T2Series()->xValue(2), 45003.0);
        screen->cmboxGroupingVar->setCurrentIndex(screen->cmboxGroupingVar->findText("Lot"));
        emit screen->cmboxGroupingVar->activated(screen->cmboxGroupingVar->currentIndex());
        // Points of the same group share a colour and different groups get different ones; indexes
        // 0 and 1 are in L1, index 2 in L2.
        QCOMPARE(screen->T2Series()->ownValueColor(0), screen->T2Series()->ownValueColor(1));   // L1, L1
        QVERIFY(screen->T2Series()->ownValueColor(0) != screen->T2Series()->ownValueColor(2));  // L2
        // The point text names the group, escaped, and the observation.
        const QString hint = screen->T2PointHint(2);
        // Index 2 is observation 3, so the hint carries its group, L2.
        QVERIFY2(hint.startsWith("Value=") && hint.contains("<br>Observation 3<br>Group: L2"), qPrintable(hint));
        for (QComboBox* box : {screen->cmboxDateVar, screen->cmboxGroupingVar}) {
            // Index 0 is the "(none)" entry; activating it returns the x axis to numbers and
            // removes the group colours.
            box->setCurrentIndex(0);
            emit box->activated(0);
        }
        QVERIFY(!screen->T2Series()->xValues().dateTime);
        // Neither the date axis nor the grouping may change the scores or the limits.
        compareChart("score");
    }

    void combosKeepTheirChoicesWhenTheDataChange() {
        // Only the current index is set here, without activated, so any change to the chart must
        // come from DataSetChanged.
        screen->cmboxGroupingVar->setCurrentIndex(screen->cmboxGroupingVar->findText("Lot"));
        screen->cmboxDateVar->setCurrentIndex(screen->cmboxDateVar->findText("Day"));
        screen->NeedsRefresh = true;
        // With NeedsRefresh set, DataSetChanged rebuilds the combos; the choices are kept by their
        // text.
        screen->DataSetChanged();
        QCOMPARE(screen->cmboxGroupingVar->currentText(), QString("Lot"));
        QCOMPARE(screen->cmboxDateVar->currentText(), QString("Day"));
        QCOMPARE(screen->cmboxBatchVar->count(), 2);  // "(none)" and the one String field
        // The date axis comes back after the refresh, so the refresh reads the date combo's
        // current choice.
        QVERIFY(screen->T2Series()->xValues().dateTime);
        for (QComboBox* box : {screen->cmboxDateVar, screen->cmboxGroupingVar}) {
            box->setCurrentIndex(0);
            emit box->activated(0);
        }
        compareChart("score");
    }

    // The viewer's OK writes an edited mean into the baseline, and the data are scored again.
    void viewerEditsRescore() {
        // Replaces the dual-list runner for QDialog. If the dialog is not the viewer, or EditMean
        // refuses the text, it is rejected and the baseline stays as it was.
        prompts->onDialog<QDialog>([](QDialog& d) {
            auto* viewer = qobject_cast<TfrmViewHist*>(&d);
            if (!viewer || !viewer->EditMean(0, "11.5")) return int(QDialog::Rejected);
            viewer->done(QDialog::Accepted);
            return viewer->result();
        });
        screen->actT2ViewHistory->trigger();
        // The typed 11.5 is stored exactly as the first variable's mean.
        QCOMPARE(screen->Baseline()->GetMean(0), 11.5);
        compareChart("score_edit");  // R's scores with every mean as the viewer shows it, A's as typed
        // Loading the file again undoes the edit for the cases that follow, and the dual-list
        // runner is installed again after that.
        loadBaseline("baseline.kpf");
        compareChart("score");
        installDialogRunner();
    }

    void selectAllSignalsStrictlyAbove() {
        // Point 0 is not a signal. The check against the oracle's list therefore shows that
        // SelectAllSignals replaces the selection rather than adding to it.
        select({0});
        screen->SelectAllSignals(screen->chT2EValues);
        TSelectNearestTool* tool = screen->ChartTool();
        std::vector<int> records;
        for (int i = 0; i < tool->SelectedCount(); ++i)
            records.push_back(screen->RecordNumbers()[size_t(tool->SelectedIndexAt(i))]);
        std::vector<int> expected;
        const auto signalLine = tagged("signals");
        // The first "signals" line holds the record numbers of the signals in chart order.
        for (double r : signalLine.at(0)) expected.push_back(int(r));
        QCOMPARE(records, expected);
        // The menu items are enabled from the current selection, so the menu is updated before
        // they are checked.
        screen->UpdateChartMenu(screen->chT2EValues);
        QVERIFY(screen->menuHideObservations->isEnabled());
        QVERIFY(screen->menuSelectAllSignals->isEnabled());
    }

    void automaticDecompositionInThePointText() {
        // With automatic decomposition on, the hint of a point above its limit names its largest
        // component.
        screen->cboxAutoDecomp->setChecked(true);
        const QString signal = screen->T2PointHint(3);  // record 4, a signal in A
        QVERIFY2(signal.contains("<br>Observation 4<br>Largest Component: T(<b>A</b>"), qPrintable(signal));
        QVERIFY2(!screen->T2PointHint(0).contains("Largest Component"), "no decomposition below the limit");
        screen->cboxAutoDecomp->setChecked(false);
        // Positions outside the 13 points, on either side, give an empty hint.
        QCOMPARE(screen->T2PointHint(-1), QString());
        QCOMPARE(screen->T2PointHint(99), QString());
    }

    void wizardWithoutSelectionOffersOneComponent() {
        // With nothing selected, the wizard can offer only a single component over all
        // observations.
        screen->ChartTool()->ClearSelection();
        bool checked = false;
        driveWizard = [&](TfrmDecompWiz& w) {
            checked = true;
            QVERIFY(!w.rbtnChartAll->isEnabled());
            QVERIFY(!w.rbtnPareto->isEnabled());
            QVERIFY(w.rbtnChartOne->isChecked());
            QVERIFY(!w.pnlChartOpts->isHidden());
            QCOMPARE(w.edAlphaLevel->text(), QString("0.05"));
            QCOMPARE(w.cboxChartVar->count(), 4);
            QVERIFY(w.cboxUnsquared->isEnabled());  // a version 4 file
            // The beep count is cleared here, so the one beep below comes from pressing Next with
            // no variable chosen.
            prompts->clear();
            w.btnNextDefault->click();
            QCOMPARE(w.Page(), TWizardPage::AllPoints);
            w.btnNextChartOpt->click();  // no variable: beep, stay
            QCOMPARE(prompts->beeps(), 1);
            QCOMPARE(w.Page(), TWizardPage::AllPoints);
            QSignalSpy help(main.get(), &TfrmMain::helpRequested);
            w.btnHelp->click();
            QCOMPARE(help.size(), 1);
            // The first argument of the help signal is the help identifier the wizard sends.
            QCOMPARE(help.front().front().toInt(), 540);
            // Rejecting adds no output tab, which is checked after the call.
            w.reject();
        };
        screen->bbtnT2EDecomposeClick();
        // Shows that the wizard was opened at all, so the checks inside the lambda did run.
        QVERIFY(checked);
        QCOMPARE(screen->pctrlT2ECharts->count(), 1);
    }

    void wizardToOneComponentReportConditioned() {
        driveWizard = [&](TfrmDecompWiz& w) {
            w.cboxChartVar->setCurrentIndex(w.cboxChartVar->findText("A"));
            driveDualList = [](TdlgDualList& dual) {
                // Every variable except the chosen A is offered.
                QCOMPARE(dual.UnselectedNames(), (QStringList{"B", "C", "D"}));
                // The second list becomes the conditioning variables, in the given order; the memo
                // and the report below keep C before B.
                dual.SetLists({"D"}, {"C", "B"});
            };
            w.btnSelConditional->click();
            QCOMPARE(w.lbChartCondVar->count(), 2);
            QVERIFY(!w.cboxUnsquared->isHidden());
            w.btnNextDefault->click();
            if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
                w.grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_wizard_allpoints.png");
            w.btnNextChartOpt->click();
            QCOMPARE(w.Page(), TWizardPage::Options);
            // Alpha text that is not a number keeps the wizard on the Options page and beeps.
            w.edAlphaLevel->setText("0.05x");
            w.btnOptionNext->click();
            QCOMPARE(w.Page(), TWizardPage::Options);
            QVERIFY(prompts->beeps() > 0);
            w.edAlphaLevel->setText("0.05");
            w.rbtnReport->setChecked(true);
            w.btnOptionNext->click();
            QCOMPARE(w.memoInfo->toPlainText(),
                     QString("Output a Component of All Observations\n\nOptions:\n    - T\u00B2 of A\n"
                             "    - conditional on:\n        C\n        B\n\nOutput type: Report\nAlpha level: 0.05"));
            if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
                w.grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_wizard.png");
            w.btnFinish->click();
        };
        prompts->clear();
        screen->bbtnT2EDecomposeClick();
        QCOMPARE(screen->pctrlT2ECharts->count(), 2);
        QCOMPARE(screen->pctrlT2ECharts->tabText(1), QString("Individual Component Analysis"));
        const std::vector<std::string>* report = screen->ReportOf(currentPage());
        QVERIFY(report);
        const auto comp = tagged("comp");
        // The report has nine lines besides the component rows: seven before them, since the rows
        // start at index 7, and two after.
        QCOMPARE(report->size(), comp.size() + 9);
        QCOMPARE((*report)[2], HtmlH3("Unconditional Variable: A"));
        QCOMPARE((*report)[3], HtmlH3("Conditional Variables: C,B"));
        const double limit = tagged("complimit")[0][0];
        for (size_t i = 0; i < comp.size(); ++i) {
            // The mark compares the oracle value with the oracle limit. For example, 5.2 above its
            // limit becomes "5.2000 **" with the English %.4f format.
            const std::string mark = comp[i][2] > limit ? " **" : "";
            const std::string row = "<tr><td align=\"center\" >" + std::to_string(int(comp[i][0])) +
                                    "</td><td align=\"center\" >" +
                                    Format("%.4f%s", {comp[i][2], mark}, FormatSettings::english()) + "</td></tr>";
            QCOMPARE((*report)[7 + i], row);
        }
        // The same report is also rendered into an HtmlViewer on the page.
        auto* viewer = currentPage()->findChild<HtmlViewer*>();
        QVERIFY(viewer && !viewer->toPlainText().isEmpty());
    }

    // Enter on each page presses its forward button, never Help nor Back: a partial
    // decomposition of record 4 as a chart, by the keyboard alone.
    void enterMovesTheWizardOn() {
        // Removes the earlier outputs, so the new page is tab 1.
        closeOutputs();
        select({3});  // record 4
        QSignalSpy help(main.get(), &TfrmMain::helpRequested);
        QList<int> pages;
        int result = -1;
        driveWizard = [&](TfrmDecompWiz& w) {
            for (int i = 0; i < 4; ++i) {
                // The page is recorded before each key press. Four presses go from Default through
                // OnePoint and Options to Preview, and the fourth one finishes the wizard.
                pages << int(w.Page());
                // The key goes where the focus is, or to the window when nothing has it.
                QWidget* focus = w.focusWidget();
                QTest::keyClick(focus ? focus : static_cast<QWidget*>(&w), Qt::Key_Return);
            }
            result = w.result();
        };
        screen->bbtnT2EDecomposeClick();
        QCOMPARE(pages, (QList<int>{int(TWizardPage::Default), int(TWizardPage::OnePoint), int(TWizardPage::Options),
                                    int(TWizardPage::Preview)}));
        QCOMPARE(result, int(QDialog::Accepted));
        // Return never reaches the Help button.
        QCOMPARE(help.size(), 0);
        QCOMPARE(screen->pctrlT2ECharts->tabText(1), QString("Decomposition of Obs 4"));
    }

    void decomposeSignalAsChartAndViewComponent() {
        // With a point selected, the wizard opens with the chart-all choice checked and moves on
        // to the OnePoint page.
        closeOutputs();
        select({3});  // record 4
        driveWizard = [&](TfrmDecompWiz& w) {
            QVERIFY(w.rbtnChartAll->isChecked());
            w.btnNextDefault->click();
            QCOMPARE(w.Page(), TWizardPage::OnePoint);
            w.rbtnComplete->setChecked(true);
            w.btnNextRepOpt->click();
            w.btnOptionNext->click();
            QCOMPARE(
                w.memoInfo->toPlainText().split('\n').mid(0, 4),
                (QStringList{"Output Decomposition for a Signal", "", "Options:", "    - Complete Decomposition"}));
            w.btnFinish->click();
        };
        screen->bbtnT2EDecomposeClick();
        QCOMPARE(screen->pctrlT2ECharts->tabText(1), QString("Decomposition of Obs 4"));
        kchart::ChartWidget* chart = screen->ChartOf(currentPage());
        QVERIFY(chart);
        const kchart::Chart& c = chart->chart();
        QCOMPARE(c.title.lines, QStringList{"Complete T\u00B2 Decomposition of Obs 4"});
        QCOMPARE(c.footer.lines.join("|"), QString("1=A, 2=B, 3=C, 4=D"));
        QCOMPARE(c.seriesCount(), 2);
        // With p = 4 variables there are 4 × 2^3 = 32 terms.
        QCOMPARE(c.series(0)->count(), 32);  // p 2^(p-1) terms
        // The bars, largest first, are R's terms of record 4.
        std::vector<double> bars;
        for (const auto& term : tagged("decomp4")) bars.push_back(term[0]);
        // Sorted in descending order to match the chart, which draws the largest bar first.
        std::sort(bars.rbegin(), bars.rend());
        QCOMPARE(c.series(0)->count(), int(bars.size()));
        for (int i = 0; i < c.series(0)->count(); ++i)
            QVERIFY2(nearRel(c.series(0)->yValue(i), bars[size_t(i)], 1e-9), qPrintable(QString::number(i)));
        TSelectNearestTool* tool = FindSelectNearestTool(c);
        auto* info = dynamic_cast<TDecompositionChartInfo*>(tool->Info.get());
        // The chart's select tool carries all 32 components as its info.
        QVERIFY(info && info->Components.size() == 32u);
        if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
            screen->grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_decomposition.png");
        // The bar of A conditioned on B and C: "T(1.2,3)", re-plotted over all observations.
        int bar = -1;
        for (int i = 0; i < c.series(0)->count(); ++i)
            if (c.series(0)->label(i) == "T(1.2,3)") bar = i;
        QVERIFY(bar >= 0);
        // The bar's text names its variables; the component chart's text its observation.
        tool->Series = c.series(0);
        // Setting the tool's series and nearest index, then calling OnGetText directly, gives the
        // text that hovering over the bar would show.
        tool->NearestIndex = bar;
        QString barText;
        tool->OnGetText(*tool, barText);
        // The text shows variable names in place of the footer's numbers.
        QVERIFY2(barText.startsWith("Component: T(A.B,C)<br>Value="), qPrintable(barText));
        // The selected bar enables both component views, since this version 4 baseline allows the
        // unsquared one.
        tool->AddSelection(c.series(0), bar);
        screen->UpdateDecomposeMenu(chart);
        QVERIFY(screen->menuViewComponent->isEnabled());
        QVERIFY(screen->menuViewComponentUnsquared->isEnabled());
        // The squared view opens a new tab with a T² series of this component over every
        // observation.
        screen->ViewComponent(chart, true);
        kchart::ChartWidget* comp = screen->ChartOf(currentPage());
        QCOMPARE(comp->chart().title.lines, QStringList{"Component Analysis of A"});
        QCOMPARE(comp->chart().footer.lines, QStringList{"Conditioned on B,C"});
        auto* series = dynamic_cast<TTSquareSeries*>(comp->chart().series(0));
        QVERIFY(series);
        const auto expected = tagged("comp");
        QCOMPARE(series->count(), int(expected.size()));
        QVERIFY(nearRel(series->ControlLimit, tagged("complimit")[0][0], 3e-5));
        const QString pointText = screen->ComponentPointHint(series, 2);
        QVERIFY2(pointText.startsWith("Value=") && pointText.contains("<br>Observation 4"), qPrintable(pointText));
        for (int i = 0; i < series->count(); ++i) {
            QCOMPARE(series->label(i), QString::number(int(expected[size_t(i)][0])));
            QVERIFY(nearRel(series->yValue(i), expected[size_t(i)][2], 1e-9));
        }
        // The unsquared one: the regression residual of A on B and C.
        screen->pctrlT2ECharts->setCurrentIndex(1);
        screen->ViewComponent(chart, false);
        auto* unsq = dynamic_cast<TUnsquaredSeries*>(screen->ChartOf(currentPage())->chart().series(0));
        QVERIFY(unsq);
        const auto residuals = tagged("unsq");
        for (int i = 0; i < unsq->count(); ++i) QVERIFY(nearRel(unsq->yValue(i), residuals[size_t(i)][2], 1e-9));
        QVERIFY(screen->CanPrint());
        const size_t pages = window->Worklog().size();
        // Adds exactly one worklog page for what is shown.
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        QCOMPARE(window->Worklog().back().Title, std::string("T\xB2 Analysis"));
        if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
            screen->grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_component.png");
    }

    void decomposeReportMarksAndDoubleClick() {
        closeOutputs();
        select({3});
        // With the first argument false the output is a report; with it true, as used later, the
        // output is a chart.
        screen->DecomposeSignal(false, false, false);
        const std::vector<std::string>* report = screen->ReportOf(currentPage());
        QVERIFY(report);
        QCOMPARE((*report)[1], HtmlH1("Decomposition of Observation"));
        QCOMPARE((*report)[2], HtmlH3("Observation 4"));
        // 32 term rows and 7 other lines.
        QCOMPARE(report->size(), size_t(32 + 7));
        // Every term's value and limit against R's, both lists in order of value, to the four
        // places shown, and the mark exactly where R's value exceeds R's limit.
        static const QRegularExpression row(R"(^<tr><td >T\([^<]*\)</td><td align="center" >(-?[0-9]+\.[0-9]{4})( \*\*)?</td>)"
                                            R"(<td align="center" >(-?[0-9]+\.[0-9]{4})</td></tr>$)");
        // Lines that do not match the row pattern, such as headings, are left out, so only term
        // rows are collected.
        std::vector<std::tuple<double, double, bool>> shown;
        for (const std::string& line : *report)
            if (const auto m = row.match(QString::fromStdString(line)); m.hasMatch())
                shown.emplace_back(m.captured(1).toDouble(), m.captured(3).toDouble(), m.capturedLength(2) > 0);
        auto terms = tagged("decomp4");
        QCOMPARE(shown.size(), terms.size());
        // Both lists are sorted in ascending order, with tuples compared by value first, so row i
        // is paired by value rather than by report order.
        std::sort(shown.begin(), shown.end());
        std::sort(terms.begin(), terms.end());
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto& [value, limit, mark] = shown[i];
            // The shown numbers are rounded to four places, so half a unit in the fourth place,
            // plus a little slack, is allowed. For example, 3.14159 is shown as 3.1416, a
            // difference of 0.00001.
            QVERIFY2(std::fabs(value - terms[i][0]) <= 0.50001e-4 && std::fabs(limit - terms[i][1]) <= 0.50001e-4,
                     qPrintable(QString::number(i)));
            // The mark must follow the oracle's full-precision comparison, not the rounded
            // numbers.
            QCOMPARE(mark, terms[i][0] > terms[i][1]);
        }
        // Double-click on a signal: its partial decomposition, significant terms only.
        screen->pctrlT2ECharts->setCurrentIndex(0);
        // Record 4 is still selected, so the double-click adds a third tab with its partial
        // decomposition.
        screen->ChartDoubleClicked();
        QCOMPARE(screen->pctrlT2ECharts->count(), 3);
        const kchart::Chart& c = screen->ChartOf(currentPage())->chart();
        QCOMPARE(c.title.lines, QStringList{"Partial T\u00B2 Decomposition of Obs 4"});
        // Only significant terms are kept, so every bar reaches at least its own limit in series
        // 1.
        for (int i = 0; i < c.series(0)->count(); ++i) QVERIFY(c.series(0)->yValue(i) >= c.series(1)->yValue(i));
        // Below its limit: nothing.
        screen->pctrlT2ECharts->setCurrentIndex(0);
        select({0});
        // Point 0 is below its limit, so no tab is added and the count stays at 3.
        screen->ChartDoubleClicked();
        QCOMPARE(screen->pctrlT2ECharts->count(), 3);
        closeOutputs();
    }

    // A failing output: its half-built page goes, the message reaches the user, and the data
    // set, cursor and hourglass are back.
    void failedOutputLeavesNoPage() {
        prompts->clear();
        const int pages = screen->pctrlT2ECharts->count();
        // The cursor is moved to record 2 first, so the check below shows that it is put back
        // after the failure.
        window->sdsMain().GotoRecordNumber(2);
        screen->ComponentForAllObservations(true, true, {"B"}, "Nope");
        // The page that was begun is removed, so the tab count is what it was before.
        QCOMPARE(screen->pctrlT2ECharts->count(), pages);
        QCOMPARE(prompts->messages(), QStringList{"Field 'Nope' not found."});
        QVERIFY(!window->sdsMain().ControlsDisabled());
        QVERIFY(!BusyGuard::isBusy());
        QCOMPARE(window->sdsMain().RecNo(), 2);
    }

    void paretoOfSelectedSignals() {
        screen->SelectAllSignals(screen->chT2EValues);
        // Adds a point that is not a signal; the analysis leaves it out.
        screen->ChartTool()->AddSelection(screen->T2Series(), 0);  // not a signal: skipped
        screen->ParetoAnalysis(true);
        const kchart::Chart& c = screen->ChartOf(currentPage())->chart();
        QCOMPARE(c.title.lines, QStringList{"Pareto Analysis of Observations"});
        QVERIFY(c.series(0)->count() > 0);
        // The Pareto bars are in non-increasing order.
        for (int i = 1; i < c.series(0)->count(); ++i) QVERIFY(c.series(0)->yValue(i - 1) >= c.series(0)->yValue(i));
        screen->pctrlT2ECharts->setCurrentIndex(0);
        // Position 7 is record 9, because record 6 has no point: positions 0 to 4 are records 1 to
        // 5, then 7, 8 and 9.
        select({7});  // record 9 alone
        // With false the output is a report; with true it is a chart.
        screen->ParetoAnalysis(false);
        const std::vector<std::string>* report = screen->ReportOf(currentPage());
        QVERIFY(report);
        QCOMPARE((*report)[1], HtmlH1("Pareto Analysis"));
        screen->pctrlT2ECharts->setCurrentIndex(0);
        screen->ParetoAnalysis(true);
        QCOMPARE(screen->ChartOf(currentPage())->chart().title.lines, QStringList{"Pareto Analysis of Observation 9"});
        closeOutputs();
    }

    void exportsObsValuesAndLimits() {
        std::vector<std::vector<double>> rows;
        QStringList names;
        // Built from the current exporter before it is replaced below, so that the exporter can be
        // put back when this case ends.
        const test::RestoreOnExit exporter(TfrmT2Phase2::DataExporter());
        // The replacement collects the field names and every row of the exported table in place of
        // writing them out.
        TfrmT2Phase2::DataExporter() = [&](QWidget*, TStatDataSet& table, const std::vector<int32_t>&) {
            for (int f = 0; f < table.FieldCount(); ++f) names << QString::fromStdString(table.Field(f).FieldName());
            for (table.First(); !table.Eof(); table.Next())
                rows.push_back({table.Field(0).AsFloat(), table.Field(1).AsFloat(), table.Field(2).AsFloat()});
        };
        QVERIFY(screen->actT2ExportValues->isEnabled());
        screen->actT2ExportValues->trigger();
        QCOMPARE(names, (QStringList{"Obs", "T2Value", "CriticalValue"}));
        // Each record's score and limit as R has them.
        const auto expected = tagged("score");
        QCOMPARE(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // The observation column holds the record numbers exactly as the oracle has them.
            QCOMPARE(rows[i][0], expected[i][0]);
            QVERIFY2(nearRel(rows[i][1], expected[i][2], 1e-9), qPrintable(QString::number(i)));
            QVERIFY2(nearRel(rows[i][2], expected[i][3], 3e-5), qPrintable(QString::number(i)));
        }
    }

    void batchBaselineCentresOnLots() {
        // A batch baseline: the data are centred on each lot's mean instead of the baseline means.
        loadBaseline("batch.kpf");
        QVERIFY(screen->cmboxBatchVar->isEnabled());
        // Lot is chosen for the batch variable without being picked by hand.
        QCOMPARE(screen->cmboxBatchVar->currentText(), QString("Lot"));
        // Removing the mean effect is disabled while a batch baseline is loaded.
        QVERIFY(!screen->actT2RemoveMeanEffect->isEnabled());
        compareChart("score_batch");
        // One of the 13 records has no batch mean, so 12 are scored.
        QCOMPARE(status(), QString("12 Row(s), 1 without batch mean"));
        // "(none)": no chart until a batch variable is chosen.
        screen->cmboxBatchVar->setCurrentIndex(0);
        emit screen->cmboxBatchVar->activated(0);
        // With "(none)" there is neither a T² series nor any series on the chart.
        QVERIFY(!screen->T2Series());
        QCOMPARE(screen->chT2EValues->chart().seriesCount(), 0);
    }

    void meanEffectAndSubModel() {
        // Loading a plain baseline again enables the mean-effect action once more.
        loadBaseline("baseline.kpf");
        compareChart("score");
        QVERIFY(screen->actT2RemoveMeanEffect->isEnabled());
        screen->actT2RemoveMeanEffect->trigger();
        const auto means = tagged("means")[0];
        // The new means must match the oracle's means of the new data to 1e-12.
        for (int j = 0; j < 4; ++j) QVERIFY(nearRel(screen->Baseline()->GetMean(j), means[size_t(j)], 1e-12));
        compareChart("score_me");
        // isVisibleTo checks the label against the screen, whatever the state of the top-level
        // window.
        QVERIFY(screen->lblModified->isVisibleTo(screen));

        // Loading the file again clears the modified mark.
        loadBaseline("baseline.kpf");
        QVERIFY(!screen->lblModified->isVisibleTo(screen));
        prompts->clear();
        driveDualList = [](TdlgDualList& dual) {
            QCOMPARE(dual.windowTitle(), QString("Variables Selection for Baseline Sub-Model"));
            // Only A is selected, so the screen refuses the sub-model and keeps all four
            // variables.
            dual.SetLists({"B", "C", "D"}, {"A"});
        };
        screen->actT2SelectSubModel->trigger();
        QCOMPARE(prompts->messages(), QStringList{"You must specify at least 2 variables to use in the sub-model."});
        QCOMPARE(screen->Baseline()->GetVariableCount(), 4);
        driveDualList = [](TdlgDualList& dual) { dual.SetLists({"B", "D"}, {"A", "C"}); };
        screen->actT2SelectSubModel->trigger();
        // The sub-model keeps the selected variables in the order given.
        QCOMPARE(screen->Baseline()->VariableNames, (TStringList{"A", "C"}));
        compareChart("score_sub");
        QVERIFY(screen->lblModified->isVisibleTo(screen));
    }

    void hidingAnObservationRescores() {
        loadBaseline("baseline.kpf");
        select({3});  // record 4
        // Hiding takes out record 4, so position 3 now holds record 5. The later cases run with
        // this record hidden.
        screen->HideObservations(screen->chT2EValues);
        QCOMPARE(screen->T2Series()->count(), 12);
        QCOMPARE(screen->RecordNumbers()[3], 5);
        QCOMPARE(status(), QString("12 Row(s)"));
        if (qEnvironmentVariableIsSet("KORB_SHOT_DIR"))
            screen->grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/t2phase2_main.png");
    }

    // A version 2 file whose names are not fields: the warning, the wizard refused, then the
    // mapping dialog links its variables to fields and the data are scored; no unsquared terms.
    void unmappedOldBaselineWarnsAndMaps() {
        prompts->clear();
        // This older file's alpha is 0.01, so setting the option to 0.01 means no alpha question
        // comes.
        window->Options().EvalAlphaLev = 0.01;  // the file's alpha: no question
        const QString path = dir.filePath("v2_3vars.kpf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/t2/v2_3vars.kpf", path));
        prompts->answerFile(path);
        screen->afneBaselineButton->click();
        const QString notValid =
            "The selected Historical Parameter file is not valid for the current data set. Select "
            "a new file or map the data variables to those in the Historical Parameter file.";
        QCOMPARE(prompts->messages(), QStringList{notValid});
        // The same warning becomes the chart title, and no points are drawn.
        QCOMPARE(screen->chT2EValues->chart().title.lines, QStringList{notValid});
        QCOMPARE(screen->chT2EValues->chart().seriesCount(), 0);
        screen->bbtnT2EDecomposeClick();
        // The wizard is refused with a second message, an Information one.
        QCOMPARE(prompts->messages().size(), 2);
        QCOMPARE(prompts->requests().back().msgKind, MsgKind::Information);

        prompts->onDialog<QDialog>([](QDialog& d) {
            auto* map = qobject_cast<TfrmHistMap*>(&d);
            if (!map) return int(QDialog::Rejected);
            for (size_t i = 0; i < map->Items.size(); ++i)
                map->Items[i].DataIndex = IndexOfName(map->DataNames, std::string(1, char('A' + i)));
            map->done(QDialog::Accepted);
            return map->result();
        });
        prompts->clear();
        screen->actT2MapHistory->trigger();
        // After the mapping the baseline's variables match fields A, B and C.
        QCOMPARE(screen->Baseline()->MatchingNames, (TStringList{"A", "B", "C"}));
        // Its made-up covariance scores whatever it scores; the records are there, no box.
        QVERIFY(screen->T2Series());
        QCOMPARE(screen->T2Series()->count(), 12);  // record 4 was hidden above, 6 holds nothing
        QVERIFY(prompts->messages().isEmpty());
        select({3});
        driveWizard = [](TfrmDecompWiz& w) {
            QVERIFY(!w.cboxUnsquared->isEnabled());  // no SSCP matrix in a version 2 file
            w.reject();
        };
        screen->bbtnT2EDecomposeClick();
        // A chart decomposition of record 4, made without the wizard.
        screen->DecomposeSignal(true, false, false);
        kchart::ChartWidget* chart = screen->ChartOf(currentPage());
        QVERIFY(chart && chart != screen->chT2EValues);
        TSelectNearestTool* tool = FindSelectNearestTool(chart->chart());
        kchart::Series* bars = chart->chart().series(0);
        // The first label with a '.' is a conditional term such as "T(1.2,3)".
        for (int i = 0; i < bars->count(); ++i)
            if (bars->label(i).contains('.')) {
                tool->AddSelection(bars, i);
                break;
            }
        screen->UpdateDecomposeMenu(chart);
        QVERIFY(screen->menuViewComponent->isEnabled());
        // The squared view of the component is offered; the unsquared one is not.
        QVERIFY(!screen->menuViewComponentUnsquared->isEnabled());
        closeOutputs();
    }

    // A baseline of A and B where B copies A (every covariance 1): it cannot be inverted, so the
    // scoring fails; the main chart stays empty, the matrix's message reaches the user as the
    // default handler shows it, and the data set is usable again.
    void failedScoringLeavesAnEmptyChart() {
        TMvBaseline flat;
        flat.LoadFromFile((kDir + "baseline.kpf").toStdString());
        // The higher index is removed first, so D's position 3 still holds D. Removing C at 2
        // first would move D to position 2.
        RemoveBaselineVariable(flat, 3);
        RemoveBaselineVariable(flat, 2);
        QCOMPARE(flat.MatchingNames, (TStringList{"A", "B"}));
        // Every entry is 1, so the determinant is 1·1 − 1·1 = 0 and the matrix cannot be inverted.
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j) flat.Covariance->SetValue(i, j, 1.0);
        const QString path = dir.filePath("flat.kpf");
        flat.SaveToFile(path.toStdString());
        prompts->clear();
        window->Options().EvalAlphaLev = flat.Alpha;  // no alpha question
        // The cursor is moved to record 2 before the load, so the check below shows that the
        // failure puts it back.
        window->sdsMain().GotoRecordNumber(2);
        prompts->answerFile(path);
        screen->afneBaselineButton->click();
        QCOMPARE(prompts->messages(), QStringList{"Singular Matrix."});
        // The matrix error reaches the user as an Error message, not as the Information kind used
        // for the warnings.
        QCOMPARE(prompts->requests().back().msgKind, MsgKind::Error);
        QVERIFY(!screen->T2Series());
        QCOMPARE(screen->chT2EValues->chart().seriesCount(), 0);
        QVERIFY(!window->sdsMain().ControlsDisabled());
        QVERIFY(!BusyGuard::isBusy());
        QCOMPARE(window->sdsMain().RecNo(), 2);
    }

    void cleanupTestCase() {
        // The pointer is cleared because main owns the window that is destroyed next.
        window = nullptr;
        main.reset();
        // The prompter seam is released only after the main window, which may still prompt while
        // it closes, is gone.
        seam.reset();
    }
};

}  // namespace korb

// QTEST_MAIN creates the application and runs the slots in order. The moc file is included because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(korb::T2Phase2ScreenTest)
#include "T2Phase2Screen_test.moc"
