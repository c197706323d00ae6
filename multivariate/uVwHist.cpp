#include "multivariate/uVwHist.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/PageKeys.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StringGrid.h"
#include "shell/uDataDialogs.h"
#include "shell/uFormMan.h"
#include "shell/uHtmlFormat.h"
#include "shell/uVarParm.h"

namespace korb {

namespace {

constexpr int kMeanColumn = 1;
constexpr int kColumnPadding = 2;

// A shown grid as a report table.
class ShownGridSource : public THtmlGridSource {
public:
    explicit ShownGridSource(const StringGrid& grid) : grid_(grid) {}
    int rowCount() const override { return grid_.rowCount(); }
    int columnCount() const override { return grid_.columnCount(); }
    int fixedRows() const override { return grid_.fixedRows(); }
    std::string cell(int column, int row) const override {
        return toCp1252(grid_.cell(column, row));
    }

private:
    const StringGrid& grid_;
};

// Editing of the Mean column: the editor's text goes through the dialog's conversion, so a
// text that is no number never reaches the cell.
class MeanDelegate : public QStyledItemDelegate {
public:
    MeanDelegate(TfrmViewHist* dialog) : QStyledItemDelegate(dialog), dialog_(dialog) {}
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) dialog_->EditMean(index.row() - 1, line->text());
    }

private:
    TfrmViewHist* dialog_;
};

void sizeColumns(StringGrid* grid) {
    grid->resizeColumnsToContents();
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, grid->columnWidth(c) + kColumnPadding);
}

}  // namespace

TfrmViewHist::TfrmViewHist(TKorbinetChildForm* owner, TMvBaseline* baseline)
    : QDialog(owner), Baseline(baseline), owner_(owner), fs_(UserFormatSettings()) {
    setObjectName(QStringLiteral("frmViewHist"));
    setWindowTitle(QStringLiteral("History Parameter File Contents"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    resize(560, 400);

    auto* root = new QVBoxLayout(this);
    pctrlData = new QTabWidget(this);
    pctrlData->setObjectName(QStringLiteral("pctrlData"));
    auto page = [&](QWidget*& sheet, const char* sheetName, const char* caption, StringGrid*& grid,
                    const char* gridName) {
        sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(sheetName));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(2, 2, 2, 2);
        grid = new StringGrid(sheet);
        grid->setObjectName(QString::fromLatin1(gridName));
        layout->addWidget(grid);
        pctrlData->addTab(sheet, QString::fromLatin1(caption));
    };
    page(tsGeneral, "tsGeneral", "General", sgrdStats, "sgrdStats");
    page(tsVarCov, "tsVarCov", "Variance/Covariance Matrix", sgrdVarCovar, "sgrdVarCovar");
    page(tsCorrelation, "tsCorrelation", "Correlation Matrix", sgrdCorrelation, "sgrdCorrelation");
    root->addWidget(pctrlData, 1);
    InstallPageKeys(*pctrlData);

    auto* buttons = new QHBoxLayout;
    bbtnWorklog = MakeDialogButton(this, "bbtnWorklog", "Worklog");
    btnFileSave = MakeDialogButton(this, "btnFileSave", "Save File");
    btnOk = MakeDialogButton(this, "btnOk", "Ok");
    btnCancel = MakeDialogButton(this, "btnCancel", "Cancel");
    btnOk->setDefault(true);
    buttons->addWidget(bbtnWorklog);
    buttons->addWidget(btnFileSave);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    auto* sbarHistory = new QStatusBar(this);
    sbarHistory->setObjectName(QStringLiteral("sbarHistory"));
    sbarHistory->setSizeGripEnabled(false);
    lblObservations = new QLabel(sbarHistory);
    lblObservations->setObjectName(QStringLiteral("lblObservations"));
    lblAlpha = new QLabel(sbarHistory);
    lblAlpha->setObjectName(QStringLiteral("lblAlpha"));
    for (QLabel* panel : {lblObservations, lblAlpha}) {
        panel->setFixedWidth(200);
        sbarHistory->addWidget(panel);
    }
    root->addWidget(sbarHistory);

    connect(bbtnWorklog, &QPushButton::clicked, this, guardedSlot(this, &TfrmViewHist::bbtnWorklogClick));
    connect(btnFileSave, &QPushButton::clicked, this, guardedSlot(this, &TfrmViewHist::btnFileSaveClick));
    connect(btnOk, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(this, &QDialog::reject));

    fillGrids();
    sgrdStats->setItemDelegateForColumn(kMeanColumn, new MeanDelegate(this));
    sgrdStats->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    pctrlData->setCurrentIndex(0);
    btnFileSave->setEnabled(false);
    btnCancel->setEnabled(false);
    Modified = false;
}

void TfrmViewHist::fillGrids() {
    const TMvBaseline& b = *Baseline;
    const int p = b.GetVariableCount();
    lblObservations->setText(QStringLiteral("Observation Used: ") + QString::number(b.ObservationCount));
    lblAlpha->setText(QStringLiteral("Original Alpha Level: ") + fromCp1252(FloatToStr(b.Alpha, fs_)));

    auto general = [&](double v, int precision, int digits) {
        return fromCp1252(FloatToStrF(v, FloatFormat::General, precision, digits, fs_));
    };
    auto value = [](const std::optional<TZelMatrix>& m, int r, int c) { return m ? m->GetValue(r, c) : 0.0; };

    sgrdStats->setDimensions(4, p + 1);
    sgrdStats->setFixed(1, 1);
    sgrdStats->setCell(1, 0, QStringLiteral("Mean"));
    sgrdStats->setCell(2, 0, QStringLiteral("Minimum"));
    sgrdStats->setCell(3, 0, QStringLiteral("Maximum"));
    for (StringGrid* g : {sgrdVarCovar, sgrdCorrelation}) {
        g->setDimensions(p + 1, p + 1);
        g->setFixed(1, 1);
    }
    for (int i = 0; i < p; ++i) {
        const QString name = fromCp1252(b.VariableNames[size_t(i)]);
        sgrdStats->setCell(0, i + 1, name);
        sgrdStats->setCell(1, i + 1, general(value(b.Means, 0, i), 6, 2));
        sgrdStats->setCell(2, i + 1, general(value(b.Minima, 0, i), 6, 2));
        sgrdStats->setCell(3, i + 1, general(value(b.Maxima, 0, i), 6, 2));
        for (StringGrid* g : {sgrdVarCovar, sgrdCorrelation}) {
            g->setCell(i + 1, 0, name);
            g->setCell(0, i + 1, name);
        }
    }
    for (int k = 0; k < p; ++k)
        for (int l = 0; l < p; ++l) {
            const double c = value(b.Covariance, k, l);
            const double r = c / (std::sqrt(value(b.Covariance, k, k)) * std::sqrt(value(b.Covariance, l, l)));
            sgrdVarCovar->setCell(l + 1, k + 1, general(c, 8, 4));
            sgrdCorrelation->setCell(l + 1, k + 1, general(r, 6, 4));
        }
    // Only the Mean column can be edited.
    for (StringGrid* g : {sgrdStats, sgrdVarCovar, sgrdCorrelation}) {
        for (int r = g->fixedRows(); r < g->rowCount(); ++r)
            for (int c = g->fixedColumns(); c < g->columnCount(); ++c)
                if (QTableWidgetItem* it = g->item(r, c)) {
                    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                    if (g == sgrdStats && c == kMeanColumn) flags |= Qt::ItemIsEditable;
                    it->setFlags(flags);
                }
        sizeColumns(g);
    }
}

bool TfrmViewHist::EditMean(int row, const QString& text) {
    if (row < 0 || row >= Baseline->GetVariableCount()) return false;
    if (!TryStrToFloat(toCp1252(text), fs_)) return false;
    if (sgrdStats->cell(kMeanColumn, row + 1) == text) return true;
    sgrdStats->setCell(kMeanColumn, row + 1, text);
    Modified = true;
    btnFileSave->setEnabled(true);
    btnCancel->setEnabled(true);
    return true;
}

std::optional<std::vector<double>> TfrmViewHist::MeanValues() const {
    std::vector<double> means;
    for (int i = 0; i < Baseline->GetVariableCount(); ++i) {
        const std::optional<double> v = TryStrToFloat(toCp1252(sgrdStats->cell(kMeanColumn, i + 1)), fs_);
        if (!v) return std::nullopt;
        means.push_back(*v);
    }
    return means;
}

void TfrmViewHist::btnFileSaveClick() {
    FileDialogRequest request;
    request.title = QStringLiteral("Save Parameter File");
    request.filter = QStringLiteral("Korbinet Parameter Files (*.kpf)|*.kpf");
    request.defaultExt = QStringLiteral("kpf");
    const FileDialogResult chosen = prompter().saveFile(request);
    if (!chosen.accepted) return;
    // The copy goes through the file format, so it is what the file will hold; the shown
    // baseline keeps its means until OK.
    TMvBaseline copy = Baseline->Clone();
    const std::optional<std::vector<double>> means = MeanValues();
    if (!means || !copy.Means) {
        prompter().showError(QStringLiteral("Error in mean value."));
        return;
    }
    for (size_t i = 0; i < means->size(); ++i) copy.Means->SetValue(0, int32_t(i), (*means)[i]);
    guarded([&] { copy.SaveToFile(chosen.fileName.toStdString()); }, BaselineSaveErrorText);
}

std::vector<std::string> TfrmViewHist::WorklogLines() const {
    std::vector<std::string> lines{HtmlHeader()};
    lines.push_back(HtmlH1("General Statistics"));
    GridToHtml(ShownGridSource(*sgrdStats), lines);
    lines.push_back(HtmlH1("Variance / Covariance Matrix"));
    GridToHtml(ShownGridSource(*sgrdVarCovar), lines);
    lines.push_back(HtmlH1("Correlation Matrix"));
    GridToHtml(ShownGridSource(*sgrdCorrelation), lines);
    lines.push_back(HtmlFooter());
    return lines;
}

void TfrmViewHist::bbtnWorklogClick() {
    if (!owner_) return;
    const std::vector<std::string> lines = WorklogLines();
    owner_->AddWorklogEntry("Historical Parameter File", &lines, nullptr, std::nullopt);
}

void TfrmViewHist::done(int result) {
    if (result == QDialog::Accepted && Modified && Baseline->Means) {
        // Every accepted cell converted when it was typed.
        if (const std::optional<std::vector<double>> means = MeanValues())
            for (size_t i = 0; i < means->size(); ++i) Baseline->Means->SetValue(0, int32_t(i), (*means)[i]);
    }
    QDialog::done(result);
}

bool ViewBaseline(TKorbinetChildForm* owner, TMvBaseline& baseline) {
    TfrmViewHist dialog(owner, &baseline);
    return prompter().execDialog(dialog) == QDialog::Accepted;
}

QString BaselineSaveErrorText(const std::exception& e) {
    return QStringLiteral("Error saving the file (") + exceptionMessage(e) + QStringLiteral(").");
}

}  // namespace korb
