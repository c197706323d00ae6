// Screen 5 end to end, offscreen in the real main window: tests/data/multivariate/pca.kbf (the
// rows of the frozen R case "five" with one incomplete record added and a text field "Lot") is
// opened, "Principal Components" picked from View > Screen and driven through its own controls.
// Eigenvalues, chart values, plot extents and exported scores are checked against the R tables
// (scripts/oracles/pca_oracle.R), the grid and the report against golden texts; then the
// covariance source, a baseline file with its variable mapping, hostile selections and the
// worklog page.
#include "CNumber.h"
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "ScopedPrompter.h"
#include "charts/ChartPls.h"
#include "charts/ChkList.h"
#include "charts/SpinGraph.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uMapHVar.h"
#include "multivariate/uPrComp.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/ScriptedPrompter.h"
#include "platform/ui/StringGrid.h"
#include "shell/uDataDialogs.h"
#include "shell/uDualLst.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uOptions.h"
#include "shell/uScreenRegistry.h"
#include "shell/uVarGroupSelect.h"
#include "shell/uVwPlot.h"
#include "ReportCells.h"

namespace korb {

namespace {

// One source of a frozen R case: eigenvalues, loadings (rows = variables), scores, limits.
struct RSource {
    // Per component, values holds the eigenvalue and ucl the control limit. extent holds the
    // ellipse's half-axes, indexed by plot axis. vectors holds one row per variable with one
    // column per component, read as vectors[v][k]. scores holds one row per used record, read as
    // scores[row][k].
    std::vector<double> values, ucl, extent;
    std::vector<std::vector<double>> vectors, scores;
};

// Reads a line-oriented case file. The first word of each line is a tag, and every following word
// is parsed as a number. A "source NAME" line selects or creates the entry that later lines fill.
// Lines before the first source line are skipped. A repeated values, ucl or extent line overwrites
// the earlier one, while vector and score lines append rows in file order.
std::map<std::string, RSource> readCase(const char* name) {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/pca/" + name + ".txt");
    std::map<std::string, RSource> out;
    RSource* src = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        std::vector<double> v;
        // The source line's name is parsed here too, but v is only stored under the numeric tags,
        // so that value is never used.
        for (std::string w; ls >> w;) v.push_back(korb::test::CStrtod(w.c_str(), nullptr));
        if (tag == "source") {
            // The line is read again from the start so the second word can be taken whole as the
            // source name; the first extraction into s just skips the tag.
            std::istringstream again(line);
            std::string s;
            again >> s >> s;
            // operator[] reuses an existing entry if the same source name appears twice. The
            // pointer stays valid as more sources are inserted, because std::map never moves its
            // nodes.
            src = &out[s];
        } else if (!src) {
            // Data lines that come before any source line have no entry to fill and are dropped.
            continue;
        } else if (tag == "values") src->values = v;
        else if (tag == "ucl") src->ucl = v;
        else if (tag == "extent") src->extent = v;
        else if (tag == "vector") src->vectors.push_back(v);
        else if (tag == "score") src->scores.push_back(v);
    }
    return out;
}

QString goldenText(const char* name) {
    // KORB_TEST_DATA is a string literal here, joined to the folder by literal concatenation.
    QFile f(QStringLiteral(KORB_TEST_DATA "/multivariate/pca/") + QString::fromLatin1(name));
    // An unreadable golden file yields a fixed text, so the QCOMPARE that uses it fails with a
    // visible difference instead of comparing against an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("missing golden file");
}

// The tolerance is relative when |b| exceeds 1 and absolute otherwise. For example, with tol 1e-8,
// b = 2.7 allows a difference of 2.7e-8, while b = 0.01 allows 1e-8.
bool near(double a, double b, double tol = 1e-8) { return std::fabs(a - b) <= tol * std::max(1.0, std::fabs(b)); }

// The sign that makes the program's component k agree with R's (by the largest R loading).
double signOf(const TZelMatrix& eigen, const RSource& r, int k) {
    // Eigenvectors are only defined up to sign, so one reference variable is picked: the one with
    // the largest |R loading| on component k, with ties keeping the lower index.
    size_t big = 0;
    for (size_t v = 1; v < r.vectors.size(); ++v)
        if (std::fabs(r.vectors[v][size_t(k)]) > std::fabs(r.vectors[big][size_t(k)])) big = v;
    // Row 0 of the program's matrix holds the eigenvalues (it is compared with r.values
    // elsewhere), so variable big sits at row big+1. The result is -1 only when the two loadings
    // have opposite signs; a zero product gives +1.
    return eigen.GetValue(int32_t(big) + 1, k) * r.vectors[big][size_t(k)] < 0 ? -1.0 : 1.0;
}

}  // namespace

// QtTest runs the private slots in declaration order, and all of them share one main window and
// one screen. Later slots rely on what earlier ones left behind, such as the computed components,
// the selected variables, the checked list and the options.
class PrCompScreenTest : public QObject {
    Q_OBJECT

    // The program's hooks this fixture points elsewhere, put back when it ends.
    test::RestoreOnExit<TfrmPrincipalComp::TScoreExporter> scoreExporter{TfrmPrincipalComp::ScoreExporter()};
    // The spin plot factory is replaced in initTestCase and put back when this object is
    // destroyed.
    test::RestoreOnExit<TSpinPlotView> spinPlot{SpinPlotView()};
    // The scripted prompter records every message box and supplies scripted answers. seam keeps it
    // installed for the lifetime of the test object.
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    // The data and baseline files are copied into this temporary folder, so whatever the program
    // writes never reaches the shared test data.
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> main;
    TfrmKorbForm* window = nullptr;
    TfrmPrincipalComp* screen = nullptr;
    // What the modal dialogs do: each one shown is handed to this and answered with its result.
    std::function<int(QDialog&)> dialogs;
    // Records the object name of every dialog shown, whether or not a handler answered it.
    QStringList dialogsShown;
    // Replaced by the exporter hook on every Save, so it always holds the latest exported scores.
    std::unique_ptr<TStatDataSet> exported;
    // Starts as true so that reading false afterwards proves the hook actually saw the dataset.
    bool exportedShowsRecordNumber = true;

    template <class T>
    T* control(const char* name) {
        // The lookup is by object name among the screen's descendants. A missing control aborts
        // the whole run with qFatal, since no later step could work without it.
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    void click(const char* name) { control<QPushButton>(name)->click(); }
    // Unchecks everything through the screen's own button first, so the rows (0-based component
    // indices) are exactly the checked set; check({}) leaves nothing checked.
    void check(std::initializer_list<int> rows) {
        click("bbtnUnCheckAll");
        for (int r : rows) control<TCheckList>("clbPCAList")->setChecked(r, true);
    }
    // Select Variables through the two-list dialog, answered with this choice.
    void selectVariables(const QStringList& chosen) {
        // The handler is kept in dialogs after this call returns, so chosen is captured by value.
        // It also stays installed, answering later dialogs until dialogs is reassigned.
        dialogs = [chosen](QDialog& d) {
            auto& dual = dynamic_cast<TdlgDualList&>(d);
            // The unselected side becomes every name the dialog offers minus the chosen ones,
            // keeping the dialog's order, while the selected side takes the order given. For
            // example, {"c","b"} lists c before b.
            QStringList rest = dual.UnselectedNames() + dual.SelectedNames();
            for (const QString& c : chosen) rest.removeAll(c);
            dual.SetLists(rest, chosen);
            return int(QDialog::Accepted);
        };
        click("btnPCASelVariables");
    }
    QStringList listed() {
        QStringList names;
        auto* list = control<QListWidget>("lbVariables");
        for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
        return names;
    }
    QString report() {
        std::string s;
        // Each report line ends with a newline, including the last one, which matches how the
        // golden report file is compared.
        for (const auto& l : screen->ReportLines()) s += l + "\n";
        return QString::fromStdString(s);
    }
    // Status panel 5 is the one the screen writes its status text to.
    QString status() { return main->StatusPanel(5)->property("text").toString(); }

private slots:
    void initTestCase() {
        // The screens and chart classes are registered before the main window is built, so View >
        // Screen can offer this screen.
        RegisterShellScreens();
        RegisterPrincipalCompScreen();
        RegisterChartPlsClasses();
        // Makes the screen build a TSpinGraph, so SpinGraph() and the plot viewer can be read as
        // that type.
        SpinPlotView().Create = [](QWidget* parent) -> QWidget* { return new TSpinGraph(parent); };
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        // Every modal dialog lands here. Its name is logged, then it is answered by the current
        // dialogs handler, or with Rejected when none is set.
        prompts->onDialog<QDialog>([this](QDialog& d) {
            dialogsShown << d.objectName();
            return dialogs ? dialogs(d) : int(QDialog::Rejected);
        });
        // Replaces the export dialog. The scores dataset is closed and its store is moved into a
        // fresh dataset that the tests can reopen, after recording whether the program had
        // switched the record number on.
        TfrmPrincipalComp::ScoreExporter() = [this](QWidget*, TStatDataSet& scores) {
            // Keep what the export dialog would have been shown.
            exportedShowsRecordNumber = scores.ShowRecordNumber();
            scores.Close();
            exported = std::make_unique<TStatDataSet>();
            exported->SetShowRecordNumber(false);
            TStatDataSet::ExchangeDataStores(*exported, scores);
        };
        const QString path = dir.filePath("pca.kbf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/multivariate/pca.kbf", path));
        // Makes the copy readable and writable by its owner, whatever permissions the source file
        // had.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QFile::copy(KORB_TEST_DATA "/multivariate/pca_baseline.kpf", dir.filePath("base.kpf")));
        main = std::make_unique<TfrmMain>();
        main->resize(1100, 800);
        main->show();
        // Opening the file must yield exactly one data window; all later steps act on that window.
        main->OpenFile(path, 1);
        QCOMPARE(main->DataWindows().size(), 1);
        window = main->DataWindows().last();
        window->Options().PCAAlpha = 0.05;  // the alpha of the R tables
        // The numbered action opens screen 5, which then becomes the window's current screen.
        main->findChild<QAction*>("dxlViewScreens5")->trigger();
        screen = qobject_cast<TfrmPrincipalComp*>(window->CurrentScreen());
        QVERIFY(screen);
    }

    void listsAndExtendedMessage() {
        // Only the five numeric fields are offered as variables, while the text field Lot appears
        // only as a colour choice next to "(none)".
        QCOMPARE(listed(), (QStringList{"a", "b", "c", "d", "e"}));
        auto* colours = control<QComboBox>("cmboxColorField");
        QCOMPARE(colours->count(), 2);
        QCOMPARE(colours->itemText(0), QString("(none)"));
        QCOMPARE(colours->itemText(1), QString("Lot"));
        QCOMPARE(control<QLabel>("lblVariables")->text(), QString("Selected Variables (Count=5):"));
        QCOMPARE(window->ExtendedMessage(), QString("Correlation matrix  "));
        // With no baseline loaded, the Map History label starts disabled.
        QVERIFY(!control<QLabel>("lblMapHistory")->isEnabled());
    }

    void calculateMatchesRAndGoldenTexts() {
        prompts->clear();
        click("btnExecute");
        // A clean Calculate shows no message box at all.
        QVERIFY(prompts->messages().isEmpty());
        const TZelMatrix* eigen = screen->EigenResult();
        QVERIFY(eigen);
        const RSource r = readCase("five")["correlation"];
        // Eigenvalues are compared with R to 1e-10, and in order, so the components come out
        // largest first.
        for (int k = 0; k < 5; ++k) QVERIFY2(near(eigen->GetValue(0, k), r.values[size_t(k)], 1e-10), qPrintable(QString::number(k)));

        auto* grid = control<StringGrid>("sgrdPCAEigen");
        QVERIFY(!grid->isHidden());
        // Row 0 and the columns are headings. Rows 1–5 are components, with column 1 the
        // eigenvalue, columns 2 and 3 the percent and running percent, and columns 4–8 the
        // loadings on a..e.
        QCOMPARE(grid->columnCount(), 9);
        QCOMPARE(grid->rowCount(), 6);
        QStringList rows;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c) cells << grid->cell(c, row);
            rows << cells.join('\t');
        }
        // Every number of the grid is R's, rounded to the places shown: eigenvalue, its share of the
        // total and the running share, then the component's loadings on a..e.
        double total = 0, running = 0;
        // For a correlation matrix the eigenvalues sum to the trace, which is 5. The first
        // component's 2.70 (as shown in the check list) is therefore about 54% of the total.
        for (double v : r.values) total += v;
        for (int k = 0; k < 5; ++k) {
            const int row = k + 1;
            running += r.values[size_t(k)];
            QVERIFY(test::showsRounded(grid->cell(1, row), r.values[size_t(k)]));
            QVERIFY(test::showsRounded(grid->cell(2, row), 100 * r.values[size_t(k)] / total));
            QVERIFY(test::showsRounded(grid->cell(3, row), 100 * running / total));
            // R's loadings are flipped per component to the program's orientation before their
            // rounded text is compared.
            const double sign = signOf(*eigen, r, k);
            for (int v = 0; v < 5; ++v) QVERIFY(test::showsRounded(grid->cell(4 + v, row), sign * r.vectors[size_t(v)][size_t(k)]));
        }
        // The frozen grid holds the layout: headings, column order, places and blanks; its numbers
        // are R's, checked above.
        QCOMPARE(rows.join('\n') + '\n', goldenText("grid_correlation.txt"));
        // Cell colours and alignment are pinned here, because the golden text only holds the
        // cells' text.
        QCOMPARE(grid->item(2, 3)->background().color(), QColor(0xFF, 0xFB, 0xF0));
        QCOMPARE(grid->item(2, 4)->background().color(), grid->item(0, 2)->background().color());
        QCOMPARE(grid->item(3, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        // The report's numbers are R's: the eigenvalue table, and each component's loadings named
        // by variable, largest first.
        const QString html = report();
        // The running sum is reset, since the report's table is checked from the first component
        // again.
        running = 0;
        for (int k = 0; k < 5; ++k) {
            running += r.values[size_t(k)];
            // The eigenvalue row is found by its component number followed by a right-aligned
            // cell. Its cells are the number, eigenvalue, percent, running percent and the percent
            // remaining (100 minus the running percent).
            const QStringList cells = test::reportRowCells(html, QString(">%1</td><td align=\"right\" >").arg(k + 1));
            QCOMPARE(cells.size(), 5);
            QVERIFY(test::showsRounded(cells[1], r.values[size_t(k)]));
            QVERIFY(test::showsRounded(cells[2], 100 * r.values[size_t(k)] / total));
            QVERIFY(test::showsRounded(cells[3], 100 * running / total));
            QVERIFY(test::showsRounded(cells[4], 100 - 100 * running / total));
            // The loadings row is found by its number followed by a centred cell, giving 11 cells:
            // the number, then five name and value pairs.
            const QStringList loadings = test::reportRowCells(html, QString(">%1</td><td align=\"center\" >").arg(k + 1));
            QCOMPARE(loadings.size(), 11);
            const double sign = signOf(*eigen, r, k);
            // Starts above any possible loading magnitude, so the first variable always passes.
            // Every later |loading| must then be no larger than the one before it.
            double previous = 2;
            for (int j = 0; j < 5; ++j) {
                // The variable's index comes from the first letter of its name, so "d" gives 3.
                const int v = loadings[1 + 2 * j].at(0).toLatin1() - 'a';
                QVERIFY(v >= 0 && v < 5);
                QVERIFY(test::showsRounded(loadings[2 + 2 * j], sign * r.vectors[size_t(v)][size_t(k)]));
                QVERIFY(std::fabs(r.vectors[size_t(v)][size_t(k)]) <= previous);
                previous = std::fabs(r.vectors[size_t(v)][size_t(k)]);
            }
        }
        // The frozen report holds the layout (tables, headings, texts); its numbers are checked above.
        QCOMPARE(html, goldenText("report_correlation.html"));
        auto* list = control<TCheckList>("clbPCAList");
        QCOMPARE(list->count(), 5);
        QCOMPARE(list->item(0)->text(), QString("PCA 1 (2.70)"));

        // Double-clicking the grid's fifth component row checks list item 4; check({}) then clears
        // it again.
        screen->sgrdPCAEigenDblClick(5);
        QVERIFY(list->isChecked(4));
        check({});
        QVERIFY(!list->isChecked(4));
    }

    void gridClickStatus() {
        // The frame's status text is the last status panel of the main window.
        screen->sgrdPCAEigenClickCell(2, 6);
        QCOMPARE(status(), QString("Max/Min Ratio: 2.61, Loaded on variable: d"));
        // Clicking a heading cell leaves the status text empty.
        screen->sgrdPCAEigenClickCell(0, 6);  // the heading row does not convert
        QCOMPARE(status(), QString());
    }

    void pcaChartAgainstR() {
        prompts->clear();
        check({});
        click("bbtnPCACreateGraph");
        // With nothing checked, the graph refuses to draw and shows exactly this message.
        QCOMPARE(prompts->messages(), QStringList{"Select at lease one component to graph."});

        auto* colours = control<QComboBox>("cmboxColorField");
        colours->setCurrentIndex(1);  // Lot
        check({1, 3});                // components 2 and 4
        click("bbtnPCACreateGraph");
        const RSource r = readCase("five")["correlation"];
        kchart::Chart& chart = screen->PCAChart()->chart();
        // Each checked component gets its own series, and the legend is shown.
        QCOMPARE(chart.seriesCount(), 2);
        QVERIFY(chart.legend.visible);
        double top = 0;
        const int component[2] = {1, 3};
        for (int i = 0; i < 2; ++i) {
            auto* s = dynamic_cast<TTSquareSeries*>(chart.series(i));
            QVERIFY(s);
            const int k = component[i];
            // The UCL matches R to 1e-6 and appears in the title to two places.
            QVERIFY(near(s->ControlLimit, r.ucl[size_t(k)], 1e-6));
            QCOMPARE(s->title, QString("PCA %1 (UCL=%2)").arg(k + 1).arg(r.ucl[size_t(k)], 0, 'f', 2));
            // Pointer shapes and colours follow the series index, not the component number.
            QCOMPARE(s->pointer.style, i == 0 ? kchart::PointerStyle::Circle : kchart::PointerStyle::Rectangle);
            QCOMPARE(s->color, TColor(TAppOptions::SeriesColor(i)));
            // The file has 41 records and one incomplete one is left out, so 40 points remain. X
            // is the 1-based position, and Y is the squared score, which makes the score's sign
            // irrelevant.
            QCOMPARE(s->count(), 40);
            for (int row = 0; row < 40; ++row) {
                const double score = r.scores[size_t(row)][size_t(k)];
                QVERIFY2(near(s->yValue(row), score * score, 1e-9), qPrintable(QString::number(row)));
                QCOMPARE(s->xValue(row), double(row + 1));
            }
            QCOMPARE(s->label(4), QString("5"));
            QCOMPARE(s->label(5), QString("7"));  // record 6 has a blank
            // Record 7 is in lot "C&D", the third group: colour slot 2.
            QCOMPARE(s->valueColor(5), TColor(TAppOptions::SeriesColor(2)));
            // The running maximum covers both series' limits and points, so the fixed axis below
            // always contains every point and both limit lines.
            top = std::max({top, s->ControlLimit, s->maxYValue()});
        }
        QCOMPARE(chart.leftAxis().maximum, top);
        QCOMPARE(chart.leftAxis().minimum, 0.0);
        QVERIFY(!chart.leftAxis().automaticMaximum);

        // The hint of record 7: its group escaped, the status with the group as typed.
        TSelectNearestTool* tool = FindSelectNearestTool(chart);
        QVERIFY(tool);
        // Sets the series and index directly, as if the pointer rested on position 5, which is
        // record 7.
        tool->Series = chart.series(0);
        tool->NearestIndex = 5;
        QString hint;
        tool->OnGetText(*tool, hint);
        QVERIFY2(hint.startsWith("Variable: PCA 2 (UCL="), qPrintable(hint));
        // The hint is HTML, so the group text is escaped ("&" becomes "&amp;"). The status line
        // shows the group unescaped.
        QVERIFY2(hint.contains("<br>Observation: 7<br>Group: C&amp;D"), qPrintable(hint));
        QCOMPARE(status(), QString("Observation: 7 (C&D)"));
        // Showing the hint also moves the dataset's cursor to the record, here 7.
        QCOMPARE(window->sdsMain().RecNo(), 7);
    }

    void spinPlotAgainstR() {
        prompts->clear();
        check({0});
        click("bbtnPCACreatePlot");
        // A single component is refused, because the plot needs 2 or 3.
        QCOMPARE(prompts->messages(), QStringList{"Select the 2 or 3 components to plot."});

        const RSource r = readCase("five")["correlation"];
        check({0, 1, 2});
        click("bbtnPCACreatePlot");
        TSpinGraph* spin = screen->SpinGraph();
        QVERIFY(spin);
        const TSpinData& d = spin->Data();
        QCOMPARE(d.Title.Text, std::vector<std::string>{"Principal Component Plot (Alpha=0.05)"});
        QCOMPARE(d.AxisZ.Caption, std::string("PC3"));
        // There are 40 score points, then 202 ellipse points for each of three ellipses when three
        // components are plotted. With two components there is only one ellipse.
        QCOMPARE(d.Count(), 40 + 3 * 202);
        const TZelMatrix* eigen = screen->EigenResult();
        for (int row = 0; row < 40; ++row) {
            const TDataPoint& p = d.Points()[size_t(row)];
            const double* coords[3] = {&p.X, &p.Y, &p.Z};
            for (int k = 0; k < 3; ++k)
                QVERIFY(near(*coords[k], signOf(*eigen, r, k) * r.scores[size_t(row)][size_t(k)], 1e-9));
        }
        // A score point carries its record number as the tag and its group text unescaped as the
        // label.
        QCOMPARE(d.Points()[5].Tag, 7);
        QCOMPARE(d.Points()[5].Label, std::string("C&D"));
        // The ellipse: tag -1, the limit colour, the half-axes of R's extents.
        double maxY = 0, maxZ = 0;
        // Every point after the 40 scores belongs to an ellipse. Its largest Y and Z must equal
        // R's extents for axes 1 and 2.
        for (size_t i = 40; i < size_t(d.Count()); ++i) {
            QCOMPARE(d.Points()[i].Tag, -1);
            QCOMPARE(d.Points()[i].Color, TColor(window->Options().LimitColor));
            maxY = std::max(maxY, d.Points()[i].Y);
            maxZ = std::max(maxZ, d.Points()[i].Z);
        }
        QVERIFY(near(maxZ, r.extent[2], 1e-6));
        QVERIFY(near(maxY, r.extent[1], 1e-6));

        screen->SpinPointClicked(5);
        QCOMPARE(status(), QString("Observation 7 (C&D)"));
        // Point 45 is an ellipse point (tag -1), so the status keeps the previous text.
        screen->SpinPointClicked(45);  // an ellipse point: nothing
        QCOMPARE(status(), QString("Observation 7 (C&D)"));

        // Two components: z is 0 everywhere, drawn in the background colour, one ellipse.
        control<QComboBox>("cmboxColorField")->setCurrentIndex(0);
        check({0, 1});
        click("bbtnPCACreatePlot");
        spin = screen->SpinGraph();
        QCOMPARE(spin->Data().Count(), 40 + 202);
        QCOMPARE(spin->Data().AxisZ.Caption, std::string());
        QCOMPARE(spin->Data().AxisZ.Color, TColor(ChartStyle().BackgroundColor));
        for (const TDataPoint& p : spin->Data().Points()) QCOMPARE(p.Z, 0.0);
        QCOMPARE(spin->Data().Points()[5].Label, std::string("7"));
        QCOMPARE(spin->Data().Points()[5].Color, TColor(window->Options().DataColor));

        // Double-click: the plot enlarged in the plot viewer, with every point.
        int viewed = -1;
        dialogs = [&viewed](QDialog& d) {
            auto& view = dynamic_cast<TfrmViewPlot&>(d);
            viewed = static_cast<TSpinGraph*>(view.plotMain())->Data().Count();
            return int(QDialog::Accepted);
        };
        screen->SpinGraphDblClick();
        QCOMPARE(viewed, 40 + 202);
        // After the spin plot only Print is offered. Print Preview only becomes available after
        // the contribution chart is drawn.
        QVERIFY(screen->CanPrint());
        QVERIFY(!screen->CanPrintPreview());
    }

    void contributions() {
        prompts->clear();
        check({});
        click("bbtnContributions");
        // Nothing checked gives this message before the absolute-value question is ever asked.
        QCOMPARE(prompts->messages(), QStringList{"Select the component(s) to graph."});

        const RSource r = readCase("five")["correlation"];
        const char* names[5] = {"a", "b", "c", "d", "e"};
        for (bool absolute : {true, false}) {
            prompts->clear();
            // The question is asked on every click. Yes plots absolute loadings and puts the
            // second series on the right axis, while No plots signed loadings, both on the left.
            prompts->answer(absolute ? ModalResult::Yes : ModalResult::No);
            check({0, 2});
            click("bbtnContributions");
            QCOMPARE(prompts->messages(), QStringList{"Use absolute values of contributions?"});
            kchart::Chart& chart = screen->ContributionChart()->chart();
            QCOMPARE(chart.seriesCount(), 2);
            for (int i = 0; i < 2; ++i) {
                kchart::Series* s = chart.series(i);
                const int k = i == 0 ? 0 : 2;
                QCOMPARE(s->title, control<TCheckList>("clbPCAList")->item(k)->text());
                // Only the first series shows marks.
                QCOMPARE(s->marks.visible, i == 0);
                QCOMPARE(s->vertAxis, absolute && i == 1 ? kchart::VertAxisChoice::Right : kchart::VertAxisChoice::Left);
                const double sign = signOf(*screen->EigenResult(), r, k);
                for (int v = 0; v < 5; ++v) {
                    const double expected = r.vectors[size_t(v)][size_t(k)];
                    // Absolute values make the sign irrelevant, while signed values are compared
                    // after flipping R's loadings to the program's orientation.
                    QVERIFY(near(s->yValue(v), absolute ? std::fabs(expected) : sign * expected, 1e-9));
                    // Bars keep the variable order a..e, unlike the report, which sorts by size.
                    QCOMPARE(s->label(v), QString(names[v]));
                }
            }
        }
        QVERIFY(screen->CanPrint());
        QVERIFY(screen->CanPrintPreview());
    }

    void saveScoresAgainstR() {
        click("bbtnSavePCA");
        QVERIFY(exported);
        TStatDataSet& t = *exported;
        // The exporter hook closed the dataset before exchanging stores, so it has to be opened
        // again here.
        t.Open();
        QVERIFY(!exportedShowsRecordNumber);
        QCOMPARE(t.FieldCount(), 6);
        QCOMPARE(t.Field(0).FieldName(), std::string("Obs"));
        QCOMPARE(t.Field(5).FieldName(), std::string("PCA5"));
        QCOMPARE(t.RecordCount(), 40);
        const RSource r = readCase("five")["correlation"];
        t.First();
        for (int row = 0; row < 40; ++row, t.Next()) {
            // Obs is the record number, which skips the incomplete record 6: row 4 gives 5, and
            // row 5 gives 7.
            QCOMPARE(t.Field(0).AsInteger(), row < 5 ? row + 1 : row + 2);
            for (int k = 0; k < 5; ++k)
                QVERIFY(near(t.Field(k + 1).AsFloat(),
                             signOf(*screen->EigenResult(), r, k) * r.scores[size_t(row)][size_t(k)], 1e-9));
        }
    }

    void covarianceSource() {
        // EigenSource 1 selects the covariance matrix. DataSetChanged makes the screen pick up the
        // option and update the window's message.
        window->Options().EigenSource = 1;
        screen->DataSetChanged();
        QCOMPARE(window->ExtendedMessage(), QString("Variance/Covariance matrix  "));
        click("btnExecute");
        const RSource r = readCase("five")["covariance"];
        for (int k = 0; k < 5; ++k) QVERIFY(near(screen->EigenResult()->GetValue(0, k), r.values[size_t(k)], 1e-10));
        check({0, 1});
        click("bbtnPCACreateGraph");
        auto* s = dynamic_cast<TTSquareSeries*>(screen->PCAChart()->chart().series(0));
        // With the covariance source the limit is 0, shown as 0.00.
        QCOMPARE(s->title, QString("PCA 1 (UCL=0.00)"));
        QCOMPARE(s->ControlLimit, 0.0);
        // Scores of the raw values, not centred.
        QVERIFY(near(s->yValue(0), r.scores[0][0] * r.scores[0][0], 1e-9));
        click("bbtnPCACreatePlot");
        QCOMPARE(screen->SpinGraph()->Data().Count(), 40);  // no ellipse
        QCOMPARE(screen->SpinGraph()->Data().Title.Text, std::vector<std::string>{"Principal Component Plot"});
        // Puts the correlation source back, so the later steps compare against the correlation
        // case again.
        window->Options().EigenSource = 0;
        screen->DataSetChanged();
    }

    void baselineAndMapping() {
        prompts->clear();
        // A baseline file that cannot be loaded gives one error box and leaves no baseline.
        screen->afneBaselineChange(dir.filePath("missing.kpf"));
        QCOMPARE(prompts->messages().size(), 1);
        QVERIFY2(prompts->messages()[0].startsWith("Error (") && prompts->messages()[0].endsWith(") loading file."),
                 qPrintable(prompts->messages()[0]));
        QVERIFY(!screen->Baseline());

        // A, B, C and D are matched with the fields of their names; Extra keeps its own name,
        // which is no field: it is decomposed from the baseline but cannot be plotted.
        const RSource r = readCase("baseline")["correlation"];
        screen->afneBaselineChange(dir.filePath("base.kpf"));
        QVERIFY(screen->Baseline());
        // Loading a baseline lists its variables and recomputes at once from the baseline, without
        // a Calculate click.
        QCOMPARE(listed(), (QStringList{"a", "b", "c", "d", "Extra"}));
        QVERIFY(control<QLabel>("lblMapHistory")->isEnabled());
        for (int k = 0; k < 5; ++k) QVERIFY(near(screen->EigenResult()->GetValue(0, k), r.values[size_t(k)], 1e-10));
        prompts->clear();
        check({0});
        click("bbtnPCACreateGraph");
        // The graph needs every listed variable to be a data field, so the unmapped Extra stops it
        // with this message.
        QCOMPARE(prompts->messages(), QStringList{"Field 'Extra' not found"});

        // Map Extra to e, then unlink it: an unlinked variable is neither offered nor computed.
        auto mapping = [](bool link) {
            return [link](QDialog& d) {
                auto& map = dynamic_cast<TfrmHistMap&>(d);
                map.lbHistVar->setCurrentRow(4);
                map.lbDataVar->setCurrentItem(map.lbDataVar->findItems("e", Qt::MatchExactly).value(0));
                link ? map.bbtnMapVariablesClick() : map.bbtnUnmapVariablesClick();
                map.done(QDialog::Accepted);
                return int(QDialog::Accepted);
            };
        };
        dialogs = mapping(false);
        screen->lblMapHistoryClick();
        QCOMPARE(listed(), (QStringList{"a", "b", "c", "d"}));
        // The eigen matrix has one column per component, so dropping Extra leaves 4 columns.
        QCOMPARE(screen->EigenResult()->Cols(), 4);
        dialogs = mapping(true);
        screen->lblMapHistoryClick();
        QCOMPARE(listed(), (QStringList{"a", "b", "c", "d", "e"}));
        const TZelMatrix* eigen = screen->EigenResult();
        QVERIFY(eigen);
        // Linking e again restores the baseline's five eigenvalues. The decomposition still comes
        // from the baseline, not from the current data.
        for (int k = 0; k < 5; ++k) QVERIFY(near(eigen->GetValue(0, k), r.values[size_t(k)], 1e-10));

        // The current data projected on the baseline's components.
        click("bbtnSavePCA");
        exported->Open();
        exported->First();
        // Compares the second exported record with R's second baseline score row.
        exported->Next();
        for (int k = 0; k < 5; ++k)
            QVERIFY(near(exported->Field(k + 1).AsFloat(), signOf(*eigen, r, k) * r.scores[1][size_t(k)], 1e-9));

        // Calculate always works on the data: the baseline is dropped.
        click("btnExecute");
        QVERIFY(!screen->Baseline());
        // Dropping the baseline also clears the file box and disables Clear Baseline.
        QVERIFY(control<QLineEdit>("afneBaseline")->text().isEmpty());
        QVERIFY(!control<QLabel>("lblClearBaseline")->isEnabled());
    }

    // Hostile selections through Select Variables: each gives its box (or status), no grid and
    // no result. The fields are calculated: a constant, a copy of a, and a*exp(690), whose squares
    // overflow: its correlations are still computed, so it decomposes like a copy of a.
    void hostileSelections() {
        TStatDataSet& ds = window->sdsMain();
        ds.Close();
        // The field's expression is the constant 1, so its variance is zero.
        QVERIFY(ds.AddField("k", "", ftFloat, 8, -1, "1"));
        QVERIFY(ds.AddField("huge", "", ftFloat, 8, -1, "a*EXP(690)"));
        ds.Open();
        window->RefreshAfterStructureChange();
        // Each case lists the variables to select, the message box expected (if any), the status
        // text expected (if any), and the first record to hide.
        struct Case {
            const char* name;
            QStringList variables;
            QString message, status;
            int hideFrom;  // hide records from this one on (0: none)
        };
        const Case cases[] = {
            {"one variable", {"a"}, {}, "At least 2 variables must be selected.", 0},
            {"a constant variable", {"a", "k", "b"}, "Eigenvalues cannot be computed due to a zero variance (k).", {}, 0},
            {"fewer rows than variables", {"a", "b", "c", "d"}, "Not enough data to calculate Eigenvalues.", {}, 4},
        };
        for (const Case& c : cases) {
            prompts->clear();
            if (c.hideFrom)
                for (int rec = c.hideFrom; rec <= 41; ++rec) ds.SetRecordVisible(rec, false);
            ds.Refresh();
            selectVariables(c.variables);
            QCOMPARE(listed(), c.variables);
            click("btnExecute");
            QCOMPARE(prompts->messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
            if (!c.status.isEmpty()) QCOMPARE(status(), c.status);
            // A failed calculation hides the grid, leaves no result and empties the component
            // list.
            QVERIFY2(control<StringGrid>("sgrdPCAEigen")->isHidden(), c.name);
            QVERIFY2(!screen->EigenResult(), c.name);
            QCOMPARE(control<TCheckList>("clbPCAList")->count(), 0);
            // All records are shown again after each case, so the next case sees the full data.
            ds.ShowAllRecords();
            ds.Refresh();
        }
        prompts->clear();
        selectVariables({"a", "huge"});
        click("btnExecute");
        QCOMPARE(prompts->messages(), QStringList());
        QVERIFY(screen->EigenResult());
        // Two variables with correlation 1 have eigenvalues 2 and 0.
        QVERIFY(near(screen->EigenResult()->GetValue(0, 0), 2.0, 1e-9));
        const QString shown = report().toLower();
        QVERIFY2(!shown.contains("inf") && !shown.contains("nan"), qPrintable(shown));
        QVERIFY(report().contains("<tr><td >True</td>"));
        // Two identical variables are no error: the last component is singular ("True").
        ds.Close();
        QVERIFY(ds.AddField("twin", "", ftFloat, 8, -1, "a"));
        ds.Open();
        window->RefreshAfterStructureChange();
        selectVariables({"a", "b", "twin"});
        click("btnExecute");
        QVERIFY(screen->EigenResult());
        QVERIFY(report().contains("<tr><td >True</td>"));
        // Restores the five variables, so the later steps start from the usual selection.
        selectVariables({"a", "b", "c", "d", "e"});
        click("btnExecute");
    }

    // The variable list's popup: a group made of the selection, then chosen again by group.
    void variableGroups() {
        // The group is made from this selection, in the order c, b.
        selectVariables({"c", "b"});
        auto* popup = screen->findChild<QMenu*>("pmenuVarGroups");
        QVERIFY(popup);
        // Answers the name prompt that the group-creating action raises.
        prompts->answerInput("Pair");
        popup->actions()[1]->trigger();
        QCOMPARE(window->VariableGroups().back().Name, std::string("Pair"));
        selectVariables({"a", "b", "c", "d", "e"});
        dialogs = [](QDialog& d) {
            auto& pick = dynamic_cast<TfrmVarGroupSelect&>(d);
            // The group just added is the last one listed.
            pick.lbGroupList->setCurrentRow(pick.lbGroupList->count() - 1);
            return int(QDialog::Accepted);
        };
        // Applying the group replaces the selection with its variables in the stored order and
        // updates the count label.
        popup->actions()[0]->trigger();
        QCOMPARE(listed(), (QStringList{"c", "b"}));
        QCOMPARE(control<QLabel>("lblVariables")->text(), QString("Selected Variables (Count=2):"));
        selectVariables({"a", "b", "c", "d", "e"});
    }

    // The variable panel's width is kept under "PCA" as "Variable Box Size".
    void panelWidthPersists() {
        {
            // The braces destroy the first screen before the second is built, so the width can
            // only reach the second screen through what was stored.
            TfrmPrincipalComp first(nullptr);
            first.resize(900, 600);
            first.show();
            first.findChild<QSplitter*>("splitVarSelect")->setSizes({230, 670});
            QCOMPARE(first.findChild<QWidget*>("pnlVarSelect")->width(), 230);
        }
        TfrmPrincipalComp second(nullptr);
        second.resize(900, 600);
        second.show();
        QCOMPARE(second.findChild<QWidget*>("pnlVarSelect")->width(), 230);
    }

    void worklogPage() {
        prompts->clear();
        click("btnExecute");
        check({0, 1});
        click("bbtnPCACreatePlot");
        // No draws signed contributions; the question must still be asked exactly once.
        prompts->answer(ModalResult::No);
        click("bbtnContributions");
        QCOMPARE(prompts->messages(), QStringList{"Use absolute values of contributions?"});
        // The page count is taken first, so exactly one new page can be checked.
        const size_t pages = window->Worklog().size();
        screen->AddToWorklog();
        QCOMPARE(window->Worklog().size(), pages + 1);
        const TWorklog& page = window->Worklog().back();
        QCOMPARE(page.Title, std::string("Principal Components"));
        QVERIFY(page.PlotStream.has_value());
        QVERIFY(page.ChartStream.has_value());
        QCOMPARE(page.HtmlLines.front(), HtmlHeader());
        QCOMPARE(page.HtmlLines[1], HtmlH1("Eigenvalues and Eigenvectors"));
        QCOMPARE(page.HtmlLines.back(), HtmlFooter());
        // The grid table, then the report's body exactly.
        const auto& body = screen->ReportBody();
        // The page holds the header and the heading, then the grid table as one line per row (six)
        // plus one line before and one after. The report body follows, then the footer.
        QCOMPARE(page.HtmlLines.size(), 2 + 1 + 6 + 1 + body.size() + 1);
        // The report body sits directly before the footer, line for line.
        QVERIFY(std::equal(body.begin(), body.end(), page.HtmlLines.end() - 1 - long(body.size())));
        QVERIFY(QString::fromStdString(page.HtmlLines[3]).contains("<th>Cumm %</th>"));
    }
};

}  // namespace korb

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(korb::PrCompScreenTest)
#include "PrCompScreen_test.moc"
