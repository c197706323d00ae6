#include "univariate/uUnivGrp_Chart.h"

#include <algorithm>
#include <memory>

#include "charts/ChartPls.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/ui/QtText.h"

namespace korb {

namespace {


std::unique_ptr<kchart::Series> makeSeries(const TUnivSeries& d) {
    std::unique_ptr<kchart::Series> s;
    switch (d.Kind) {
        case TUnivSeriesKind::Line: s = std::make_unique<kchart::LineSeries>(); break;
        case TUnivSeriesKind::ShewhartXBar: {
            auto x = std::make_unique<TShewhartXBarSeries>();
            x->MeanValue = d.MeanValue;
            x->StdDevValue = d.StdDevValue;
            x->UCL = d.UCL;
            x->LCL = d.LCL;
            x->USL = d.USL;
            x->LSL = d.LSL;
            x->ShowSpecs = d.ShowSpecs;
            x->ShowZones = d.ShowZones;
            s = std::move(x);
            break;
        }
        case TUnivSeriesKind::ShewhartRS: {
            auto r = std::make_unique<TShewhartRSSeries>();
            r->CenterValue = d.CenterValue;
            r->UpperLimit = d.UpperLimit;
            r->LowerLimit = d.LowerLimit;
            s = std::move(r);
            break;
        }
        case TUnivSeriesKind::EWMA: {
            auto e = std::make_unique<TEWMASeries>();
            e->MeanValue = d.MeanValue;
            e->StdDevValue = d.StdDevValue;
            e->CoeffValue = d.CoeffValue;
            s = std::move(e);
            break;
        }
        case TUnivSeriesKind::CUMSUM: {
            auto c = std::make_unique<TCUMSUMSeries>();
            c->MeanValue = d.MeanValue;
            c->StdDevValue = d.StdDevValue;
            c->MeanDiff = d.MeanDiff;
            c->SubgroupSize = d.SubgroupSize;
            c->AlphaLevel = d.AlphaLevel;
            c->BetaLevel = d.BetaLevel;
            s = std::move(c);
            break;
        }
    }
    s->name = q(d.Name);
    s->title = q(d.Title);
    s->color = d.Color;
    if (auto* cs = dynamic_cast<kchart::CustomSeries*>(s.get())) {
        cs->pointer.visible = d.CirclePointers;
        cs->pointer.style = kchart::PointerStyle::Circle;
    }
    if (d.Steps) {
        for (const TStepPoint& p : StepPoints(d)) {
            if (p.Null) s->addNullXY(p.X, p.Y);
            else s->addXY(p.X, p.Y);
        }
        return s;
    }
    const bool labelled = !d.Labels.empty();
    for (int i = 0; i < d.Count(); ++i) {
        const QString label = labelled ? q(d.Labels[size_t(i)]) : QString();
        if (d.YOnly)
            s->add(d.Y[size_t(i)], label, d.PointColors[size_t(i)]);
        else
            s->addXY(d.X[size_t(i)], d.Y[size_t(i)], label, d.PointColors[size_t(i)]);
    }
    return s;
}

}  // namespace

std::vector<kchart::Series*> FillUnivChart(kchart::Chart& c, const TUnivChart& d) {
    c.name = q(d.Name);
    c.title.lines = QStringList{q(d.Title)};
    QStringList sub;
    for (const std::string& line : d.SubTitle) sub << q(line);
    c.subTitle.lines = sub;
    c.legend.visible = false;
    c.border.visible = false;
    c.view.view3D = false;
    c.zoomAllowed = false;  // no mouse zooming; the toolbar zooms
    c.panning = kchart::PanningMode::Horizontal;
    c.maxPointsPerPage = d.PointsPerPage;
    c.bottomAxis().increment = 1;  // subgroups, windows and values are numbered by whole numbers

    std::vector<kchart::Axis*> axes;
    if (d.Panels.size() > 1) {
        c.leftAxis().visible = false;
        for (const TUnivPanel& p : d.Panels) {
            kchart::Axis* a = c.addCustomAxis();
            a->startPosition = p.Start;
            a->endPosition = p.End;
            axes.push_back(a);
        }
    } else {
        axes.push_back(&c.leftAxis());
    }
    for (size_t i = 0; i < axes.size() && i < d.Panels.size(); ++i)
        if (d.Panels[i].Range.Fixed) axes[i]->setMinMax(d.Panels[i].Range.Minimum, d.Panels[i].Range.Maximum);

    std::vector<kchart::Series*> added;
    for (const TUnivSeries& sd : d.Series) {
        std::unique_ptr<kchart::Series> s = makeSeries(sd);
        if (d.Panels.size() > 1) s->setCustomVertAxis(axes[size_t(std::clamp(sd.Panel, 0, int(axes.size()) - 1))]);
        kchart::Series* series = c.addSeries(std::move(s));
        if (auto* x = dynamic_cast<TShewhartXBarSeries*>(series); x && sd.ShowZoneHistogram)
            x->setShowZoneHistogram(true);
        added.push_back(series);
    }
    return added;
}

}  // namespace korb
