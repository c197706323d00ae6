/*
 * Bins the rows of the current data set on a grid of two numeric fields and draws the result as a
 * 3D surface or contour chart. DataSetChanged refills the field lists when NeedsRefresh is set.
 * Display validates the X and Y choices, then BuildSurface reads every control, builds the data
 * matrix, and makes one grouping per axis (categories or equal ranges). It then bins the cells,
 * turns them into points and adds a series, either replacing the chart or adding a layer. The
 * groupings are kept in xGrouping_ and yGrouping_ so axis labels and point hints can map plotted
 * steps back to bin labels.
 */
#include "multivariate/uRespSurf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"

namespace korb {

namespace {

// The first Z choice, meaning no Z variable: cells then show row counts and the function box stays
// disabled.
constexpr const char* kCount = "(count)";

}  // namespace

// Registers the screen under its class name with the screen registry.
void RegisterSurfPlotScreen() { RegisterScreenClass<TfrmSurfPlot>(QStringLiteral("TfrmSurfPlot")); }

TfrmSurfPlot::TfrmSurfPlot(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmSurfPlot"));
    setWindowTitle(QStringLiteral("Response Surfaces"));
    buildForm();
    ApplyChartDefaults(ctResponse->chart(), true);
}

// Point hints are hidden before the form goes away so none is left over the chart.
TfrmSurfPlot::~TfrmSurfPlot() { HidePointHints(); }

// Grid columns 0 to 3 hold the variable and function boxes, 4 to 6 the sliders, and 7 to 9 the
// chart-type options and the Display button.
void TfrmSurfPlot::buildForm() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QGridLayout(pnlTop);
    top->setContentsMargins(4, 4, 4, 4);
    auto combo = [&](QComboBox*& box, const char* name, const char* label, int col) {
        top->addWidget(new QLabel(QString::fromLatin1(label), pnlTop), 0, col);
        box = new QComboBox(pnlTop);
        box->setObjectName(QString::fromLatin1(name));
        top->addWidget(box, 1, col);
    };
    combo(cmboxHoriz, "cmboxHoriz", "X Variable:", 0);
    combo(cmboxVert, "cmboxVert", "Y Variable:", 1);
    combo(cmboxZAxis, "cmboxZAxis", "Z Variable:", 2);
    combo(cmboxFunc, "cmboxFunc", "Function:", 3);
    cmboxFunc->addItems({QStringLiteral("Mean"), QStringLiteral("Minimum"), QStringLiteral("Maximum"), QStringLiteral("Sum")});
    // The function box starts with nothing selected and disabled; cmboxZAxisChange enables it and
    // picks Mean once a real Z field is chosen.
    cmboxFunc->setCurrentIndex(-1);
    cmboxFunc->setEnabled(false);
    cboxXGroup = new QCheckBox(QStringLiteral("Grouping Variable"), pnlTop);
    cboxXGroup->setObjectName(QStringLiteral("cboxXGroup"));
    cboxYGroup = new QCheckBox(QStringLiteral("Grouping Variable"), pnlTop);
    cboxYGroup->setObjectName(QStringLiteral("cboxYGroup"));
    // Both grouping boxes start disabled and hidden; groupingBoxFollows enables one only when its
    // axis field is an integer field.
    for (QCheckBox* b : {cboxXGroup, cboxYGroup}) {
        b->setEnabled(false);
        b->hide();
    }
    top->addWidget(cboxXGroup, 2, 0);
    top->addWidget(cboxYGroup, 2, 1);
    auto interval = [&](QSlider*& bar, QLabel*& value, const char* name, const char* valueName, const char* label,
                        int row) {
        top->addWidget(new QLabel(QString::fromLatin1(label), pnlTop), row, 4);
        bar = new QSlider(Qt::Horizontal, pnlTop);
        bar->setObjectName(QString::fromLatin1(name));
        // Each axis gets 10 to 30 equal-range bins, and the label beside the slider follows its
        // value.
        bar->setRange(10, 30);
        bar->setValue(10);
        top->addWidget(bar, row, 5);
        value = new QLabel(QStringLiteral("10"), pnlTop);
        value->setObjectName(QString::fromLatin1(valueName));
        top->addWidget(value, row, 6);
        connect(bar, &QSlider::valueChanged, value, guardedSlot([value](int v) { value->setText(QString::number(v)); }));
    };
    interval(tbarXIntervals, lblCurrXInterval, "tbarXIntervals", "lblCurrXInterval", "X Intervals:", 0);
    interval(tbarYIntervals, lblCurrYInterval, "tbarYIntervals", "lblCurrYInterval", "Y Intervals:", 1);
    top->addWidget(new QLabel(QStringLiteral("Smoothing:"), pnlTop), 2, 4);
    auto* smooth = new QHBoxLayout;
    smooth->addWidget(new QLabel(QStringLiteral("None"), pnlTop));
    tbSmooth = new QSlider(Qt::Horizontal, pnlTop);
    tbSmooth->setObjectName(QStringLiteral("tbSmooth"));
    // The smoothing value, 1 to 3, is set on both groupings and passed to BuildSurfacePoints; the
    // axis labels divide by it to get back to bins.
    tbSmooth->setRange(1, 3);
    tbSmooth->setValue(1);
    smooth->addWidget(tbSmooth);
    smooth->addWidget(new QLabel(QStringLiteral("Max"), pnlTop));
    top->addLayout(smooth, 2, 5, 1, 2);
    rbtnSurface = new QRadioButton(QStringLiteral("Surface"), pnlTop);
    rbtnSurface->setObjectName(QStringLiteral("rbtnSurface"));
    rbtnSurface->setChecked(true);
    rbtnContour = new QRadioButton(QStringLiteral("Contours"), pnlTop);
    rbtnContour->setObjectName(QStringLiteral("rbtnContour"));
    cboxWireframe = new QCheckBox(QStringLiteral("Wireframe"), pnlTop);
    cboxWireframe->setObjectName(QStringLiteral("cboxWireframe"));
    cboxHideZeros = new QCheckBox(QStringLiteral("Omit Empty Cells"), pnlTop);
    cboxHideZeros->setObjectName(QStringLiteral("cboxHideZeros"));
    cboxAddLayer = new QCheckBox(QStringLiteral("Add Layer"), pnlTop);
    cboxAddLayer->setObjectName(QStringLiteral("cboxAddLayer"));
    btnBuild = new QPushButton(QStringLiteral("Display"), pnlTop);
    btnBuild->setObjectName(QStringLiteral("btnBuild"));
    top->addWidget(rbtnSurface, 0, 7);
    top->addWidget(rbtnContour, 1, 7);
    top->addWidget(cboxWireframe, 0, 8);
    top->addWidget(cboxHideZeros, 1, 8);
    top->addWidget(cboxAddLayer, 2, 8);
    top->addWidget(btnBuild, 0, 9);
    root->addWidget(pnlTop);

    auto* pnlChartArea = new QWidget(this);
    pnlChartArea->setObjectName(QStringLiteral("pnlChartArea"));
    ctResponse = AddChartUnderBar(*pnlChartArea, tcmdResponses, "tcmdResponses", "ctResponse");
    root->addWidget(pnlChartArea, 1);

    kchart::Chart& c = ctResponse->chart();
    c.title.lines = QStringList{QStringLiteral("Response Surface")};
    c.backWall.brush = {clWhite, kchart::BrushStyle::Clear};
    c.legend.visible = false;
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Text;
    c.depthAxis().visible = true;
    c.depthAxis().labelStyle = kchart::AxisLabelStyle::Value;
    c.leftAxis().labelStyle = kchart::AxisLabelStyle::Value;
    c.view.view3D = true;
    c.view.orthogonal = false;
    c.view.zoom = 70;
    c.zoomAllowed = false;
    // Axis labels come from the groupings stored by the last build, not from the raw values.
    c.onGetAxisLabel = [this](const kchart::Axis& a, const kchart::Series* s, int i, QString& t) {
        ctResponseGetAxisLabel(a, s, i, t);
    };
    // The chart stays hidden until the first successful build.
    ctResponse->hide();
    connect(ctResponse, &kchart::ChartWidget::doubleClicked, this,
            guardedSlot([this](const kchart::ChartMouseEvent&) { ChartDblClick(ctResponse); }));

    connect(rbtnSurface, &QRadioButton::toggled, this, guardedSlot(this, &TfrmSurfPlot::rbtnSurfaceClick));
    connect(cmboxZAxis, &QComboBox::currentIndexChanged, this, guardedSlot(this, &TfrmSurfPlot::cmboxZAxisChange));
    connect(cboxAddLayer, &QCheckBox::toggled, this, guardedSlot(this, &TfrmSurfPlot::cboxAddLayerClick));
    connect(cmboxHoriz, &QComboBox::currentIndexChanged, this, guardedSlot([this] { groupingBoxFollows(cmboxHoriz, cboxXGroup); }));
    connect(cmboxVert, &QComboBox::currentIndexChanged, this, guardedSlot([this] { groupingBoxFollows(cmboxVert, cboxYGroup); }));
    connect(btnBuild, &QPushButton::clicked, this, guardedSlot(this, &TfrmSurfPlot::btnBuildClick));
}

// Numbers use the data store's format settings, or English ones when there is no data set or
// store.
FormatSettings TfrmSurfPlot::settings() const {
    return DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : FormatSettings::english();
}

// Runs only when NeedsRefresh is set, and clears it first. It rebuilds the three variable lists
// from non-pseudo integer and float fields, starting at field 1. Integer field names are kept in
// integerFields_ for the grouping boxes. The Z list has "(count)" ahead of the fields.
void TfrmSurfPlot::DataSetChanged() {
    if (!NeedsRefresh) return;
    NeedsRefresh = false;
    ctResponse->chart().clearTools();
    ctResponse->chart().clearSeries();
    for (QComboBox* box : {cmboxHoriz, cmboxVert, cmboxZAxis}) box->clear();
    cmboxZAxis->addItem(QString::fromLatin1(kCount));
    integerFields_.clear();
    for (int32_t i = 1; DataSet && DataSet->Active() && i < DataSet->FieldCount(); ++i) {
        const TField& f = DataSet->Field(i);
        if (f.IsPseudo()) continue;
        const TFieldType t = f.DataType();
        if (t != ftInteger && t != ftFloat) continue;
        for (QComboBox* box : {cmboxHoriz, cmboxVert, cmboxZAxis}) box->addItem(q(f.FieldName()));
        if (t == ftInteger) integerFields_.push_back(f.FieldName());
    }
    cmboxHoriz->setCurrentIndex(-1);
    cmboxVert->setCurrentIndex(-1);
    // X and Y start empty so btnBuildClick makes the user choose; Z starts at the count entry.
    cmboxZAxis->setCurrentIndex(0);
    ctResponse->refresh();
}

// Wireframe and omitting empty cells apply only to surfaces, so they are enabled only while
// Surface is chosen.
void TfrmSurfPlot::rbtnSurfaceClick() {
    cboxWireframe->setEnabled(rbtnSurface->isChecked());
    cboxHideZeros->setEnabled(rbtnSurface->isChecked());
}

void TfrmSurfPlot::cmboxZAxisChange() {
    const QString z = cmboxZAxis->currentText();
    // An empty Z text counts like "(count)", so the function box is disabled for both.
    const bool variable = !z.isEmpty() && z != QLatin1String(kCount);
    cmboxFunc->setEnabled(variable);
    if (variable && cmboxFunc->currentIndex() < 0) cmboxFunc->setCurrentIndex(0);
}

// Once a layer exists and Add Layer is on, the interval sliders are locked so a new layer uses the
// same number of bins.
void TfrmSurfPlot::cboxAddLayerClick() {
    const bool locked = cboxAddLayer->isChecked() && ctResponse->chart().seriesCount() > 0;
    tbarXIntervals->setEnabled(!locked);
    tbarYIntervals->setEnabled(!locked);
}

void TfrmSurfPlot::groupingBoxFollows(QComboBox* combo, QCheckBox* box) {
    // Field names are compared in CP1252, the same form stored in integerFields_.
    const std::string name = toCp1252(combo->currentText());
    box->setEnabled(std::find(integerFields_.begin(), integerFields_.end(), name) != integerFields_.end());
}

// Focuses and beeps at the first of X or Y that has no selection, and builds nothing until both
// are set.
void TfrmSurfPlot::btnBuildClick() {
    for (QComboBox* box : {cmboxHoriz, cmboxVert})
        if (box->currentIndex() < 0 || box->currentText().isEmpty()) {
            box->setFocus();
            prompter().beep();
            return;
        }
    // Chart defaults are reapplied before each build, so settings from an earlier build are reset.
    ApplyChartDefaults(ctResponse->chart(), true);
    BuildSurface();
}

void TfrmSurfPlot::BuildSurface() {
    BusyGuard busy;
    kchart::Chart& c = ctResponse->chart();
    c.clearTools();
    // 1. The variables: X, Y and a Z of its own unless it is X or Y.
    const std::string x = toCp1252(cmboxHoriz->currentText()), y = toCp1252(cmboxVert->currentText());
    const QString zText = cmboxZAxis->currentText();
    const bool hasZ = !zText.isEmpty() && zText != QLatin1String(kCount);
    const std::string z = hasZ ? toCp1252(zText) : std::string();
    std::vector<std::string> variables{x, y};
    int32_t zColumn = -1;
    // With X "A", Y "B" and Z "B", variables stay {A, B} and zColumn is 1; with Z "C" they become
    // {A, B, C} and zColumn 2; with count, zColumn stays -1.
    if (hasZ) {
        if (z == x) zColumn = 0;
        else if (z == y) zColumn = 1;
        else {
            variables.push_back(z);
            zColumn = 2;
        }
    }
    // 2. The rows.
    TZelMatrix data;
    // The column indexes used below (0 for X, 1 for Y, zColumn for Z) assume the matrix columns
    // follow the order of variables.
    BuildDataMatrix(variables, data, nullptr, {ftInteger, ftFloat}, false);
    if (data.Rows() == 0) {
        prompter().showError(QStringLiteral("No data to plot for the selected variables."));
        return;
    }
    // 3, 4. Ranges and the groupings.
    auto range = [&](int32_t col, double& lo, double& hi) {
        // The bounds start inverted so the first finite value sets both; NaN and infinite values
        // are skipped.
        lo = 1.7e308, hi = -1.7e308;
        for (int32_t r = 0; r < data.Rows(); ++r) {
            const double v = data.GetValue(r, col);
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
    };
    const FormatSettings fs = settings();
    // A checked and enabled grouping box makes one category per distinct value; otherwise the
    // slider's bin count splits the column's finite range into equal intervals.
    auto grouping = [&](QCheckBox* box, const std::string& name, int32_t col, QSlider* bar) -> std::unique_ptr<TVariableGrouping> {
        if (box->isEnabled() && box->isChecked()) return std::make_unique<TVariableCategories>(name, data, col);
        double lo, hi;
        range(col, lo, hi);
        return std::make_unique<TVariableRanges>(bar->value(), lo, hi, fs);
    };
    // The groupings are kept as members because the axis-label and hint handlers need them after
    // this method returns.
    xGrouping_ = grouping(cboxXGroup, x, 0, tbarXIntervals);
    yGrouping_ = grouping(cboxYGroup, y, 1, tbarYIntervals);
    const int32_t s = tbSmooth->value();
    xGrouping_->Smoothing = yGrouping_->Smoothing = s;
    // 5. The cells.
    const TResponseCells cells = BinResponse(data, zColumn, *xGrouping_, *yGrouping_);
    // 6. A new layer or a new chart.
    if (!cboxAddLayer->isChecked()) c.clearSeries();
    // 7. The statistic drawn.
    TResponseFunction function = TResponseFunction::Count;
    if (hasZ) {
        // The cases follow the item order added in buildForm: Mean, Minimum, Maximum, Sum. No
        // selection keeps Count.
        switch (cmboxFunc->currentIndex()) {
        case 0: function = TResponseFunction::Mean; break;
        case 1: function = TResponseFunction::Minimum; break;
        case 2: function = TResponseFunction::Maximum; break;
        case 3: function = TResponseFunction::Sum; break;
        default: break;
        }
    }
    // 9. The series.
    std::unique_ptr<kchart::SurfaceSeries> series;
    const QString title = q(x) + QStringLiteral(" by ") + q(y);
    if (rbtnContour->isChecked()) {
        auto contour = std::make_unique<kchart::ContourSeries>();
        contour->title = title + QStringLiteral(" Contour");
        contour->colorMode = kchart::ContourColorMode::Range;
        series = std::move(contour);
    } else {
        series = std::make_unique<kchart::SurfaceSeries>();
        series->title = title + QStringLiteral(" Surface");
        series->wireFrame = cboxWireframe->isChecked();
    }
    // 8, 10. Splines and the drawn points.
    const bool omit = rbtnSurface->isChecked() && cboxHideZeros->isChecked();
    for (const TSurfacePoint& p : BuildSurfacePoints(cells, function, s, omit)) series->addXYZ(p.X, p.Y, p.Z);
    // The colour is picked by the series count before adding, so the n-th layer gets the n-th
    // default colour.
    series->color = static_cast<TColor>(kchart::Chart::defaultSeriesColor(c.seriesCount()));
    c.addSeries(std::move(series));
    // 11. The tool, the titles and the view.
    auto tool = std::make_unique<TSelectNearestTool>();
    StyleNearestTool(*tool);
    // The hint tool covers every series on the chart, including earlier layers.
    for (int i = 0; i < c.seriesCount(); ++i) tool->SeriesList.push_back(c.series(i));
    tool->OnGetText = [this](TSelectNearestTool& t, QString& text) {
        if (t.Series && t.NearestIndex >= 0 && t.NearestIndex < t.Series->count())
            text = SurfacePointHint(t.Series, t.NearestIndex);
    };
    c.addTool(std::move(tool));
    c.bottomAxis().title = q(x);
    c.depthAxis().title = q(y);
    // With Z "Weight" and Mean chosen, the left axis reads "Mean of Weight"; without a Z field it
    // reads "Count".
    c.leftAxis().title = hasZ && cmboxFunc->currentIndex() >= 0 ? cmboxFunc->currentText() + QStringLiteral(" of ") + zText
                                                                : QStringLiteral("Count");
    c.view.depthPercent = 100;
    c.legend.visible = false;
    ctResponse->show();
    ctResponse->refresh();
    // Reruns the slider lock now that the chart has at least one series.
    cboxAddLayerClick();
}

// Depth labels on every s-th step name the Y bin; bottom labels name the X bin of the point.
void TfrmSurfPlot::ctResponseGetAxisLabel(const kchart::Axis& axis, const kchart::Series* series, int index,
                                          QString& text) const {
    if (!xGrouping_ || !yGrouping_) return;
    const kchart::Chart& c = ctResponse->chart();
    // Smoothing is kept at least 1 so the modulo and the division below never use zero.
    const int32_t s = std::max(1, yGrouping_->Smoothing);
    if (&axis == &c.depthAxis()) {
        bool ok = false;
        const int step = text.trimmed().toInt(&ok);
        // The label text is the step number; with s = 2, step 6 is labelled with bin 3, while step
        // 5 and any text that is not a number get no label.
        text = ok && step % s == 0 ? q(yGrouping_->BinLabel(double(step) / s)) : QString();
    } else if (&axis == &c.bottomAxis() && series && index >= 0 && index < series->count()) {
        text = q(xGrouping_->BinLabel(series->xValue(index) / std::max(1, xGrouping_->Smoothing)));
    }
}

QString TfrmSurfPlot::SurfacePointHint(kchart::Series* series, int index) const {
    // Only surface and contour series have Z values, so any other series, or an index out of
    // range, gives an empty hint.
    auto* s = dynamic_cast<kchart::SurfaceSeries*>(series);
    if (!s || !xGrouping_ || !yGrouping_ || index < 0 || index >= s->count()) return QString();
    const kchart::Chart& c = ctResponse->chart();
    const QString br = QStringLiteral("\r\n");
    QString text;
    // The series title is shown only when layers share the chart, to tell them apart.
    if (c.seriesCount() >= 2) text = QStringLiteral("Series: ") + s->title.toHtmlEscaped() + br;
    // The Z coordinate is the Y-bin position on the depth axis; like the depth labels, it is
    // divided by the smoothing to find the bin.
    const double zs = s->zValues().values[static_cast<size_t>(index)];
    text += c.bottomAxis().title.toHtmlEscaped() + QStringLiteral(": ") +
            q(xGrouping_->BinLabel(s->xValue(index) / std::max(1, xGrouping_->Smoothing))).toHtmlEscaped() + br +
            c.depthAxis().title.toHtmlEscaped() + QStringLiteral(": ") +
            q(yGrouping_->BinLabel(zs / std::max(1, yGrouping_->Smoothing))).toHtmlEscaped() + br +
            c.leftAxis().title.toHtmlEscaped() + QStringLiteral(": ") + q(FloatToStr(s->yValue(index), settings()));
    return text;
}

// Printing is offered only once the chart has a series.
bool TfrmSurfPlot::CanPrint() { return ctResponse->chart().seriesCount() > 0; }

void TfrmSurfPlot::Print() {
    if (CanPrint()) PreviewChart(ctResponse->chart());
}

}  // namespace korb
