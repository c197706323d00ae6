#include "shell/uExStatWL.h"
#include "platform/ui/Guarded.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korb {

namespace {

QCheckBox* box(const char* name, const QString& text, bool checked, QWidget* parent) {
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
}

QSpinBox* decimals(const char* name, int value, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, 15);
    s->setValue(value);
    return s;
}

}  // namespace

TfrmExStatsWorklog::TfrmExStatsWorklog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmExStatsWorklog");
    setWindowTitle("Copy to Worklog");

    auto* sections = new QGroupBox(this);
    sections->setObjectName("grpSections");
    cboxGeneralStats = box("cboxGeneralStats", "General Statistics", true, sections);
    cboxVarianceMatrix = box("cboxVarianceMatrix", "Variance / Covariance Matrix", true, sections);
    cboxCorrelationMatrix = box("cboxCorrelationMatrix", "Correlation Matrix", true, sections);
    cboxAnalysis = box("cboxAnalysis", "Analysis Report", true, sections);
    ledTitle = new QLineEdit("Exploratory Statistics", sections);
    ledTitle->setObjectName("ledTitle");
    auto* sl = new QFormLayout(sections);
    sl->addRow(cboxGeneralStats);
    sl->addRow(cboxVarianceMatrix);
    sl->addRow(cboxCorrelationMatrix);
    sl->addRow(cboxAnalysis);
    sl->addRow("Title:", ledTitle);

    grpOptions_ = new QGroupBox(this);
    grpOptions_->setObjectName("grpOptions");
    cboxStatsTogether = box("cboxStatsTogether", "Keep statistics together for groups", false, grpOptions_);
    cboxLimitDecimals = box("cboxLimitDecimals", "Specify the number of decimal places", false, grpOptions_);
    ledCorrelation = decimals("ledCorrelation", 4, grpOptions_);
    ledVariance = decimals("ledVariance", 2, grpOptions_);
    ledSkew = decimals("ledSkew", 2, grpOptions_);
    auto* ol = new QFormLayout(grpOptions_);
    ol->addRow(cboxStatsTogether);
    ol->addRow(cboxLimitDecimals);
    ol->addRow("Correlation:", ledCorrelation);
    ol->addRow("Variance:", ledVariance);
    ol->addRow("Skeness/Kurtosis:", ledSkew);
    grpOptions_->hide();

    btnMoreOptions = new QPushButton("More Options", this);
    btnMoreOptions->setObjectName("btnMoreOptions");
    btnSelectAll = new QPushButton("Select All", this);
    btnSelectAll->setObjectName("btnSelectAll");
    btnSelectAll->hide();
    btnOk = new QPushButton("&Ok", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnMoreOptions, &QPushButton::clicked, this, guardedSlot(this, &TfrmExStatsWorklog::ToggleOptions));
    connect(btnSelectAll, &QPushButton::clicked, this, guardedSlot(this, &TfrmExStatsWorklog::SelectAll));
    connect(btnOk, &QPushButton::clicked, this, guardedSlot(this, &TfrmExStatsWorklog::accept));
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnMoreOptions);
    buttons->addWidget(btnSelectAll);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(sections);
    lay->addWidget(grpOptions_);
    lay->addStretch(1);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetNoConstraint);
    resize(360, kShortHeight);
}

void TfrmExStatsWorklog::ToggleOptions() {
    const bool show = grpOptions_->isHidden();
    grpOptions_->setVisible(show);
    btnMoreOptions->setText(show ? "Hide Options" : "More Options");
    resize(width(), show ? kFullHeight : kShortHeight);
}

void TfrmExStatsWorklog::SelectAll() {
    for (QCheckBox* b : {cboxGeneralStats, cboxVarianceMatrix, cboxCorrelationMatrix, cboxAnalysis})
        b->setChecked(true);
}

void TfrmExStatsWorklog::accept() {
    if (ledTitle->text().trimmed().isEmpty()) return;
    QDialog::accept();
}

}  // namespace korb
