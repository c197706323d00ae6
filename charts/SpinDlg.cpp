/*
 * Builds the "Spin Graph Setup" dialog for one TSpinGraph and moves its settings both ways. The
 * constructor lays out titled sections of controls, wires OK, Cancel and the two font buttons,
 * then calls load to copy the plot's TSpinData into the controls. Fonts are edited in the dialog's
 * own titleFont_ and labelFont_ copies, so the plot's data is touched only by writeBack. writeBack
 * runs on OK, writes every control back into the data and finishes with the plot's Changed, which
 * prepares again and repaints.
 */
#include "charts/SpinDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "charts/ClrCmBox.h"
#include "charts/SpinGraph.h"
#include "charts/VisTools.h"
#include "charts/uGrpProp.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/QtText.h"

namespace korb {

namespace {

// Combo rows "Top", "Bottom", "Left", "Right" and the locations they stand for.
constexpr TTitleLocation kLocations[] = {tlTop, tlBottom, tlLeft, tlRight};
// "Center", "Left Justify", "Right Justify".
constexpr TAlignment kAlignments[] = {taCenter, taLeftJustify, taRightJustify};

// Finds the combo row of a value by a linear search of the table. A value the table lacks selects
// row 0, so an unknown location shows as Top and an unknown alignment as Center.
template <class T, size_t N>
int rowOf(const T (&table)[N], T value) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value) return int(i);
    return 0;
}

// The row order must match kLocations, because load and writeBack translate between rows and
// locations through that table by index.
QComboBox* locationCombo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems({QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"),
                 QStringLiteral("Right")});
    return c;
}

// A gradient band with a left-aligned caption heads each group. The fixed 20-pixel height keeps
// the bands the same height whatever the font.
TGradient* section(QWidget* parent, const QString& caption) {
    auto* g = new TGradient(parent);
    g->setCaption(caption);
    g->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    g->setFixedHeight(20);
    return g;
}

// Sets the object name and returns the same widget, so one expression can create, name and store a
// control.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

void showSample(QLabel* label, const TFontSpec& f) {
    label->setFont(spinFontToQFont(f));
    label->setText(QStringLiteral("Sample Font"));
}

}  // namespace

// Creates the controls section by section, connects the buttons and only then calls load, because
// load reads every control pointer made here.
TfrmSpinSetupDlg::TfrmSpinSetupDlg(TSpinGraph* plot, QWidget* parent)
    : QDialog(parent), plot_(plot) {
    setObjectName(QStringLiteral("frmSpinSetupDlg"));
    setWindowTitle(QStringLiteral("Spin Graph Setup"));
    auto* top = new QVBoxLayout(this);

    top->addWidget(section(this, QStringLiteral(" Chart Title")));
    auto* title = new QGridLayout;
    memoTitle = named(new QPlainTextEdit(this), "memoTitle");
    memoTitle->setTabChangesFocus(true);  // a title's lines hold no tab characters; Tab goes on to Font...
    memoTitle->setFixedHeight(60);
    title->addWidget(memoTitle, 0, 0, 1, 4);
    lblTitleFont = named(new QLabel(this), "lblTitleFont");
    btnFont = named(new QPushButton(QStringLiteral("Font..."), this), "btnFont");
    cboxTitleLoc = locationCombo(this, "cboxTitleLoc");
    cboxTitleAlign = named(new QComboBox(this), "cboxTitleAlign");
    cboxTitleAlign->addItems({QStringLiteral("Center"), QStringLiteral("Left Justify"),
                              QStringLiteral("Right Justify")});
    title->addWidget(lblTitleFont, 1, 0, 1, 2);
    title->addWidget(btnFont, 1, 2);
    title->addWidget(cboxTitleLoc, 2, 0, 1, 2);
    title->addWidget(cboxTitleAlign, 2, 2, 1, 2);
    top->addLayout(title);

    // Each row holds the addresses of this dialog's member pointers, so one loop creates and
    // stores the controls of all three axes.
    struct AxisRow { const char* caption; TColorComboBox** combo; QLineEdit** edit;
                     const char* comboName; const char* editName; };
    const AxisRow rows[] = {
        {" X Axis", &ccboxXAxis, &edXTitle, "ccboxXAxis", "edXTitle"},
        {" Y Axis", &ccboxYAxis, &edYTitle, "ccboxYAxis", "edYTitle"},
        {" Z Axis", &ccboxZAxis, &edZTitle, "ccboxZAxis", "edZTitle"},
    };
    for (const AxisRow& r : rows) {
        top->addWidget(section(this, QLatin1String(r.caption)));
        auto* row = new QHBoxLayout;
        *r.combo = named(new TColorComboBox(this), r.comboName);
        *r.edit = named(new QLineEdit(this), r.editName);
        row->addWidget(*r.combo);
        row->addWidget(*r.edit, 1);
        top->addLayout(row);
    }

    top->addWidget(section(this, QStringLiteral(" General Options")));
    auto* general = new QHBoxLayout;
    ccboxBackground = named(new TColorComboBox(this), "ccboxBackground");
    cboxStandardPoints =
        named(new QCheckBox(QStringLiteral("Standardized Data Points"), this), "cboxStandardPoints");
    cboxAxisVisible = named(new QCheckBox(QStringLiteral("Axis Visible"), this), "cboxAxisVisible");
    general->addWidget(ccboxBackground);
    general->addWidget(cboxStandardPoints);
    general->addWidget(cboxAxisVisible);
    top->addLayout(general);

    top->addWidget(section(this, QStringLiteral(" Point Labels")));
    auto* labels = new QHBoxLayout;
    cboxLabelsVisible = named(new QCheckBox(QStringLiteral("Visible"), this), "cboxLabelsVisible");
    cmboxLabelLocation = locationCombo(this, "cmboxLabelLocation");
    lblLabelFont = named(new QLabel(this), "lblLabelFont");
    btnLabelFont = named(new QPushButton(QStringLiteral("Font..."), this), "btnLabelFont");
    labels->addWidget(cboxLabelsVisible);
    labels->addWidget(cmboxLabelLocation);
    labels->addWidget(lblLabelFont, 1);
    labels->addWidget(btnLabelFont);
    top->addLayout(labels);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    top->addWidget(buttons);
    // OK writes back before accept. If writeBack throws, accept is not reached and the dialog
    // stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, guardedSlot([this] {
        writeBack();
        accept();
    }));
    // Cancel only rejects. The plot's data has not been changed, since the font buttons edit the
    // dialog's copies.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // EditChartFont edits the copy in place, and the sample label is redrawn only when it returns
    // true.
    connect(btnFont, &QPushButton::clicked, this, guardedSlot([this] {
        if (EditChartFont(titleFont_)) showSample(lblTitleFont, titleFont_);
    }));
    connect(btnLabelFont, &QPushButton::clicked, this, guardedSlot([this] {
        if (EditChartFont(labelFont_)) showSample(lblLabelFont, labelFont_);
    }));
    load();
}

// Copies each setting of the plot's data into its control. Strings pass through fromCp1252, and
// writeBack turns them back with toCp1252.
void TfrmSpinSetupDlg::load() {
    const TSpinData& d = plot_->Data();
    QStringList lines;
    for (const std::string& l : d.Title.Text) lines << fromCp1252(l);
    // Title lines are joined with '\n', and writeBack splits on the same character, so a round
    // trip keeps the lines.
    memoTitle->setPlainText(lines.join(QLatin1Char('\n')));
    titleFont_ = d.Title.Font;
    labelFont_ = d.Labels.Font;
    showSample(lblTitleFont, titleFont_);
    showSample(lblLabelFont, labelFont_);
    // Location and alignment are enum values, not row numbers. rowOf maps tlTop (3) to row 0 and
    // tlBottom (0) to row 1.
    cboxTitleLoc->setCurrentIndex(rowOf(kLocations, d.Title.Location));
    cboxTitleAlign->setCurrentIndex(rowOf(kAlignments, d.Title.Alignment));
    ccboxBackground->setDefaultColor(d.BackColor);
    cboxStandardPoints->setChecked(d.Standardized);
    ccboxXAxis->setDefaultColor(d.AxisX.Color);
    edXTitle->setText(fromCp1252(d.AxisX.Caption));
    ccboxYAxis->setDefaultColor(d.AxisY.Color);
    edYTitle->setText(fromCp1252(d.AxisY.Caption));
    ccboxZAxis->setDefaultColor(d.AxisZ.Color);
    edZTitle->setText(fromCp1252(d.AxisZ.Caption));
    cboxAxisVisible->setChecked(d.AxisVisible);
    cboxLabelsVisible->setChecked(d.Labels.Visible);
    cmboxLabelLocation->setCurrentIndex(rowOf(kLocations, d.Labels.Location));
}

// Overwrites every setting with the state of its control. It ends with Changed, which prepares
// again so that a toggled Standardized takes effect, and then repaints.
void TfrmSpinSetupDlg::writeBack() {
    TSpinData& d = plot_->Data();
    d.Title.Text.clear();
    const QString memo = memoTitle->toPlainText();
    // An empty memo gives no lines. Without this check, split would give one empty line and Draw
    // would treat the title as present.
    if (!memo.isEmpty())
        for (const QString& l : memo.split(QLatin1Char('\n'))) d.Title.Text.push_back(toCp1252(l));
    d.Title.Font = titleFont_;
    // currentIndex is -1 when no row is selected. The clamp maps that to row 0 (Top) and keeps the
    // index within the table's four entries.
    d.Title.Location = kLocations[std::clamp(cboxTitleLoc->currentIndex(), 0, 3)];
    d.Title.Alignment = kAlignments[std::clamp(cboxTitleAlign->currentIndex(), 0, 2)];
    d.BackColor = ccboxBackground->SelectedColor();
    d.Standardized = cboxStandardPoints->isChecked();
    d.AxisX.Color = ccboxXAxis->SelectedColor();
    d.AxisX.Caption = toCp1252(edXTitle->text());
    d.AxisY.Color = ccboxYAxis->SelectedColor();
    d.AxisY.Caption = toCp1252(edYTitle->text());
    d.AxisZ.Color = ccboxZAxis->SelectedColor();
    d.AxisZ.Caption = toCp1252(edZTitle->text());
    d.AxisVisible = cboxAxisVisible->isChecked();
    d.Labels.Visible = cboxLabelsVisible->isChecked();
    d.Labels.Location = kLocations[std::clamp(cmboxLabelLocation->currentIndex(), 0, 3)];
    d.Labels.Font = labelFont_;
    plot_->Changed();
}

}  // namespace korb
