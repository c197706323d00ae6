// The phase 2 screen's one decomposition term over all observations, as a chart or a report.
#include "multivariate/uT2Phse2.h"

#include <QTabWidget>

#include <algorithm>
#include <iterator>

#include "charts/ChartPls.h"
#include "multivariate/uT2Phse2_Shared.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/QtText.h"
#include "shell/uCancel.h"
#include "shell/uOptions.h"
#include "shell/uOptions_Dialog.h"

namespace korb {

using namespace t2phase2;

// Builds one page with a single decomposition term, target conditioned on the listed variables,
// for every record of the source, either as a chart or as a report. It returns with no page when
// there is no baseline or source after ensureSource.
void TfrmT2Phase2::ComponentForAllObservations(bool chart, bool squared, const TStringList& conditioning,
                                               const std::string& target) {
    ensureSource();
    if (!baseline_ || !source_) return;
    TScreenWorkGuard guard(*this);
    HidePointHints();
    kchart::ChartWidget* w = nullptr;
    HtmlViewer* viewer = nullptr;
    QWidget* page = nullptr;
    // One term per record: on a million records it runs behind the processing dialog, and the
    // page is made only when everything for it is ready.
    TProcessingRun run(this, [this](double f) { SetProgress(f); });
    runOutput(page, [&] {
        THotellingTSquare engine = scorer();
        // The limit depends only on how many variables condition the term. For example, T(A.B,C)
        // takes ConditionalUCL(2). The same limit heads the report and forms the chart's subtitle.
        const double limit = engine.ConditionalUCL(int32_t(conditioning.size()));
        std::string condText;
        // Joins the names with commas and no spaces for the footer, so {"B","C"} becomes "B,C".
        for (size_t i = 0; i < conditioning.size(); ++i) condText += (i ? "," : "") + conditioning[i];
        // The group means must be in place before scoring, because each record is centred on the
        // means of its batch.
        prepareBatchMeans();
        const TT2Scores scores = ComponentForAllRecords(engine, *source_, target, batchFieldForScoring(), squared,
                                                        conditioning, scoreOptions(run, 0.5));
        if (!chart) {
            // The report a slice of records at a time, so the window keeps repainting.
            constexpr size_t kSlice = 8192;
            // An empty slice yields only the fixed lines. All of them but the last two are taken
            // as the header, which every later call repeats. The last two are taken as the tail.
            const std::vector<std::string> frame = ComponentReport(target, conditioning, squared, limit, {}, settings());
            // For example, a frame of 7 lines gives head 5. A slice of n points then reports 5 + n
            // + 2 lines, and only its n middle lines are kept.
            const ptrdiff_t head = ptrdiff_t(frame.size()) - 2;
            std::vector<std::string> lines(frame.begin(), frame.begin() + head);
            lines.reserve(frame.size() + scores.Points.size());
            for (size_t from = 0; from < scores.Points.size(); from += kSlice) {
                // Progress runs from 0.5 to 1 over the slices. A cancel between two slices ends
                // the run before any page exists.
                run.StepOrStop(0.5 + 0.5 * double(from) / double(scores.Points.size()));
                const size_t count = std::min(kSlice, scores.Points.size() - from);
                const std::vector<TT2Point> slice(scores.Points.begin() + ptrdiff_t(from),
                                                  scores.Points.begin() + ptrdiff_t(from + count));
                std::vector<std::string> part = ComponentReport(target, conditioning, squared, limit, slice, settings());
                std::move(part.begin() + head, part.end() - 2, std::back_inserter(lines));
            }
            // The tail goes in once, after the point lines of every slice.
            lines.insert(lines.end(), frame.begin() + head, frame.end());
            // The page is created only now, once every line is ready, so a cancelled run leaves no
            // page behind.
            page = newPage(QStringLiteral("Individual Component Analysis"), false, &w, &viewer);
            finishPage(page, nullptr, viewer, std::move(lines));
            return;
        }
        page = newPage(QStringLiteral("Individual Component Analysis"), true, &w, &viewer);
        kchart::Chart& c = w->chart();
        if (squared) {
            c.title.lines = QStringList{QStringLiteral("Component Analysis of ") + q(target)};
            // Only the squared form has a critical value. The unsquared chart has no subtitle.
            c.subTitle.lines = QStringList{QStringLiteral("Critical Value = ") + fixed94(limit, settings())};
        } else {
            c.title.lines = QStringList{QStringLiteral("Unsquared Component Analysis of ") + q(target)};
        }
        if (!conditioning.empty()) c.footer.lines = QStringList{QStringLiteral("Conditioned on ") + q(condText)};
        c.bottomAxis().labelStyle = kchart::AxisLabelStyle::Value;
        // Without a date variable, X is the record's position, so ticks fall every 1. With a date
        // variable chosen, the increment is 0.
        c.bottomAxis().increment = comboChoice(cmboxDateVar).empty() ? 1 : 0;
        std::unique_ptr<kchart::Series> series;
        if (squared) {
            auto t2 = std::make_unique<TTSquareSeries>();
            t2->title = QStringLiteral("T\u00B2 Values");
            t2->ControlLimit = limit;
            t2->HighlightedPoints.clear();
            t2->HighlightCircle = false;
            series = std::move(t2);
        } else {
            auto u = std::make_unique<TUnsquaredSeries>();
            u->title = QStringLiteral("Unsquared Value");
            u->SelectedIndex = -1;
            series = std::move(u);
        }
        series->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
        auto* line = static_cast<kchart::LineSeries*>(series.get());
        line->pointer.visible = true;
        line->pointer.style = kchart::PointerStyle::Circle;
        for (const TT2Point& p : scores.Points) {
            // Each point takes the colour of its group's index. Points without a group (Group < 0)
            // get the default colour.
            const TColor colour = p.Group >= 0 ? static_cast<TColor>(TAppOptions::SeriesColor(p.Group)) : clDefault;
            series->addXY(p.X, p.Value, QString::number(p.RecordNumber), colour);
        }
        series->xValues().dateTime = !comboChoice(cmboxDateVar).empty();
        kchart::Series* s = c.addSeries(std::move(series));
        if (squared) {
            c.leftAxis().setAutomatic(true);
            c.adjustAxisRanges();
            // When every value lies below the limit, the axis maximum is raised to the limit and
            // fixed there, so that level stays on the chart.
            if (c.leftAxis().maximum < limit) {
                c.leftAxis().maximum = limit;
                c.leftAxis().automaticMaximum = false;
            }
        }
        attachTool(w, s, TNearestToolStyle::hsCircle,
                   [this](TSelectNearestTool& t) { return ComponentPointHint(t.Series, t.NearestIndex); });
        w->setPopupMenu(pmenuChart);
        finishPage(page, w, nullptr, {});
        // The status reads, for example, "1200 Row(s), 3 without batch mean".
        ShowStatus(q(ScoreStatusText(scores)));
    });
}

}  // namespace korb
