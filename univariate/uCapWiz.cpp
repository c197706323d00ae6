#include "univariate/uCapWiz.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrame.h"
#include "shell/uKorbFrm.h"
#include "univariate/uUnivGrpCalc.h"
#include "univariate/uUnivGrpModel.h"

namespace korb {

namespace {

constexpr int kHelpContext = 530;
const char* const kSigmaNotPositive = "Standard deviation must be greater than zero.";
const char* const kLimitsInverted = "Upper specification limit must be greater than the lower limit.";

QString general(double v) { return fromCp1252(FloatToStr(v, RunFormatSettings())); }

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QPushButton* button(const char* name, const char* text, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// ---------------------------------------------------------------- paint box

TCapabilityPaintBox::TCapabilityPaintBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pbxCapability"));
    setFixedSize(297, 97);
}

void TCapabilityPaintBox::setCurve(std::optional<double> mean, std::optional<double> sigma,
                                   std::optional<double> usl, std::optional<double> lsl) {
    mean_ = mean;
    sigma_ = sigma;
    usl_ = usl;
    lsl_ = lsl;
    update();
}

TCapCurve TCapabilityPaintBox::curve() const {
    if (!mean_ || !sigma_) return {};
    const QFontMetrics fm = fontMetrics();
    return CapabilityCurve(*mean_, *sigma_, usl_, lsl_, width(), height(), fm.boundingRect(QStringLiteral("X")).height(),
                           std::max(fm.horizontalAdvance(QStringLiteral("USL")), fm.horizontalAdvance(QStringLiteral("LSL"))));
}

void TCapabilityPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!mean_ || !sigma_) return;  // a box that does not hold a number: nothing is drawn
    const TCapCurve c = curve();
    p.setPen(Qt::black);
    p.drawLine(0, c.baseY, width(), c.baseY);
    for (const TCapCurvePixel& px : c.pixels) {
        p.setPen(px.red ? QColor(255, 0, 0) : QColor(Qt::black));
        p.drawPoint(px.x, px.y);
    }
    p.setPen(Qt::black);
    const QFontMetrics fm = fontMetrics();
    for (const TCapCurveLimit& l : c.limits) {
        p.drawLine(l.x, c.baseY, l.x, 4);
        const QString text = QString::fromLatin1(l.text);
        p.drawText(l.textX - fm.horizontalAdvance(text) / 2, c.baseY + 2 + fm.ascent(), text);
    }
}

// ---------------------------------------------------------------- wizard

TfrmCapWiz::TfrmCapWiz(TKorbinetChildForm* owner, const std::string& variable, double usl, double lsl,
                       double sigma, double mean)
    : QDialog(owner), owner_(owner), variable_(variable), mean_(mean), sigma_(sigma) {
    setObjectName(QStringLiteral("frmCapWiz"));
    setWindowTitle(QStringLiteral("Capability Analysis"));
    // F1 on a control without a page of its own shows the wizard's page.
    setProperty("HelpContext", kHelpContext);
    setFixedSize(467, 288);

    auto* root = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWizard"));
    picture->setFixedWidth(90);
    picture->setFrameShape(QFrame::StyledPanel);
    picture->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 #1f4e9c, stop:1 #9fc0ee);"));
    row->addWidget(picture);
    nbkWizard = new QStackedWidget(this);
    nbkWizard->setObjectName(QStringLiteral("nbkWizard"));
    row->addWidget(nbkWizard, 1);
    root->addLayout(row, 1);
    btnHelp = button("btnHelp", "&Help", this);
    // Help never takes Enter: Enter moves the wizard on (the page's forward button, set below).
    btnHelp->setAutoDefault(false);
    root->addWidget(btnHelp, 0, Qt::AlignLeft);

    // Intro
    auto* intro = new QWidget(nbkWizard);
    auto* il = new QVBoxLayout(intro);
    il->addWidget(heading(QStringLiteral("Capability Analysis"), intro));
    auto* text = new QLabel(QStringLiteral("This wizard is designed to assist you in performing a capability analysis "
                                           "on the selected variable. Process capability is simply a calculation "
                                           "made to show what tolerance the process is capable of meeting."),
                            intro);
    text->setWordWrap(true);
    il->addWidget(text);
    il->addWidget(heading(QStringLiteral("Variable Parameters Confirmation"), intro));
    cboxUseParams = new QCheckBox(QStringLiteral("Use estimated values of the parameters"), intro);
    cboxUseParams->setObjectName(QStringLiteral("cboxUseParams"));
    cboxUseParams->setChecked(true);
    cboxUseParams->setProperty("HelpContext", 10400);
    il->addWidget(cboxUseParams);
    auto* params = new QGridLayout;
    edMean = new QLineEdit(intro);
    edMean->setObjectName(QStringLiteral("edMean"));
    edMean->setProperty("HelpContext", 10401);
    edStdDev = new QLineEdit(intro);
    edStdDev->setObjectName(QStringLiteral("edStdDev"));
    edStdDev->setProperty("HelpContext", 10402);
    // Each caption is its edit's label: the marked letter shows underlined and moves to the edit.
    auto* lblMean = new QLabel(QStringLiteral("&Mean:"), intro);
    lblMean->setBuddy(edMean);
    auto* lblStdDev = new QLabel(QStringLiteral("Standard &Deviation:"), intro);
    lblStdDev->setBuddy(edStdDev);
    params->addWidget(lblMean, 0, 0);
    params->addWidget(edMean, 0, 1);
    params->addWidget(lblStdDev, 1, 0);
    params->addWidget(edStdDev, 1, 1);
    il->addLayout(params);
    auto* b1 = new QHBoxLayout;
    b1->addStretch();
    btnNext1 = button("btnNext1", "Next >>", intro);
    btnCancel1 = button("btnCancel1", "Cancel", intro);
    b1->addWidget(btnNext1);
    b1->addWidget(btnCancel1);
    il->addLayout(b1);
    nbkWizard->addWidget(intro);

    // Specs
    auto* specs = new QWidget(nbkWizard);
    auto* sl = new QVBoxLayout(specs);
    sl->addWidget(heading(QStringLiteral("Specification Limits for Variable"), specs));
    auto* lims = new QGridLayout;
    edLSL = new QLineEdit(specs);
    edLSL->setObjectName(QStringLiteral("edLSL"));
    edLSL->setProperty("HelpContext", 10403);
    edUSL = new QLineEdit(specs);
    edUSL->setObjectName(QStringLiteral("edUSL"));
    edUSL->setProperty("HelpContext", 10404);
    lims->addWidget(new QLabel(QStringLiteral("Lower Specification Limit:"), specs), 0, 0);
    lims->addWidget(edLSL, 0, 1);
    lims->addWidget(new QLabel(QStringLiteral("Upper Specification Limit:"), specs), 1, 0);
    lims->addWidget(edUSL, 1, 1);
    sl->addLayout(lims);
    sl->addStretch();
    auto* b2 = new QHBoxLayout;
    b2->addStretch();
    btnBack2 = button("btnBack2", "<< Back", specs);
    btnNext2 = button("btnNext2", "Next >>", specs);
    btnCancel2 = button("btnCancel2", "Cancel", specs);
    b2->addWidget(btnBack2);
    b2->addWidget(btnNext2);
    b2->addWidget(btnCancel2);
    sl->addLayout(b2);
    nbkWizard->addWidget(specs);

    // Action
    auto* action = new QWidget(nbkWizard);
    auto* al = new QVBoxLayout(action);
    pbxCapability = new TCapabilityPaintBox(action);
    al->addWidget(pbxCapability, 0, Qt::AlignHCenter);
    auto* vals = new QGridLayout;
    auto value = [&](QLabel*& l, const char* name, const char* caption, int r) {
        vals->addWidget(new QLabel(QString::fromLatin1(caption), action), r, 0);
        l = new QLabel(action);
        l->setObjectName(QString::fromLatin1(name));
        vals->addWidget(l, r, 1);
    };
    value(lblCPVal, "lblCPVal", "Cp =", 0);
    value(lblCPUVal, "lblCPUVal", "Cpu =", 1);
    value(lblCPLVal, "lblCPLVal", "Cpl =", 2);
    value(lblCPKVal, "lblCPKVal", "Cpk =", 3);
    vals->setColumnStretch(1, 1);
    al->addLayout(vals);
    auto* b3 = new QHBoxLayout;
    b3->addStretch();
    btnBack3 = button("btnBack3", "<< Back", action);
    bbtnAddToWorkLog = button("bbtnAddToWorkLog", "Worklog", action);
    bbtnAddToWorkLog->setProperty("HelpContext", 10405);
    btnFinished = button("btnFinished", "Finished", action);
    btnFinished->setProperty("HelpContext", 10406);
    b3->addWidget(btnBack3);
    b3->addWidget(bbtnAddToWorkLog);
    b3->addWidget(btnFinished);
    al->addLayout(b3);
    nbkWizard->addWidget(action);

    if (ParamIsSet(usl)) edUSL->setText(general(usl));
    if (ParamIsSet(lsl)) edLSL->setText(general(lsl));

    connect(btnNext1, &QPushButton::clicked, this, guardedSlot(this, &TfrmCapWiz::btnNext1Click));
    connect(btnBack2, &QPushButton::clicked, this, guardedSlot(this, &TfrmCapWiz::btnBack2Click));
    connect(btnBack3, &QPushButton::clicked, this, guardedSlot(this, &TfrmCapWiz::btnBack2Click));
    connect(btnNext2, &QPushButton::clicked, this, guardedSlot(this, &TfrmCapWiz::btnNext2Click));
    connect(btnCancel1, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
    connect(btnCancel2, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));
    connect(btnFinished, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(cboxUseParams, &QCheckBox::clicked, this, guardedSlot(this, &TfrmCapWiz::cboxUseParamsClick));
    connect(bbtnAddToWorkLog, &QPushButton::clicked, this, guardedSlot(this, &TfrmCapWiz::bbtnAddToWorkLogClick));
    connect(btnHelp, &QPushButton::clicked, this, guardedSlot(this, &TfrmCapWiz::btnHelpClick));

    setPage(pgIntro);  // FormCreate
    cboxUseParamsClick();
    // FormShow's boxes, also for a wizard driven without being shown.
    edMean->setText(general(mean_));
    edStdDev->setText(general(sigma_));
}

TfrmCapWiz::~TfrmCapWiz() = default;

void TfrmCapWiz::showEvent(QShowEvent* event) {
    edMean->setText(general(mean_));
    edStdDev->setText(general(sigma_));
    QDialog::showEvent(event);
}

int TfrmCapWiz::CurrentPage() const { return nbkWizard->currentIndex(); }

void TfrmCapWiz::setPage(int page) {
    nbkWizard->setCurrentIndex(page);
    // Enter presses the page's forward button; the focus starts on the page's first box.
    QPushButton* const forward[] = {btnNext1, btnNext2, btnFinished};
    QWidget* const first[] = {cboxUseParams, edLSL, btnFinished};
    forward[page]->setDefault(true);
    first[page]->setFocus();
    if (page == pgAction) nbkWizardPageChanged();
}

void TfrmCapWiz::btnNext1Click() { setPage(CurrentPage() + 1); }

void TfrmCapWiz::btnBack2Click() { setPage(CurrentPage() - 1); }

void TfrmCapWiz::cboxUseParamsClick() {
    const bool fixed = cboxUseParams->isChecked();
    for (QLineEdit* e : {edMean, edStdDev}) {
        e->setReadOnly(fixed);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, fixed ? QColor(192, 192, 192) : palette().color(QPalette::Base));
        e->setPalette(pal);
    }
}

std::optional<double> TfrmCapWiz::boxNumber(QLineEdit* box) const {
    return TryStrToFloat(toCp1252(box->text()), RunFormatSettings());
}

void TfrmCapWiz::btnNext2Click() {
    const bool hasLsl = !edLSL->text().trimmed().isEmpty(), hasUsl = !edUSL->text().trimmed().isEmpty();
    if (!hasLsl && !hasUsl) {
        edLSL->setFocus();
        return;
    }
    std::optional<double> lsl, usl;
    if (hasLsl && !(lsl = boxNumber(edLSL))) {
        edLSL->setFocus();
        return;
    }
    if (hasUsl && !(usl = boxNumber(edUSL))) {
        edUSL->setFocus();
        return;
    }
    if (lsl && usl && *usl < *lsl) {
        prompter().showError(QString::fromLatin1(kLimitsInverted));
        return;
    }
    setPage(pgAction);
}

void TfrmCapWiz::nbkWizardPageChanged() {
    const FormatSettings& fs = RunFormatSettings();
    const bool rated = guarded([&] {
        if (!cboxUseParams->isChecked()) {
            mean_ = StrToFloat(toCp1252(edMean->text()), fs);
            sigma_ = StrToFloat(toCp1252(edStdDev->text()), fs);
        }
        const bool hasUsl = !edUSL->text().trimmed().isEmpty(), hasLsl = !edLSL->text().trimmed().isEmpty();
        std::optional<double> usl, lsl;
        if (hasUsl) usl = StrToFloat(toCp1252(edUSL->text()), fs);
        if (hasLsl) lsl = StrToFloat(toCp1252(edLSL->text()), fs);
        // Every index divides by sigma; without a positive one there is nothing to rate.
        if (!(sigma_ > 0)) throw Exception(kSigmaNotPositive);
        const TCapIndices ix = ComputeCapability(mean_, sigma_, usl, lsl);
        lblCPVal->setText(fromCp1252(CapabilityRatingText(ix.Cp, fs)));
        lblCPUVal->setText(hasUsl ? fromCp1252(CapabilityIndexText(ix.Cpu, fs)) : QString());
        lblCPLVal->setText(hasLsl ? fromCp1252(CapabilityIndexText(ix.Cpl, fs)) : QString());
        lblCPKVal->setText(fromCp1252(CapabilityIndexText(ix.Cpk, fs)));
        report_ = CapabilityReportLines(ix, toCp1252(edUSL->text()), toCp1252(edLSL->text()), variable_, fs);
        pbxCapability->setCurve(mean_, sigma_, usl, lsl);
    }, exceptionMessage);
    if (!rated) setPage(pgSpecs);
}

void TfrmCapWiz::bbtnAddToWorkLogClick() {
    if (owner_) owner_->AddWorklogEntry("CP Analysis", &report_, nullptr, std::nullopt);
    prompter().showInformation(QStringLiteral("Output added to the worklog."));
}

void TfrmCapWiz::btnHelpClick() {
    if (owner_ && owner_->Owner()) owner_->Owner()->Frame().ShowHelpContext(kHelpContext);
}

}  // namespace korb
