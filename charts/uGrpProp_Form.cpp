// The pages of "Customize Chart" and what its buttons do.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "charts/ClrCmBox.h"
#include "charts/uGrpProp.h"
#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Fonts.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/PageKeys.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UserFile.h"

namespace korb {

using namespace kchart;

namespace {

// Each list's order is the order the combo indexes follow. This pen list starts with "(none)", so
// combo index i stands for PenStyle(i - 1); for example, index 2 ("Dashed") gives PenStyle(1).
const QStringList kPenStyles{"(none)", "Solid", "Dashed", "Dotted", "Dash Dotted", "Dash Dot Dotted"};
// Pointer styles use the same offset as pens: index 0 hides the pointer, and index i > 0 becomes
// PointerStyle(i - 1) in storeSeries.
const QStringList kPointerStyles{"(none)",       "Rectangle", "Circle", "Triangle", "Down Triangle",
                                 "Cross",        "Diagonal Cross", "Star", "Diamond", "Small Dot"};
// There is no "(none)" entry here, so the combo index is cast straight to BarStyle in both
// fillSeries and storeSeries.
const QStringList kBarStyles{"Arrow", "Cylinder", "Ellipse", "Inverted Pyramid", "Pyramid", "Rectangle"};
// The index is cast directly to BrushStyle for each wall's pattern combo.
const QStringList kBrushStyles{"Solid",    "Clear",           "Horizontal", "Vertical",
                               "Diagonal", "Backward Diagonal", "Cross",    "Diagonal Cross"};
// The index is cast directly to TextAlignment for the title and footer alignment combos.
const QStringList kAlignments{"Center", "Left Justify", "Right Justify"};
// The index is cast directly to GradientDirection on the Background page.
const QStringList kGradientDirections{"Top to Bottom", "Bottom to Top",  "Left to Right",   "Right to Left",
                                      "From Center",   "From Top Left",  "From Bottom Left"};
// The index is cast directly to LegendPosition.
const QStringList kLegendPositions{"Left", "Right", "Top", "Bottom"};
// These entries are parsed back with toInt in storeAxis, so each must be plain digits; setAngle
// falls back to the "0" entry for any angle not listed.
const QStringList kAngles{"0", "90", "180", "270"};

// Sets the Qt object name and hands back the same pointer, so a widget can be created, named and
// assigned to a member inside one addRow or addWidget call.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Builds a named combo box whose items come from one of the lists above, so combo index i matches
// entry i of that list.
QComboBox* combo(const char* name, const QStringList& items) {
    auto* c = named(new QComboBox, name);
    c->addItems(items);
    return c;
}

// Builds a named spin box limited to lo..hi. QSpinBox clamps setValue into that range, so a stored
// value outside it is changed the next time storeControls reads the box.
QSpinBox* spin(const char* name, int lo, int hi) {
    auto* s = named(new QSpinBox, name);
    s->setRange(lo, hi);
    return s;
}

// Builds a named check box with the given caption.
QCheckBox* check(const char* name, const QString& text) { return named(new QCheckBox(text), name); }

// Builds a named colour combo; callers load it with setDefaultColor and read it with
// SelectedColor.
TColorComboBox* colorBox(const char* name) { return named(new TColorComboBox, name); }

// Builds a titled box of radio buttons whose button ids equal their item indexes, so radioIndex
// and setRadioIndex can work with plain indexes. Passing across lays the buttons out in a row
// instead of a column.
QGroupBox* radioGroup(const char* name, const QString& title, const QStringList& items, bool across = false) {
    auto* g = named(new QGroupBox(title), name);
    auto* buttons = new QButtonGroup(g);
    // Both branches are cast to QBoxLayout* so the conditional has one common type.
    QBoxLayout* l = across ? static_cast<QBoxLayout*>(new QHBoxLayout(g)) : new QVBoxLayout(g);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i]);
        // Each button's object name is the group name plus its index, for example
        // "rgrpExportWhat1" for the second button.
        r->setObjectName(QString::fromLatin1(name) + QString::number(i));
        // The id given here is what QButtonGroup::checkedId and button() return and what idClicked
        // emits.
        buttons->addButton(r, i);
        l->addWidget(r);
    }
    return g;
}

// Pen styles list "(none)" for an invisible pen; choosing it hides the pen and keeps its style.
void setPenStyle(QComboBox* c, const Pen& p) { c->setCurrentIndex(p.visible ? int(p.style) + 1 : 0); }
// An empty combo gives index -1, which is treated like "(none)": the pen becomes invisible.
void getPenStyle(const QComboBox* c, Pen& p) {
    const int i = c->currentIndex();
    p.visible = i > 0;
    if (i > 0) p.style = PenStyle(i - 1);
}

// A pen's three controls: style, weight, colour (any may be missing).
struct PenEdit {
    // Each pointer may be null when a part has no such control; fill and store then skip that
    // part.
    QComboBox* style = nullptr;
    QSpinBox* weight = nullptr;
    TColorComboBox* color = nullptr;
    // Loads the controls from a pen. The colour goes in as the box's default colour.
    void fill(const Pen& p) const {
        if (style) setPenStyle(style, p);
        if (weight) weight->setValue(p.width);
        if (color) color->setDefaultColor(p.color);
    }
    // Writes the controls back into the pen. A missing control leaves that field of the pen
    // unchanged.
    void store(Pen& p) const {
        if (style) getPenStyle(style, p);
        if (weight) p.width = weight->value();
        if (color) p.color = color->SelectedColor();
    }
};


// Draws the label in the font itself and captions it with the font's name and size, for example
// "<name>, 10 pt".
void showFontSample(QLabel* sample, const Font& f) {
    sample->setFont(toQFont(f));
    sample->setText(QStringLiteral("%1, %2 pt").arg(f.name).arg(f.size));
}

// Wraps the layout in a fresh widget and appends it as a tab. Tab indexes therefore follow the
// order of calls, and fillSeries, FormShow and ValidateAxisPage rely on those indexes.
QWidget* page(QTabWidget* tabs, const QString& title, QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    tabs->addTab(w, title);
    return w;
}

// Selects the entry whose text equals the angle. An angle not in kAngles, such as 45, falls back
// to index 0 ("0").
void setAngle(QComboBox* c, int angle) {
    const int i = c->findText(QString::number(angle));
    c->setCurrentIndex(i < 0 ? 0 : i);
}

// Rescales a pixel offset from one size to another, rounding half to even and clamping to
// ±kPixelLimit. For example, 30 * 160 / 480 = 10, and 5 * 100 / 200 = 2.5 rounds to 2.
int scaled(int value, int to, int from) {
    if (from <= 0) return 0;  // no size to scale from
    // The product is computed in double, so a large value times a large size cannot overflow int
    // before the clamp.
    return clampToInt(roundHalfEven(double(value) * to / from), -kPixelLimit, kPixelLimit);
}

}  // namespace

// Offers the font in a font chooser. On cancel it returns false and f is unchanged; otherwise the
// chosen font is copied back into f.
bool EditChartFont(Font& f) {
    QFont q = toPointFont(f);
    // toPointFont and takeChosenFont convert between the chart font and a point-sized QFont around
    // the dialog.
    if (!prompter().chooseFont(q)) return false;
    takeChosenFont(f, q);
    return true;
}

// Same as the Font overload, but for a TFontSpec. It converts to a chart font, edits that, and
// writes the result back only when the user confirmed.
bool EditChartFont(TFontSpec& f) {
    Font k = toChartFont(f);
    if (!EditChartFont(k)) return false;
    f = toFontSpec(k);
    return true;
}

// Returns the id of the checked button in a box built by radioGroup. It returns -1 when nothing is
// checked or when the box holds no QButtonGroup.
int radioIndex(const QGroupBox* group) {
    const auto* b = group->findChild<QButtonGroup*>();
    return b ? b->checkedId() : -1;
}

// Checks the button with the given id. Any id with no button, such as -1, leaves the group with
// nothing checked.
void setRadioIndex(QGroupBox* group, int index) {
    auto* b = group->findChild<QButtonGroup*>();
    if (!b) return;
    // setChecked does not emit clicked or idClicked, so calling this never runs slots such as
    // switchAxis or updateExportChoices.
    if (QAbstractButton* r = b->button(index)) {
        r->setChecked(true);
    } else if (b->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked directly, so exclusivity
        // is turned off for the moment of unchecking and then restored.
        b->setExclusive(false);
        b->checkedButton()->setChecked(false);
        b->setExclusive(true);
    }
}

// ---- construction -----------------------------------------------------------------------------

TfrmChartProperties::TfrmChartProperties(QWidget* owner, int startPage, Chart* chart)
    : QDialog(owner), chart_(chart), startPage_(startPage) {
    // Both snapshots start as copies of the chart. working_ receives every edit, and initial_ is
    // kept untouched so done can put the chart back when the dialog is closed without OK.
    setObjectName(QStringLiteral("frmChartProperties"));
    setWindowTitle(QStringLiteral("Customize Chart"));
    // With no chart, both snapshots keep their default values, and every action that needs the
    // chart returns early.
    if (chart_) {
        initial_.LoadFromChart(*chart_);
        working_.LoadFromChart(*chart_);
    }
    // The build calls below fix the outer tab indexes: 0 General, 1 Series, 2 Titles, 3 Axis, 4
    // Legend, 5 Walls, 6 Background, 7 3D. They must run in this order, because the Background
    // page uses walls[2] and the 3D page uses cboxWallsVisible, both created on the Walls page.
    auto* main = new QVBoxLayout(this);
    pctrlGraphOptions = named(new QTabWidget, "pctrlGraphOptions");
    main->addWidget(pctrlGraphOptions);
    // InstallPageKeys is given the outer tab widget here, before any page exists.
    InstallPageKeys(*pctrlGraphOptions);
    buildGeneralPage();
    buildSeriesPage();
    buildTitlesPage();
    buildAxisPage();
    buildLegendPage();
    buildWallsPage();
    buildBackgroundPage();
    build3DPage();

    // The Preview, OK and Cancel row sits under the tab widget.
    auto* buttons = new QHBoxLayout;
    btnPreview = named(new QPushButton(QStringLiteral("Preview")), "btnPreview");
    btnOk = named(new QPushButton(QStringLiteral("OK")), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("Cancel")), "btnCancel");
    btnOk->setDefault(true);
    buttons->addWidget(btnPreview);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    // Preview applies working_ to the chart but leaves the dialog open.
    connect(btnPreview, &QPushButton::clicked, this, guardedSlot(this, &TfrmChartProperties::Preview));
    // accept and reject both end in the done override, which validates and applies on OK and
    // restores initial_ on any other close.
    connect(btnOk, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
}

// Every widget is parented through its layout or tab, so Qt deletes them with the dialog.
TfrmChartProperties::~TfrmChartProperties() = default;

// Gives the chart's pixel size for exports and print preview. With no chart or an empty bounds it
// falls back to 640 x 480.
QSize TfrmChartProperties::chartSize() const {
    const QSize s = chart_ ? chart_->bounds().size() : QSize();
    return s.isEmpty() ? QSize(640, 480) : s;
}

// Builds the General tab: margins, point clipping, and the export and print preview buttons.
void TfrmChartProperties::buildGeneralPage() {
    auto* l = new QVBoxLayout;
    auto* margins = new QGroupBox(QStringLiteral("Margins"));
    auto* ml = new QFormLayout(margins);
    // Each margin is limited to 0..90 by its spin box.
    ml->addRow(QStringLiteral("Left:"), spedMarginLeft = spin("spedMarginLeft", 0, 90));
    ml->addRow(QStringLiteral("Right:"), spedMarginRight = spin("spedMarginRight", 0, 90));
    ml->addRow(QStringLiteral("Top:"), spedMarginTop = spin("spedMarginTop", 0, 90));
    ml->addRow(QStringLiteral("Bottom:"), spedMarginBottom = spin("spedMarginBottom", 0, 90));
    l->addWidget(margins);
    l->addWidget(cboxClipPoints = check("cboxClipPoints", QStringLiteral("Clip Points")));

    auto* exp = new QGroupBox(QStringLiteral("Export"));
    auto* el = new QGridLayout(exp);
    // The Export group holds "Graphic" as id 0 and "Values" as id 1. radioIndex(rgrpExportWhat) ==
    // 1 means values are exported.
    el->addWidget(rgrpExportWhat = radioGroup("rgrpExportWhat", QStringLiteral("Export"), {"Graphic", "Values"}), 0, 0);
    // The graphic and data format groups share grid cell (0, 1). updateExportChoices shows only
    // one of them, so the cell holds whichever format list applies.
    el->addWidget(rgrpExportGraphicType = radioGroup("rgrpExportGraphicType", QStringLiteral("Format"), {"Bitmap", "Metafile"}), 0, 1);
    el->addWidget(rgrpExportDataType = radioGroup("rgrpExportDataType", QStringLiteral("Format"), {"CSV", "Tab Delimited"}), 0, 1);
    auto* bl = new QHBoxLayout;
    bl->addWidget(btnExportFile = named(new QPushButton(QStringLiteral("To File...")), "btnExportFile"));
    bl->addWidget(btnExportClipboard = named(new QPushButton(QStringLiteral("To Clipboard")), "btnExportClipboard"));
    el->addLayout(bl, 1, 0, 1, 2);
    l->addWidget(exp);
    l->addWidget(btnPrintPreview = named(new QPushButton(QStringLiteral("Print Preview...")), "btnPrintPreview"));
    l->addStretch();
    // Each export group starts on its first entry (Graphic, Bitmap, CSV). Without this, radioIndex
    // would return -1 and the exports would treat it like index 0.
    setRadioIndex(rgrpExportWhat, 0);
    setRadioIndex(rgrpExportGraphicType, 0);
    setRadioIndex(rgrpExportDataType, 0);
    // Hides the data format group to match the Graphic default before the dialog is first shown.
    updateExportChoices();
    // Only a user click on Graphic or Values swaps the format group. Programmatic changes go
    // through setRadioIndex and do not emit idClicked.
    connect(rgrpExportWhat->findChild<QButtonGroup*>(), &QButtonGroup::idClicked, this,
            guardedSlot(this, &TfrmChartProperties::updateExportChoices));
    connect(btnExportFile, &QPushButton::clicked, this, guardedSlot(this, &TfrmChartProperties::ExportToFile));
    connect(btnExportClipboard, &QPushButton::clicked, this, guardedSlot(this, &TfrmChartProperties::ExportToClipboard));
    // The preview draws the chart as it stands, so edits that Preview or OK have not yet applied
    // are not shown in it.
    connect(btnPrintPreview, &QPushButton::clicked, this, guardedSlot([this] {
        if (chart_) previewChart(*chart_, this, QStringLiteral("Print Preview from Customization"), chartSize());
    }));
    // The General page becomes outer tab 0.
    page(pctrlGraphOptions, QStringLiteral("General"), l);
}

// Builds the Series tab: the series list on the left, and on the right a tab set whose indexes 0
// General, 1 Line, 2 Point, 3 Bar, 4 Surface, 5 Contour and 6 Marks match the setTabVisible calls
// in fillSeries.
void TfrmChartProperties::buildSeriesPage() {
    auto* l = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // List rows follow the order of working_.series, so a row number is also an index into that
    // vector.
    left->addWidget(lbSeries = named(new QListWidget, "lbSeries"));
    auto* moves = new QHBoxLayout;
    moves->addWidget(bbtnSeriesMoveUp = named(new QPushButton(QStringLiteral("Up")), "bbtnSeriesMoveUp"));
    moves->addWidget(bbtnSeriesMoveDown = named(new QPushButton(QStringLiteral("Down")), "bbtnSeriesMoveDown"));
    bbtnSeriesMoveUp->setToolTip(QStringLiteral("Move selected series before the previous series"));
    bbtnSeriesMoveDown->setToolTip(QStringLiteral("Move selected series after the next series"));
    left->addLayout(moves);
    l->addLayout(left, 1);
    pctrlSeries = named(new QTabWidget, "pctrlSeries");
    l->addWidget(pctrlSeries, 2);

    auto* g = new QFormLayout;
    g->addRow(QStringLiteral("Title:"), edSeriesTitle = named(new QLineEdit, "edSeriesTitle"));
    g->addRow(QStringLiteral("Color:"), clrboxSeriesColor = colorBox("clrboxSeriesColor"));
    g->addRow(cboxSeriesInLegend = check("cboxSeriesInLegend", QStringLiteral("Show in Legend")));
    // Button ids 0 Top and 1 Bottom are stored as the series' horizAxis, and 0 Left and 1 Right as
    // its vertAxis.
    g->addRow(rgrpHorzAxis = radioGroup("rgrpHorzAxis", QStringLiteral("Horizontal Axis"), {"Top", "Bottom"}, true));
    g->addRow(rgrpVertAxis = radioGroup("rgrpVertAxis", QStringLiteral("Vertical Axis"), {"Left", "Right"}, true));
    g->addRow(cboxSeriesVisible = check("cboxSeriesVisible", QStringLiteral("Visible")));
    page(pctrlSeries, QStringLiteral("General"), g);
    // The dialog's eventFilter watches this edit to refuse an empty title when focus leaves it.
    edSeriesTitle->installEventFilter(this);

    auto* line = new QFormLayout;
    line->addRow(QStringLiteral("Style:"), cmboxLineStyle = combo("cmboxLineStyle", kPenStyles));
    line->addRow(QStringLiteral("Weight:"), spedLineWeight = spin("spedLineWeight", 0, 16));
    page(pctrlSeries, QStringLiteral("Line"), line);

    auto* point = new QFormLayout;
    point->addRow(QStringLiteral("Style:"), cmboxPointStyle = combo("cmboxPointStyle", kPointerStyles));
    point->addRow(QStringLiteral("Width:"), spedPointWidth = spin("spedPointWidth", 0, 50));
    point->addRow(QStringLiteral("Height:"), spedPointHeight = spin("spedPointHeight", 0, 50));
    point->addRow(QStringLiteral("Border:"), cmboxPointBorderStyle = combo("cmboxPointBorderStyle", kPenStyles));
    point->addRow(QStringLiteral("Border Weight:"), spedPointBorderWeight = spin("spedPointBorderWeight", 0, 16));
    point->addRow(QStringLiteral("Border Color:"), clrboxPointBorderColor = colorBox("clrboxPointBorderColor"));
    point->addRow(cboxPointInflateMargins = check("cboxPointInflateMargins", QStringLiteral("Inflate Margins")));
    page(pctrlSeries, QStringLiteral("Point"), point);

    auto* bar = new QFormLayout;
    bar->addRow(QStringLiteral("Style:"), cmboxBarStyle = combo("cmboxBarStyle", kBarStyles));
    bar->addRow(QStringLiteral("Border:"), cmboxBarBorderStyle = combo("cmboxBarBorderStyle", kPenStyles));
    bar->addRow(QStringLiteral("Border Weight:"), spedBarBorderWeight = spin("spedBarBorderWeight", 0, 16));
    bar->addRow(QStringLiteral("Border Color:"), clrboxBarBorderColor = colorBox("clrboxBarBorderColor"));
    bar->addRow(QStringLiteral("Width %:"), spedBarWidthPercent = spin("spedBarWidthPercent", 0, 100));
    bar->addRow(QStringLiteral("Offset %:"), spedBarOffsetPercent = spin("spedBarOffsetPercent", 0, 100));
    bar->addRow(cboxBarSideMargins = check("cboxBarSideMargins", QStringLiteral("Side Margins")));
    page(pctrlSeries, QStringLiteral("Bar"), bar);

    auto* surface = new QFormLayout;
    surface->addRow(QStringLiteral("Start Color:"), clrboxSurfaceStartColor = colorBox("clrboxSurfaceStartColor"));
    surface->addRow(QStringLiteral("End Color:"), clrboxSurfaceEndColor = colorBox("clrboxSurfaceEndColor"));
    surface->addRow(cboxWireframe = check("cboxWireframe", QStringLiteral("Wireframe")));
    surface->addRow(cboxSurfaceDotFrame = check("cboxSurfaceDotFrame", QStringLiteral("Dot Frame")));
    page(pctrlSeries, QStringLiteral("Surface"), surface);

    auto* contour = new QFormLayout;
    contour->addRow(QStringLiteral("Start Color:"), clrboxContourStartColor = colorBox("clrboxContourStartColor"));
    contour->addRow(QStringLiteral("End Color:"), clrboxContourEndColor = colorBox("clrboxContourEndColor"));
    contour->addRow(rgrpContourColorMode = radioGroup("rgrpContourColorMode", QStringLiteral("Color Mode"),
                                                      {"Series Color", "Color Range", "Palette"}));
    page(pctrlSeries, QStringLiteral("Contour"), contour);

    auto* marks = new QFormLayout;
    marks->addRow(cboxMarksVisible = check("cboxMarksVisible", QStringLiteral("Visible")));
    marks->addRow(cboxMarksClipped = check("cboxMarksClipped", QStringLiteral("Clipped")));
    marks->addRow(QStringLiteral("Back Color:"), clrboxMarkBackColor = colorBox("clrboxMarkBackColor"));
    marks->addRow(cboxMarkTransparent = check("cboxMarkTransparent", QStringLiteral("Transparent")));
    marks->addRow(QStringLiteral("Border:"), cmboxMarkBorderStyle = combo("cmboxMarkBorderStyle", kPenStyles));
    marks->addRow(QStringLiteral("Border Weight:"), spedMarkBorderWeight = spin("spedMarkBorderWeight", 0, 16));
    marks->addRow(QStringLiteral("Border Color:"), clrboxMarkBorderColor = colorBox("clrboxMarkBorderColor"));
    marks->addRow(QStringLiteral("Line:"), cmboxMarkLineStyle = combo("cmboxMarkLineStyle", kPenStyles));
    marks->addRow(QStringLiteral("Line Weight:"), spedMarkLineWeight = spin("spedMarkLineWeight", 0, 16));
    marks->addRow(QStringLiteral("Line Color:"), clrboxMarkLineColor = colorBox("clrboxMarkLineColor"));
    marks->addRow(QStringLiteral("Line Length:"), spedMarkLineLength = spin("spedMarkLineLength", 0, 100));
    auto* font = new QHBoxLayout;
    font->addWidget(pnlMarkFontSample = named(new QLabel, "pnlMarkFontSample"), 1);
    font->addWidget(btnMarkFont = named(new QPushButton(QStringLiteral("Font...")), "btnMarkFont"));
    marks->addRow(QStringLiteral("Font:"), font);
    page(pctrlSeries, QStringLiteral("Marks"), marks);
    // The mark font is edited directly in working_ rather than through storeSeries, so the change
    // holds even if the font dialog is cancelled halfway through other edits. With no series shown
    // it does nothing.
    connect(btnMarkFont, &QPushButton::clicked, this, guardedSlot([this] {
        if (shownSeries_ < 0) return;
        // shownSeries_ is known to be in range here because fillSeries only sets it to -1 or to a
        // valid index.
        Font& f = working_.series[size_t(shownSeries_)]->marks.font;
        EditChartFont(f);
        showFontSample(pnlMarkFontSample, f);
    }));

    // The order matters: storeSeries first saves the controls into the series still recorded in
    // shownSeries_, and only then does fillSeries switch to the new row. The other way round, the
    // old series' edits would be lost.
    connect(lbSeries, &QListWidget::currentRowChanged, this, guardedSlot([this](int row) {
        storeSeries();
        fillSeries(row);
    }));
    // The Up and Down buttons move the selected series one place via moveSeries; moves past either
    // end are ignored there.
    connect(bbtnSeriesMoveUp, &QPushButton::clicked, this, guardedSlot([this] { moveSeries(-1); }));
    connect(bbtnSeriesMoveDown, &QPushButton::clicked, this, guardedSlot([this] { moveSeries(1); }));
    page(pctrlGraphOptions, QStringLiteral("Series"), l);
}

// Builds the Titles tab with three inner tabs in the order Title (0), Sub-Title (1) and Footer
// (2), the order FormShow uses for start pages 1 and 2.
void TfrmChartProperties::buildTitlesPage() {
    auto* l = new QVBoxLayout;
    pctrlTitles = named(new QTabWidget, "pctrlTitles");
    l->addWidget(pctrlTitles);
    // Title and footer share one layout of controls.
    const auto textTab = [this](const QString& title, QPlainTextEdit*& memo, const char* memoName,
                                QLabel*& sample, const char* sampleName, const char* fontButton,
                                TextBlock TChartData::*field, bool full, QComboBox** border,
                                QSpinBox** weight, TColorComboBox** borderColor, TColorComboBox** back,
                                QComboBox** align, QCheckBox** adjust, const char* prefix) {
        // field selects which TextBlock of working_ the Font button edits. When full is false, the
        // out-pointers may be null, and they are never dereferenced.
        auto* f = new QFormLayout;
        f->addRow(memo = named(new QPlainTextEdit, memoName));
        // setTabChangesFocus keeps Tab from being typed into the memo.
        memo->setTabChangesFocus(true);  // a title's lines hold no tab characters; Tab goes on to Font...
        auto* font = new QHBoxLayout;
        font->addWidget(sample = named(new QLabel, sampleName), 1);
        auto* btn = named(new QPushButton(QStringLiteral("Font...")), fontButton);
        font->addWidget(btn);
        f->addRow(QStringLiteral("Font:"), font);
        QLabel* s = sample;
        // The sample label is copied by value because the captured reference parameter would no
        // longer refer to a live variable once textTab returns.
        connect(btn, &QPushButton::clicked, this, guardedSlot([this, s, field] {
            Font& fnt = (working_.*field).font;
            EditChartFont(fnt);
            showFontSample(s, fnt);
        }));
        // Only Title and Footer get frame, back colour, alignment and adjust controls. The
        // sub-title's frame and colours are never read or written by this dialog.
        if (full) {
            const QByteArray p(prefix);
            // Object names are built from the prefix, for example "cmboxTitleBorderStyle" or
            // "spedFooterBorderWeight".
            f->addRow(QStringLiteral("Border:"), *border = combo(("cmbox" + p + "BorderStyle").constData(), kPenStyles));
            f->addRow(QStringLiteral("Border Weight:"), *weight = spin(("sped" + p + "BorderWeight").constData(), 0, 16));
            f->addRow(QStringLiteral("Border Color:"), *borderColor = colorBox(("clrbox" + p + "BorderColor").constData()));
            f->addRow(QStringLiteral("Back Color:"), *back = colorBox(("clrbox" + p + "BackColor").constData()));
            f->addRow(QStringLiteral("Alignment:"), *align = combo(("cmbox" + p + "Alignment").constData(), kAlignments));
            f->addRow(*adjust = check(("cbox" + p + "AdjustFrame").constData(), QStringLiteral("Adjust Frame")));
        }
        // Each call appends one inner tab, so the three calls below set the inner tab order.
        page(pctrlTitles, title, f);
    };
    // These member pointers receive the widgets that fillControls and storeControls use for the
    // title.
    textTab(QStringLiteral("Title"), memoMainTitle, "memoMainTitle", pnlTitleFontSample, "pnlTitleFontSample",
            "btnTitleFont", &TChartData::title, true, &cmboxTitleBorderStyle, &spedTitleBorderWeight,
            &clrboxTitleBorderColor, &clrboxTitleBackColor, &cmboxTitleAlignment, &cboxTitleAdjustFrame, "Title");
    // The sub-title passes full = false, so it gets only its text and font.
    textTab(QStringLiteral("Sub-Title"), memoMainSubTitle, "memoMainSubTitle", pnlSubTitleFontSample,
            "pnlSubTitleFontSample", "btnSubTitleFont", &TChartData::subTitle, false, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, "SubTitle");
    textTab(QStringLiteral("Footer"), memoChartFooter, "memoChartFooter", pnlFooterFontSample,
            "pnlFooterFontSample", "btnFooterFont", &TChartData::footer, true, &cmboxFooterBorderStyle,
            &spedFooterBorderWeight, &clrboxFooterBorderColor, &clrboxFooterBackColor, &cmboxFooterAlignment,
            &cboxFooterAdjustFrame, "Footer");
    // The Titles page becomes outer tab 2.
    page(pctrlGraphOptions, QStringLiteral("Titles"), l);
}

// Builds the Axis tab. One set of controls serves all five axes, and rgrpCurrAxis picks which
// entry of working_.axes they show.
void TfrmChartProperties::buildAxisPage() {
    auto* l = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    // Button ids 0..4 (Left, Right, Top, Bottom, Depth) are used directly as indexes into
    // working_.axes.
    top->addWidget(rgrpCurrAxis = radioGroup("rgrpCurrAxis", QStringLiteral("Axis"),
                                             {"Left", "Right", "Top", "Bottom", "Depth"}, true), 1);
    top->addWidget(cboxAxisVisible = check("cboxAxisVisible", QStringLiteral("Visible")));
    l->addLayout(top);
    pctrlAxis = named(new QTabWidget, "pctrlAxis");
    l->addWidget(pctrlAxis);

    // The Scale inner tab is index 0, the tab ValidateAxisPage brings forward when an entry does
    // not convert.
    auto* scale = new QGridLayout;
    scale->addWidget(cboxAxisMin = check("cboxAxisMin", QStringLiteral("Set Minimum")), 0, 0);
    scale->addWidget(edAxisMin = named(new QLineEdit, "edAxisMin"), 0, 1);
    scale->addWidget(cboxAxisMax = check("cboxAxisMax", QStringLiteral("Set Maximum")), 1, 0);
    scale->addWidget(edAxisMax = named(new QLineEdit, "edAxisMax"), 1, 1);
    scale->addWidget(new QLabel(QStringLiteral("Increment:")), 2, 0);
    scale->addWidget(edAxisIncrement = named(new QLineEdit, "edAxisIncrement"), 2, 1);
    // The log base edit is checked only while this box is ticked: it must then parse to a number
    // above zero.
    scale->addWidget(cboxLogarithm = check("cboxLogarithm", QStringLiteral("Logarithmic, Base:")), 3, 0);
    scale->addWidget(edLogBase = named(new QLineEdit, "edLogBase"), 3, 1);
    scale->setRowStretch(4, 1);
    page(pctrlAxis, QStringLiteral("Scale"), scale);

    auto* titles = new QFormLayout;
    titles->addRow(QStringLiteral("Title:"), edAxisTitle = named(new QLineEdit, "edAxisTitle"));
    titles->addRow(QStringLiteral("Title Angle:"), cmboxAxisTitleAngle = combo("cmboxAxisTitleAngle", kAngles));
    // The font rows edit a Font member of the axis currently shown, chosen by the pointer to
    // member field.
    const auto fontRow = [this, titles](const QString& caption, QLabel*& sample, const char* sampleName,
                                        const char* buttonName, Font TAxisData::*field) {
        auto* row = new QHBoxLayout;
        row->addWidget(sample = named(new QLabel, sampleName), 1);
        auto* btn = named(new QPushButton(QStringLiteral("Font...")), buttonName);
        row->addWidget(btn);
        titles->addRow(caption, row);
        QLabel* s = sample;
        // The label pointer is captured by value, for the same reason as in textTab.
        connect(btn, &QPushButton::clicked, this, guardedSlot([this, s, field] {
            // With no axis shown yet, the button does nothing.
            if (shownAxis_ < 0) return;
            Font& f = working_.axes[size_t(shownAxis_)].*field;
            EditChartFont(f);
            showFontSample(s, f);
        }));
    };
    fontRow(QStringLiteral("Title Font:"), pnlAxisTitleFontSample, "pnlAxisTitleFontSample",
            "btnAxisTitleFont", &TAxisData::titleFont);
    titles->addRow(cboxAxisLabelsVisible = check("cboxAxisLabelsVisible", QStringLiteral("Labels Visible")));
    fontRow(QStringLiteral("Labels Font:"), pnlAxisLabelsFontSample, "pnlAxisLabelsFontSample",
            "btnAxisLabelsFont", &TAxisData::labelsFont);
    titles->addRow(QStringLiteral("Labels Angle:"), cmboxAxisLabelsAngle = combo("cmboxAxisLabelsAngle", kAngles));
    titles->addRow(cboxAxisLabelsOnAxis = check("cboxAxisLabelsOnAxis", QStringLiteral("Min and Max on Axis")));
    titles->addRow(cboxAxisLabelsMultiLine = check("cboxAxisLabelsMultiLine", QStringLiteral("Multi-line")));
    titles->addRow(QStringLiteral("Separation %:"), spedAxisLabelsSeparation = spin("spedAxisLabelsSeparation", 0, 100));
    page(pctrlAxis, QStringLiteral("Titles"), titles);

    auto* ticks = new QGridLayout;
    // Lays out one pen row across the grid: a caption, then style, weight and colour in columns 0
    // to 3. The callers put a length box in column 4 where there is one.
    const auto penRow = [ticks](int row, const QString& caption, QComboBox*& style, const char* styleName,
                                QSpinBox*& weight, const char* weightName, TColorComboBox*& color,
                                const char* colorName) {
        ticks->addWidget(new QLabel(caption), row, 0);
        ticks->addWidget(style = combo(styleName, kPenStyles), row, 1);
        ticks->addWidget(weight = spin(weightName, 0, 16), row, 2);
        ticks->addWidget(color = colorBox(colorName), row, 3);
    };
    penRow(0, QStringLiteral("Outer:"), cmboxTicksStyle, "cmboxTicksStyle", spedTicksWeight, "spedTicksWeight",
           clrboxTicksColor, "clrboxTicksColor");
    // Tick lengths range from 0 to 100; tick weights from 0 to 16.
    ticks->addWidget(spedTicksLength = spin("spedTicksLength", 0, 100), 0, 4);
    penRow(1, QStringLiteral("Inner:"), cmboxInnerTicksStyle, "cmboxInnerTicksStyle", spedInnerTicksWeight,
           "spedInnerTicksWeight", clrboxInnerTicksColor, "clrboxInnerTicksColor");
    ticks->addWidget(spedInnerTicksLength = spin("spedInnerTicksLength", 0, 100), 1, 4);
    penRow(2, QStringLiteral("Minor:"), cmboxMinorTicksStyle, "cmboxMinorTicksStyle", spedMinorTicksWeight,
           "spedMinorTicksWeight", clrboxMinorTicksColor, "clrboxMinorTicksColor");
    ticks->addWidget(spedMinorTicksLength = spin("spedMinorTicksLength", 0, 100), 2, 4);
    ticks->addWidget(new QLabel(QStringLiteral("Minor Count:")), 3, 0);
    ticks->addWidget(spedMinorTickCount = spin("spedMinorTickCount", 0, 100), 3, 1);
    ticks->addWidget(cboxTickOnLabelsOnly = check("cboxTickOnLabelsOnly", QStringLiteral("At Labels Only")), 4, 0, 1, 2);
    penRow(5, QStringLiteral("Axis Line:"), cmboxAxisLineStyle, "cmboxAxisLineStyle", spedAxisLineWeight,
           "spedAxisLineWeight", clrboxAxisLineColor, "clrboxAxisLineColor");
    // The stretch row keeps the tick rows packed at the top.
    ticks->setRowStretch(6, 1);
    page(pctrlAxis, QStringLiteral("Tick Marks"), ticks);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Grid:")), 0, 0);
    grid->addWidget(cmboxGridStyle = combo("cmboxGridStyle", kPenStyles), 0, 1);
    grid->addWidget(spedGridWeight = spin("spedGridWeight", 0, 16), 0, 2);
    grid->addWidget(clrboxGridColor = colorBox("clrboxGridColor"), 0, 3);
    grid->setRowStretch(1, 1);
    page(pctrlAxis, QStringLiteral("Grid"), grid);

    // Only a user click switches the axis. switchAxis may refuse the switch and check the old
    // button again, which does not emit idClicked, so it cannot recurse.
    connect(rgrpCurrAxis->findChild<QButtonGroup*>(), &QButtonGroup::idClicked, this,
            guardedSlot(this, &TfrmChartProperties::switchAxis));
    page(pctrlGraphOptions, QStringLiteral("Axis"), l);
}

// Builds the Legend tab, outer index 4, which FormShow opens for start page 3.
void TfrmChartProperties::buildLegendPage() {
    auto* f = new QFormLayout;
    f->addRow(cboxLegendVisible = check("cboxLegendVisible", QStringLiteral("Visible")));
    f->addRow(QStringLiteral("Position:"), cmboxLegendPosition = combo("cmboxLegendPosition", kLegendPositions));
    f->addRow(QStringLiteral("Frame:"), cmboxLegendFrameStyle = combo("cmboxLegendFrameStyle", kPenStyles));
    f->addRow(QStringLiteral("Frame Weight:"), spedLegendFrameWeight = spin("spedLegendFrameWeight", 0, 16));
    f->addRow(QStringLiteral("Frame Color:"), clrboxLegendFrameColor = colorBox("clrboxLegendFrameColor"));
    f->addRow(QStringLiteral("Shadow Color:"), clrboxLegendShadowColor = colorBox("clrboxLegendShadowColor"));
    f->addRow(QStringLiteral("Shadow Size:"), spedLegendShadowSize = spin("spedLegendShadowSize", 0, 20));
    auto* font = new QHBoxLayout;
    font->addWidget(pnlLegendFontSample = named(new QLabel, "pnlLegendFontSample"), 1);
    auto* btn = named(new QPushButton(QStringLiteral("Font...")), "btnLegendFont");
    font->addWidget(btn);
    f->addRow(QStringLiteral("Font:"), font);
    // Like the mark font, the legend font goes straight into working_.legend, not through
    // storeControls.
    connect(btn, &QPushButton::clicked, this, guardedSlot([this] {
        Font& fnt = working_.legend.font;
        EditChartFont(fnt);
        showFontSample(pnlLegendFontSample, fnt);
    }));
    // The legend's background colour is stored in Legend::color.
    f->addRow(QStringLiteral("Background:"), clrboxLegendColor = colorBox("clrboxLegendColor"));
    f->addRow(QStringLiteral("Horizontal Offset:"), spedLegendHorizMargin = spin("spedLegendHorizMargin", 0, 90));
    f->addRow(QStringLiteral("Vertical Offset:"), spedLegendVertMargin = spin("spedLegendVertMargin", 0, 90));
    f->addRow(QStringLiteral("Color Width %:"), spedLegendColorWidth = spin("spedLegendColorWidth", 0, 100));
    f->addRow(cboxLegendResizeChart = check("cboxLegendResizeChart", QStringLiteral("Resize Chart")));
    f->addRow(cboxLegendInverted = check("cboxLegendInverted", QStringLiteral("Inverted")));
    page(pctrlGraphOptions, QStringLiteral("Legend"), f);
}

// Builds the Walls tab, with one inner tab per wall in the order Left, Bottom, Back. That index
// also selects walls[i] and the wall in fillControls and storeControls.
void TfrmChartProperties::buildWallsPage() {
    auto* l = new QVBoxLayout;
    l->addWidget(cboxWallsVisible = check("cboxWallsVisible", QStringLiteral("Visible Walls")));
    pctrlWalls = named(new QTabWidget, "pctrlWalls");
    l->addWidget(pctrlWalls);
    // The prefixes become part of the object names, for example "clrboxLeftWallColor", as well as
    // the tab captions.
    const char* prefixes[] = {"Left", "Bottom", "Back"};
    for (int i = 0; i < 3; ++i) {
        // walls[2] is the back wall, whose colour box also stands for the chart area colour on the
        // Background page.
        WallControls& w = walls[size_t(i)];
        const QByteArray p(prefixes[i]);
        auto* f = new QFormLayout;
        // The back wall's colour box is filled from the chart area colour and is not stored into
        // the back wall brush directly.
        f->addRow(QStringLiteral("Back Color:"), w.color = colorBox(("clrbox" + p + "WallColor").constData()));
        f->addRow(QStringLiteral("Pattern:"), w.pattern = combo(("cmbox" + p + "WallPattern").constData(), kBrushStyles));
        f->addRow(QStringLiteral("Border:"), w.borderStyle = combo(("cmbox" + p + "WallBorderStyle").constData(), kPenStyles));
        f->addRow(QStringLiteral("Border Weight:"), w.borderWeight = spin(("sped" + p + "WallBorderWeight").constData(), 0, 16));
        f->addRow(QStringLiteral("Border Color:"), w.borderColor = colorBox(("clrbox" + p + "WallBorderColor").constData()));
        f->addRow(QStringLiteral("Size:"), w.size = spin(("sped" + p + "WallSize").constData(), 0, 20));
        f->addRow(w.dark3D = check(("cbox" + p + "Wall3D").constData(), QStringLiteral("3D Walls")));
        QCheckBox* dark = w.dark3D;
        // A wall of size 0 has no depth to shade, so its 3D box is disabled until the size is
        // raised. fillControls sets the same state when loading.
        connect(w.size, &QSpinBox::valueChanged, dark, guardedSlot([dark](int v) { dark->setEnabled(v != 0); }));
        page(pctrlWalls, QString::fromLatin1(prefixes[i]) + QStringLiteral(" Wall"), f);
    }
    page(pctrlGraphOptions, QStringLiteral("Walls"), l);
}

// Builds the Background tab: panel, chart area and gradient colours, and a background image kept
// as raw file bytes in image_.
void TfrmChartProperties::buildBackgroundPage() {
    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Panel Color:"), clrboxPanelColor = colorBox("clrboxPanelColor"));
    f->addRow(cboxChartAreaColorVisible = check("cboxChartAreaColorVisible", QStringLiteral("Chart Area Color Visible")));
    f->addRow(QStringLiteral("Chart Area Color:"), clrboxChartAreaColor = colorBox("clrboxChartAreaColor"));
    f->addRow(cboxGradientVisible = check("cboxGradientVisible", QStringLiteral("Gradient Visible")));
    f->addRow(QStringLiteral("Start Color:"), clrboxGradientStart = colorBox("clrboxGradientStart"));
    f->addRow(QStringLiteral("End Color:"), clrboxGradientEnd = colorBox("clrboxGradientEnd"));
    f->addRow(QStringLiteral("Direction:"), cmboxGradientDirection = combo("cmboxGradientDirection", kGradientDirections));
    auto* image = new QGroupBox(QStringLiteral("Background Image"));
    auto* il = new QGridLayout(image);
    // The image preview is a fixed 96 x 72 label. Pictures are scaled into it keeping their aspect
    // ratio.
    il->addWidget(imgBackground = named(new QLabel, "imgBackground"), 0, 0, 4, 1);
    imgBackground->setFixedSize(96, 72);
    imgBackground->setFrameShape(QFrame::Box);
    imgBackground->setAlignment(Qt::AlignCenter);
    il->addWidget(btnSelectImage = named(new QPushButton(QStringLiteral("Select File...")), "btnSelectImage"), 0, 1);
    il->addWidget(btnBackImageClear = named(new QPushButton(QStringLiteral("Clear")), "btnBackImageClear"), 1, 1);
    // The three mode buttons get the BackImageMode values as ids. They are read back in
    // storeControls by testing each button.
    auto* modes = new QButtonGroup(image);
    rbtnImageStretch = named(new QRadioButton(QStringLiteral("Stretch")), "rbtnImageStretch");
    rbtnImageTile = named(new QRadioButton(QStringLiteral("Tile")), "rbtnImageTile");
    rbtnImageCenter = named(new QRadioButton(QStringLiteral("Center")), "rbtnImageCenter");
    // The grid places Stretch, Center and Tile in that row order, which differs from the order the
    // ids are added here.
    modes->addButton(rbtnImageStretch, int(BackImageMode::Stretch));
    modes->addButton(rbtnImageTile, int(BackImageMode::Tile));
    modes->addButton(rbtnImageCenter, int(BackImageMode::Center));
    il->addWidget(rbtnImageStretch, 0, 2);
    il->addWidget(rbtnImageCenter, 1, 2);
    il->addWidget(rbtnImageTile, 2, 2);
    il->addWidget(cboxImageInside = check("cboxImageInside", QStringLiteral("Inside")), 3, 2);
    f->addRow(image);
    connect(btnSelectImage, &QPushButton::clicked, this, guardedSlot(this, &TfrmChartProperties::selectImage));
    // Clearing empties image_, so storeControls writes an empty encoded image and the chart loses
    // its background picture.
    connect(btnBackImageClear, &QPushButton::clicked, this, guardedSlot([this] {
        image_.clear();
        imgBackground->clear();
    }));
    // The area colour can be picked only while the area colour is turned on.
    connect(cboxChartAreaColorVisible, &QCheckBox::toggled, clrboxChartAreaColor, &QWidget::setEnabled);
    // The back wall's colour is the chart area colour: either control edits it.
    connect(walls[2].color, &TColorComboBox::changed, this, guardedSlot([this] {
        clrboxChartAreaColor->setDefaultColor(walls[2].color->SelectedColor());
        cboxChartAreaColorVisible->setChecked(true);
    }));
    // This keeps the back wall box in step when the area colour is picked on this page.
    connect(clrboxChartAreaColor, &TColorComboBox::changed, this,
            guardedSlot([this] { walls[2].color->setDefaultColor(clrboxChartAreaColor->SelectedColor()); }));
    page(pctrlGraphOptions, QStringLiteral("Background"), f);
}

// Builds the 3D tab: settings controls on the left and a small sample bar chart on the right that
// shows them live.
void TfrmChartProperties::build3DPage() {
    auto* l = new QHBoxLayout;
    auto* f = new QFormLayout;
    f->addRow(cboxView3D = check("cboxView3D", QStringLiteral("3D View")));
    f->addRow(cboxView3DWalls = check("cboxView3DWalls", QStringLiteral("3D Walls")));
    // The sliders' ranges bound what can be stored: depth 1..100, rotation and elevation 0..360,
    // perspective 0..100.
    const auto slider = [](const char* name, int lo, int hi) {
        auto* s = named(new QSlider(Qt::Horizontal), name);
        s->setRange(lo, hi);
        return s;
    };
    f->addRow(QStringLiteral("3D %:"), trbarChart3DPercent = slider("trbarChart3DPercent", 1, 100));
    f->addRow(cboxOrthogonal = check("cboxOrthogonal", QStringLiteral("Orthogonal")));
    // The rotation, elevation and perspective sliders are disabled while Orthogonal is checked;
    // see update3DControls.
    f->addRow(QStringLiteral("Rotation:"), trbarRotation = slider("trbarRotation", 0, 360));
    f->addRow(QStringLiteral("Elevation:"), trbarElevation = slider("trbarElevation", 0, 360));
    f->addRow(QStringLiteral("Perspective:"), trbarPerspective = slider("trbarPerspective", 0, 100));
    f->addRow(cbox3DZoomText = check("cbox3DZoomText", QStringLiteral("Zoom Text")));
    auto* moves = new QGridLayout;
    moves->addWidget(btnShiftUp = named(new QPushButton(QStringLiteral("Up")), "btnShiftUp"), 0, 1);
    moves->addWidget(btnShiftLeft = named(new QPushButton(QStringLiteral("Left")), "btnShiftLeft"), 1, 0);
    moves->addWidget(btnShiftRight = named(new QPushButton(QStringLiteral("Right")), "btnShiftRight"), 1, 2);
    moves->addWidget(btnShiftDown = named(new QPushButton(QStringLiteral("Down")), "btnShiftDown"), 2, 1);
    moves->addWidget(btnZoomIn = named(new QPushButton(QStringLiteral("Zoom +")), "btnZoomIn"), 0, 3);
    moves->addWidget(btnZoomOut = named(new QPushButton(QStringLiteral("Zoom -")), "btnZoomOut"), 2, 3);
    f->addRow(moves);
    l->addLayout(f);
    // The sample is a separate chart owned by the dialog. Nothing in it is copied back to the
    // edited chart.
    ctSample = named(new ChartWidget, "ctSample");
    ctSample->setMinimumSize(200, 160);
    // Legend, zoom, panning and axis labels are turned off so the small sample shows only the 3-D
    // shape.
    ctSample->chart().legend.visible = false;
    ctSample->chart().zoomAllowed = false;
    ctSample->chart().panning = PanningMode::None;
    ctSample->chart().bottomAxis().labelsVisible = false;
    ctSample->chart().leftAxis().labelsVisible = false;
    // One bar series is added here. FormShow gives it four values on first show.
    ctSample->chart().add<BarSeries>()->marks.visible = false;
    l->addWidget(ctSample, 1);

    // Any change to a 3-D box or slider re-enables the dependent controls and redraws the sample.
    for (QCheckBox* c : {cboxView3D, cboxView3DWalls, cboxOrthogonal, cbox3DZoomText})
        connect(c, &QCheckBox::toggled, this, guardedSlot([this] { update3DControls(); }));
    // valueChanged also fires while a slider is dragged, so the sample follows the drag.
    for (QSlider* s : {trbarChart3DPercent, trbarRotation, trbarElevation, trbarPerspective})
        connect(s, &QSlider::valueChanged, this, guardedSlot([this] { update3DControls(); }));
    // The shift and zoom buttons act on the sample alone.
    const auto nudge = [this](QPushButton* b, int dx, int dy, int dz) {
        // dx and dy move the sample's offsets by one pixel per click, and dz changes its zoom by
        // one. read3DControls never reads these three fields.
        connect(b, &QPushButton::clicked, this, guardedSlot([this, dx, dy, dz] {
            View3D& v = ctSample->chart().view;
            v.horizOffset += dx;
            v.vertOffset += dy;
            v.zoom += dz;
            ctSample->refresh();
        }));
    };
    // Left and Up are negative steps and Right and Down positive; Zoom + and Zoom - change zoom by
    // +1 and -1.
    nudge(btnShiftLeft, -1, 0, 0);
    nudge(btnShiftRight, 1, 0, 0);
    nudge(btnShiftUp, 0, -1, 0);
    nudge(btnShiftDown, 0, 1, 0);
    nudge(btnZoomIn, 0, 0, 1);
    nudge(btnZoomOut, 0, 0, -1);
    // The walls box of the Walls page edits the same setting.
    connect(cboxWallsVisible, &QCheckBox::toggled, cboxView3DWalls, &QCheckBox::setChecked);
    // setChecked on a box already in that state emits nothing, so this pair of connections does
    // not loop.
    connect(cboxView3DWalls, &QCheckBox::toggled, cboxWallsVisible, &QCheckBox::setChecked);
    page(pctrlGraphOptions, QStringLiteral("3D"), l);
}

// ---- showing ----------------------------------------------------------------------------------

void TfrmChartProperties::showEvent(QShowEvent* event) {
    // The base class handles the event first. The one-time setup then runs only on the first show,
    // so hiding and showing again keeps the user's edits.
    QDialog::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // guarded runs FormShow inside its own wrapper.
        guarded([this] { FormShow(); });
    }
}

// Loads every control from working_, sets up the 3-D sample, and opens the page that the caller
// asked for in startPage_.
void TfrmChartProperties::FormShow() {
    // Every tab set is reset to its first page before filling, so the switch below decides the
    // final page.
    pctrlGraphOptions->setCurrentIndex(0);
    for (QTabWidget* t : {pctrlSeries, pctrlTitles, pctrlAxis, pctrlWalls}) t->setCurrentIndex(0);
    // fillControls must run before update3DControls below, because that call reads the 3-D
    // controls into the sample.
    fillControls();
    // The axis selector and the axis controls both start on the Left axis (index 0). fillAxis also
    // records it in shownAxis_.
    setRadioIndex(rgrpCurrAxis, 0);
    fillAxis(0);
    // The sample shows the chart's 3-D view, offsets scaled to its own size.
    Chart& sample = ctSample->chart();
    // Without a chart, the sample keeps its own default view.
    if (chart_) {
        sample.view = chart_->view;
        // Example: a vertical offset of 30 on a chart 480 pixels high becomes 30 * 160 / 480 = 10
        // on a sample 160 pixels high.
        const QSize from = chart_->bounds().size();
        sample.view.vertOffset = scaled(chart_->view.vertOffset, ctSample->height(), from.height());
        sample.view.horizOffset = scaled(chart_->view.horizOffset, ctSample->width(), from.width());
        sample.view.zoom = chart_->view.zoom;
    }
    // Sample values are added only when the series exists and is empty, so the bars are never
    // doubled.
    if (Series* bars = sample.seriesCount() ? sample.series(0) : nullptr; bars && bars->count() == 0)
        for (double v : {3.0, 5.0, 2.0, 4.0}) bars->add(v);
    // This sets which 3-D controls are enabled and redraws the sample with the loaded settings.
    update3DControls();
    // Start pages: 1 and 2 open Titles on the Title or Sub-Title tab, 3 opens Legend, 4 opens
    // Series, and any other value opens General.
    switch (startPage_) {
        case 1:
        case 2:
            pctrlGraphOptions->setCurrentIndex(2);
            pctrlTitles->setCurrentIndex(startPage_ - 1);
            break;
        // Outer index 4 is the Legend page.
        case 3: pctrlGraphOptions->setCurrentIndex(4); break;
        // Outer index 1 is the Series page.
        case 4: pctrlGraphOptions->setCurrentIndex(1); break;
        default: pctrlGraphOptions->setCurrentIndex(0); break;
    }
}

// Copies working_ into every control except those of the Axis page, which fillAxis fills one axis
// at a time.
void TfrmChartProperties::fillControls() {
    const TChartData& d = working_;
    spedMarginLeft->setValue(d.marginLeft);
    spedMarginRight->setValue(d.marginRight);
    spedMarginTop->setValue(d.marginTop);
    spedMarginBottom->setValue(d.marginBottom);
    cboxClipPoints->setChecked(d.clipPoints);

    {
        // Signals are blocked so that filling the list does not emit currentRowChanged, whose slot
        // would store the controls' stale contents into a series.
        const QSignalBlocker quiet(lbSeries);
        lbSeries->clear();
        for (const auto& s : d.series) lbSeries->addItem(s->title);
        // shownSeries_ is reset first so that nothing reads the controls back until fillSeries
        // below picks the new row.
        shownSeries_ = -1;
        lbSeries->setCurrentRow(d.series.empty() ? -1 : 0);
    }
    // fillSeries is called directly because the blocked list emitted nothing. With no series it
    // disables the series tabs.
    fillSeries(d.series.empty() ? -1 : 0);

    // Title lines are joined with newlines for the memo. storeControls splits them the same way,
    // so an empty list round-trips as empty text.
    const auto fillText = [](const TextBlock& t, QPlainTextEdit* memo, QLabel* sample) {
        memo->setPlainText(t.lines.join('\n'));
        showFontSample(sample, t.font);
    };
    fillText(d.title, memoMainTitle, pnlTitleFontSample);
    fillText(d.subTitle, memoMainSubTitle, pnlSubTitleFontSample);
    fillText(d.footer, memoChartFooter, pnlFooterFontSample);
    // The sub-title has no frame controls, so only the title and footer frames are filled.
    PenEdit{cmboxTitleBorderStyle, spedTitleBorderWeight, clrboxTitleBorderColor}.fill(d.title.frame);
    clrboxTitleBackColor->setDefaultColor(d.title.backColor);
    cmboxTitleAlignment->setCurrentIndex(int(d.title.alignment));
    cboxTitleAdjustFrame->setChecked(d.title.adjustFrame);
    PenEdit{cmboxFooterBorderStyle, spedFooterBorderWeight, clrboxFooterBorderColor}.fill(d.footer.frame);
    clrboxFooterBackColor->setDefaultColor(d.footer.backColor);
    cmboxFooterAlignment->setCurrentIndex(int(d.footer.alignment));
    cboxFooterAdjustFrame->setChecked(d.footer.adjustFrame);

    // Each legend field maps one to one onto a control on the Legend page.
    const Legend& lg = d.legend;
    cboxLegendVisible->setChecked(lg.visible);
    cmboxLegendPosition->setCurrentIndex(int(lg.position));
    PenEdit{cmboxLegendFrameStyle, spedLegendFrameWeight, clrboxLegendFrameColor}.fill(lg.frame);
    clrboxLegendShadowColor->setDefaultColor(lg.shadowColor);
    spedLegendShadowSize->setValue(lg.shadowSize);
    showFontSample(pnlLegendFontSample, lg.font);
    clrboxLegendColor->setDefaultColor(lg.color);
    spedLegendHorizMargin->setValue(lg.horizMargin);
    spedLegendVertMargin->setValue(lg.vertMargin);
    spedLegendColorWidth->setValue(lg.colorWidth);
    cboxLegendResizeChart->setChecked(lg.resizeChart);
    cboxLegendInverted->setChecked(lg.inverted);

    // The order Left, Bottom, Back matches the walls array and the Walls tabs.
    const Wall* wallData[] = {&d.leftWall, &d.bottomWall, &d.backWall};
    for (int i = 0; i < 3; ++i) {
        const WallControls& w = walls[size_t(i)];
        const Wall& wd = *wallData[i];
        // The back wall shows the chart area colour (d.backColor) instead of its own brush colour,
        // so the two boxes agree.
        w.color->setDefaultColor(i == 2 ? d.backColor : wd.brush.color);
        w.pattern->setCurrentIndex(int(wd.brush.style));
        PenEdit{w.borderStyle, w.borderWeight, w.borderColor}.fill(wd.pen);
        w.size->setValue(wd.size);
        w.dark3D->setChecked(wd.dark3D);
        // This repeats the size rule set in buildWallsPage: size 0 disables 3D shading.
        w.dark3D->setEnabled(wd.size != 0);
    }

    clrboxPanelColor->setDefaultColor(d.panelColor);
    // clNone stands for "no area colour". The box is then unchecked, shows white as a placeholder,
    // and is disabled.
    cboxChartAreaColorVisible->setChecked(d.backColor != clNone);
    clrboxChartAreaColor->setDefaultColor(d.backColor == clNone ? clWhite : d.backColor);
    clrboxChartAreaColor->setEnabled(d.backColor != clNone);
    cboxGradientVisible->setChecked(d.gradient.visible);
    clrboxGradientStart->setDefaultColor(d.gradient.startColor);
    clrboxGradientEnd->setDefaultColor(d.gradient.endColor);
    cmboxGradientDirection->setCurrentIndex(int(d.gradient.direction));
    // image_ holds the stored bytes even when they fail to decode below. storeControls writes them
    // back unchanged.
    image_ = d.backImage.encoded;
    QPixmap pix;
    // Only bytes that QPixmap can decode are previewed; otherwise the preview is blank.
    if (!image_.isEmpty() && pix.loadFromData(image_))
        imgBackground->setPixmap(pix.scaled(imgBackground->size(), Qt::KeepAspectRatio));
    else imgBackground->clear();
    (d.backImage.mode == BackImageMode::Tile     ? rbtnImageTile
     : d.backImage.mode == BackImageMode::Center ? rbtnImageCenter
                                                 : rbtnImageStretch)->setChecked(true);
    // Any mode other than Tile or Center checks Stretch above.
    cboxImageInside->setChecked(d.backImage.inside);
    // fill3D blocks the 3-D controls' signals, so the sample is not redrawn until FormShow calls
    // update3DControls.
    fill3D();
}

// Shows one series in the series tabs. An index out of range, including -1, disables the tab set
// and records no shown series.
void TfrmChartProperties::fillSeries(int index) {
    // shownSeries_ is the only record of which series the controls hold; storeSeries and the mark
    // font button read it.
    shownSeries_ = index >= 0 && index < int(working_.series.size()) ? index : -1;
    const bool any = shownSeries_ >= 0;
    // The tabs are disabled before the early return so that an empty chart shows nothing editable.
    pctrlSeries->setEnabled(any);
    if (!any) return;
    const TSeriesData& s = *working_.series[size_t(shownSeries_)];
    edSeriesTitle->setText(s.title);
    clrboxSeriesColor->setDefaultColor(s.color);
    cboxSeriesInLegend->setChecked(s.showInLegend);
    // A negative axis index checks no button, and the group is disabled so the user cannot give
    // the series an axis it lacked.
    setRadioIndex(rgrpHorzAxis, s.horizAxis);
    setRadioIndex(rgrpVertAxis, s.vertAxis);
    rgrpHorzAxis->setEnabled(s.horizAxis >= 0);
    rgrpVertAxis->setEnabled(s.vertAxis >= 0);
    cboxSeriesVisible->setChecked(s.active);

    // The line style uses the "(none)" offset through setPenStyle. The weight is loaded
    // separately, because no colour box exists for the line.
    setPenStyle(cmboxLineStyle, s.linePen);
    spedLineWeight->setValue(s.linePen.width);
    // Same mapping as setPenStyle: an invisible pointer shows "(none)", and any other style shows
    // at style + 1.
    cmboxPointStyle->setCurrentIndex(s.pointer.visible ? int(s.pointer.style) + 1 : 0);
    spedPointWidth->setValue(s.pointer.horizSize);
    spedPointHeight->setValue(s.pointer.vertSize);
    PenEdit{cmboxPointBorderStyle, spedPointBorderWeight, clrboxPointBorderColor}.fill(s.pointer.pen);
    cboxPointInflateMargins->setChecked(s.pointer.inflateMargins);

    // Bar style, brush and alignment values map straight onto combo indexes with no offset.
    cmboxBarStyle->setCurrentIndex(int(s.barStyle));
    PenEdit{cmboxBarBorderStyle, spedBarBorderWeight, clrboxBarBorderColor}.fill(s.barPen);
    spedBarWidthPercent->setValue(s.barWidthPercent);
    spedBarOffsetPercent->setValue(s.offsetPercent);
    cboxBarSideMargins->setChecked(s.sideMargins);

    clrboxSurfaceStartColor->setDefaultColor(s.surfaceStartColor);
    clrboxSurfaceEndColor->setDefaultColor(s.surfaceEndColor);
    cboxWireframe->setChecked(s.wireframe);
    cboxSurfaceDotFrame->setChecked(s.dotFrame);
    clrboxContourStartColor->setDefaultColor(s.contourStartColor);
    clrboxContourEndColor->setDefaultColor(s.contourEndColor);
    // A contour colour mode with no matching button leaves all three unchecked; storeSeries then
    // stores 0.
    setRadioIndex(rgrpContourColorMode, s.contourColorMode);

    // Marks have two pens: frame for the box border and arrow for the line to the point.
    PenEdit{cmboxMarkBorderStyle, spedMarkBorderWeight, clrboxMarkBorderColor}.fill(s.marks.frame);
    PenEdit{cmboxMarkLineStyle, spedMarkLineWeight, clrboxMarkLineColor}.fill(s.marks.arrow);
    spedMarkLineLength->setValue(s.arrowLength);
    cboxMarksVisible->setChecked(s.marks.visible);
    cboxMarksClipped->setChecked(s.marks.clip);
    clrboxMarkBackColor->setDefaultColor(s.marks.backColor);
    cboxMarkTransparent->setChecked(s.marks.transparent);
    // The font is shown but not stored back; the Font button writes it into working_ itself.
    showFontSample(pnlMarkFontSample, s.marks.font);

    // Only the tabs of the series' kind show.
    pctrlSeries->setTabVisible(1, s.isLinePoint());
    // Tab 0 (General) and tab 6 (Marks) stay visible for every kind of series.
    pctrlSeries->setTabVisible(2, s.isLinePoint());
    pctrlSeries->setTabVisible(3, s.isBar());
    pctrlSeries->setTabVisible(4, s.isSurface());
    pctrlSeries->setTabVisible(5, s.isContour());
}

// Copies the series tabs back into the series recorded in shownSeries_. The range check makes it a
// no-op when no series is shown or the list has shrunk.
void TfrmChartProperties::storeSeries() {
    // It is also called by moveSeries and storeControls, so it must run before anything changes
    // shownSeries_ or reorders the vector.
    if (shownSeries_ < 0 || shownSeries_ >= int(working_.series.size())) return;
    TSeriesData& s = *working_.series[size_t(shownSeries_)];
    s.title = edSeriesTitle->text();
    s.color = clrboxSeriesColor->SelectedColor();
    s.showInLegend = cboxSeriesInLegend->isChecked();
    // Axes are written only for series that had one. A negative index stays negative even though
    // its disabled group reports -1.
    if (s.horizAxis >= 0) s.horizAxis = radioIndex(rgrpHorzAxis);
    if (s.vertAxis >= 0) s.vertAxis = radioIndex(rgrpVertAxis);
    s.active = cboxSeriesVisible->isChecked();
    getPenStyle(cmboxLineStyle, s.linePen);
    s.linePen.width = spedLineWeight->value();
    // Index 0 hides the pointer and keeps its previous style; index i > 0 stores PointerStyle(i -
    // 1).
    const int ptr = cmboxPointStyle->currentIndex();
    s.pointer.visible = ptr > 0;
    if (ptr > 0) s.pointer.style = PointerStyle(ptr - 1);
    s.pointer.horizSize = spedPointWidth->value();
    s.pointer.vertSize = spedPointHeight->value();
    PenEdit{cmboxPointBorderStyle, spedPointBorderWeight, clrboxPointBorderColor}.store(s.pointer.pen);
    s.pointer.inflateMargins = cboxPointInflateMargins->isChecked();
    // std::max clamps the -1 an empty combo returns to the first enum value; the other combo casts
    // in this file use the same clamp.
    s.barStyle = BarStyle(std::max(0, cmboxBarStyle->currentIndex()));
    PenEdit{cmboxBarBorderStyle, spedBarBorderWeight, clrboxBarBorderColor}.store(s.barPen);
    s.barWidthPercent = spedBarWidthPercent->value();
    s.offsetPercent = spedBarOffsetPercent->value();
    s.sideMargins = cboxBarSideMargins->isChecked();
    s.surfaceStartColor = clrboxSurfaceStartColor->SelectedColor();
    s.surfaceEndColor = clrboxSurfaceEndColor->SelectedColor();
    s.wireframe = cboxWireframe->isChecked();
    s.dotFrame = cboxSurfaceDotFrame->isChecked();
    s.contourStartColor = clrboxContourStartColor->SelectedColor();
    s.contourEndColor = clrboxContourEndColor->SelectedColor();
    // With no button checked, radioIndex gives -1, which is stored as mode 0.
    s.contourColorMode = std::max(0, radioIndex(rgrpContourColorMode));
    PenEdit{cmboxMarkBorderStyle, spedMarkBorderWeight, clrboxMarkBorderColor}.store(s.marks.frame);
    PenEdit{cmboxMarkLineStyle, spedMarkLineWeight, clrboxMarkLineColor}.store(s.marks.arrow);
    s.arrowLength = spedMarkLineLength->value();
    s.marks.visible = cboxMarksVisible->isChecked();
    s.marks.clip = cboxMarksClipped->isChecked();
    s.marks.backColor = clrboxMarkBackColor->SelectedColor();
    s.marks.transparent = cboxMarkTransparent->isChecked();
    // The list row is renamed so that a changed title shows at once.
    if (QListWidgetItem* it = lbSeries->item(shownSeries_)) it->setText(s.title);
}

// Swaps the selected series with its neighbour: delta -1 for Up and +1 for Down. Moves past either
// end, or with nothing selected, are ignored.
void TfrmChartProperties::moveSeries(int delta) {
    const int from = lbSeries->currentRow();
    const int to = from + delta;
    if (from < 0 || to < 0 || to >= int(working_.series.size())) return;
    // The shown series' pending edits are saved before the vector is reordered, while shownSeries_
    // still points at it.
    storeSeries();
    // The series pointers trade places, then their position fields trade back. Each slot thus
    // keeps its position number: with A at 0 and B at 1, moving A down gives B position 0 and A
    // position 1.
    std::swap(working_.series[size_t(from)], working_.series[size_t(to)]);
    std::swap(working_.series[size_t(from)]->position, working_.series[size_t(to)]->position);
    // The blocker keeps setCurrentRow from emitting currentRowChanged, whose slot would store into
    // the wrong series now that the vector has been reordered.
    const QSignalBlocker quiet(lbSeries);
    lbSeries->item(from)->setText(working_.series[size_t(from)]->title);
    lbSeries->item(to)->setText(working_.series[size_t(to)]->title);
    lbSeries->setCurrentRow(to);
    // fillSeries is called by hand because the blocked list emits nothing. It moves shownSeries_
    // to the new row.
    fillSeries(to);
}

// Loads the controls for axis index (0..4) from working_.axes and records it in shownAxis_ for
// storeAxis and the font buttons.
void TfrmChartProperties::fillAxis(int index) {
    shownAxis_ = index;
    const TAxisData& a = working_.axes[size_t(index)];
    // Numbers are formatted with the chart's own format settings, so the decimal separator shown
    // matches what TryStrToFloat accepts when the text is read back.
    const FormatSettings& fs = chart_ ? chart_->formatSettings : FormatSettings();
    // FloatToStr returns CP1252 text, which is converted to a QString for the edit.
    const auto number = [&fs](double v) { return fromCp1252(FloatToStr(v, fs)); };
    cboxAxisVisible->setChecked(a.visible);
    // The Set Minimum and Set Maximum boxes are ticked when the axis is not automatic. The value
    // is shown either way, so unticking keeps the number in view.
    cboxAxisMin->setChecked(!a.automaticMinimum);
    edAxisMin->setText(number(a.minimum));
    cboxAxisMax->setChecked(!a.automaticMaximum);
    edAxisMax->setText(number(a.maximum));
    edAxisIncrement->setText(number(a.increment));
    cboxLogarithm->setChecked(a.logarithmic);
    edLogBase->setText(number(a.logBase));
    edAxisTitle->setText(a.titleCaption);
    // An angle not in kAngles shows as "0", and storing writes that 0 back.
    setAngle(cmboxAxisTitleAngle, a.titleAngle);
    showFontSample(pnlAxisTitleFontSample, a.titleFont);
    cboxAxisLabelsVisible->setChecked(a.labelsVisible);
    showFontSample(pnlAxisLabelsFontSample, a.labelsFont);
    setAngle(cmboxAxisLabelsAngle, a.labelsAngle);
    cboxAxisLabelsOnAxis->setChecked(a.labelsOnAxis);
    cboxAxisLabelsMultiLine->setChecked(a.labelsMultiLine);
    spedAxisLabelsSeparation->setValue(a.labelsSeparation);
    // Outer, inner and minor ticks each have a pen and a length. Minor ticks also have a count.
    PenEdit{cmboxTicksStyle, spedTicksWeight, clrboxTicksColor}.fill(a.ticks.pen);
    spedTicksLength->setValue(a.ticks.length);
    PenEdit{cmboxInnerTicksStyle, spedInnerTicksWeight, clrboxInnerTicksColor}.fill(a.ticksInner.pen);
    spedInnerTicksLength->setValue(a.ticksInner.length);
    PenEdit{cmboxMinorTicksStyle, spedMinorTicksWeight, clrboxMinorTicksColor}.fill(a.minorTicks.pen);
    spedMinorTicksLength->setValue(a.minorTicks.length);
    spedMinorTickCount->setValue(a.minorTickCount);
    cboxTickOnLabelsOnly->setChecked(a.tickOnLabelsOnly);
    PenEdit{cmboxAxisLineStyle, spedAxisLineWeight, clrboxAxisLineColor}.fill(a.axisLine);
    PenEdit{cmboxGridStyle, spedGridWeight, clrboxGridColor}.fill(a.grid);
}

// Called only after ValidateAxisPage, so the edits convert.
void TfrmChartProperties::storeAxis() {
    // Writes the controls back into the axis recorded in shownAxis_; with none recorded it does
    // nothing.
    if (shownAxis_ < 0) return;
    TAxisData& a = working_.axes[size_t(shownAxis_)];
    const FormatSettings& fs = chart_ ? chart_->formatSettings : FormatSettings();
    // Parses an edit with the chart's format settings. Text that does not parse leaves the old
    // value def in place.
    const auto number = [&fs](const QLineEdit* e, double def) {
        return TryStrToFloat(toCp1252(e->text()), fs).value_or(def);
    };
    a.visible = cboxAxisVisible->isChecked();
    a.automaticMinimum = !cboxAxisMin->isChecked();
    // The minimum is read only when it is set by hand. Its edit is then rewritten in FloatToStr
    // form either way, so it always shows the stored value.
    if (!a.automaticMinimum) a.minimum = number(edAxisMin, a.minimum);
    edAxisMin->setText(fromCp1252(FloatToStr(a.minimum, fs)));
    a.automaticMaximum = !cboxAxisMax->isChecked();
    if (!a.automaticMaximum) a.maximum = number(edAxisMax, a.maximum);
    edAxisMax->setText(fromCp1252(FloatToStr(a.maximum, fs)));
    // The increment is always read; ValidateAxisPage requires it to parse whatever the check boxes
    // say.
    a.increment = number(edAxisIncrement, a.increment);
    a.logarithmic = cboxLogarithm->isChecked();
    // The log base is read even when Logarithmic is off; unparseable text keeps the old base.
    a.logBase = number(edLogBase, a.logBase);
    a.titleCaption = edAxisTitle->text();
    // The angle combos hold only digit strings, so toInt recovers the angle, for example "90"
    // gives 90.
    a.titleAngle = cmboxAxisTitleAngle->currentText().toInt();
    a.labelsVisible = cboxAxisLabelsVisible->isChecked();
    a.labelsAngle = cmboxAxisLabelsAngle->currentText().toInt();
    a.labelsOnAxis = cboxAxisLabelsOnAxis->isChecked();
    a.labelsMultiLine = cboxAxisLabelsMultiLine->isChecked();
    a.labelsSeparation = spedAxisLabelsSeparation->value();
    PenEdit{cmboxTicksStyle, spedTicksWeight, clrboxTicksColor}.store(a.ticks.pen);
    a.ticks.length = spedTicksLength->value();
    PenEdit{cmboxInnerTicksStyle, spedInnerTicksWeight, clrboxInnerTicksColor}.store(a.ticksInner.pen);
    a.ticksInner.length = spedInnerTicksLength->value();
    PenEdit{cmboxMinorTicksStyle, spedMinorTicksWeight, clrboxMinorTicksColor}.store(a.minorTicks.pen);
    a.minorTicks.length = spedMinorTicksLength->value();
    a.minorTickCount = spedMinorTickCount->value();
    a.tickOnLabelsOnly = cboxTickOnLabelsOnly->isChecked();
    PenEdit{cmboxAxisLineStyle, spedAxisLineWeight, clrboxAxisLineColor}.store(a.axisLine);
    PenEdit{cmboxGridStyle, spedGridWeight, clrboxGridColor}.store(a.grid);
}

// Checks the scale edits in a fixed order and stops at the first bad one: minimum, then maximum,
// each only when set by hand, then the increment, then the log base when Logarithmic is ticked. It
// returns true when none is bad.
bool TfrmChartProperties::ValidateAxisPage() {
    const FormatSettings& fs = chart_ ? chart_->formatSettings : FormatSettings();
    // An edit passes when TryStrToFloat, using the chart's format settings, yields a value.
    const auto converts = [&fs](const QLineEdit* e) { return TryStrToFloat(toCp1252(e->text()), fs).has_value(); };
    QLineEdit* bad = nullptr;
    // An automatic minimum or maximum may hold any text, because storeAxis does not read it then.
    if (cboxAxisMin->isChecked() && !converts(edAxisMin)) bad = edAxisMin;
    else if (cboxAxisMax->isChecked() && !converts(edAxisMax)) bad = edAxisMax;
    else if (!converts(edAxisIncrement)) bad = edAxisIncrement;
    else if (cboxLogarithm->isChecked() &&
             !(TryStrToFloat(toCp1252(edLogBase->text()), fs).value_or(0) > 0))
        bad = edLogBase;
    // On failure the Axis page (outer index 3) and its Scale tab come forward, the bad edit takes
    // focus, and a beep sounds.
    if (!bad) return true;
    pctrlGraphOptions->setCurrentIndex(3);
    pctrlAxis->setCurrentIndex(0);
    bad->setFocus();
    prompter().beep();
    return false;
}

// Moves the axis controls to another axis, first validating and storing the shown one.
void TfrmChartProperties::switchAxis(int index) {
    // A click on the axis already shown changes nothing.
    if (index == shownAxis_) return;
    // When the shown axis has bad input, the radio group goes back to the shown axis, so the
    // selector never disagrees with the controls.
    if (!ValidateAxisPage()) {
        setRadioIndex(rgrpCurrAxis, shownAxis_);
        return;
    }
    // storeAxis must run before fillAxis, which overwrites the controls and shownAxis_.
    storeAxis();
    fillAxis(index);
}

// Loads the 3D page from working_.view with the controls' signals blocked, so no partial state
// reaches the sample or the walls sync.
void TfrmChartProperties::fill3D() {
    const View3D& v = working_.view;
    // cboxWallsVisible is blocked too, because it is set directly below to the same value as the
    // 3-D walls box.
    const QSignalBlocker q1(cboxView3D), q2(cboxView3DWalls), q3(cboxOrthogonal), q4(cbox3DZoomText),
        q5(trbarChart3DPercent), q6(trbarRotation), q7(trbarElevation), q8(trbarPerspective),
        q9(cboxWallsVisible);
    cboxView3D->setChecked(v.view3D);
    cboxView3DWalls->setChecked(v.view3DWalls);
    cboxWallsVisible->setChecked(v.view3DWalls);
    trbarChart3DPercent->setValue(v.depthPercent);
    cboxOrthogonal->setChecked(v.orthogonal);
    trbarRotation->setValue(v.rotation);
    trbarElevation->setValue(v.elevation);
    trbarPerspective->setValue(v.perspective);
    cbox3DZoomText->setChecked(v.zoomText);
}

// The 3-D page's settings; offsets and zoom are left to the caller.
void TfrmChartProperties::read3DControls(View3D& v) const {
    // Each field comes straight from one control. The slider ranges set in build3DPage bound the
    // numeric ones.
    v.view3D = cboxView3D->isChecked();
    v.view3DWalls = cboxView3DWalls->isChecked();
    v.depthPercent = trbarChart3DPercent->value();
    v.orthogonal = cboxOrthogonal->isChecked();
    v.rotation = trbarRotation->value();
    v.elevation = trbarElevation->value();
    v.perspective = trbarPerspective->value();
    v.zoomText = cbox3DZoomText->isChecked();
}

// Enables the 3-D controls to match the current boxes and redraws the sample.
void TfrmChartProperties::update3DControls() {
    const bool on = cboxView3D->isChecked();
    // The list is spelled std::initializer_list<QWidget*> because its items are of different
    // widget types, from which a braced list cannot deduce one type.
    for (QWidget* w : std::initializer_list<QWidget*>{cboxView3DWalls, trbarChart3DPercent, btnShiftLeft,
                                                      btnShiftRight, btnShiftUp, btnShiftDown, btnZoomIn,
                                                      btnZoomOut, cboxOrthogonal})
        w->setEnabled(on);
    // Rotation, elevation and perspective are free only in a non-orthogonal 3-D view.
    const bool free = on && !cboxOrthogonal->isChecked();
    for (QWidget* w : {trbarRotation, trbarElevation, trbarPerspective}) w->setEnabled(free);
    // The sample is redrawn on every call, including when only enabled states changed.
    copy3DToSample();
}

// Copies the 3-D settings into the sample chart and repaints it.
void TfrmChartProperties::copy3DToSample() {
    // read3DControls writes only the eight settings fields, so the offsets and zoom set by
    // FormShow and the nudge buttons remain.
    read3DControls(ctSample->chart().view);  // the sample keeps its own offsets and zoom
    ctSample->refresh();
}

// Copies every control back into working_, the step before ApplyToChart. Preview and done call it
// only after ValidateAxisPage has passed, which storeAxis relies on.
void TfrmChartProperties::storeControls() {
    TChartData& d = working_;
    d.marginLeft = spedMarginLeft->value();
    d.marginRight = spedMarginRight->value();
    d.marginTop = spedMarginTop->value();
    d.marginBottom = spedMarginBottom->value();
    d.clipPoints = cboxClipPoints->isChecked();
    // The shown series' tabs and the shown axis's controls are stored here too, since they are
    // otherwise saved only when the selection changes.
    storeSeries();
    // An empty memo gives an empty list rather than one empty line. For example, "A\nB" gives two
    // lines.
    const auto lines = [](const QPlainTextEdit* memo) {
        const QString text = memo->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    };
    d.title.lines = lines(memoMainTitle);
    d.subTitle.lines = lines(memoMainSubTitle);
    d.footer.lines = lines(memoChartFooter);
    PenEdit{cmboxTitleBorderStyle, spedTitleBorderWeight, clrboxTitleBorderColor}.store(d.title.frame);
    d.title.backColor = clrboxTitleBackColor->SelectedColor();
    d.title.alignment = TextAlignment(std::max(0, cmboxTitleAlignment->currentIndex()));
    d.title.adjustFrame = cboxTitleAdjustFrame->isChecked();
    PenEdit{cmboxFooterBorderStyle, spedFooterBorderWeight, clrboxFooterBorderColor}.store(d.footer.frame);
    d.footer.backColor = clrboxFooterBackColor->SelectedColor();
    d.footer.alignment = TextAlignment(std::max(0, cmboxFooterAlignment->currentIndex()));
    d.footer.adjustFrame = cboxFooterAdjustFrame->isChecked();
    // Only the axis currently shown is stored; other axes were stored when the user switched away
    // from them.
    storeAxis();

    Legend& lg = d.legend;
    lg.visible = cboxLegendVisible->isChecked();
    // An empty combo's -1 is clamped to the first position.
    lg.position = LegendPosition(std::max(0, cmboxLegendPosition->currentIndex()));
    PenEdit{cmboxLegendFrameStyle, spedLegendFrameWeight, clrboxLegendFrameColor}.store(lg.frame);
    lg.shadowColor = clrboxLegendShadowColor->SelectedColor();
    lg.shadowSize = spedLegendShadowSize->value();
    lg.color = clrboxLegendColor->SelectedColor();
    lg.horizMargin = spedLegendHorizMargin->value();
    lg.vertMargin = spedLegendVertMargin->value();
    lg.colorWidth = spedLegendColorWidth->value();
    lg.resizeChart = cboxLegendResizeChart->isChecked();
    lg.inverted = cboxLegendInverted->isChecked();

    // Same order as in fillControls: left, bottom, back.
    Wall* wallData[] = {&d.leftWall, &d.bottomWall, &d.backWall};
    for (int i = 0; i < 3; ++i) {
        const WallControls& w = walls[size_t(i)];
        Wall& wd = *wallData[i];
        // For i == 2 the colour box is skipped here; the back wall gets d.backColor below.
        if (i < 2) wd.brush.color = w.color->SelectedColor();  // the back wall's is the chart area colour
        wd.brush.style = BrushStyle(std::max(0, w.pattern->currentIndex()));
        PenEdit{w.borderStyle, w.borderWeight, w.borderColor}.store(wd.pen);
        wd.size = w.size->value();
        wd.dark3D = w.dark3D->isChecked();
    }

    // The panel colour is stored as picked.
    d.panelColor = clrboxPanelColor->SelectedColor();
    // Unchecked: the chart library's default colour for the chart area.
    d.backColor = cboxChartAreaColorVisible->isChecked() ? clrboxChartAreaColor->SelectedColor() : clNone;
    // The back wall brush always equals the chart area colour, so clNone when the area colour is
    // off.
    d.backWall.brush.color = d.backColor;
    d.gradient.visible = cboxGradientVisible->isChecked();
    d.gradient.startColor = clrboxGradientStart->SelectedColor();
    d.gradient.endColor = clrboxGradientEnd->SelectedColor();
    d.gradient.direction = GradientDirection(std::max(0, cmboxGradientDirection->currentIndex()));
    // The raw file bytes are stored, or an empty array after Clear.
    d.backImage.encoded = image_;
    // The mode is taken from whichever button is checked, with Stretch when neither Tile nor
    // Center is.
    d.backImage.mode = rbtnImageTile->isChecked()     ? BackImageMode::Tile
                       : rbtnImageCenter->isChecked() ? BackImageMode::Center
                                                      : BackImageMode::Stretch;
    d.backImage.inside = cboxImageInside->isChecked();
    // The 3-D page's eight settings are copied into working_.view.
    read3DControls(d.view);  // the snapshot keeps the chart's own offsets and zoom
}

// ---- buttons ----------------------------------------------------------------------------------

bool TfrmChartProperties::eventFilter(QObject* watched, QEvent* event) {
    // Leaving an empty series title is refused.
    if (watched == edSeriesTitle && event->type() == QEvent::FocusOut && shownSeries_ >= 0 &&
        edSeriesTitle->text().trimmed().isEmpty()) {
        // The error is shown and the event still passes on to the base class, so focus does leave
        // first.
        prompter().showError(QStringLiteral("Series Title cannot be empty."));
        // The queued call runs after the focus change has finished, taking focus back to the title
        // edit; setting focus inside the FocusOut handler would come too early.
        QMetaObject::invokeMethod(edSeriesTitle, guardedSlot([e = edSeriesTitle] { e->setFocus(); }), Qt::QueuedConnection);
    }
    // The filter never swallows the event; it returns whatever QDialog's filter returns.
    return QDialog::eventFilter(watched, event);
}

namespace {
// Every failure while applying settings shows this same text; the exception's details are not
// used.
QString settingsErrorText(const std::exception&) { return QStringLiteral("Error in chart settings."); }
}  // namespace

// Applies the current edits to the chart without closing. initial_ is left alone, so Cancel still
// undoes the preview.
void TfrmChartProperties::Preview() {
    // Bad axis input stops the preview before anything is stored; ValidateAxisPage has already
    // focused the bad edit.
    if (!ValidateAxisPage() || !chart_) return;
    guarded([this] {
        // storeControls must run before ApplyToChart so that working_ holds the controls' latest
        // values.
        storeControls();
        working_.ApplyToChart(*chart_);
    }, settingsErrorText);
}

// Every close passes through here: OK calls accept, while Cancel and other closes call reject.
void TfrmChartProperties::done(int result) {
    // On OK the axis input is validated, then the controls are stored and applied.
    if (result == QDialog::Accepted) {
        // Invalid axis input keeps the dialog open with the bad edit focused.
        if (!ValidateAxisPage()) return;
        // guarded reports whether the work finished; settingsErrorText supplies the message shown
        // when it did not.
        const bool applied = guarded([this] {
            storeControls();
            if (chart_) working_.ApplyToChart(*chart_);
        }, settingsErrorText);
        // On failure the dialog stays open.
        if (!applied) return;  // the dialog stays
    } else if (chart_) {
        // Any other close undoes what Preview applied.
        guarded([this] { initial_.ApplyToChart(*chart_); });
    }
    // The base class closes the dialog only after the chart holds either the new settings or the
    // restored ones.
    QDialog::done(result);
}

// Shows the format group for the export kind: the data formats for Values (id 1), the picture
// formats otherwise.
void TfrmChartProperties::updateExportChoices() {
    // With nothing checked, radioIndex gives -1, which counts as Graphic.
    const bool values = radioIndex(rgrpExportWhat) == 1;
    rgrpExportGraphicType->setVisible(!values);
    rgrpExportDataType->setVisible(values);
}

// Saves the chart as a picture or its values as text, depending on the two radio groups, to a file
// the user picks.
void TfrmChartProperties::ExportToFile() {
    if (!chart_) return;
    // values and second choose one of four outputs: Bitmap, SVG, CSV, or tab-delimited text.
    const bool values = radioIndex(rgrpExportWhat) == 1;
    // second is true when the second button of the visible group is checked: SVG for pictures, Tab
    // Delimited for values.
    const bool second = radioIndex(values ? rgrpExportDataType : rgrpExportGraphicType) == 1;
    // The filter uses "description|pattern" pairs.
    FileDialogRequest req;
    // No Windows metafile here: the vector picture is SVG.
    req.filter = values ? (second ? QStringLiteral("Text files (*.txt)|*.txt") : QStringLiteral("CSV files (*.csv)|*.csv"))
                        : (second ? QStringLiteral("SVG files (*.svg)|*.svg") : QStringLiteral("Bitmap files (*.bmp)|*.bmp"));
    // The default extension is the filter's last three characters: "txt", "csv", "svg" or "bmp".
    req.defaultExt = req.filter.right(3);
    // Nothing is written when the save dialog is cancelled.
    const FileDialogResult res = prompter().saveFile(req);
    if (!res.accepted) return;
    // Any failure inside is reported as "Unable to save file (...)." with the failure text between
    // the two pieces.
    guarded([&] {
        if (!values) {
            // The name decides the format where it names one the program writes.
            const PictureTarget target = pictureTarget(res.fileName, second ? PictureFormat::Svg : PictureFormat::Bmp);
            // The picture is drawn at chartSize(), which is 640 x 480 when the chart has no size.
            saveChartPicture(*chart_, target.path, target.format, chartSize());
            return;
        }
        // Values are joined with a tab or ", " and lines end in CRLF, the same text the clipboard
        // export produces.
        const QString text = ChartValuesQText(*chart_, second ? QStringLiteral("\t") : QStringLiteral(", "),
                                              QStringLiteral("\r\n"));
        // The text is encoded to CP1252 before writing.
        writeUserFile(res.fileName, toCp1252(text));
    }, messageBetween(QStringLiteral("Unable to save file ("), QStringLiteral(").")));
}

// Copies the chart to the clipboard as a picture, or as the same value text the file export
// writes.
void TfrmChartProperties::ExportToClipboard() {
    if (!chart_) return;
    // The choices are read exactly as in ExportToFile.
    const bool values = radioIndex(rgrpExportWhat) == 1;
    const bool second = radioIndex(values ? rgrpExportDataType : rgrpExportGraphicType) == 1;
    // For pictures, second asks copyChartToClipboard to add the SVG form.
    if (!values) {
        copyChartToClipboard(*chart_, chartSize(), second);  // the SVG beside the bitmap
        return;
    }
    // Value text goes on the clipboard as a QString, without the CP1252 step used for files.
    QGuiApplication::clipboard()->setText(
        ChartValuesQText(*chart_, second ? QStringLiteral("\t") : QStringLiteral(", "), QStringLiteral("\r\n")));
}

// Lets the user pick a picture file and keeps its raw bytes in image_ for storeControls, showing a
// scaled preview.
void TfrmChartProperties::selectImage() {
    FileDialogRequest req;
    req.title = QStringLiteral("Select Background Image");
    // The first filter pair lists common picture types; the second allows any file, which the
    // decode step below then screens.
    req.filter = QStringLiteral("Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.gif)|*.bmp;*.png;*.jpg;*.jpeg;*.gif|All files (*.*)|*.*");
    // Nothing changes when the open dialog is cancelled.
    const FileDialogResult res = prompter().openFile(req);
    if (!res.accepted) return;
    // A file that is not a picture Qt can decode within its allocation limit is ignored.
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    // The file is opened read-only and read whole.
    QFile f(res.fileName);
    // A limit of 0 skips the size check. A failed open or an oversized file leaves the current
    // image unchanged.
    if (!f.open(QIODevice::ReadOnly) || (limit > 0 && f.size() > limit)) return;
    // readAll loads the whole file, which the check above has bounded by size when a limit is set.
    const QByteArray bytes = f.readAll();
    QPixmap pix;
    // Bytes that QPixmap cannot decode leave image_ and the preview as they were.
    if (!pix.loadFromData(bytes)) return;
    // The original bytes are kept, not a re-encoded image, so the chart receives the file exactly
    // as read.
    image_ = bytes;
    // The preview is scaled into the fixed label keeping its aspect ratio.
    imgBackground->setPixmap(pix.scaled(imgBackground->size(), Qt::KeepAspectRatio));
}

}  // namespace korb
