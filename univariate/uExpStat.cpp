#include "univariate/uExpStat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>

#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "platform/ui/UserFile.h"
#include "platform/ui/StringGrid.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uDualLst.h"
#include "shell/uExStatWL.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrm.h"
#include "univariate/uScreenParts.h"

namespace korb {

namespace {

const char* const kExStatsKey = "\\Software\\Brevandor Tech\\Korbinet\\ExStats";
const char* const kNoGroup = "(none)";
const char* const kNoNumericColumns = "WARNING: No numeric columns available.";

const QColor kHeaderColor(216, 216, 216);
const QColor kDiagonalColor(166, 202, 240);
const QColor kSignificantColor(255, 255, 176);


bool numericType(int t) { return t == ftInteger || t == ftFloat || t == ftDateTime; }

// A cell of a result grid with its look.
void putCell(StringGrid* g, int col, int row, const QString& text, const QColor& back, bool bold,
             Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter) {
    auto* it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (back.isValid()) it->setBackground(back);
    QFont f = g->font();
    f.setBold(bold);
    it->setFont(f);
    it->setTextAlignment(align);
    g->setItem(row, col, it);
}

void headerCell(StringGrid* g, int col, int row, const QString& text) {
    putCell(g, col, row, text, kHeaderColor, true, Qt::AlignCenter);
}

// The grouped title row above a block: one merged cell across the grid.
void groupTitle(StringGrid* g, int row, const std::string& value) {
    if (row < 0) return;
    putCell(g, 0, row, QStringLiteral("Group Value: ") + q(value), QColor(), true, Qt::AlignLeft | Qt::AlignVCenter);
    if (g->columnSpan(row, 0) != g->columnCount()) g->setSpan(row, 0, 1, g->columnCount());
}

}  // namespace

TfrmExploreStats::TfrmExploreStats(TfrmKorbForm* owner) : TKorbinetChildForm(owner) {
    setObjectName(QStringLiteral("frmExploreStats"));
    buildForm();
    // FormCreate: no results, the panel width from the registry, General Statistics first.
    RegistryKey key(QString::fromLatin1(kExStatsKey));
    if (key.valueExists(QString::fromLatin1(kVariableBoxSize))) {
        const int width = std::max(40, key.readInteger(QString::fromLatin1(kVariableBoxSize), 200));
        splitV->setSizes({width, 600});
    }
    pctrlExStats->setCurrentWidget(sgrdStats);
    pctrlExStatsChange();
}

TfrmExploreStats::~TfrmExploreStats() {
    RegistryKey key(QString::fromLatin1(kExStatsKey));
    key.writeInteger(QString::fromLatin1(kVariableBoxSize), pnlVariableArea->width());
}

void TfrmExploreStats::buildForm() {
    TScreenFrame frame = TScreenFrame::FixedTop(*this, 150, 2);
    splitV = frame.SplitTop("splitV");

    TGridPanel var(splitV, "pnlVariableArea", 2);
    pnlVariableArea = var.Panel;
    var.Label(QStringLiteral(" Selected Variables:"));
    lbVariables = var.Across(Named(new QListWidget(pnlVariableArea), "lbVariables"));
    btnSelVar = MakeButton(pnlVariableArea, QStringLiteral("Select Variables"), "btnSelVar");
    btnCalculate = MakeButton(pnlVariableArea, QStringLiteral("Calculate"), "btnCalculate");
    var.Cells({btnSelVar, btnCalculate});

    // The grouping, the missing values and the correlations' level, placed by hand.
    TGridPanel options(splitV, "pnlTopClientArea", 4);
    QWidget* pnlTopClientArea = options.Panel;
    QGridLayout* client = options.Grid;
    client->setContentsMargins(8, 0, 0, 0);
    client->addWidget(new QLabel(QStringLiteral("Grouping Variable:"), pnlTopClientArea), 0, 0);
    cmboxGroup = new QComboBox(pnlTopClientArea);
    cmboxGroup->setObjectName(QStringLiteral("cmboxGroup"));
    cmboxGroup->setMinimumContentsLength(18);
    client->addWidget(cmboxGroup, 0, 1, 1, 3);
    cboxMissing = new QCheckBox(QStringLiteral("Exclude rows with missing values"), pnlTopClientArea);
    cboxMissing->setObjectName(QStringLiteral("cboxMissing"));
    client->addWidget(cboxMissing, 1, 0, 1, 4);
    lblProbCorr = new QLabel(QStringLiteral("Prob(Corr = 0):"), pnlTopClientArea);
    lblProbCorr->setObjectName(QStringLiteral("lblProbCorr"));
    client->addWidget(lblProbCorr, 2, 0);
    lblLowAlpha = new QLabel(q(LocalDecimals("0.1", RunFormatSettings())), pnlTopClientArea);
    lblLowAlpha->setObjectName(QStringLiteral("lblLowAlpha"));
    client->addWidget(lblLowAlpha, 2, 1);
    tbPearsonAlpha = new QSlider(Qt::Horizontal, pnlTopClientArea);
    tbPearsonAlpha->setObjectName(QStringLiteral("tbPearsonAlpha"));
    tbPearsonAlpha->setRange(90, 99);
    tbPearsonAlpha->setValue(95);
    tbPearsonAlpha->setTickPosition(QSlider::TicksBelow);
    tbPearsonAlpha->setPageStep(1);
    client->addWidget(tbPearsonAlpha, 2, 2);
    lblHighAlpha = new QLabel(q(LocalDecimals("0.01", RunFormatSettings())), pnlTopClientArea);
    lblHighAlpha->setObjectName(QStringLiteral("lblHighAlpha"));
    client->addWidget(lblHighAlpha, 2, 3);
    lblCurrentAlpha = new QLabel(q(LocalDecimals("0.05", RunFormatSettings())), pnlTopClientArea);
    lblCurrentAlpha->setObjectName(QStringLiteral("lblCurrentAlpha"));
    client->addWidget(lblCurrentAlpha, 3, 2, Qt::AlignHCenter);
    client->setColumnStretch(4, 1);
    client->setRowStretch(4, 1);
    splitV->setStretchFactor(1, 1);

    pctrlExStats = new QTabWidget(this);
    pctrlExStats->setObjectName(QStringLiteral("pctrlExStats"));
    auto grid = [&](StringGrid*& g, const char* name, const char* caption) {
        g = new StringGrid;
        g->setObjectName(QString::fromLatin1(name));
        pctrlExStats->addTab(g, QString::fromLatin1(caption));
    };
    grid(sgrdStats, "sgrdStats", "General Statistics");
    grid(sgrdVarCovar, "sgrdVarCovar", "Variance / Covariance Matrix");
    grid(sgrdCorrelation, "sgrdCorrelation", "Correlation Matrix");
    htmlAnalysis = new HtmlViewer;
    htmlAnalysis->setObjectName(QStringLiteral("htmlAnalysis"));
    htmlAnalysis->setFont(QFont(QStringLiteral("Arial"), 10));
    pctrlExStats->addTab(htmlAnalysis, QStringLiteral("Analysis"));
    frame.SetResults(pctrlExStats);

    pmenuHTML = new QMenu(this);
    pmenuHTML->setObjectName(QStringLiteral("pmenuHTML"));
    pmenuHTML->addAction(QStringLiteral("Print"), this, guardedSlot(this, &TfrmExploreStats::menuHTMLPrintClick));
    pmenuHTML->addAction(QStringLiteral("Save to File"), this, guardedSlot(this, &TfrmExploreStats::menuHTMLSaveToFileClick));
    htmlAnalysis->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(htmlAnalysis, &QWidget::customContextMenuRequested, this,
            guardedSlot([this](const QPoint& p) { pmenuHTML->popup(htmlAnalysis->mapToGlobal(p)); }));
    MakeVariableGroupMenu(*this, *lbVariables, [this] { menuDataSelectVarGroupClick(); },
                          [this] { menuDataCreateVarGroupClick(); });

    connect(btnSelVar, &QPushButton::clicked, this, guardedSlot(this, &TfrmExploreStats::btnSelVarClick));
    connect(btnCalculate, &QPushButton::clicked, this, guardedSlot(this, &TfrmExploreStats::btnCalculateClick));
    connect(tbPearsonAlpha, &QSlider::valueChanged, this, guardedSlot(this, &TfrmExploreStats::tbPearsonAlphaChange));
    connect(pctrlExStats, &QTabWidget::currentChanged, this, guardedSlot(this, &TfrmExploreStats::pctrlExStatsChange));
}

const FormatSettings& TfrmExploreStats::settings() const {
    static const FormatSettings english = FormatSettings::english();
    return DataSet && DataSet->DataStore() ? DataSet->DataStore()->Settings : english;
}

std::vector<std::string> TfrmExploreStats::numericFields() const {
    return DataSet ? FieldNamesWhere(*DataSet, numericType) : std::vector<std::string>{};
}

std::vector<std::string> TfrmExploreStats::ListedVariables() const {
    std::vector<std::string> names;
    for (int i = 0; i < lbVariables->count(); ++i) names.push_back(toCp1252(lbVariables->item(i)->text()));
    return names;
}

void TfrmExploreStats::SetListedVariables(const std::vector<std::string>& names) {
    lbVariables->clear();
    for (const std::string& n : names) lbVariables->addItem(q(n));
}

double TfrmExploreStats::CurrentAlpha() const { return (100 - tbPearsonAlpha->value()) / 100.0; }

// ---------------------------------------------------------------- lists

void TfrmExploreStats::DataSetChanged() {
    if (NeedsRefresh && DataSet) {
        NeedsRefresh = false;
        const std::vector<std::string> numeric = numericFields();
        const auto isNumeric = [&](const QString& name) {
            return std::any_of(numeric.begin(), numeric.end(), [&](const std::string& n) {
                return q(n).compare(name, Qt::CaseInsensitive) == 0;
            });
        };
        for (int i = lbVariables->count() - 1; i >= 0; --i)
            if (!isNumeric(lbVariables->item(i)->text())) delete lbVariables->takeItem(i);
        if (lbVariables->count() == 0) SetListedVariables(numeric);

        const QString group = cmboxGroup->currentText();
        {
            const QSignalBlocker quiet(cmboxGroup);
            cmboxGroup->clear();
            cmboxGroup->addItem(QString::fromLatin1(kNoGroup));
            for (const std::string& n : FieldNamesWhere(*DataSet, [](int t) { return t == ftString || t == ftInteger; }))
                cmboxGroup->addItem(q(n));
            const int g = cmboxGroup->findText(group, Qt::MatchFixedString);
            cmboxGroup->setCurrentIndex(g > 0 ? g : 0);
        }
        const double alpha = Options ? Options->CorrelationAlpha : 0.05;
        {
            const QSignalBlocker quiet(tbPearsonAlpha);
            tbPearsonAlpha->setValue(100 - int(roundHalfEven(100 * alpha)));
        }
        alphaPosition_ = tbPearsonAlpha->value();
        lblCurrentAlpha->setText(q(Format("%.2f", {CurrentAlpha()}, settings())));
    }
    sgrdCorrelation->viewport()->update();
}

void TfrmExploreStats::btnSelVarClick() {
    if (!DataSet) return;
    QStringList selected, unselected, order;
    for (int i = 0; i < lbVariables->count(); ++i) selected << lbVariables->item(i)->text();
    for (const std::string& n : numericFields()) {
        order << q(n);
        if (!selected.contains(q(n), Qt::CaseInsensitive)) unselected << q(n);
    }
    if (!RunDualList(this, QStringLiteral("Variables Selection for Exploratory Statistics"),
                     QStringLiteral(" Currently not selected:"), QStringLiteral(" Selected for Calculation:"), unselected,
                     selected, order, Owner()))
        return;
    lbVariables->clear();
    lbVariables->addItems(selected);
}

void TfrmExploreStats::menuDataCreateVarGroupClick() { CreateVariableGroupFrom(*this, ListedVariables()); }

void TfrmExploreStats::menuDataSelectVarGroupClick() {
    if (const auto members = PickVariableGroup(*this, numericFields())) SetListedVariables(*members);
}

// ---------------------------------------------------------------- Calculate

void TfrmExploreStats::btnCalculateClick() {
    if (BusyGuard::isBusy()) return;  // no re-entry through the event loop
    BusyGuard busy;
    const std::vector<std::string> names = ListedVariables();
    if (names.empty() || !DataSet) {
        stats_.reset();
        pctrlExStats->hide();
        ShowStatus(QString::fromLatin1(kNoNumericColumns));
        return;
    }
    guarded([&] {
        // Behind the processing dialog; a cancelled run leaves the screen as it was.
        std::unique_ptr<TExpStats> computed = calculate(names);
        if (!computed) return;
        stats_ = std::move(computed);
        alphaPosition_ = Options ? 100 - int(roundHalfEven(100 * Options->CorrelationAlpha)) : 95;
        ShowResults();
    }, [this](const std::exception& e) {
        stats_.reset();
        return exceptionMessage(e);
    });
}

std::unique_ptr<TExpStats> TfrmExploreStats::calculate(const std::vector<std::string>& names) {
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    const int32_t p = int32_t(names.size());
    // The columns one by one: the window repaints and Cancel is heard between, where the read
    // leaves by WorkStopped as the worker's part does.
    std::vector<std::vector<double>> cols;
    try {
        for (const std::string& name : names) {
            cols.push_back(std::move(ReadShownColumns(*DataSet, {name}).front()));
            run.StepOrStop(0.4 * double(cols.size()) / double(p));
        }
    } catch (const WorkStopped&) {
        return nullptr;
    }
    std::vector<int32_t> types;
    for (const std::string& n : names) {
        const TField* f = DataSet->FindField(n);
        types.push_back(f ? int32_t(f->DataType()) : int32_t(ftFloat));
    }
    std::string groupField;
    std::vector<std::string> groupTexts;
    if (cmboxGroup->currentIndex() > 0) {
        groupField = toCp1252(cmboxGroup->currentText());
        groupTexts = ReadShownTexts(*DataSet, groupField);
    }
    // The data matrix and the statistics on a worker thread, which stops at Cancel; a sample of
    // the first rows timed alone gives the estimate.
    std::unique_ptr<TExpStats> result;
    TWorkEstimate estimate;
    const bool exclude = cboxMissing->isChecked();
    auto work = [&](std::stop_token stop) {
        const int32_t rows = int32_t(cols.front().size());
        TZelMatrix data(rows, p);
        for (int32_t r = 0; r < rows; ++r) {
            if (r % 16384 == 0) StopPoint(stop);
            double* row = data.RowData(r);
            for (int32_t c = 0; c < p; ++c) row[c] = cols[size_t(c)][size_t(r)];
        }
        cols = {};
        if (const int32_t sample = TWorkEstimate::SampleRows(rows)) {
            QElapsedTimer t;
            t.start();
            ComputeExpStats(data.SubMatrix(0, sample - 1, 0, p - 1), names, types, "", {}, exclude, stop);
            estimate.FromSample(t.elapsed(), sample, rows);
        }
        result = std::make_unique<TExpStats>(ComputeExpStats(data, names, types, groupField, groupTexts, exclude, stop));
    };
    if (!RunOnWorker(run, work, estimate, 0.4, 1.0)) return nullptr;
    return result;
}

void TfrmExploreStats::ShowResults() {
    fillGrids();
    TExAnalysisOptions o;
    if (Options) {
        o.Alpha = Options->CorrelationAlpha;
        o.Tolerance = Options->CorrelationTolerance;
        o.Significant = Options->Significant;
    }
    htmlAnalysis->setLines(ExpStatsAnalysisPage(*stats_, o, settings()));
    pctrlExStats->show();
}

void TfrmExploreStats::fillGrids() {
    const TExpStats& s = *stats_;
    const int p = s.P;
    const bool grouped = !s.GroupField.empty();
    const int groups = int(s.Groups.size());
    const int rows = grouped ? groups * (p + 2) + 1 : p + 1;
    const FormatSettings& fs = settings();
    for (StringGrid* g : {sgrdStats, sgrdVarCovar, sgrdCorrelation}) {
        g->clearSpans();
        g->clear();
        g->setDimensions(g == sgrdStats ? 8 : p + 1, std::max(rows, 1));
        g->setFixed(1, 1);
    }
    static const char* const kStatsHeader[] = {"N", "Mean", "Minimum", "Maximum", "Std Dev", "Skewness", "Kurtosis"};
    for (int k = 0; k < groups; ++k) {
        const TExGroupStats& g = s.Groups[size_t(k)];
        const int b = grouped ? k * (p + 2) + 2 : 0;
        if (grouped)
            for (StringGrid* grid : {sgrdStats, sgrdVarCovar, sgrdCorrelation}) groupTitle(grid, b - 1, g.GroupValue);
        for (int c = 0; c < 7; ++c) headerCell(sgrdStats, c + 1, b, QString::fromLatin1(kStatsHeader[c]));
        headerCell(sgrdStats, 0, b, QString());
        headerCell(sgrdVarCovar, 0, b, QString());
        headerCell(sgrdCorrelation, 0, b, QString());
        for (int i = 0; i < p; ++i) {
            const QString name = q(s.VariableNames[size_t(i)]);
            for (StringGrid* grid : {sgrdStats, sgrdVarCovar, sgrdCorrelation}) {
                putCell(grid, 0, b + 1 + i, name, QColor(), false, Qt::AlignLeft | Qt::AlignVCenter);
                if (grid != sgrdStats) headerCell(grid, i + 1, b, name);
            }
            const std::vector<std::string> cells = ExpStatsGeneralCells(s, g, i, fs);
            for (int c = 0; c < int(cells.size()) && c < 7; ++c)
                putCell(sgrdStats, c + 1, b + 1 + i, q(cells[size_t(c)]), QColor(), false);
            for (int j = 0; j < p; ++j) {
                putCell(sgrdVarCovar, j + 1, b + 1 + i, q(ExpStatsCovCell(g, i, j, fs)), QColor(), false);
                putCell(sgrdCorrelation, j + 1, b + 1 + i, q(ExpStatsCorrCell(g, i, j, fs)),
                        i == j ? kDiagonalColor : QColor(), false);
            }
        }
    }
    colourCorrelations((100 - alphaPosition_) / 100.0);
    // The name columns grow to the widest name.
    for (StringGrid* grid : {sgrdStats, sgrdVarCovar, sgrdCorrelation}) {
        int width = 64;
        for (const std::string& n : s.VariableNames) width = std::max(width, grid->fontMetrics().horizontalAdvance(q(n)) + 6);
        grid->setColumnWidth(0, width);
        for (int c = 1; c < grid->columnCount(); ++c) {
            // Wide enough for the widest number of the column: a cell never cuts or wraps one.
            int widest = grid == sgrdStats ? 90 : std::max(80, grid->columnWidth(0));
            for (int r = 0; r < grid->rowCount(); ++r)
                if (const QTableWidgetItem* it = grid->item(r, c); it && grid->columnSpan(r, c) == 1)
                    widest = std::max(widest, QFontMetrics(it->font()).horizontalAdvance(it->text()) + 10);
            grid->setColumnWidth(c, widest);
        }
    }
}

// Light yellow and bold for the significant pairs at this alpha, white and plain otherwise.
void TfrmExploreStats::colourCorrelations(double alpha) {
    if (!stats_) return;
    const TExpStats& s = *stats_;
    const bool grouped = !s.GroupField.empty();
    const int p = s.P;
    for (int k = 0; k < int(s.Groups.size()); ++k) {
        const TExGroupStats& g = s.Groups[size_t(k)];
        const int b = grouped ? k * (p + 2) + 2 : 0;
        if (grouped) groupTitle(sgrdCorrelation, b - 1, g.GroupValue);
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < p; ++j) {
                if (i == j) continue;
                QTableWidgetItem* it = sgrdCorrelation->item(b + 1 + i, j + 1);
                if (!it) continue;
                const bool significant = GridCorrelationSignificant(g, i, j, alpha);
                it->setBackground(significant ? kSignificantColor : QColor(Qt::white));
                QFont f = it->font();
                f.setBold(significant);
                it->setFont(f);
            }
    }
}

void TfrmExploreStats::tbPearsonAlphaChange() {
    const int position = tbPearsonAlpha->value();
    lblCurrentAlpha->setText(q(Format("%.2f", {CurrentAlpha()}, settings())));
    if (!stats_ || position == alphaPosition_) return;
    alphaPosition_ = position;
    colourCorrelations(CurrentAlpha());
}

void TfrmExploreStats::pctrlExStatsChange() {
    const bool on = pctrlExStats->currentWidget() == sgrdCorrelation;
    for (QWidget* w : std::initializer_list<QWidget*>{lblProbCorr, lblLowAlpha, lblHighAlpha, lblCurrentAlpha, tbPearsonAlpha})
        w->setVisible(on);
}

// ---------------------------------------------------------------- print, save, worklog

void TfrmExploreStats::Print() { PrintPreviewOrPrint(false); }
void TfrmExploreStats::PrintPreview() { PrintPreviewOrPrint(true); }

void TfrmExploreStats::PrintPreviewOrPrint(bool preview) {
    auto* grid = qobject_cast<StringGrid*>(pctrlExStats->currentWidget());
    if (!grid) {
        preview ? PreviewHtml(htmlAnalysis) : PrintHtml(htmlAnalysis);
        return;
    }
    if (preview) {
        PreviewGrid(grid);
        return;
    }
    QPrinter& printer = appPrinter();
    const int pages = std::max(1, grid->pageCount(printer.pageLayout().paintRect(QPageLayout::Inch).size()));
    if (prompter().printDialog(printer, {1, pages}).accepted) grid->print(printer);
}

void TfrmExploreStats::menuHTMLSaveToFileClick() {
    FileDialogRequest r;
    r.filter = QStringLiteral("HTML files (*.htm)|*.htm|All files (*.*)|*.*");
    r.fileName = QStringLiteral("analysis.htm");
    const FileDialogResult res = prompter().saveFile(r);
    if (!res.accepted || res.fileName.isEmpty()) return;
    QString name = res.fileName;
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".htm");
    // Written whole or not at all; a failure leaves the old file as it was.
    const std::string bytes = toCp1252(htmlAnalysis->documentSource());
    guarded([&] { writeUserFile(name, bytes); }, messageBetween(QStringLiteral("Unable to save the file (Error: "),
                                                                QStringLiteral(")")));
}

void TfrmExploreStats::AddToWorklog() {
    if (!stats_) return;
    const bool grouped = !stats_->GroupField.empty();
    TfrmExStatsWorklog dlg(this);
    dlg.cboxStatsTogether->setEnabled(grouped);
    if (!grouped) dlg.cboxStatsTogether->setChecked(false);
    if (prompter().execDialog(dlg) != QDialog::Accepted) return;
    TExReportOptions o;
    o.GeneralStatistics = dlg.cboxGeneralStats->isChecked();
    o.VarCovar = dlg.cboxVarianceMatrix->isChecked();
    o.Correlation = dlg.cboxCorrelationMatrix->isChecked();
    o.Analysis = dlg.cboxAnalysis->isChecked();
    if (!o.GeneralStatistics && !o.VarCovar && !o.Correlation && !o.Analysis) return;
    o.KeepTogether = grouped && dlg.cboxStatsTogether->isChecked();
    o.SpecifyDecimals = dlg.cboxLimitDecimals->isChecked();
    o.SkewDecimals = dlg.ledSkew->value();
    o.VarDecimals = dlg.ledVariance->value();
    o.CorrDecimals = dlg.ledCorrelation->value();
    if (Options) {
        o.Alpha = Options->CorrelationAlpha;
        o.Tolerance = Options->CorrelationTolerance;
        o.Significant = Options->Significant;
    }
    const std::vector<std::string> lines = ExpStatsReportLines(*stats_, o, settings());
    AddWorklogEntry(toCp1252(dlg.ledTitle->text()), &lines, nullptr, std::nullopt);
}

}  // namespace korb
