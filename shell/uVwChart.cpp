#include "shell/uVwChart.h"

#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "charts/ZelChartBar.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Series.h"
#include "platform/ui/Guarded.h"

namespace korb {

QString PopupPointText(const QString& label, const QString& valueText) {
    QString text = label;
    const qsizetype at = text.indexOf("%s");
    if (at >= 0) text.replace(at, 2, valueText);
    return "Observation " + text;
}

TfrmPopupChart::TfrmPopupChart(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("frmPopupChart");
    setWindowTitle("Chart Display Windows");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    cbView = new TChartBar(this);
    cbView->setObjectName("cbView");
    cbView->setLabelValues(false);  // the value label beside the bar shows the clicked observation
    lblValue = new QLabel(this);
    lblValue->setObjectName("lblValue");
    lblValue->setTextFormat(Qt::PlainText);
    spbtnClose = new QToolButton(this);
    spbtnClose->setObjectName("spbtnClose");
    spbtnClose->setText("Close Window");
    spbtnClose->setToolTip("Close Window");
    top->addWidget(cbView, 1);
    top->addWidget(lblValue);
    top->addStretch();
    top->addWidget(spbtnClose);
    layout->addLayout(top);
    ctDisplay = new kchart::ChartWidget(this);
    ctDisplay->setObjectName("ctDisplay");
    layout->addWidget(ctDisplay, 1);
    cbView->setPanel(ctDisplay);
    connect(spbtnClose, &QToolButton::clicked, this, guardedSlot(this, &QWidget::close));
    connect(ctDisplay, &kchart::ChartWidget::seriesClicked, this,
            guardedSlot([this](kchart::Series* s, int i, const kchart::ChartMouseEvent&) { seriesClicked(s, i); }));
}

void TfrmPopupChart::seriesClicked(kchart::Series* series, int valueIndex) {
    if (!series || valueIndex < 0 || valueIndex >= series->count()) return;
    const QString label = series->label(valueIndex);
    if (label.isEmpty()) return;
    lblValue->setText(PopupPointText(label, series->formatValue(series->yValue(valueIndex))));
}

void TfrmPopupChart::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace korb
