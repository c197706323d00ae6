// "Chart Display Windows": a chart enlarged to the whole screen, borderless, with the chart
// toolbar above it. Esc or "Close Window" closes it; it frees itself when closed.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace korb::kchart {
class ChartWidget;
class Series;
}  // namespace korb::kchart

namespace korb {

class TChartBar;

// The value label's text for a clicked point: "Observation " and the point's label, in which one
// literal "%s" (the first) is replaced by the point's value as the series formats it. The label
// comes from data and is never used as a format pattern.
QString PopupPointText(const QString& label, const QString& valueText);

class TfrmPopupChart : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPopupChart(QWidget* parent = nullptr);
    kchart::ChartWidget* ctDisplay;
    TChartBar* cbView;
    QLabel* lblValue;  // beside the chart toolbar
    QToolButton* spbtnClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void seriesClicked(kchart::Series* series, int valueIndex);
};

}  // namespace korb
