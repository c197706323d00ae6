/*
 * Shows a modal dialog that plots phase-1 T-squared values, scaled to a beta distribution, against
 * beta quantiles. The caller fills Data and VariableCount, then calls ComputePlot. ComputePlot
 * replaces Data with ComputeQQPlot's table, fills one regression series and a hint tool, and sets
 * equal axes. The least-squares line is shown or hidden by changing the series' VarX from
 * SavedRegression. The y = x line is repainted by the after-draw handler whenever cboxPerfectLine
 * is checked. The worklog button sends WorklogLines and the chart to the owner.
 */
#include "multivariate/uQQPlot.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "charts/ChartPls.h"
#include "charts/VisTools.h"
#include "charts/ZelChartBar.h"
#include "charts/uSelNearTool.h"
#include "multivariate/uT2Phse1_Model.h"
#include "multivariate/uT2Phse1_Parts.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uFormMan.h"
#include "shell/uHtmlFormat.h"
#include "shell/uKorbFrame.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uVarParm.h"

namespace korb {

namespace {
}

// The owner may be null: caption colours, help and the worklog all check for it before using it.
TfrmQQPlot::TfrmQQPlot(TKorbinetChildForm* owner) : QDialog(owner), owner_(owner) {
    setObjectName(QStringLiteral("frmQQPlot"));
    setWindowTitle(QStringLiteral("Q-Q Plot of Beta Distribution"));
    setProperty("helpContext", kHelpContext);  // F1 in the window shows its page
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(640, 520);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(4, 4, 4, 4);
    gradTitle = new TGradient(top);
    gradTitle->setObjectName(QStringLiteral("gradTitle"));
    gradTitle->setCaption(QStringLiteral(" Q-Q Plot Information"));
    gradTitle->setAlignment(Qt::AlignLeft);
    gradTitle->setFixedHeight(22);
    // The caption strip takes its colours from the owning frame, so the dialog matches the screen
    // that opened it.
    if (owner && owner->Owner()) {
        const IKorbFrame& frame = owner->Owner()->Frame();
        const TColor caption = qColorToColor(frame.CaptionColor());
        gradTitle->setColorStart(caption);
        gradTitle->setColorEnd(caption);
        QPalette p = gradTitle->palette();
        p.setColor(QPalette::WindowText, frame.CaptionTextColor());
        gradTitle->setPalette(p);
    }
    topLayout->addWidget(gradTitle);
    auto* controls = new QHBoxLayout;
    cboxRegress = new QCheckBox(QStringLiteral("Show regression line"), top);
    cboxRegress->setObjectName(QStringLiteral("cboxRegress"));
    cboxPerfectLine = new QCheckBox(QStringLiteral("Show perfect fit line"), top);
    cboxPerfectLine->setObjectName(QStringLiteral("cboxPerfectLine"));
    cboxPerfectLine->setChecked(true);
    bbtnAddToWorklog = MakeDialogButton(top, "bbtnAddToWorklog", "&Worklog");
    btnHelp = MakeDialogButton(top, "btnHelp", "&Help");
    // The window has no button to close with: Enter presses neither of these (Escape closes).
    for (QPushButton* b : {bbtnAddToWorklog, btnHelp}) b->setAutoDefault(false);
    controls->addWidget(cboxRegress);
    controls->addWidget(cboxPerfectLine);
    controls->addStretch();
    controls->addWidget(bbtnAddToWorklog);
    controls->addWidget(btnHelp);
    topLayout->addLayout(controls);
    root->addWidget(top);

    cbQQPlot = new TChartBar(this);
    cbQQPlot->setObjectName(QStringLiteral("cbQQPlot"));
    ctQQPlot = new kchart::ChartWidget(this);
    ctQQPlot->setObjectName(QStringLiteral("ctQQPlot"));
    cbQQPlot->setPanel(ctQQPlot);
    root->addWidget(cbQQPlot);
    root->addWidget(ctQQPlot, 1);
    sbarQQ = new QStatusBar(this);
    sbarQQ->setObjectName(QStringLiteral("sbarQQ"));
    sbarQQ->setSizeGripEnabled(false);
    root->addWidget(sbarQQ);

    // Value labels on the bottom axis and a 2D, non-zooming view keep the two axes comparable for
    // the diagonal drawn after each paint.
    kchart::Chart& c = ctQQPlot->chart();
    c.title.lines = QStringList{QStringLiteral("Q-Q Plot")};
    c.legend.visible = false;
    c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
    c.view.view3D = false;
    c.zoomAllowed = false;
    c.onAfterDraw = [this](kchart::DrawContext& dc) { ctQQPlotAfterDraw(dc); };

    connect(cboxRegress, &QCheckBox::clicked, this, guardedSlot(this, &TfrmQQPlot::cboxRegressClick));
    connect(cboxPerfectLine, &QCheckBox::clicked, this, guardedSlot(this, &TfrmQQPlot::cboxPerfectLineClick));
    connect(bbtnAddToWorklog, &QPushButton::clicked, this, guardedSlot(this, &TfrmQQPlot::bbtnAddToWorklogClick));
    connect(btnHelp, &QPushButton::clicked, this, guardedSlot(this, &TfrmQQPlot::btnHelpClick));
}

// Expects column 0 as T-squared and column 1 as record number, and returns at once with fewer than
// two columns or no rows.
void TfrmQQPlot::ComputePlot() {
    if (Data.Rows() == 0 || Data.Cols() < 2) return;
    BusyGuard busy;
    std::vector<double> t2;
    std::vector<int32_t> records;
    for (int32_t i = 0; i < Data.Rows(); ++i) {
        t2.push_back(Data.GetValue(i, 0));
        const double r = Data.GetValue(i, 1);
        // Record numbers must fit an int32_t, so NaN, infinities and magnitudes of 2e9 or more
        // become 0; others are truncated, so 41.9 becomes 41.
        records.push_back(std::isfinite(r) && std::fabs(r) < 2e9 ? static_cast<int32_t>(r) : 0);
    }
    const TQQPlot plot = ComputeQQPlot(t2, records, VariableCount);
    // From here Data holds the result table, and the TQQColumn indexes below, WorklogLines and the
    // hints read that layout.
    Data = plot.Data;

    kchart::Chart& c = ctQQPlot->chart();
    // Tools and series are cleared first so repeated calls do not stack series or hint tools.
    c.clearTools();
    c.clearSeries();
    auto owned = std::make_unique<TRegressSeries>();
    owned->title = QStringLiteral("QQ Plot");
    owned->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    owned->pointer.visible = true;
    owned->pointer.style = kchart::PointerStyle::Circle;
    // The chart owns the series; series_ is a non-owning pointer that stays valid until the
    // chart's series are cleared again.
    series_ = static_cast<TRegressSeries*>(c.addSeries(std::move(owned)));
    // When the beta values are invalid, the series stays empty and the status bar shows why, but
    // the caption and regression values are still set.
    if (plot.Valid) {
        for (int32_t i = 0; i < Data.Rows(); ++i)
            series_->addXY(Data.GetValue(i, qqQuantile), Data.GetValue(i, qqBetaValue),
                           QString::number(static_cast<qlonglong>(Data.GetValue(i, qqRecord))));
        sbarQQ->clearMessage();
    } else {
        sbarQQ->showMessage(QStringLiteral("Error computing plot (Invalid Beta)"));
    }

    Correlation = plot.Correlation;
    // The caption shows four decimals in the user's number format, so 0.98765 is shown as 0.9877.
    gradTitle->setCaption(fromCp1252(Format("Q-Q Plot Information (Correlation = %.4f)", {plot.Correlation},
                                            UserFormatSettings())));
    // Kept apart from the series so cboxRegressClick can bring the line back after it has been
    // hidden by setting VarX to 0.
    SavedRegression = {plot.MeanX, plot.MeanY, plot.CovXY, plot.VarX};
    series_->MeanX = plot.MeanX;
    series_->MeanY = plot.MeanY;
    series_->CovXY = plot.CovXY;
    series_->VarX = 0;  // the line starts hidden

    auto tool = MakePhase1NearestTool(series_);
    // The label is HTML-escaped because the hint joins its lines with <br>; "Perfect Fit" is the
    // quantile, the value y would have on the line y = x.
    tool->OnGetText = [](TSelectNearestTool& t, QString& text) {
        kchart::Series* s = t.Series;
        const int i = t.NearestIndex;
        if (!s || i < 0 || i >= s->count()) return;
        text = QStringLiteral("Observation: ") + s->label(i).toHtmlEscaped() + QStringLiteral("<br>") +
               QStringLiteral("Actual Value: ") + s->formatValue(s->yValue(i)) + QStringLiteral("<br>") +
               QStringLiteral("Perfect Fit: ") + s->formatValue(s->xValue(i));
    };
    c.addTool(std::move(tool));

    // Both axes from 0 to the larger maximum, so the line y = x is the diagonal.
    c.leftAxis().setAutomatic(true);
    c.bottomAxis().setAutomatic(true);
    c.adjustAxisRanges();
    // If the automatic maxima are 0.9 on the left and 0.85 at the bottom, both axes become 0 to
    // 0.9; with no points the maximum is not finite or positive, and the automatic ranges stay.
    const double m = std::max(c.leftAxis().maximum, c.bottomAxis().maximum);
    if (std::isfinite(m) && m > 0) {
        c.leftAxis().setMinMax(0, m);
        c.bottomAxis().setMinMax(0, m);
    }
    ctQQPlot->refresh();
}

// Before ComputePlot there is no series, so the click does nothing; unchecking zeroes only VarX,
// so SavedRegression still holds the full line for the next check.
void TfrmQQPlot::cboxRegressClick() {
    if (!series_) return;
    if (cboxRegress->isChecked()) {
        series_->MeanX = SavedRegression.MeanX;
        series_->MeanY = SavedRegression.MeanY;
        series_->CovXY = SavedRegression.CovXY;
        series_->VarX = SavedRegression.VarX;
    } else {
        series_->VarX = 0;
    }
    ctQQPlot->chart().invalidate();
    ctQQPlot->refresh();
}

// Nothing is stored: ctQQPlotAfterDraw reads the checkbox on every paint, so a repaint is enough.
void TfrmQQPlot::cboxPerfectLineClick() {
    ctQQPlot->chart().invalidate();
    ctQQPlot->refresh();
}

// The line runs from (lo, lo) to (hi, hi) over the wider of the two axis ranges, so it crosses the
// whole plot even if the ranges differ; a non-finite bound skips it.
void TfrmQQPlot::ctQQPlotAfterDraw(kchart::DrawContext& dc) {
    if (!cboxPerfectLine->isChecked()) return;
    const kchart::Axis& left = dc.chart.leftAxis();
    const kchart::Axis& bottom = dc.chart.bottomAxis();
    const double lo = std::min(left.minimum, bottom.minimum);
    const double hi = std::max(left.maximum, bottom.maximum);
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    // The pen and clip are saved and restored so the dotted pen and the plot clip do not affect
    // later drawing.
    dc.painter.save();
    dc.painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    dc.clipToPlot();
    dc.painter.drawLine(QPointF(bottom.calcPosValue(lo), left.calcPosValue(lo)),
                        QPointF(bottom.calcPosValue(hi), left.calcPosValue(hi)));
    dc.removeClip();
    dc.painter.restore();
}

// Rows are written only when Data has the full TQQColumn layout, so before ComputePlot the report
// is a header row alone.
std::vector<std::string> TfrmQQPlot::WorklogLines() const {
    const FormatSettings fs = UserFormatSettings();
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Q-Q Plot Data"), HtmlTableStart(true, false)};
    lines.push_back("<tr>" + HtmlTH("T\xB2 Value", haCenter) + HtmlTH("Beta Value", haCenter) +
                    HtmlTH("Beta Quantile", haCenter) + "</tr>");
    for (int32_t i = 0; i < Data.Rows() && Data.Cols() >= qqColumns; ++i)
        lines.push_back("<tr>" + HtmlTD(Format("%8.2f", {Data.GetValue(i, qqT2)}, fs), haRight) +
                        HtmlTD(Format("%8.4f", {Data.GetValue(i, qqBetaValue)}, fs), haRight) +
                        HtmlTD(Format("%8.4f", {Data.GetValue(i, qqQuantile)}, fs), haRight) + "</tr>");
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

// The handler is moved out before the entry is made and put back by Restore's destructor, which
// runs even if AddWorklogEntry throws.
void TfrmQQPlot::bbtnAddToWorklogClick() {
    if (!owner_) return;
    const std::vector<std::string> lines = WorklogLines();
    // The chart travels as a stream; its after-paint handler is no part of it.
    kchart::Chart& c = ctQQPlot->chart();
    auto afterDraw = std::move(c.onAfterDraw);
    c.onAfterDraw = nullptr;
    struct Restore {
        kchart::Chart& chart;
        std::function<void(kchart::DrawContext&)>& handler;
        ~Restore() { chart.onAfterDraw = std::move(handler); }
    } restore{c, afterDraw};
    owner_->AddWorklogEntry("Q-Q Plot", &lines, &c, std::nullopt);
}

// Opens the same help page as F1, through the owning frame; without an owner chain nothing
// happens.
void TfrmQQPlot::btnHelpClick() {
    if (owner_ && owner_->Owner()) owner_->Owner()->Frame().ShowHelpContext(kHelpContext);
}

}  // namespace korb
