// "Korbinet Settings": the settings dialog over TAppOptions, the chart style and the HTML element
// styles, and the helpers that apply the chart style to charts.
#pragma once

#include <QDialog>
#include <QFont>
#include <QColor>

#include <array>
#include <functional>

#include "shell/uHtmlFormat.h"
#include "shell/uOptions.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace korb {

class HtmlViewer;
class TColorComboBox;

namespace kchart {
class Axis;
class Chart;
}  // namespace kchart

// One chart-font sample: the shape painted in the background colour with the text in the font.
struct TFontSample {
    QFrame* shape = nullptr;
    QLabel* label = nullptr;
    QPushButton* select = nullptr;
    TFontSpec font;
};

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

    QTabWidget* pgctrlOptions;
    QWidget *tsData, *tsExStats, *tsChartGraph, *tsUnivariate, *tsRegression, *tsPCA, *tsTSquare,
        *tsTools, *tsHTML;
    QRadioButton *rbtnDataSkipMissing, *rbtnDataMeanMissing;
    QCheckBox* cboxConfirmFileOpt;
    QLineEdit *edExStatsCorrAlpha, *edExStatsCorrTol;
    QCheckBox* cboxExStatsSignificant;
    QSpinBox* spedChartThumbSize;
    QCheckBox* cboxChartWarn;
    QGroupBox* grpChartDefaults;
    TColorComboBox* ccmboxChartBackground;
    std::array<TFontSample, 4> fontSamples;  // title, sub-title, axis title, axis labels
    QTableWidget* agrdChartSeriesColor;
    QPushButton *btnSeriesColorSelect, *btnChartResetDefaults;
    std::array<TColorValue, 16> palette{};  // the working copy
    QCheckBox *cboxUniShewhartZones, *cboxUniShewhartSpecs;
    QLineEdit *edUniCumsumPercent, *edUniCumsumAlpha, *edUniCumsumBeta, *edUniEwmaLambda;
    QCheckBox* cboxUniHighlightPts;
    QLineEdit *edRegAddFTol, *edRegDelFTol;
    QCheckBox* cboxWarnOutliers;
    QRadioButton *rbtnEigenCorr, *rbtnEigenVar;
    TColorComboBox *ccmboxPCADataColor, *ccmboxPCALimitColor;
    QCheckBox* cboxPCAShowLimits;
    QRadioButton *rbtnPCALimitSmall, *rbtnPCALimitLarge;
    QLineEdit* edPCAAlpha;
    QLineEdit *edT2HAlpha, *edT2EAlpha;
    QLineEdit *ledTrendPossible, *ledTrendExists;
    QListWidget* lbElement;
    TColorComboBox* clrboxBackground;
    QFrame* shapeSample;
    QLabel* lblSample;
    QPushButton *btnFontSelect, *btnDefaultSelected, *btnDefaultAll;
    HtmlViewer* htmlPreview;
    QCheckBox* cboxDefault;
    QPushButton *btnOk, *btnCancel;

    // The closing check of OK: the first invalid edit gets the message and the focus. False
    // keeps the dialog open.
    bool FormCloseQuery();
    // Sample fonts and shapes for the working chart style.
    void ShowChartSamples();
    void SetSeriesColor(int index, TColorValue color);
    // The selected HTML element (0 to 5).
    int SelectedElement() const { return element_; }

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDataTab();
    QWidget* buildExStatsTab();
    QWidget* buildChartTab();
    QWidget* buildUnivariateTab();
    QWidget* buildRegressionTab();
    QWidget* buildPcaTab();
    QWidget* buildTSquareTab();
    QWidget* buildToolsTab();
    QWidget* buildHtmlTab();
    QLineEdit* numberEdit(const char* name);
    void selectFont(int sample);
    void selectSeriesColor(int row, int column);
    void resetChartDefaults();
    void elementClicked(int row);
    void showElementStyle();
    void storeElementStyle();
    void buildHtmlPreview();

    THtmlStyles savedStyles_;
    int element_ = -1;
    QFont sampleFont_;
    QColor sampleFontColor_;
    std::vector<QLineEdit*> numberEdits_;
};

// Copies between a TAppOptions and the dialog (and the registry-only "ConfirmFileOpt" and
// "WarnExcessTime", and the chart style).
void OptionsToDialog(const TAppOptions& options, TfrmOptions& dialog, SettingsStore& store);
void OptionsFromDialog(TAppOptions& options, TfrmOptions& dialog, SettingsStore& store);

// The settings dialog on `options`: the tab of `page` in front (0 or 1 data, 2 exploratory
// statistics, 3 charts, 4 univariate, 5 regression, 6 PCA, 8 T-squared, 9 tools; any other the
// data tab), "Korbinet Application Defaults" in default mode. On OK the settings are taken, the
// styles saved, and with "Set as Default" the options written as the application defaults.
bool EditOptions(TAppOptions& options, QWidget* owner, int page, SettingsStore& store);

// The chart style on a chart: its colour, and with fonts the title, sub-title and the five axes'
// title and label fonts.
void ApplyChartDefaults(kchart::Chart& chart, bool withFonts);
void ApplyAxisFonts(kchart::Axis& axis);

}  // namespace korb
