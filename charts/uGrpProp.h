// "Customize Chart": the modal dialog in which the user edits the look of an analysis chart
// (margins, titles, axes, series, legend, walls, background, 3-D view), previews it, and exports
// its picture or its values.
//
// It works on snapshots: TChartData copies every setting the dialog can edit (never the values)
// from the chart, once as the initial copy and once as the working copy the controls edit. OK
// applies the working copy; every other close applies the initial copy again, undoing what
// Preview applied.
#pragma once

#include <QDialog>
#include <QSize>

#include <array>
#include <memory>
#include <vector>

#include "platform/kchart/Chart.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/FontSpec.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace korb {

namespace kchart {
class ChartWidget;
}
class TColorComboBox;

// ---- snapshots ---------------------------------------------------------------------------------

class TAxisData {
public:
    QString titleCaption;
    kchart::Font titleFont;
    int titleAngle = 0;
    double increment = 0;
    bool automaticMinimum = true;
    bool automaticMaximum = true;
    double minimum = 0;
    double maximum = 0;
    bool labelsVisible = true;
    kchart::Font labelsFont;
    int labelsAngle = 0;
    bool labelsOnAxis = true;
    bool labelsMultiLine = false;
    int labelsSeparation = 10;
    bool logarithmic = false;
    double logBase = 10;
    kchart::AxisTicks ticks;       // outer major ticks: pen and length
    kchart::AxisTicks ticksInner;  // inner major ticks
    kchart::AxisTicks minorTicks;
    int minorTickCount = 3;
    bool tickOnLabelsOnly = true;
    kchart::Pen grid;
    kchart::Pen axisLine;
    bool visible = true;

    void LoadFromAxis(const kchart::Axis& axis);
    // `chart` decides whether the axis shows date-times (no logarithmic scale then).
    void ApplyToAxis(kchart::Axis& axis, const kchart::Chart& chart) const;
};

class TSeriesData {
public:
    QString title;
    TColor color = clDefault;
    // Line and point series.
    kchart::Pen linePen;
    kchart::Pointer pointer;
    // Every series.
    kchart::Marks marks;
    int arrowLength = 8;  // kept between switches for the dialog's control only
    // Bar series (brush colour and style carried unchanged).
    kchart::BarStyle barStyle = kchart::BarStyle::Rectangle;
    kchart::Brush barBrush;
    kchart::Pen barPen;
    int offsetPercent = 0;
    int barWidthPercent = 70;
    bool sideMargins = true;
    // Surface and contour series.
    TColor surfaceStartColor = clBlack;
    TColor surfaceEndColor = clWhite;
    bool wireframe = false;
    bool dotFrame = false;
    int contourColorMode = 0;  // 0 series colour, 1 colour range, 2 palette
    TColor contourStartColor = clBlack;
    TColor contourEndColor = clWhite;
    // -1 custom axis, 0 top (left), 1 bottom (right) or both.
    int horizAxis = 1;
    int vertAxis = 0;
    bool showInLegend = true;
    bool active = true;
    kchart::Series* series = nullptr;
    int position = 0;

    bool isLinePoint() const;
    bool isBar() const;
    bool isSurface() const;  // a surface series (not a contour)
    bool isContour() const;

    void LoadFromSeries(kchart::Series& s);
    void ApplyToSeries(kchart::Series& s) const;

private:
    // The choices as loaded, so that an axis choice left as it was keeps "both".
    kchart::HorizAxisChoice loadedHoriz_ = kchart::HorizAxisChoice::Bottom;
    kchart::VertAxisChoice loadedVert_ = kchart::VertAxisChoice::Left;
};

class TChartData {
public:
    enum AxisIndex { axLeft, axRight, axTop, axBottom, axDepth };
    std::array<TAxisData, 5> axes;
    TColor panelColor = clBtnFace;
    std::vector<std::unique_ptr<TSeriesData>> series;
    bool clipPoints = true;
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    kchart::TextBlock title;
    kchart::TextBlock subTitle;
    kchart::TextBlock footer;
    kchart::Legend legend;
    kchart::Wall leftWall, bottomWall, backWall;
    TColor backColor = clNone;  // the chart area; clNone: the chart library's default
    kchart::BackImage backImage;
    kchart::Gradient gradient;
    kchart::View3D view;  // 3-D view, walls, depth, offsets, zoom, orthogonal, angles, zoom text

    void LoadFromChart(kchart::Chart& chart);
    // Axes, then the series brought into the snapshot's order ("Series not found." when one has
    // left the chart), each series, then the chart-level settings.
    void ApplyToChart(kchart::Chart& chart) const;
};

// The chart's axes in the dialog's order (left, right, top, bottom, depth).
kchart::Axis& chartAxis(kchart::Chart& chart, int index);

// The values text of the chart (see uGrpPropValues.h) with the chart's format settings.
QString ChartValuesQText(const kchart::Chart& chart, const QString& separator, const QString& lineEnd);

// A radio group (a group box of radio buttons): the index of the checked button (-1 none), and
// checking one by index.
int radioIndex(const QGroupBox* group);
void setRadioIndex(QGroupBox* group, int index);

// ---- the dialog --------------------------------------------------------------------------------

class TfrmChartProperties : public QDialog {
    Q_OBJECT
public:
    // StartPage: 0 General, 1 Titles (Title tab), 2 Titles (Sub-Title tab), 3 Legend, 4 Series;
    // anything else General. `chart` may be null (nothing to edit).
    TfrmChartProperties(QWidget* owner, int startPage, kchart::Chart* chart);
    ~TfrmChartProperties() override;

    const TChartData& workingData() const { return working_; }
    const TChartData& initialData() const { return initial_; }
    kchart::ChartWidget* sampleChart() const { return ctSample; }

    // Checks the axis page's edits; the first bad one gets the focus and the dialog beeps.
    bool ValidateAxisPage();
    // Preview: validate, store and apply the working snapshot without closing.
    void Preview();
    // Export of the picture or the values, as the General page's choices say.
    void ExportToFile();
    void ExportToClipboard();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneralPage();
    void buildSeriesPage();
    void buildTitlesPage();
    void buildAxisPage();
    void buildLegendPage();
    void buildWallsPage();
    void buildBackgroundPage();
    void build3DPage();

    void FormShow();
    void fillControls();
    void storeControls();
    void fillSeries(int index);
    void storeSeries();
    void fillAxis(int index);
    void storeAxis();
    void fill3D();
    void read3DControls(kchart::View3D& v) const;
    void update3DControls();
    void copy3DToSample();
    void moveSeries(int delta);
    void switchAxis(int index);
    void updateExportChoices();
    void selectImage();
    QSize chartSize() const;

    kchart::Chart* chart_;
    TChartData initial_;
    TChartData working_;
    int startPage_ = 0;
    int shownSeries_ = -1;
    int shownAxis_ = -1;
    bool shownOnce_ = false;

public:
    // Controls by the names the forms give them (also their objectNames).
    QTabWidget* pctrlGraphOptions = nullptr;
    // General
    QSpinBox *spedMarginLeft = nullptr, *spedMarginRight = nullptr, *spedMarginTop = nullptr,
             *spedMarginBottom = nullptr;
    QCheckBox* cboxClipPoints = nullptr;
    QGroupBox *rgrpExportWhat = nullptr, *rgrpExportGraphicType = nullptr, *rgrpExportDataType = nullptr;
    QPushButton *btnExportFile = nullptr, *btnExportClipboard = nullptr, *btnPrintPreview = nullptr;
    // Series
    QListWidget* lbSeries = nullptr;
    QPushButton *bbtnSeriesMoveUp = nullptr, *bbtnSeriesMoveDown = nullptr;
    QTabWidget* pctrlSeries = nullptr;
    QLineEdit* edSeriesTitle = nullptr;
    TColorComboBox* clrboxSeriesColor = nullptr;
    QCheckBox *cboxSeriesInLegend = nullptr, *cboxSeriesVisible = nullptr;
    QGroupBox *rgrpHorzAxis = nullptr, *rgrpVertAxis = nullptr;
    QComboBox* cmboxLineStyle = nullptr;
    QSpinBox* spedLineWeight = nullptr;
    QComboBox *cmboxPointStyle = nullptr, *cmboxPointBorderStyle = nullptr;
    QSpinBox *spedPointWidth = nullptr, *spedPointHeight = nullptr, *spedPointBorderWeight = nullptr;
    TColorComboBox* clrboxPointBorderColor = nullptr;
    QCheckBox* cboxPointInflateMargins = nullptr;
    QComboBox *cmboxBarBorderStyle = nullptr, *cmboxBarStyle = nullptr;
    QSpinBox *spedBarBorderWeight = nullptr, *spedBarWidthPercent = nullptr, *spedBarOffsetPercent = nullptr;
    TColorComboBox* clrboxBarBorderColor = nullptr;
    QCheckBox* cboxBarSideMargins = nullptr;
    TColorComboBox *clrboxSurfaceStartColor = nullptr, *clrboxSurfaceEndColor = nullptr;
    QCheckBox *cboxWireframe = nullptr, *cboxSurfaceDotFrame = nullptr;
    TColorComboBox *clrboxContourStartColor = nullptr, *clrboxContourEndColor = nullptr;
    QGroupBox* rgrpContourColorMode = nullptr;
    QComboBox *cmboxMarkBorderStyle = nullptr, *cmboxMarkLineStyle = nullptr;
    QSpinBox *spedMarkBorderWeight = nullptr, *spedMarkLineWeight = nullptr, *spedMarkLineLength = nullptr;
    TColorComboBox *clrboxMarkBorderColor = nullptr, *clrboxMarkLineColor = nullptr,
                   *clrboxMarkBackColor = nullptr;
    QCheckBox *cboxMarksVisible = nullptr, *cboxMarksClipped = nullptr, *cboxMarkTransparent = nullptr;
    QLabel* pnlMarkFontSample = nullptr;
    QPushButton* btnMarkFont = nullptr;
    // Titles
    QTabWidget* pctrlTitles = nullptr;
    QPlainTextEdit *memoMainTitle = nullptr, *memoMainSubTitle = nullptr, *memoChartFooter = nullptr;
    QLabel *pnlTitleFontSample = nullptr, *pnlSubTitleFontSample = nullptr, *pnlFooterFontSample = nullptr;
    QComboBox *cmboxTitleBorderStyle = nullptr, *cmboxTitleAlignment = nullptr,
              *cmboxFooterBorderStyle = nullptr, *cmboxFooterAlignment = nullptr;
    QSpinBox *spedTitleBorderWeight = nullptr, *spedFooterBorderWeight = nullptr;
    TColorComboBox *clrboxTitleBorderColor = nullptr, *clrboxTitleBackColor = nullptr,
                   *clrboxFooterBorderColor = nullptr, *clrboxFooterBackColor = nullptr;
    QCheckBox *cboxTitleAdjustFrame = nullptr, *cboxFooterAdjustFrame = nullptr;
    // Axis
    QGroupBox* rgrpCurrAxis = nullptr;
    QCheckBox* cboxAxisVisible = nullptr;
    QTabWidget* pctrlAxis = nullptr;
    QCheckBox *cboxAxisMin = nullptr, *cboxAxisMax = nullptr, *cboxLogarithm = nullptr;
    QLineEdit *edAxisMin = nullptr, *edAxisMax = nullptr, *edAxisIncrement = nullptr, *edLogBase = nullptr;
    QLineEdit* edAxisTitle = nullptr;
    QComboBox *cmboxAxisTitleAngle = nullptr, *cmboxAxisLabelsAngle = nullptr;
    QLabel *pnlAxisTitleFontSample = nullptr, *pnlAxisLabelsFontSample = nullptr;
    QCheckBox *cboxAxisLabelsVisible = nullptr, *cboxAxisLabelsOnAxis = nullptr,
              *cboxAxisLabelsMultiLine = nullptr, *cboxTickOnLabelsOnly = nullptr;
    QSpinBox* spedAxisLabelsSeparation = nullptr;
    QComboBox *cmboxTicksStyle = nullptr, *cmboxInnerTicksStyle = nullptr, *cmboxMinorTicksStyle = nullptr,
              *cmboxAxisLineStyle = nullptr, *cmboxGridStyle = nullptr;
    QSpinBox *spedTicksWeight = nullptr, *spedTicksLength = nullptr, *spedInnerTicksWeight = nullptr,
             *spedInnerTicksLength = nullptr, *spedMinorTicksWeight = nullptr, *spedMinorTicksLength = nullptr,
             *spedMinorTickCount = nullptr, *spedAxisLineWeight = nullptr, *spedGridWeight = nullptr;
    TColorComboBox *clrboxTicksColor = nullptr, *clrboxInnerTicksColor = nullptr,
                   *clrboxMinorTicksColor = nullptr, *clrboxAxisLineColor = nullptr, *clrboxGridColor = nullptr;
    // Legend
    QCheckBox *cboxLegendVisible = nullptr, *cboxLegendResizeChart = nullptr, *cboxLegendInverted = nullptr;
    QComboBox *cmboxLegendPosition = nullptr, *cmboxLegendFrameStyle = nullptr;
    QSpinBox *spedLegendFrameWeight = nullptr, *spedLegendShadowSize = nullptr, *spedLegendHorizMargin = nullptr,
             *spedLegendVertMargin = nullptr, *spedLegendColorWidth = nullptr;
    TColorComboBox *clrboxLegendFrameColor = nullptr, *clrboxLegendShadowColor = nullptr,
                   *clrboxLegendColor = nullptr;
    QLabel* pnlLegendFontSample = nullptr;
    // Walls
    QCheckBox* cboxWallsVisible = nullptr;
    QTabWidget* pctrlWalls = nullptr;
    struct WallControls {
        TColorComboBox* color = nullptr;
        QComboBox* pattern = nullptr;
        QComboBox* borderStyle = nullptr;
        QSpinBox* borderWeight = nullptr;
        TColorComboBox* borderColor = nullptr;
        QSpinBox* size = nullptr;
        QCheckBox* dark3D = nullptr;
    };
    std::array<WallControls, 3> walls;  // left, bottom, back
    // Background
    TColorComboBox *clrboxPanelColor = nullptr, *clrboxChartAreaColor = nullptr,
                   *clrboxGradientStart = nullptr, *clrboxGradientEnd = nullptr;
    QCheckBox *cboxChartAreaColorVisible = nullptr, *cboxGradientVisible = nullptr, *cboxImageInside = nullptr;
    QComboBox* cmboxGradientDirection = nullptr;
    QPushButton *btnSelectImage = nullptr, *btnBackImageClear = nullptr;
    QAbstractButton *rbtnImageStretch = nullptr, *rbtnImageCenter = nullptr, *rbtnImageTile = nullptr;
    QLabel* imgBackground = nullptr;
    // 3D
    QCheckBox *cboxView3D = nullptr, *cboxView3DWalls = nullptr, *cboxOrthogonal = nullptr,
              *cbox3DZoomText = nullptr;
    QSlider *trbarChart3DPercent = nullptr, *trbarRotation = nullptr, *trbarElevation = nullptr,
            *trbarPerspective = nullptr;
    QPushButton *btnShiftLeft = nullptr, *btnShiftRight = nullptr, *btnShiftUp = nullptr,
                *btnShiftDown = nullptr, *btnZoomIn = nullptr, *btnZoomOut = nullptr;
    kchart::ChartWidget* ctSample = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnPreview = nullptr;

private:
    QByteArray image_;  // the background picture being edited (file bytes)
};

// The font dialog (through the prompter) on a chart font or a stored one; its colour stays. False
// when the user cancels. Every font button of the chart, plot and settings dialogs goes through it.
bool EditChartFont(kchart::Font& f);
bool EditChartFont(TFontSpec& f);

}  // namespace korb
