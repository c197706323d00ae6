/*
 * Builds the two series that T² charts share and fits their value axis; MakeT2ChartSeries reuses
 * MakeT2ValuesSeries, so both charts draw T² values alike.
 */
#include "multivariate/uT2Chart.h"

#include "platform/kchart/Chart.h"
#include "shell/uOptions.h"

namespace korb {

std::unique_ptr<TTSquareSeries> MakeT2ValuesSeries(const QString& title) {
    auto t2 = std::make_unique<TTSquareSeries>();
    t2->title = title;
    t2->color = static_cast<TColor>(TAppOptions::SeriesColor(0));
    t2->pointer.visible = true;
    t2->pointer.style = kchart::PointerStyle::Circle;
    t2->HighlightedPoints.clear();
    return t2;
}

TT2ChartSeries MakeT2ChartSeries(const QString& valuesTitle) {
    TT2ChartSeries s;
    s.Critical = std::make_unique<kchart::LineSeries>();
    s.Critical->title = QStringLiteral("Critical Value");
    s.Critical->color = clRed;
    s.Critical->pointer.visible = false;
    s.Values = MakeT2ValuesSeries(valuesTitle);
    return s;
}

void FitT2ValueAxis(kchart::Chart& c, double limit) {
    c.leftAxis().setAutomatic(true);
    c.adjustAxisRanges();
    // adjustAxisRanges first sets the automatic range from the data, and the maximum is then
    // raised to the limit. With a data maximum of 8 and a limit of 12, the axis runs 0 to 12, so
    // the critical line stays in view.
    if (c.leftAxis().maximum < limit) c.leftAxis().maximum = limit;
    c.leftAxis().minimum = 0;
    // Turning automatic scaling off keeps these bounds fixed after this call.
    c.leftAxis().setAutomatic(false);
}

}  // namespace korb
