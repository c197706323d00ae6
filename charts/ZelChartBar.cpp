#include "charts/ZelChartBar.h"

#include <QButtonGroup>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "charts/uGrpProp.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/RtlMath.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"

// The glyphs live in a resource file of this static library; it must be initialised by name.
static void initChartBarResources() { Q_INIT_RESOURCE(ZelChartBar); }

namespace korb {

using kchart::ChartMouseEvent;
using kchart::ChartWidget;

namespace {

int roundInt(double v) { return clampToInt(roundHalfEven(v), INT32_MIN / 2, INT32_MAX / 2); }

// One step back into 0..360 (the angle moves a few degrees per mouse event).
int wrapAngle(int a) {
    if (a > 360) return a - 360;
    if (a < 0) return a + 360;
    return a;
}

}  // namespace

// ---- TCustomChartBar --------------------------------------------------------------------------

TCustomChartBar::TCustomChartBar(QWidget* parent) : QFrame(parent) {
    resize(400, 29);
    setMinimumHeight(29);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TCustomChartBar::~TCustomChartBar() {
    for (const auto& c : links_) disconnect(c);
}

void TCustomChartBar::setPanel(ChartWidget* panel) {
    for (const auto& c : links_) disconnect(c);
    links_.clear();
    panel_ = panel;
    if (panel) {
        links_ << connect(panel, &ChartWidget::mousePressed, this, guardedSlot(this, &TCustomChartBar::chartMouseDown))
               << connect(panel, &ChartWidget::mouseMoved, this, guardedSlot(this, &TCustomChartBar::chartMouseMove))
               << connect(panel, &ChartWidget::mouseReleased, this, guardedSlot(this, &TCustomChartBar::chartMouseUp))
               << connect(panel, &QObject::destroyed, this, guardedSlot([this] {
                      for (const auto& c : links_) disconnect(c);
                      links_.clear();
                      panel_ = nullptr;
                  }));
    }
    EnableButtons(panel != nullptr);
}

void TCustomChartBar::DoMouseDown(int, int) {}
void TCustomChartBar::DoMouseMove(int, int) {}
void TCustomChartBar::DoMouseUp() {}

void TCustomChartBar::EnableButtons(bool enabled) {
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enabled);
}

void TCustomChartBar::chartMouseDown(const ChartMouseEvent& e) {
    DoMouseDown(e.pos.x(), e.pos.y());
    if (OnChartMouseDown && ForwardMouseEvents()) OnChartMouseDown(*this, e);
}

void TCustomChartBar::chartMouseMove(const ChartMouseEvent& e) {
    DoMouseMove(e.pos.x(), e.pos.y());
    if (OnChartMouseMove && ForwardMouseEvents()) OnChartMouseMove(*this, e);
}

void TCustomChartBar::chartMouseUp(const ChartMouseEvent& e) {
    DoMouseUp();
    if (OnChartMouseUp && ForwardMouseEvents()) OnChartMouseUp(*this, e);
}

// ---- TChartBar --------------------------------------------------------------------------------

TChartBar::TChartBar(QWidget* parent) : TCustomChartBar(parent) {
    initChartBarResources();
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    btnNormal_ = addButton(QStringLiteral("Normal"), 4, QStringLiteral("Normal (2D Adjust)"), true);
    btnSelZoom_ = addButton(QStringLiteral("SelZoom"), 36, QStringLiteral("Selection Zoom"), true);
    btnSelUnZoom_ = addButton(QStringLiteral("SelUnZoom"), 61, QStringLiteral("Unzoom"), false);
    btnSelect_ = addButton(QStringLiteral("Select"), 86, QStringLiteral("Rectangular Select"), true);
    btnRotate_ = addButton(QStringLiteral("Rotate"), 111, QStringLiteral("Rotate"), true);
    btnMove_ = addButton(QStringLiteral("Move"), 136, QStringLiteral("Move"), true);
    btnZoom_ = addButton(QStringLiteral("Zoom"), 161, QStringLiteral("3D Zoom"), true);
    btnDepth_ = addButton(QStringLiteral("Depth"), 186, QStringLiteral("Depth"), true);
    btn2D_ = addButton(QStringLiteral("2D"), 211, QStringLiteral("2D"), true);
    btnEdit_ = addButton(QStringLiteral("Edit"), 236, QStringLiteral("Edit"), false);
    btnPrint_ = addButton(QStringLiteral("Print"), 261, QStringLiteral("Print"), false);
    btnCopy_ = addButton(QStringLiteral("Copy"), 286, QStringLiteral("Copy"), false);

    const QToolButton* modeButtons[] = {btnNormal_, btnSelZoom_, btnSelect_, btnRotate_,
                                        btnMove_,   btnZoom_,    btnDepth_};
    const Mode modeOf[] = {mNormal, mSelZoom, mSelect, mRotate, mMove, mZoom, mDepth};
    for (int i = 0; i < 7; ++i) {
        modes_->addButton(const_cast<QToolButton*>(modeButtons[i]), modeOf[i]);
        connect(modeButtons[i], &QToolButton::clicked, this, guardedSlot([this, m = modeOf[i]] { modeClicked(m); }));
    }
    btnNormal_->setChecked(true);

    connect(btnSelUnZoom_, &QToolButton::clicked, this, guardedSlot([this] {
        if (!Panel() || !Panel()->chart().zoomed()) return;
        Panel()->chart().undoZoom();
        emit Panel()->zoomUndone();  // as the chart's own unzoom gesture reports it
    }));
    connect(btn2D_, &QToolButton::clicked, this, guardedSlot([this] {
        if (!Panel()) return;
        Panel()->chart().view.view3D = !btn2D_->isChecked();
        Panel()->chart().invalidate();
    }));
    connect(btnEdit_, &QToolButton::clicked, this, guardedSlot([this] {
        if (!Panel()) return;
        TfrmChartProperties dlg(window(), 0, &Panel()->chart());
        prompter().execDialog(dlg);
    }));
    connect(btnCopy_, &QToolButton::clicked, this, guardedSlot([this] {
        if (Panel()) kchart::copyChartToClipboard(Panel()->chart(), Panel()->size(), false);
    }));

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lblStatus"));
    label_->setFont(kchart::toQFont(kchart::Font()));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label_->setPalette(pal);
    label_->move(318, 12);
    label_->resize(400, label_->fontMetrics().height());
    EnableButtons(false);
}

QToolButton* TChartBar::addButton(const QString& name, int left, const QString& hint, bool checkable) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("btn") + name);
    b->setGeometry(left, 2, 25, 25);
    b->setAutoRaise(true);  // flat
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setIcon(QIcon(QStringLiteral(":/ZelChart") + name));
    b->setIconSize(QSize(16, 16));
    return b;
}

QToolButton* TChartBar::button(const QString& name) const {
    return findChild<QToolButton*>(QStringLiteral("btn") + name, Qt::FindDirectChildrenOnly);
}

TChartBar::Mode TChartBar::mode() const {
    const int id = modes_->checkedId();
    return id < 0 ? mNormal : Mode(id);
}

bool TChartBar::ForwardMouseEvents() const { return btnNormal_->isChecked(); }

void TChartBar::setLabelValues(bool on) {
    if (labelValues_ == on) return;
    labelValues_ = on;
    label_->setVisible(on);
}

void TChartBar::showText(const QString& text) {
    if (!labelValues_) {
        label_->hide();
        return;
    }
    label_->setText(text);
    label_->adjustSize();
    label_->show();
}

QString TChartBar::panelKind() const {
    return Panel() ? QStringLiteral("Chart") : QStringLiteral("Panel");
}

TSelectNearestTool* TChartBar::findTool() {
    tool_ = Panel() ? FindSelectNearestTool(Panel()->chart()) : nullptr;
    return tool_;
}

void TChartBar::EnableButtons(bool enabled) {
    findTool();
    for (QToolButton* b : {btnRotate_, btnMove_, btnZoom_, btnNormal_, btnSelect_, btnSelZoom_,
                           btnSelUnZoom_, btnCopy_})
        b->setEnabled(enabled);
    btnPrint_->setEnabled(false);
    // Every panel here is a chart with axes.
    const bool chart = enabled && Panel();
    for (QToolButton* b : {btnDepth_, btnEdit_, btn2D_}) b->setEnabled(chart);
    if (Panel()) btn2D_->setChecked(!Panel()->chart().view.view3D);
}

void TChartBar::modeClicked(Mode m) {
    const QString kind = panelKind();
    switch (m) {
        case mNormal:
            if (findTool()) tool_->active = true;
            showText(QStringLiteral("Drag Left button to Zoom, Right button to Scroll"));
            break;
        case mSelZoom:
        case mSelect:
            if (findTool()) {
                HidePointHints();
                tool_->active = false;
            } else if (m == mSelect) {
                btnSelect_->setEnabled(false);
                btnNormal_->setChecked(true);
            }
            showText(QStringLiteral("Drag Mouse to Select Region"));
            break;
        case mRotate:
        case mMove:
        case mZoom:
        case mDepth: {
            if (findTool()) tool_->active = false;
            const char* text = m == mRotate ? "Drag %1 to Rotate"
                               : m == mMove ? "Drag %1 to Move"
                               : m == mZoom ? "Drag %1 to Zoom"
                                            : "Drag %1 to resize 3D";
            showText(QString::fromLatin1(text).arg(kind));
            break;
        }
    }
}

void TChartBar::pressNormal() {
    btnNormal_->setChecked(true);
    modeClicked(mNormal);
}

void TChartBar::DoMouseDown(int x, int y) {
    const Mode m = mode();
    // No chart here carries a pie series, so Normal mode never drags.
    if (m == mNormal) return;
    dragging_ = true;
    press_ = last_ = QPoint(x, y);
    if ((m == mSelect || m == mSelZoom) && findTool()) tool_->active = false;
    if (Panel()) Panel()->cancelMouse();
}

void TChartBar::DoMouseMove(int x, int y) {
    ChartWidget* panel = Panel();
    if (!btnSelect_->isEnabled() && !tool_ && findTool()) btnSelect_->setEnabled(true);
    if (!dragging_ || !panel) return;
    kchart::Chart& chart = panel->chart();
    kchart::View3D& view = chart.view;
    const QRect plot = chart.chartRect();
    switch (mode()) {
        case mRotate:
            view.view3D = true;
            view.orthogonal = false;
            // A panel of no width or height turns nothing.
            if (panel->width() > 0)
                view.rotation = wrapAngle(view.rotation + roundInt((x - last_.x()) * 90.0 / panel->width()));
            if (panel->height() > 0)
                view.elevation = wrapAngle(view.elevation + roundInt((last_.y() - y) * 90.0 / panel->height()));
            last_ = QPoint(x, y);
            break;
        case mMove:
            view.view3D = true;
            view.horizOffset += x - last_.x();
            view.vertOffset += y - last_.y();
            last_ = QPoint(x, y);
            break;
        case mZoom:
            view.view3D = true;
            // The press point stays the reference: holding above it keeps zooming in.
            if (plot.height() > 0)
                view.zoom = std::max(5, view.zoom + roundInt((press_.y() - y) * 10.0 / plot.height()));
            break;
        case mDepth: {
            view.view3D = true;
            const int diagonal = roundInt(std::hypot(double(plot.width()), double(plot.height())));
            const int distance = roundInt(std::hypot(double(x - press_.x()), double(y - press_.y())));
            if (diagonal > 0) {
                const int a = roundInt(200.0 * distance / diagonal);
                if (a >= 1) view.depthPercent = std::min(a, 100);
            }
            break;
        }
        case mSelect:
        case mSelZoom:
            // The band is the widget's overlay: the chart picture is not drawn again.
            panel->setRubberBand(QRect(press_, QPoint(x, y)));
            panel->cancelMouse();
            last_ = QPoint(x, y);
            break;
        case mNormal:
            break;
    }
    const Mode m = mode();
    if (m == mRotate || m == mMove || m == mZoom || m == mDepth) chart.invalidate();
    statusValues();
    if (btn2D_->isEnabled()) btn2D_->setChecked(!view.view3D);
}

void TChartBar::statusValues() {
    if (!labelValues_ || !Panel()) return;
    const kchart::View3D& v = Panel()->chart().view;
    QString text;
    switch (mode()) {
        case mRotate:
            text = QStringLiteral("Rotation: %1° Elevation: %2°").arg(v.rotation).arg(v.elevation);
            break;
        case mMove:
            text = QStringLiteral("Horiz.Offset: %1 Vert.Offset: %2").arg(v.horizOffset).arg(v.vertOffset);
            break;
        case mZoom: text = QStringLiteral("Zoom: %1 %").arg(v.zoom); break;
        case mDepth: text = QStringLiteral("3D: %1 %").arg(v.depthPercent); break;
        default: break;
    }
    label_->setText(text);
    label_->adjustSize();
}

void TChartBar::DoMouseUp() {
    ChartWidget* panel = Panel();
    const Mode m = mode();
    if (dragging_ && panel && (m == mSelect || m == mSelZoom)) {
        const QRect r = QRect(press_, last_).normalized();
        panel->clearRubberBand();
        if (m == mSelect) {
            if (findTool()) {
                tool_->SelectInRect(r);
                tool_->active = true;
            }
        } else {
            panel->chart().zoomRect(r);
            emit panel->zoomed();  // screens follow zooms through the chart's signal
            if (findTool()) tool_->active = true;
        }
        panel->refresh();
        pressNormal();
    }
    dragging_ = false;
}

kchart::ChartWidget* AddChartUnderBar(QWidget& host, TChartBar*& bar, const char* barName, const char* chartName) {
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar = new TChartBar(&host);
    bar->setObjectName(QString::fromLatin1(barName));
    auto* chart = new kchart::ChartWidget(&host);
    chart->setObjectName(QString::fromLatin1(chartName));
    bar->setPanel(chart);
    layout->addWidget(bar);
    layout->addWidget(chart, 1);
    // While the chart is hidden the bar keeps to the top instead of floating mid-area.
    layout->addStretch(0);
    return chart;
}

}  // namespace korb
