/*
 * Runs the application's settings dialog over a TAppOptions, the settings store, the global chart
 * style and the global HTML element styles. The constructor builds nine tab pages and a bottom row
 * with "Set as Default", OK and Cancel. EditOptions fills the widgets through OptionsToDialog,
 * shows the dialog on the requested tab and, on OK, copies the widgets back through
 * OptionsFromDialog and saves the styles. Numeric edits are checked twice: an event filter keeps
 * the focus on an edit whose text does not parse, and done() runs FormCloseQuery's range rules
 * before it accepts. The HTML tab edits HtmlStyles() in place, so done() restores the copy taken
 * at construction when the dialog is not accepted; ApplyChartDefaults and ApplyAxisFonts copy the
 * chart style onto kchart charts.
 */
#include "shell/uOptions_Dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "charts/ClrCmBox.h"
#include "charts/uGrpProp.h"
#include "platform/kchart/Axis.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/Fonts.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/PageKeys.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uHtmlFormat.h"

namespace korb {

namespace {

// The numbers of the dialog are written and read as the user's locale writes them, as in the
// grids and reports: a German user sees and types "0,05".
const FormatSettings& fs() { return RunFormatSettings(); }

// Formats through FloatToStr with the run's format settings and converts the Windows-1252 result
// to a QString, so the edits show the locale's decimal separator.
QString numberText(double v) { return fromCp1252(FloatToStr(v, fs())); }
// Surrounding blanks are dropped before conversion. Text that is not a number makes StrToFloat
// raise; FormCloseQuery catches that through guarded, and OptionsFromDialog runs only after that
// check has passed for the edits it covers.
double parseNumber(const QLineEdit* e) { return StrToFloat(toCp1252(e->text().trimmed()), fs()); }
// The non-raising test used by the focus-out filter; it trims blanks the same way parseNumber
// does, so both agree on what counts as a number.
bool isNumber(const QLineEdit* e) {
    return TryStrToFloat(toCp1252(e->text().trimmed()), fs()).has_value();
}

// Row i of lbElement edits HtmlStyles()[i], so these names must stay in the same order as the
// styles and keep exactly kHtmlElementCount entries.
const char* const kElementNames[kHtmlElementCount] = {
    "Page Body", "Header 1", "Header 2", "Header 3", "Table Header Cell", "Table Cell"};

// The widget helpers below create a child and give it an object name, so the widget can be looked
// up by that name.
QCheckBox* checkBox(QWidget* parent, const char* name, const char* text) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

QRadioButton* radio(QWidget* parent, const char* name, const char* text) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The page has no parent when created; addTab in the constructor reparents it to the tab widget,
// which then owns and deletes it.
QWidget* page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

// A plain QFrame does not paint its Window colour unless auto-fill is on, so both the palette and
// the flag are set.
void paintShape(QFrame* shape, TColorValue color) {
    QPalette p = shape->palette();
    p.setColor(QPalette::Window, colorToQColor(color));
    shape->setPalette(p);
    shape->setAutoFillBackground(true);
}

// The label shows the font and its colour; the background comes from the enclosing shape painted
// by paintShape.
void showFontSample(QLabel* label, const QFont& font, const QColor& color) {
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
    setObjectName("frmOptions");
    setWindowTitle("Korbinet Settings");
    // Snapshot of the global HTML styles, taken before any tab can edit them; done() copies it
    // back on any result other than Accepted.
    savedStyles_ = HtmlStyles();
    auto* layout = new QVBoxLayout(this);
    pgctrlOptions = new QTabWidget(this);
    pgctrlOptions->setObjectName("pgctrlOptions");
    // Every tab shows its whole caption: the dialog is at least as wide as the row of tabs.
    pgctrlOptions->setUsesScrollButtons(false);
    pgctrlOptions->setElideMode(Qt::ElideNone);
    // The tab order here is not the page numbering EditOptions uses; EditOptions picks tabs by
    // widget pointer, so reordering tabs does not change its mapping.
    pgctrlOptions->addTab(tsData = buildDataTab(), "Data");
    pgctrlOptions->addTab(tsExStats = buildExStatsTab(), "Exploratory Stats");
    pgctrlOptions->addTab(tsChartGraph = buildChartTab(), "Charts && Graphs");
    pgctrlOptions->addTab(tsUnivariate = buildUnivariateTab(), "Univariate");
    pgctrlOptions->addTab(tsRegression = buildRegressionTab(), "Regression");
    pgctrlOptions->addTab(tsPCA = buildPcaTab(), "Principle Components");
    pgctrlOptions->addTab(tsTSquare = buildTSquareTab(), "MvSPC");
    pgctrlOptions->addTab(tsTools = buildToolsTab(), "Tools");
    pgctrlOptions->addTab(tsHTML = buildHtmlTab(), "HTML");
    layout->addWidget(pgctrlOptions, 1);
    InstallPageKeys(*pgctrlOptions);
    auto* bottom = new QHBoxLayout;
    cboxDefault = checkBox(this, "cboxDefault", "Set as Default");
    bottom->addWidget(cboxDefault);
    bottom->addStretch();
    btnOk = button(this, "btnOk", "&Ok");
    btnOk->setDefault(true);
    btnCancel = button(this, "btnCancel", "&Cancel");
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    // accept() reaches the overridden done(Accepted), which is where the numeric rules are
    // enforced before the dialog closes.
    connect(btnOk, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));

    // The preview and element 0 are set up only after every tab exists. If setCurrentRow already
    // emitted currentRowChanged, the direct elementClicked(0) returns at once because element_ is
    // already 0; either way element 0's style is shown.
    pgctrlOptions->setCurrentWidget(tsData);
    buildHtmlPreview();
    lbElement->setCurrentRow(0);
    elementClicked(0);
    resize(720, 540);
}

TfrmOptions::~TfrmOptions() = default;

// Created without a parent; the form layout row it is added to gives it one. The dialog filters
// its events so that focus-out can be refused on bad text.
QLineEdit* TfrmOptions::numberEdit(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setMaximumWidth(120);
    e->installEventFilter(this);
    numberEdits_.push_back(e);
    return e;
}

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* e = qobject_cast<QLineEdit*>(watched);
        // Leaving a numeric edit whose text is not a number: a beep, and the focus stays. Cancel
        // still closes the dialog.
        guarded([&] {
            // Leaving the edit toward Cancel is let through, so the user can still dismiss the
            // dialog while an edit holds text that does not parse.
            if (e && !isNumber(e) && !btnCancel->underMouse() && !btnCancel->hasFocus()) {
                prompter().beep();
                // The focus is restored on the next event-loop turn, after Qt has finished moving
                // it; setting it inside the FocusOut handler would be undone by the focus change
                // still in progress. Using e as the timer's context drops the call if the edit is
                // destroyed first.
                QTimer::singleShot(0, e, guardedSlot([e] { e->setFocus(); }));
            }
        });
    }
    // The event is passed on and never consumed, so the edit still handles its own focus-out
    // normally.
    return QDialog::eventFilter(watched, event);
}

QWidget* TfrmOptions::buildDataTab() {
    QWidget* w = page("tsData");
    auto* l = new QVBoxLayout(w);
    auto* grp = new QGroupBox("Missing Data", w);
    grp->setObjectName("grpMissingData");
    auto* g = new QVBoxLayout(grp);
    // Both radios share the group box as parent, which makes them mutually exclusive.
    g->addWidget(rbtnDataSkipMissing = radio(grp, "rbtnDataSkipMissing", "Skip records with missing data"));
    g->addWidget(rbtnDataMeanMissing = radio(grp, "rbtnDataMeanMissing", "Substitute mean for missing data"));
    l->addWidget(grp);
    l->addWidget(cboxConfirmFileOpt = checkBox(w, "cboxConfirmFileOpt",
                                               "Confirm file options when loading Korbinet files"));
    l->addStretch();
    return w;
}

QWidget* TfrmOptions::buildExStatsTab() {
    QWidget* w = page("tsExStats");
    auto* l = new QVBoxLayout(w);
    auto* grp = new QGroupBox("Correlations", w);
    grp->setObjectName("grpCorrelation");
    auto* f = new QFormLayout(grp);
    // The limits for these values are enforced in FormCloseQuery, not here; e.g. the correlation
    // alpha must lie strictly between 0.01 and 0.1.
    f->addRow("Alpha Level:", edExStatsCorrAlpha = numberEdit("edExStatsCorrAlpha"));
    f->addRow("Analysis Minimum:", edExStatsCorrTol = numberEdit("edExStatsCorrTol"));
    f->addRow(cboxExStatsSignificant = checkBox(grp, "cboxExStatsSignificant",
                                                "Display only significant correlations"));
    l->addWidget(grp);
    l->addStretch();
    return w;
}

QWidget* TfrmOptions::buildChartTab() {
    QWidget* w = page("tsChartGraph");
    auto* l = new QVBoxLayout(w);
    auto* top = new QFormLayout;
    spedChartThumbSize = new QSpinBox(w);
    spedChartThumbSize->setObjectName("spedChartThumbSize");
    // QSpinBox clamps, so a stored thumbnail size outside 50–400 is shown as the nearest bound by
    // OptionsToDialog and written back clamped.
    spedChartThumbSize->setRange(50, 400);
    spedChartThumbSize->setSingleStep(25);
    top->addRow("Size (in pixels) of charts", spedChartThumbSize);
    l->addLayout(top);
    l->addWidget(cboxChartWarn = checkBox(w, "cboxChartWarn",
                                          "Show a warning before creating large numbers of charts."));
    grpChartDefaults = new QGroupBox("Chart Defaults ", w);
    grpChartDefaults->setObjectName("grpChartDefaults");
    auto* g = new QGridLayout(grpChartDefaults);
    g->addWidget(new QLabel("Background:", grpChartDefaults), 0, 0);
    ccmboxChartBackground = new TColorComboBox(grpChartDefaults);
    ccmboxChartBackground->setObjectName("ccmboxChartBackground");
    ccmboxChartBackground->setIncludeSysColors(true);
    g->addWidget(ccmboxChartBackground, 0, 1);
    // One row per font sample: caption, shape name, button name. The order must match fontSamples
    // (title, sub-title, axis title, axis labels), which resetChartDefaults and OptionsToDialog
    // fill by index.
    static const char* const names[4][3] = {
        {"Title:", "shpChartTitle", "btnChartTitleFont"},
        {"Sub-Title:", "shpChartSubTitle", "btnChartSubTitleFont"},
        {"Axis Title:", "shpChartAxisTitle", "btnChartAxisTitleFont"},
        {"Axis Labels:", "shpChartAxisLabel", "btnChartAxisLabelFont"}};
    for (int i = 0; i < 4; ++i) {
        TFontSample& s = fontSamples[size_t(i)];
        // Sample i sits on grid row i + 1 because row 0 holds the background colour.
        g->addWidget(new QLabel(names[i][0], grpChartDefaults), i + 1, 0);
        s.shape = new QFrame(grpChartDefaults);
        s.shape->setObjectName(names[i][1]);
        s.shape->setFrameShape(QFrame::Box);
        s.shape->setMinimumSize(200, 28);
        auto* sl = new QHBoxLayout(s.shape);
        sl->setContentsMargins(4, 0, 4, 0);
        s.label = new QLabel("AaBbYyZz", s.shape);
        // The label's name follows the shape's, e.g. "shpChartTitle" gives "lblChartTitle".
        s.label->setObjectName(QString(names[i][1]).replace("shp", "lbl"));
        sl->addWidget(s.label);
        g->addWidget(s.shape, i + 1, 1);
        s.select = button(grpChartDefaults, names[i][2], "Select");
        g->addWidget(s.select, i + 1, 2);
        // i is captured by value so each Select button opens the chooser for its own sample.
        connect(s.select, &QPushButton::clicked, this, guardedSlot([this, i] { selectFont(i); }));
    }
    g->addWidget(new QLabel("Series Colors:", grpChartDefaults), 5, 0);
    // 2 rows by 8 columns show the 16 palette entries; cell (r, c) is palette[c + 8 * r], e.g. row
    // 1, column 2 is entry 10.
    agrdChartSeriesColor = new QTableWidget(2, 8, grpChartDefaults);
    agrdChartSeriesColor->setObjectName("agrdChartSeriesColor");
    agrdChartSeriesColor->horizontalHeader()->hide();
    agrdChartSeriesColor->verticalHeader()->hide();
    agrdChartSeriesColor->horizontalHeader()->setDefaultSectionSize(24);
    agrdChartSeriesColor->verticalHeader()->setDefaultSectionSize(20);
    // Cells are colour swatches only; colours change through the colour chooser, never by typing.
    agrdChartSeriesColor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    agrdChartSeriesColor->setSelectionMode(QAbstractItemView::SingleSelection);
    agrdChartSeriesColor->setTabKeyNavigation(false);  // arrows pick the colour, Tab goes on
    agrdChartSeriesColor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    agrdChartSeriesColor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Exactly the 16 cells, with the frame the style draws around them.
    agrdChartSeriesColor->ensurePolished();
    // Polishing first makes the style's frame width final. The headers' lengths are the summed
    // section sizes, 8 × 24 = 192 by 2 × 20 = 40, to which twice the frame width is added.
    const int frame = 2 * agrdChartSeriesColor->frameWidth();
    agrdChartSeriesColor->setFixedSize(agrdChartSeriesColor->horizontalHeader()->length() + frame,
                                       agrdChartSeriesColor->verticalHeader()->length() + frame);
    // Every cell gets an item so ShowChartSamples can set its background; item() would otherwise
    // return null.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c) agrdChartSeriesColor->setItem(r, c, new QTableWidgetItem);
    g->addWidget(agrdChartSeriesColor, 5, 1);
    btnSeriesColorSelect = button(grpChartDefaults, "btnSeriesColorSelect", "Select");
    g->addWidget(btnSeriesColorSelect, 5, 2);
    btnChartResetDefaults = button(grpChartDefaults, "btnChartResetDefaults", "Reset Defaults");
    g->addWidget(btnChartResetDefaults, 6, 1, Qt::AlignLeft);
    l->addWidget(grpChartDefaults);
    l->addStretch();
    connect(agrdChartSeriesColor, &QTableWidget::cellDoubleClicked, this,
            guardedSlot(this, &TfrmOptions::selectSeriesColor));
    connect(btnSeriesColorSelect, &QPushButton::clicked, this, guardedSlot([this] {
        // With no current cell the row and column are -1; clamping to 0 makes the button edit
        // entry 0.
        const int r = std::max(0, agrdChartSeriesColor->currentRow());
        const int c = std::max(0, agrdChartSeriesColor->currentColumn());
        selectSeriesColor(r, c);
    }));
    connect(btnChartResetDefaults, &QPushButton::clicked, this, guardedSlot(this, &TfrmOptions::resetChartDefaults));
    // A background change repaints all four font samples, which are drawn on that background.
    connect(ccmboxChartBackground, &TColorComboBox::changed, this, guardedSlot([this] { ShowChartSamples(); }));
    return w;
}

QWidget* TfrmOptions::buildUnivariateTab() {
    QWidget* w = page("tsUnivariate");
    auto* l = new QVBoxLayout(w);
    auto* shew = new QGroupBox("Shewhart Charts", w);
    shew->setObjectName("grpShewhart");
    auto* sl = new QVBoxLayout(shew);
    sl->addWidget(cboxUniShewhartZones = checkBox(shew, "cboxUniShewhartZones", "Show zones"));
    sl->addWidget(cboxUniShewhartSpecs = checkBox(shew, "cboxUniShewhartSpecs", "Show specification limits"));
    l->addWidget(shew);
    auto* cusum = new QGroupBox("CUMSUM Charts", w);
    cusum->setObjectName("grpCumsum");
    auto* cf = new QFormLayout(cusum);
    cf->addRow("Percent difference from the mean:", edUniCumsumPercent = numberEdit("edUniCumsumPercent"));
    cf->addRow("Alpha Level:", edUniCumsumAlpha = numberEdit("edUniCumsumAlpha"));
    cf->addRow("Beta Level:", edUniCumsumBeta = numberEdit("edUniCumsumBeta"));
    l->addWidget(cusum);
    auto* ewma = new QGroupBox("EWMA Charts", w);
    ewma->setObjectName("grpEwma");
    auto* ef = new QFormLayout(ewma);
    ef->addRow("Weighting factor (lambda)", edUniEwmaLambda = numberEdit("edUniEwmaLambda"));
    l->addWidget(ewma);
    l->addWidget(cboxUniHighlightPts = checkBox(w, "cboxUniHighlightPts", "Highlight out of control points"));
    l->addStretch();
    return w;
}

QWidget* TfrmOptions::buildRegressionTab() {
    QWidget* w = page("tsRegression");
    auto* l = new QVBoxLayout(w);
    auto* f = new QFormLayout;
    f->addRow("Probability of F tolerance for adding variables", edRegAddFTol = numberEdit("edRegAddFTol"));
    f->addRow("Probability of F tolerance for removing variables", edRegDelFTol = numberEdit("edRegDelFTol"));
    l->addLayout(f);
    l->addWidget(cboxWarnOutliers = checkBox(w, "cboxWarnOutliers", "Display a warning when there are outliers"));
    l->addStretch();
    return w;
}

QWidget* TfrmOptions::buildPcaTab() {
    QWidget* w = page("tsPCA");
    auto* l = new QVBoxLayout(w);
    auto* src = new QGroupBox("Eigenvalues from", w);
    src->setObjectName("grpEigenSource");
    auto* sl = new QVBoxLayout(src);
    sl->addWidget(rbtnEigenCorr = radio(src, "rbtnEigenCorr", "Correlation"));
    sl->addWidget(rbtnEigenVar = radio(src, "rbtnEigenVar", "Variance/Covariance"));
    l->addWidget(src);
    auto* plot = new QGroupBox("Score Plots", w);
    plot->setObjectName("grpScorePlots");
    auto* f = new QFormLayout(plot);
    ccmboxPCADataColor = new TColorComboBox(plot);
    ccmboxPCADataColor->setObjectName("ccmboxPCADataColor");
    f->addRow("Data color:", ccmboxPCADataColor);
    f->addRow(cboxPCAShowLimits = checkBox(plot, "cboxPCAShowLimits", "Show limits"));
    ccmboxPCALimitColor = new TColorComboBox(plot);
    ccmboxPCALimitColor->setObjectName("ccmboxPCALimitColor");
    f->addRow("Limit color:", ccmboxPCALimitColor);
    // The two size radios share one form row through this container, which is also their common
    // parent and so makes them exclusive with each other.
    auto* sizes = new QWidget(plot);
    auto* sz = new QHBoxLayout(sizes);
    sz->setContentsMargins(0, 0, 0, 0);
    sz->addWidget(rbtnPCALimitSmall = radio(sizes, "rbtnPCALimitSmall", "Small"));
    sz->addWidget(rbtnPCALimitLarge = radio(sizes, "rbtnPCALimitLarge", "Large"));
    f->addRow("Limit size:", sizes);
    f->addRow("Alpha Level:", edPCAAlpha = numberEdit("edPCAAlpha"));
    l->addWidget(plot);
    l->addStretch();
    return w;
}

QWidget* TfrmOptions::buildTSquareTab() {
    QWidget* w = page("tsTSquare");
    auto* l = new QVBoxLayout(w);
    auto* grp = new QGroupBox("Alpha Levels", w);
    grp->setObjectName("grpT2Alpha");
    auto* f = new QFormLayout(grp);
    f->addRow("Historical Data Creation (Phase 1)", edT2HAlpha = numberEdit("edT2HAlpha"));
    f->addRow("Evaluation (Phase 2)", edT2EAlpha = numberEdit("edT2EAlpha"));
    l->addWidget(grp);
    l->addStretch();
    return w;
}

QWidget* TfrmOptions::buildToolsTab() {
    QWidget* w = page("tsTools");
    auto* l = new QVBoxLayout(w);
    auto* grp = new QGroupBox("Mann-Kendall Trends Test", w);
    grp->setObjectName("grpTrend");
    auto* f = new QFormLayout(grp);
    f->addRow("Alpha Level (trend possible):", ledTrendPossible = numberEdit("ledTrendPossible"));
    f->addRow("Alpha Level (trend exists):", ledTrendExists = numberEdit("ledTrendExists"));
    l->addWidget(grp);
    l->addStretch();
    return w;
}

QWidget* TfrmOptions::buildHtmlTab() {
    QWidget* w = page("tsHTML");
    auto* l = new QGridLayout(w);
    l->addWidget(new QLabel("HTML Element:", w), 0, 0);
    lbElement = new QListWidget(w);
    lbElement->setObjectName("lbElement");
    // Rows are filled in kElementNames order, so the list row is the style index.
    for (const char* n : kElementNames) lbElement->addItem(n);
    lbElement->setMaximumWidth(150);
    l->addWidget(lbElement, 1, 0);
    auto* grp = new QGroupBox("Style", w);
    grp->setObjectName("grpStyle");
    auto* g = new QGridLayout(grp);
    g->addWidget(new QLabel("Background:", grp), 0, 0);
    clrboxBackground = new TColorComboBox(grp);
    clrboxBackground->setObjectName("clrboxBackground");
    clrboxBackground->setIncludeSysColors(true);
    g->addWidget(clrboxBackground, 0, 1);
    shapeSample = new QFrame(grp);
    shapeSample->setObjectName("shapeSample");
    shapeSample->setFrameShape(QFrame::Box);
    shapeSample->setMinimumSize(180, 40);
    auto* sl = new QHBoxLayout(shapeSample);
    lblSample = new QLabel("Sample Text", shapeSample);
    lblSample->setObjectName("lblSample");
    sl->addWidget(lblSample);
    g->addWidget(shapeSample, 1, 0, 1, 2);
    btnFontSelect = button(grp, "btnFontSelect", "Select");
    g->addWidget(btnFontSelect, 1, 2);
    btnDefaultSelected = button(grp, "btnDefaultSelected", "Default Element");
    btnDefaultAll = button(grp, "btnDefaultAll", "Default All");
    g->addWidget(btnDefaultSelected, 2, 0);
    g->addWidget(btnDefaultAll, 2, 1);
    l->addWidget(grp, 1, 1);
    l->addWidget(new QLabel("Sample Output:", w), 2, 0);
    htmlPreview = new HtmlViewer(w);
    htmlPreview->setObjectName("htmlPreview");
    l->addWidget(htmlPreview, 3, 0, 1, 2);
    // Picking another row reloads the style widgets for that element; see elementClicked.
    connect(lbElement, &QListWidget::currentRowChanged, this, guardedSlot(this, &TfrmOptions::elementClicked));
    // A background change is written to the global style for the current element at once and the
    // preview rebuilt.
    connect(clrboxBackground, &TColorComboBox::changed, this, guardedSlot([this] {
        paintShape(shapeSample, clrboxBackground->SelectedColor());
        storeElementStyle();
    }));
    connect(btnFontSelect, &QPushButton::clicked, this, guardedSlot([this] {
        // The chooser edits a copy, so cancelling it leaves the sample font and the stored style
        // untouched.
        QFont f = sampleFont_;
        if (!prompter().chooseFont(f)) return;
        sampleFont_ = f;
        showFontSample(lblSample, sampleFont_, sampleFontColor_);
        storeElementStyle();
    }));
    connect(btnDefaultSelected, &QPushButton::clicked, this, guardedSlot([this] {
        // Resets only the current element's style; the "Default All" button below passes -1 for
        // all. The widgets and the preview are then reloaded from the reset styles.
        ResetHtmlStyles(element_);
        showElementStyle();
        buildHtmlPreview();
    }));
    connect(btnDefaultAll, &QPushButton::clicked, this, guardedSlot([this] {
        ResetHtmlStyles(-1);
        showElementStyle();
        buildHtmlPreview();
    }));
    return w;
}

// ---- chart style --------------------------------------------------------------------------

void TfrmOptions::ShowChartSamples() {
    // Every sample is painted on the working background, and its font goes through the same
    // toChartFont conversion that ApplyChartDefaults applies to charts.
    const TColorValue back = ccmboxChartBackground->SelectedColor();
    for (TFontSample& s : fontSamples) {
        paintShape(s.shape, back);
        showFontSample(s.label, kchart::toPointFont(kchart::toChartFont(s.font)), colorToQColor(s.font.Color));
    }
    // Cell i is at row i / 8, column i % 8; e.g. entry 11 is row 1, column 3.
    for (int i = 0; i < 16; ++i) {
        QTableWidgetItem* it = agrdChartSeriesColor->item(i / 8, i % 8);
        it->setBackground(colorToQColor(palette[size_t(i)]));
    }
}

void TfrmOptions::SetSeriesColor(int index, TColorValue color) {
    // An index outside 0–15 is ignored without any redraw.
    if (index < 0 || index >= 16) return;
    palette[size_t(index)] = color;
    ShowChartSamples();
}

// sample is an index into fontSamples (0–3), passed from the Select buttons built in
// buildChartTab.
void TfrmOptions::selectFont(int sample) {
    TFontSample& s = fontSamples[size_t(sample)];
    // When EditChartFont returns false the samples are left as they are.
    if (!EditChartFont(s.font)) return;
    ShowChartSamples();
}

void TfrmOptions::selectSeriesColor(int row, int column) {
    // Inverse of the grid layout: row 1, column 0 is entry 8.
    const int index = column + 8 * row;
    QColor c = colorToQColor(palette[size_t(index)]);
    // The chooser starts at the current colour; cancelling it leaves the palette unchanged.
    if (!prompter().chooseColor(c)) return;
    SetSeriesColor(index, qColorToColor(c));
}

void TfrmOptions::resetChartDefaults() {
    // A default-constructed TChartStyle supplies the defaults. Only the dialog's working copies
    // change; the global chart style changes only in OptionsFromDialog after OK.
    const TChartStyle fresh;
    fontSamples[0].font = fresh.TitleFont;
    fontSamples[1].font = fresh.SubTitleFont;
    fontSamples[2].font = fresh.AxisTitleFont;
    fontSamples[3].font = fresh.AxisLabelFont;
    ccmboxChartBackground->setDefaultColor(fresh.BackgroundColor);
    palette = fresh.Palette;
    ShowChartSamples();
}

// ---- HTML styles --------------------------------------------------------------------------

void TfrmOptions::elementClicked(int row) {
    // Rows outside the list (such as -1 when no row is current) and a repeat of the current row do
    // nothing.
    if (row < 0 || row >= kHtmlElementCount || row == element_) return;
    element_ = row;
    showElementStyle();
}

void TfrmOptions::showElementStyle() {
    if (element_ < 0) return;
    const THtmlStyle& s = HtmlStyles()[size_t(element_)];
    {
        // Without blocking, the colour box's changed signal would call storeElementStyle while
        // sampleFont_ still holds the previous element's font, copying that font into this
        // element.
        const QSignalBlocker quiet(clrboxBackground);  // showing is not an edit
        clrboxBackground->setDefaultColor(s.BGColor);
    }
    paintShape(shapeSample, s.BGColor);
    sampleFont_ = QFont(fromCp1252(s.FontName));
    // A stored size of 0 or less is raised to 1, since QFont rejects point sizes that are not
    // positive.
    sampleFont_.setPointSize(std::max(1, s.FontSize));
    sampleFont_.setBold(s.Bold);
    sampleFont_.setItalic(s.Italic);
    sampleFontColor_ = colorToQColor(s.FontColor);
    showFontSample(lblSample, sampleFont_, sampleFontColor_);
}

void TfrmOptions::storeElementStyle() {
    if (element_ < 0) return;
    THtmlStyle& s = HtmlStyles()[size_t(element_)];
    s.BGColor = clrboxBackground->SelectedColor();
    s.FontName = toCp1252(sampleFont_.family());
    s.FontColor = qColorToColor(sampleFontColor_);
    // pointSize() is -1 for a font sized in pixels; the stored size is then kept.
    s.FontSize = sampleFont_.pointSize() > 0 ? sampleFont_.pointSize() : s.FontSize;
    s.Bold = sampleFont_.bold();
    s.Italic = sampleFont_.italic();
    buildHtmlPreview();
}

void TfrmOptions::buildHtmlPreview() {
    // The same sample page every time: the three heading levels, a paragraph and a table with a
    // header row and a data row, one for each element in the list.
    std::vector<std::string> lines{
        HtmlHeader(),
        HtmlH1("Header 1"),
        HtmlH2("Header 2"),
        HtmlH3("Header 3"),
        "<p>This is a normal paragraph.</p>",
        HtmlTableStart(true, true),
        "<tr>" + HtmlTH("Table Header", haCenter, "") + HtmlTH("Sample", haCenter, "") + "</tr>",
        "<tr>" + HtmlTD("Table Cell", haLeft, "") + HtmlTD("Sample", haCenter, "") + "</tr>",
        "</table>",
        HtmlFooter()};
    htmlPreview->setLines(lines);
}

// ---- closing ------------------------------------------------------------------------------

bool TfrmOptions::FormCloseQuery() {
    // Capture-free lambdas convert to the function pointer in valid, so each rule can carry its
    // own test.
    struct Rule {
        QLineEdit* edit;
        bool (*valid)(double);
        const char* message;
    };
    const char* const alpha = "The Alpha Level must have a value between 0 and 1.";
    // Both ends are excluded: 0 and 1 themselves fail.
    auto open01 = [](double v) { return v > 0 && v < 1; };
    // Checked in this order, stopping at the first failure. The correlation alpha must lie
    // strictly between 0.01 and 0.1: 0.05 passes and 0.01 fails. The CUSUM percent and EWMA lambda
    // edits have no rule here and are held to numeric text by the focus-out filter.
    const Rule rules[] = {
        {edExStatsCorrAlpha, [](double v) { return v > 0.01 && v < 0.1; },
         "The Alpha Level for correlation must have a value between 0.1 and 0.01"},
        {edExStatsCorrTol, open01, "Must be between 0 and 1"},
        {edUniCumsumAlpha, open01, alpha},
        {edUniCumsumBeta, open01, "The Beta Level must have a value between 0 and 1."},
        {edT2HAlpha, open01, alpha},
        {edT2EAlpha, open01, alpha},
        {edRegAddFTol, [](double v) { return v > 0; }, "The tolerance value must be greater than 0."},
        {edRegDelFTol, [](double v) { return v > 0; }, "The tolerance value must be greater than 0."},
        {edPCAAlpha, open01, alpha},
        {ledTrendPossible, open01, alpha},
        {ledTrendExists, open01, alpha},
    };
    for (const Rule& r : rules) {
        double v = 0;
        // Text that is not a number raises the conversion error, shown as the default handler
        // shows errors; the dialog stays open on that edit.
        if (!guarded([&] { v = parseNumber(r.edit); })) {
            r.edit->setFocus();
            return false;
        }
        if (!r.valid(v)) {
            // The message goes through LocalDecimals with the same format settings the edits use,
            // before it is shown.
            prompter().message(MsgKind::Error, QString::fromStdString(LocalDecimals(r.message, fs())),
                               MsgButtons::Ok, "Korbinet");
            r.edit->setFocus();
            return false;
        }
    }
    return true;
}

void TfrmOptions::done(int r) {
    // Returning without calling QDialog::done leaves the dialog open on the edit that
    // FormCloseQuery focused.
    if (r == QDialog::Accepted && !FormCloseQuery()) return;
    // Cancel, Escape and the close button all arrive here with a result other than Accepted.
    if (r != QDialog::Accepted) HtmlStyles() = savedStyles_;  // Cancel puts the styles back
    QDialog::done(r);
}

// ---- TAppOptions <-> dialog -----------------------------------------------------------------

void OptionsToDialog(const TAppOptions& o, TfrmOptions& d, SettingsStore& store) {
    (o.MissingData == 0 ? d.rbtnDataSkipMissing : d.rbtnDataMeanMissing)->setChecked(true);
    // This value and the chart warning come from the settings store, not from the TAppOptions.
    d.cboxConfirmFileOpt->setChecked(TAppOptions::GetConfirmFileOptions(store));
    d.edExStatsCorrAlpha->setText(numberText(o.CorrelationAlpha));
    d.edExStatsCorrTol->setText(numberText(o.CorrelationTolerance));
    d.cboxExStatsSignificant->setChecked(o.Significant);
    d.spedChartThumbSize->setValue(o.ThumbnailSize);
    d.cboxChartWarn->setChecked(TAppOptions::GetWarnExcessTime(store));
    d.cboxUniShewhartZones->setChecked(o.ShowZones);
    d.cboxUniShewhartSpecs->setChecked(o.ShowSpecs);
    d.edUniCumsumPercent->setText(numberText(o.PercentMeanDiff));
    d.edUniCumsumAlpha->setText(numberText(o.AlphaLevel));
    d.edUniCumsumBeta->setText(numberText(o.BetaLevel));
    d.edUniEwmaLambda->setText(numberText(o.WeightFactor));
    d.cboxUniHighlightPts->setChecked(o.HighlightPts);
    d.edRegAddFTol->setText(numberText(o.AddFProb));
    d.edRegDelFTol->setText(numberText(o.DelFProb));
    d.cboxWarnOutliers->setChecked(o.WarnOutliers);
    (o.EigenSource == 0 ? d.rbtnEigenCorr : d.rbtnEigenVar)->setChecked(true);
    // setDefaultColor sets the colour the box shows, which SelectedColor later returns.
    d.ccmboxPCADataColor->setDefaultColor(o.DataColor);
    d.cboxPCAShowLimits->setChecked(o.ShowLimits);
    d.ccmboxPCALimitColor->setDefaultColor(o.LimitColor);
    (o.LimitSize == 2 ? d.rbtnPCALimitLarge : d.rbtnPCALimitSmall)->setChecked(true);
    d.edPCAAlpha->setText(numberText(o.PCAAlpha));
    d.edT2HAlpha->setText(numberText(o.HistAlphaLev));
    d.edT2EAlpha->setText(numberText(o.EvalAlphaLev));
    d.ledTrendPossible->setText(numberText(o.TrendPossibleAlpha));
    d.ledTrendExists->setText(numberText(o.TrendExistsAlpha));
    // The fonts, background and palette are copied into the dialog's working copies; the global
    // style changes only in OptionsFromDialog.
    const TChartStyle& style = ChartStyle();
    d.fontSamples[0].font = style.TitleFont;
    d.fontSamples[1].font = style.SubTitleFont;
    d.fontSamples[2].font = style.AxisTitleFont;
    d.fontSamples[3].font = style.AxisLabelFont;
    d.ccmboxChartBackground->setDefaultColor(style.BackgroundColor);
    d.palette = style.Palette;
    // Assigning the working copies repaints nothing, so the samples are redrawn explicitly.
    d.ShowChartSamples();
    // The application-wide pieces are edited only as application defaults.
    const bool defaults = o.IsDefault;
    d.cboxDefault->setChecked(defaults);
    // In default mode the box is checked and disabled, so on OK the options are always saved as
    // defaults.
    d.cboxDefault->setEnabled(!defaults);
    d.cboxChartWarn->setVisible(defaults);
    d.cboxConfirmFileOpt->setVisible(defaults);
    d.grpChartDefaults->setVisible(defaults);
    // The HTML styles are application-wide, so their tab appears only in default mode.
    d.pgctrlOptions->setTabVisible(d.pgctrlOptions->indexOf(d.tsHTML), defaults);
}

// parseNumber raises on text that is not a number; EditOptions calls this only after OK, once
// FormCloseQuery has checked the ruled edits.
void OptionsFromDialog(TAppOptions& o, TfrmOptions& d, SettingsStore& store) {
    o.MissingData = d.rbtnDataSkipMissing->isChecked() ? 0 : 1;
    // These two boxes are hidden outside default mode but still hold the values OptionsToDialog
    // read from the store, so writing them back leaves the store as it was.
    TAppOptions::SetConfirmFileOptions(store, d.cboxConfirmFileOpt->isChecked());
    TAppOptions::SetWarnExcessTime(store, d.cboxChartWarn->isChecked());
    o.CorrelationAlpha = parseNumber(d.edExStatsCorrAlpha);
    o.CorrelationTolerance = parseNumber(d.edExStatsCorrTol);
    o.Significant = d.cboxExStatsSignificant->isChecked();
    o.ThumbnailSize = d.spedChartThumbSize->value();
    o.ShowZones = d.cboxUniShewhartZones->isChecked();
    o.ShowSpecs = d.cboxUniShewhartSpecs->isChecked();
    o.PercentMeanDiff = parseNumber(d.edUniCumsumPercent);
    o.AlphaLevel = parseNumber(d.edUniCumsumAlpha);
    o.BetaLevel = parseNumber(d.edUniCumsumBeta);
    o.WeightFactor = parseNumber(d.edUniEwmaLambda);
    o.HighlightPts = d.cboxUniHighlightPts->isChecked();
    o.AddFProb = parseNumber(d.edRegAddFTol);
    o.DelFProb = parseNumber(d.edRegDelFTol);
    o.WarnOutliers = d.cboxWarnOutliers->isChecked();
    o.EigenSource = d.rbtnEigenCorr->isChecked() ? 0 : 1;
    o.DataColor = d.ccmboxPCADataColor->SelectedColor();
    o.ShowLimits = d.cboxPCAShowLimits->isChecked();
    o.LimitColor = d.ccmboxPCALimitColor->SelectedColor();
    // Small is stored as 1 and large as 2, the reverse of the test in OptionsToDialog.
    o.LimitSize = d.rbtnPCALimitSmall->isChecked() ? 1 : 2;
    o.PCAAlpha = parseNumber(d.edPCAAlpha);
    o.HistAlphaLev = parseNumber(d.edT2HAlpha);
    o.EvalAlphaLev = parseNumber(d.edT2EAlpha);
    o.TrendPossibleAlpha = parseNumber(d.ledTrendPossible);
    o.TrendExistsAlpha = parseNumber(d.ledTrendExists);
    // The global chart style is overwritten directly, without a separate save step here.
    TChartStyle& style = ChartStyle();
    style.TitleFont = d.fontSamples[0].font;
    style.SubTitleFont = d.fontSamples[1].font;
    style.AxisTitleFont = d.fontSamples[2].font;
    style.AxisLabelFont = d.fontSamples[3].font;
    style.BackgroundColor = d.ccmboxChartBackground->SelectedColor();
    style.Palette = d.palette;
}

bool EditOptions(TAppOptions& options, QWidget* owner, int page, SettingsStore& store) {
    // The dialog lives on the stack and is destroyed when EditOptions returns, so its widgets are
    // read before that.
    TfrmOptions dlg(owner);
    OptionsToDialog(options, dlg, store);
    // Indexed by page: 0 and 1 both give the data tab; 7 is null and, like any page outside 0–9,
    // falls back to the data tab. The HTML tab has no page number.
    QWidget* const tabs[] = {dlg.tsData, dlg.tsData, dlg.tsExStats, dlg.tsChartGraph,
                             dlg.tsUnivariate, dlg.tsRegression, dlg.tsPCA, nullptr,
                             dlg.tsTSquare, dlg.tsTools};
    QWidget* tab = page >= 0 && page < 10 && tabs[page] ? tabs[page] : dlg.tsData;
    dlg.pgctrlOptions->setCurrentWidget(tab);
    if (options.IsDefault) dlg.setWindowTitle("Korbinet Application Defaults");
    const int result = prompter().execDialog(dlg);
    if (result != QDialog::Accepted) return false;
    OptionsFromDialog(options, dlg, store);
    // The styles are saved on every OK, while the options are written as defaults only when "Set
    // as Default" is checked.
    SaveStyleSettings(store);
    if (dlg.cboxDefault->isChecked()) options.SaveToRegistry(store);
    return true;
}

// ---- chart style on charts ------------------------------------------------------------------

void ApplyAxisFonts(kchart::Axis& axis) {
    // The chart style's axis fonts go through the same toChartFont conversion used for the samples
    // in the dialog.
    axis.titleFont = kchart::toChartFont(ChartStyle().AxisTitleFont);
    axis.labelsFont = kchart::toChartFont(ChartStyle().AxisLabelFont);
}

void ApplyChartDefaults(kchart::Chart& chart, bool withFonts) {
    const TChartStyle& style = ChartStyle();
    // The background colour is applied whether or not withFonts is set.
    chart.color = style.BackgroundColor;
    if (!withFonts) return;
    chart.title.font = kchart::toChartFont(style.TitleFont);
    chart.subTitle.font = kchart::toChartFont(style.SubTitleFont);
    // All five axes, including the depth axis, get the axis title and label fonts.
    for (kchart::Axis* a : {&chart.leftAxis(), &chart.rightAxis(), &chart.bottomAxis(),
                            &chart.topAxis(), &chart.depthAxis()})
        ApplyAxisFonts(*a);
}

}  // namespace korb
