// Screen 11 "Surface Plot" offscreen in the real main window: File > Open loads
// tests/data/multivariate/respsurf.kbf (scripts/oracles/respsurf_fixture.py: the rows R binned
// in tests/data/multivariate/respsurf/grid.txt), Tools > "&Surface Plotting" opens the screen,
// and the four frozen configurations (Count; Mean smoothed 3; Minimum and Maximum with empty
// cells omitted) are built through the screen's own controls and compared point by point.
#include "CNumber.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "charts/uSelNearTool.h"
#include "multivariate/uRespSurf.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "ShotDir.h"

namespace korb {

namespace {

// One frozen configuration: the function name, the smoothing step, whether empty cells are
// omitted, and its expected points. Point components 0, 1 and 2 are compared with the series' x
// value, y value and depth values.
struct Drawn {
    QString function;
    int smoothing = 1;
    bool omit = false;
    std::vector<std::array<double, 3>> points;  // r, value, c
};

struct Frozen {
    QStringList xLabels;
    std::vector<std::vector<double>> cells;  // R's count per cell, [x bin][y bin]
    std::vector<Drawn> drawn;
};

// Reads grid.txt. A "drawn" line gives the function, smoothing, omit flag as 0/1 and a point count
// n; its points are the next n lines, each parsed with CStrtod. If the file is missing, the result
// is empty and the size check in fourFrozenConfigurations fails.
Frozen frozen() {
    std::ifstream in(std::string(KORB_TEST_DATA) + "/multivariate/respsurf/grid.txt");
    Frozen f;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag)) continue;
        if (tag == "xlabels") {
            for (std::string w; ls >> w;) f.xLabels << QString::fromStdString(w);
        } else if (tag == "cell") {
            f.cells.emplace_back();
            for (double v; ls >> v;) f.cells.back().push_back(v);
        } else if (tag == "drawn") {
            Drawn d;
            std::string fn;
            int omit = 0, n = 0;
            ls >> fn >> d.smoothing >> omit >> n;
            d.function = QString::fromStdString(fn);
            d.omit = omit != 0;
            for (int k = 0; k < n && std::getline(in, line); ++k) {
                std::istringstream ps(line);
                std::array<double, 3> p{};
                std::string a, b, c;
                ps >> a >> b >> c;
                p = {korb::test::CStrtod(a.c_str(), nullptr), korb::test::CStrtod(b.c_str(), nullptr), korb::test::CStrtod(c.c_str(), nullptr)};
                d.points.push_back(p);
            }
            f.drawn.push_back(d);
        }
    }
    return f;
}

}  // namespace

// The slots share one main window and screen and run in declaration order. Later slots inherit
// earlier choices; for example, aLayerAddsASecondSeries relies on the x and y axes and the 12 by
// 10 intervals set by fourFrozenConfigurations.
class RespSurfTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    std::unique_ptr<TfrmMain> main;
    std::shared_ptr<ScriptedPrompter> prompts;
    QTemporaryDir dir;
    TfrmSurfPlot* screen = nullptr;

    // A control missing by object name ends the whole run through qFatal.
    template <class T>
    T* control(const char* name) {
        T* c = screen->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    // If the text is not in the list, findText gives -1 and the combo is left with no selection.
    void choose(const char* combo, const QString& text) {
        auto* box = control<QComboBox>(combo);
        box->setCurrentIndex(box->findText(text));
    }
    kchart::Chart& chart() { return screen->Chart()->chart(); }

private slots:
    // The scripted prompter is installed before the main window is built. File > Open then
    // receives the copied path from it instead of a dialog. The copy is made owner readable and
    // writable before it is opened.
    void initTestCase() {
        RegisterSurfPlotScreen();
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        main = std::make_unique<TfrmMain>(&settings);
        main->show();
        const QString path = dir.filePath("respsurf.kbf");
        QVERIFY(QFile::copy(KORB_TEST_DATA "/multivariate/respsurf.kbf", path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        prompts->answerFile(path, 4);
        main->Action("actFileOpen")->trigger();
        TfrmKorbForm* window = main->ActiveDataWindow();
        QVERIFY(window);
        main->Action("actSurfacePlots")->trigger();
        screen = qobject_cast<TfrmSurfPlot*>(window->CurrentScreen());
        QVERIFY(screen);
        QCOMPARE(screen->windowTitle(), QString("Response Surfaces"));
    }

    // The function box is disabled while Z is "(count)". It becomes enabled with "Mean" once a
    // variable is chosen. Contour mode disables the wireframe and hide-zeros boxes, and surface
    // mode enables hide-zeros again.
    void controlsFollowTheChoices() {
        auto* z = control<QComboBox>("cmboxZAxis");
        QCOMPARE(z->itemText(0), QString("(count)"));
        QCOMPARE(z->count(), 5);  // (count), Obs, x, y, z
        QCOMPARE(control<QComboBox>("cmboxHoriz")->count(), 4);
        QVERIFY(!control<QComboBox>("cmboxFunc")->isEnabled());
        choose("cmboxZAxis", "z");
        QVERIFY(control<QComboBox>("cmboxFunc")->isEnabled());
        QCOMPARE(control<QComboBox>("cmboxFunc")->currentText(), QString("Mean"));
        control<QRadioButton>("rbtnContour")->setChecked(true);
        QVERIFY(!control<QCheckBox>("cboxWireframe")->isEnabled());
        QVERIFY(!control<QCheckBox>("cboxHideZeros")->isEnabled());
        control<QRadioButton>("rbtnSurface")->setChecked(true);
        QVERIFY(control<QCheckBox>("cboxHideZeros")->isEnabled());
        control<QSlider>("tbarXIntervals")->setValue(12);
        QCOMPARE(control<QLabel>("lblCurrXInterval")->text(), QString("12"));
        // Display without X: the focus and a beep, nothing drawn.
        prompts->clear();
        control<QPushButton>("btnBuild")->click();
        QCOMPARE(prompts->beeps(), 1);
        QCOMPARE(chart().seriesCount(), 0);
    }

    void fourFrozenConfigurations() {
        const Frozen f = frozen();
        QCOMPARE(int(f.drawn.size()), 4);
        choose("cmboxHoriz", "x");
        choose("cmboxVert", "y");
        control<QSlider>("tbarXIntervals")->setValue(12);
        control<QSlider>("tbarYIntervals")->setValue(10);
        control<QRadioButton>("rbtnSurface")->setChecked(true);
        for (const Drawn& d : f.drawn) {
            if (d.function == "Count") {
                choose("cmboxZAxis", "(count)");
            } else {
                choose("cmboxZAxis", "z");
                choose("cmboxFunc", d.function);
            }
            control<QSlider>("tbSmooth")->setValue(d.smoothing);
            control<QCheckBox>("cboxHideZeros")->setChecked(d.omit);
            control<QPushButton>("btnBuild")->click();
            QCOMPARE(chart().seriesCount(), 1);
            auto* s = dynamic_cast<kchart::SurfaceSeries*>(chart().series(0));
            QVERIFY(s);
            QCOMPARE(s->title, QString("x by y Surface"));
            QCOMPARE(s->count(), int(d.points.size()));
            for (int k = 0; k < s->count(); ++k) {
                const auto& p = d.points[size_t(k)];
                // The x and depth values are compared exactly. The plotted value is allowed 1e-9
                // relative, because it is computed from the data.
                QCOMPARE(s->xValue(k), p[0]);
                QCOMPARE(s->zValues().values[size_t(k)], p[2]);
                QVERIFY2(std::abs(s->yValue(k) - p[1]) < 1e-9 * std::max(1.0, std::abs(p[1])),
                         qPrintable(d.function + " point " + QString::number(k)));
            }
            QCOMPARE(chart().leftAxis().title, d.function == "Count" ? QString("Count") : d.function + " of z");
            QCOMPARE(chart().bottomAxis().title, QString("x"));
            QCOMPARE(chart().depthAxis().title, QString("y"));
            QVERIFY(FindSelectNearestTool(chart()));

            // Bottom labels are the X bins' lower edges; depth labels only every s-th step.
            const QImage img = kchart::renderToImage(chart(), QSize(800, 560));
            test::saveShot(img, "spin3d_respsurf_" + d.function + ".png");
            QStringList bottom;
            for (const auto& l : kchart::axisLabels(chart(), chart().bottomAxis())) bottom << l.text;
            // General text of the lower edges (15 digits) against R's 17.
            for (const QString& t : bottom)
                if (d.smoothing == 1)  // smoothed rows between bins name positions inside a bin
                    QVERIFY2(std::any_of(f.xLabels.begin(), f.xLabels.end(),
                                     [&](const QString& e) { return std::abs(e.toDouble() - t.toDouble()) < 1e-13; }),
                         qPrintable(t));
            QVERIFY(bottom.contains("0"));
            for (const auto& l : kchart::axisLabels(chart(), chart().depthAxis()))
                if (int(std::lround(l.value)) % d.smoothing != 0) QVERIFY(l.text.isEmpty());
        }
    }

    void aLayerAddsASecondSeries() {
        choose("cmboxZAxis", "(count)");
        control<QSlider>("tbSmooth")->setValue(1);
        control<QCheckBox>("cboxHideZeros")->setChecked(false);
        control<QPushButton>("btnBuild")->click();
        // Once a layer is added, both interval sliders are disabled so the second layer keeps the
        // same bins. The next Build therefore adds a contour series alongside the surface.
        control<QCheckBox>("cboxAddLayer")->setChecked(true);
        QVERIFY(!control<QSlider>("tbarXIntervals")->isEnabled());
        QVERIFY(!control<QSlider>("tbarYIntervals")->isEnabled());
        control<QRadioButton>("rbtnContour")->setChecked(true);
        control<QPushButton>("btnBuild")->click();
        QCOMPARE(chart().seriesCount(), 2);
        QCOMPARE(chart().series(1)->title, QString("x by y Contour"));
        auto* tool = FindSelectNearestTool(chart());
        QVERIFY(tool);
        // The select-nearest tool covers both series.
        QCOMPARE(int(tool->SeriesList.size()), 2);
        // Every point's hint names its layer, its cell's lower edges and R's count of that cell
        // (y spans 0 to 5 in 10 bins: lower edges 0.5 apart).
        const Frozen f = frozen();
        QCOMPARE(int(f.cells.size()), 12);
        auto* layer = dynamic_cast<kchart::SurfaceSeries*>(chart().series(1));
        QVERIFY(layer);
        QCOMPARE(layer->count(), 12 * 10);
        for (int k = 0; k < layer->count(); ++k) {
            // Each point's x value and depth value are its bin numbers along x and y.
            const int xBin = int(layer->xValue(k)), yBin = int(layer->zValues().values[size_t(k)]);
            QVERIFY(xBin >= 0 && xBin < 12 && yBin >= 0 && yBin < 10);
            // Hint lines are split on CRLF. The x line must equal R's lower edge of that x bin,
            // the y line must equal 0.5 times the y bin, and the count must equal R's count for
            // that cell.
            const QStringList lines = screen->SurfacePointHint(layer, k).split("\r\n");
            const QString at = QString("point %1").arg(k);
            QCOMPARE(lines.size(), 4);
            QCOMPARE(lines[0], QString("Series: x by y Contour"));
            QVERIFY2(lines[1].startsWith("x: ") && std::abs(lines[1].mid(3).toDouble() - f.xLabels[xBin].toDouble()) < 1e-13,
                     qPrintable(at + " " + lines[1]));
            QVERIFY2(lines[2].startsWith("y: ") && std::abs(lines[2].mid(3).toDouble() - 0.5 * yBin) < 1e-13,
                     qPrintable(at + " " + lines[2]));
            QCOMPARE(lines[3], QString("Count: %1").arg(f.cells[size_t(xBin)][size_t(yBin)]));
        }
        // Unticking the layer box enables the interval sliders again.
        control<QCheckBox>("cboxAddLayer")->setChecked(false);
        QVERIFY(control<QSlider>("tbarXIntervals")->isEnabled());
        QVERIFY(screen->CanPrint());
    }
};

}  // namespace korb

QTEST_MAIN(korb::RespSurfTest)
#include "RespSurf_test.moc"
