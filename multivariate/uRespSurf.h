// TfrmSurfPlot: screen 11 "Surface Plot" of a data window. Two numeric variables X and Y are
// binned into a grid of cells (ranges, or categories of an Integer variable), each cell holds
// the count of records or a statistic of a third variable Z, optionally smoothed by cubic
// splines (uRespSurf_Grid), and the grid shows as a 3-D surface or a contour chart; layers of
// several runs can share the chart.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "multivariate/uRespSurf_Grid.h"
#include "shell/uFormMan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace korb {

class TChartBar;

namespace kchart {
class Axis;
class ChartWidget;
class Series;
}  // namespace kchart

class TfrmSurfPlot : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmSurfPlot(TfrmKorbForm* owner);
    ~TfrmSurfPlot() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    bool CanPrintPreview() override { return CanPrint(); }
    void Print() override;
    void PrintPreview() override { Print(); }

    // ---- commands and state, public for the tests
    void btnBuildClick();
    void BuildSurface();
    QString SurfacePointHint(kchart::Series* series, int index) const;
    kchart::ChartWidget* Chart() const { return ctResponse; }
    const TVariableGrouping* XGrouping() const { return xGrouping_.get(); }
    const TVariableGrouping* YGrouping() const { return yGrouping_.get(); }

private:
    void buildForm();
    void rbtnSurfaceClick();
    void cmboxZAxisChange();
    void cboxAddLayerClick();
    void groupingBoxFollows(QComboBox* combo, QCheckBox* box);
    void ctResponseGetAxisLabel(const kchart::Axis& axis, const kchart::Series* series, int index, QString& text) const;
    FormatSettings settings() const;

    QComboBox* cmboxHoriz = nullptr;
    QComboBox* cmboxVert = nullptr;
    QComboBox* cmboxZAxis = nullptr;
    QComboBox* cmboxFunc = nullptr;
    QSlider* tbarXIntervals = nullptr;
    QSlider* tbarYIntervals = nullptr;
    QLabel* lblCurrXInterval = nullptr;
    QLabel* lblCurrYInterval = nullptr;
    QSlider* tbSmooth = nullptr;
    QRadioButton* rbtnSurface = nullptr;
    QRadioButton* rbtnContour = nullptr;
    QCheckBox* cboxWireframe = nullptr;
    QCheckBox* cboxHideZeros = nullptr;
    QCheckBox* cboxAddLayer = nullptr;
    QCheckBox* cboxXGroup = nullptr;
    QCheckBox* cboxYGroup = nullptr;
    QPushButton* btnBuild = nullptr;
    TChartBar* tcmdResponses = nullptr;
    kchart::ChartWidget* ctResponse = nullptr;

    std::unique_ptr<TVariableGrouping> xGrouping_;
    std::unique_ptr<TVariableGrouping> yGrouping_;
    std::vector<std::string> integerFields_;
};

// Registers the class with the data window's screen table.
void RegisterSurfPlotScreen();

}  // namespace korb
