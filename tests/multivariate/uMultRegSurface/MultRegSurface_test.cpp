// The regression screen's "Response Surface" page, offscreen in the real main window: File >
// Open loads tests/data/multivariate/surface.kbf (scripts/oracles/model_surface_fixture.py: the
// rows of the frozen R model with the calculated fields xsq = Sqr(x) and xz = x*z), the model
// Resp ~ xsq + xz + y is fitted with no search, and the page's surface and contour are
// compared with the grids R froze (scripts/oracles/model_surface_oracle.R).
#include "CNumber.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "charts/ChkList.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uMultReg.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "ShotDir.h"

namespace korb {

namespace {

// One grid line of the R oracle: the X and Y axis parameter names, the remaining parameter with
// its target, the interval count m, and m*m responses in the chart's point order, so value k
// belongs to X step k / m and Y step k % m.
struct FrozenGrid {
    QString x, y, other, target;
    int m = 0;
    std::vector<double> values;
};

// Keeps only lines whose first word is grid and splits the rest on whitespace as x, y, other,
// target, m, then the values read through korb::test::CStrtod. A missing file gives an empty
// vector, which the count check in surfaceAndContourMatchR turns into a failure.
std::vector<FrozenGrid> frozenGrids() {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/surface/model.txt");
    std::vector<FrozenGrid> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag, x, y, other, target;
        if (!(ls >> tag) || tag != "grid") continue;
        FrozenGrid g;
        ls >> x >> y >> other >> target >> g.m;
        g.x = QString::fromStdString(x), g.y = QString::fromStdString(y);
        g.other = QString::fromStdString(other), g.target = QString::fromStdString(target);
        for (std::string w; ls >> w;) g.values.push_back(korb::test::CStrtod(w.c_str(), nullptr));
        out.push_back(g);
    }
    return out;
}

}  // namespace

// Qt Test runs the private slots in declaration order against one window and one screen, and each
// slot starts from what the one before left: the fitted Resp model, the chosen axes and finally a
// drawn surface.
class MultRegSurfaceTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    // Declared after settings so it is destroyed first, because the window is given &settings when
    // it is created.
    std::unique_ptr<TfrmMain> main;
    std::shared_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;
    TfrmMultiRegress* screen = nullptr;

    template <class T>
    T* control(const char* name) {
        // Searches every descendant of the screen; a missing name ends the whole run with qFatal
        // naming the control, instead of a null dereference later.
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    QString status() const {
        auto* l = main->statusBar()->findChild<QLabel*>("pnlStatusText");
        return l ? l->text() : QString();
    }
    void fit(const QString& dependent, const QStringList& independents) {
        auto* dep = control<QComboBox>("cmboxDependent");
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // test emits it to run the screen's handler.
        dep->setCurrentIndex(dep->findText(dependent));
        emit dep->activated(dep->currentIndex());
        auto* list = control<TCheckList>("lbVariables");
        // Every listed variable ends checked and every other one unchecked, so an earlier fit
        // leaves no stray independents behind.
        for (int i = 0; i < list->count(); ++i) list->setChecked(i, independents.contains(list->item(i)->text()));
        control<QRadioButton>("rbtnRegressNone")->click();
        control<QPushButton>("btnRegCalc")->click();
    }
    void chooseAxis(const char* combo, const QString& name) {
        auto* box = control<QComboBox>(combo);
        // findText gives -1 for an unknown name, which clears the combo; activated is emitted for
        // the same reason as in fit.
        box->setCurrentIndex(box->findText(name));
        emit box->activated(box->currentIndex());
    }
    bool pageVisible() {
        auto* tabs = control<QTabWidget>("pctrlRegress");
        return tabs->isTabVisible(tabs->indexOf(control<QWidget>("tsResponseSurface")));
    }
    void setTarget(const QString& name, const QString& value) {
        // Writes a new item into column 1 of each row whose column 0 holds the name; an unknown
        // name changes nothing.
        auto* grid = control<QTableWidget>("sgrdProperties");
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0) && grid->item(r, 0)->text() == name) grid->setItem(r, 1, new QTableWidgetItem(value));
    }

private slots:
    // Registers the regression screen, installs the scripted prompter before the window exists,
    // opens a copy of surface.kbf through File > Open with the scripted file answer, then triggers
    // the Multiple Regression view and keeps the screen it makes current.
    void initTestCase() {
        RegisterMultiRegressScreen();
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        main = std::make_unique<TfrmMain>(&settings);
        main->show();
        const QString path = dir.filePath("surface.kbf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/multivariate/surface.kbf", path));
        // Owner read and write are set so the opened copy is writable whatever permissions it was
        // created with.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        prompts->answerFile(path, 4);
        main->Action("actFileOpen")->trigger();
        TfrmKorbForm* window = main->ActiveDataWindow();
        QVERIFY(window);
        for (QAction* a : main->findChild<QMenu*>("dxlViewScreens")->actions())
            if (a->text() == "&Multiple Regression") a->trigger();
        screen = qobject_cast<TfrmMultiRegress*>(window->CurrentScreen());
        QVERIFY(screen);
    }

    // Three fits in turn: one independent hides the page with a not-enough-variables message, x
    // explained through its own square is refused, and Resp ~ xsq + xz + y shows the page, whose
    // parameters are then the source fields y, x and z; the chart stays hidden until a surface is
    // created.
    void pageFollowsTheModel() {
        fit("Resp", {"y"});
        QVERIFY(!pageVisible());
        QCOMPARE(status(), QString("Response surface not available due to not enough variables."));
        fit("x", {"xsq", "y"});  // xsq is calculated from the predicted variable
        QVERIFY(!pageVisible());
        QCOMPARE(status(), QString("Dependent variable is used to calculate an independent variable."));
        fit("Resp", {"xsq", "xz", "y"});
        QVERIFY(pageVisible());
        QVERIFY(screen->ModelSurface());
        QStringList names;
        for (const TParameterInfo& p : screen->ModelSurface()->Parameters) names << QString::fromStdString(p.Name);
        QCOMPARE(names, (QStringList{"y", "x", "z"}));
        QCOMPARE(control<QTableWidget>("sgrdProperties")->rowCount(), 4);
        QVERIFY(screen->ResponseSurfaceChart()->isHidden());
    }

    // Picking x in both combos clears the Y combo; once X is x and Y is z the properties grid
    // holds only the remaining parameter y, a non-numeric target draws no series, and the slider
    // renames the intervals label.
    void axisCombosAndTargetGrid() {
        chooseAxis("cmboxRespXAxis", "x");
        chooseAxis("cmboxRespYAxis", "x");  // the same name: the combo just changed is cleared
        QCOMPARE(control<QComboBox>("cmboxRespYAxis")->currentIndex(), -1);
        chooseAxis("cmboxRespYAxis", "z");
        auto* grid = control<QTableWidget>("sgrdProperties");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 0)->text(), QString("y"));
        setTarget("y", "abc");
        control<QPushButton>("btnCreateSurface")->click();
        QCOMPARE(screen->ResponseSurfaceChart()->chart().seriesCount(), 0);  // nothing drawn
        auto* slider = control<QSlider>("tbIntervals");
        slider->setValue(12);
        QCOMPARE(control<QLabel>("lblResponseIntervals")->text(), QString("Intervals (12):"));
    }

    // Runs surfaceAndContourMatchR once with the surface radio button and once with the contour
    // one.
    void surfaceAndContourMatchR_data() {
        QTest::addColumn<bool>("contour");
        QTest::newRow("surface") << false;
        QTest::newRow("contour") << true;
    }
    // For each frozen grid: set axes, target and intervals, create the chart, then check one
    // series of the right kind with m*m points, its responses against R, the axis titles, the
    // labels and a point hint. For m = 12, point 26 sits at X step 26 / 12 = 2 and Y step 26 % 12
    // = 2.
    void surfaceAndContourMatchR() {
        QFETCH(bool, contour);
        const std::vector<FrozenGrid> grids = frozenGrids();
        QCOMPARE(int(grids.size()), 2);
        for (const FrozenGrid& g : grids) {
            control<QComboBox>("cmboxRespYAxis")->setCurrentIndex(-1);  // so X may take Y's name
            chooseAxis("cmboxRespXAxis", g.x);
            chooseAxis("cmboxRespYAxis", g.y);
            // The oracle's word mean is sent as an empty target cell.
            setTarget(g.other, g.target == "mean" ? QString() : g.target);
            control<QSlider>("tbIntervals")->setValue(g.m);
            control<QRadioButton>(contour ? "rbtnResponseContour" : "rbtnResponseSurface")->setChecked(true);
            control<QPushButton>("btnCreateSurface")->click();
            kchart::Chart& c = screen->ResponseSurfaceChart()->chart();
            QCOMPARE(c.seriesCount(), 1);
            auto* s = dynamic_cast<kchart::SurfaceSeries*>(c.series(0));
            QVERIFY(s);
            // True only in the contour run; the series was already cast to SurfaceSeries, so a
            // contour series must be one.
            QCOMPARE(bool(dynamic_cast<kchart::ContourSeries*>(s)), contour);
            QCOMPARE(s->title, QString(contour ? "Model Contour" : "Model Surface"));
            QCOMPARE(c.legend.visible, contour);
            QCOMPARE(s->count(), g.m * g.m);
            for (int k = 0; k < s->count(); ++k) {
                QCOMPARE(s->xValue(k), double(k / g.m));
                QCOMPARE(s->zValues().values[size_t(k)], double(k % g.m));
                // Relative agreement 1e-9 with an absolute floor of 1: a response of 250 may
                // differ by 2.5e-7, one of 0.003 by 1e-9.
                QVERIFY2(std::abs(s->yValue(k) - g.values[size_t(k)]) < 1e-9 * std::max(1.0, std::abs(g.values[size_t(k)])),
                         qPrintable(QString("%1 point %2").arg(g.x).arg(k)));
            }
            QCOMPARE(c.bottomAxis().title, g.x);
            QCOMPARE(c.depthAxis().title, g.y);
            QCOMPARE(c.leftAxis().title, QString("Resp"));
            QCOMPARE(c.view.depthPercent, 100);
            QVERIFY(!screen->ResponseSurfaceChart()->isHidden());
            QVERIFY(FindSelectNearestTool(c));

            // Labels: bottom steps as the X parameter's values, depth steps as the Y's.
            TModelSurface& m = *screen->ModelSurface();
            // A copy of the chart's format settings, so the expected texts use the same separators
            // as the drawn labels.
            const auto fs = c.formatSettings;
            const QImage img = kchart::renderToImage(c, QSize(700, 500));
            test::saveShot(img, contour ? "spin3d_model_contour.png" : "spin3d_model_surface.png");
            QStringList bottom, depth;
            for (const auto& l : kchart::axisLabels(c, c.bottomAxis())) bottom << l.text;
            for (const auto& l : kchart::axisLabels(c, c.depthAxis())) depth << l.text;
            // As many as fit without running together, each one a step's value, the first kept.
            QStringList steps;
            // The m X step values in the chart's #,##0.### pattern; every bottom label must be one
            // of these.
            for (int k = 0; k < g.m; ++k) steps << QString::fromStdString(FormatFloat("#,##0.###", m.AxisValue(m.XIndex, k), fs));
            QVERIFY(bottom.size() > 2);
            QCOMPARE(bottom.front(), steps.front());
            for (const QString& text : bottom) QVERIFY2(steps.contains(text), qPrintable(text));
            QVERIFY(depth.contains(QString::fromStdString(FormatFloat("#,##0.###", m.AxisValue(m.YIndex, 0), fs))));
            const QString hint = screen->SurfacePointHint(s, g.m + 2);  // X step 1, Y step 2
            // The hint joins X, Y and Resp lines with <br>: the two step values in the axis
            // pattern, the response through FloatToStr.
            QCOMPARE(hint, g.x + ": " + QString::fromStdString(FormatFloat("#,##0.###", m.AxisValue(m.XIndex, 1), fs)) +
                               "<br>" + g.y + ": " +
                               QString::fromStdString(FormatFloat("#,##0.###", m.AxisValue(m.YIndex, 2), fs)) +
                               "<br>Resp: " + QString::fromStdString(FloatToStr(s->yValue(g.m + 2), fs)));
        }
    }

    // Relies on the surface drawn by the previous slot; with the Response Surface tab current the
    // screen must report that it can print.
    void printAndPreviewFollowThePage() {
        auto* tabs = control<QTabWidget>("pctrlRegress");
        tabs->setCurrentWidget(control<QWidget>("tsResponseSurface"));
        QVERIFY(screen->CanPrint());
    }
};

}  // namespace korb

QTEST_MAIN(korb::MultRegSurfaceTest)
#include "MultRegSurface_test.moc"
