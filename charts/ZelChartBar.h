// The chart toolbar: a thin bar of flat buttons above every analysis chart. It binds to one chart
// widget (its Panel), takes over that chart's mouse signals and turns drags into 3-D rotation,
// panning, 3-D zoom, depth, zoom to a rectangle or rectangle selection of points (through the
// chart's nearest-point tool), with the current values in a status label. It also opens the
// chart properties dialog, copies the chart and switches between 2-D and 3-D.
//
// Screens that need the chart's mouse events take them from the bar's OnChartMouseDown, Move and
// Up, which the bar forwards only while it is in Normal mode.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>

#include <functional>

#include "platform/kchart/ChartTool.h"
#include "platform/kchart/ChartWidget.h"

class QButtonGroup;
class QLabel;
class QToolButton;

namespace korb {

class TSelectNearestTool;

// The binding and forwarding machinery, no buttons.
class TCustomChartBar : public QFrame {
    Q_OBJECT
public:
    explicit TCustomChartBar(QWidget* parent = nullptr);
    ~TCustomChartBar() override;

    using ChartMouseHandler = std::function<void(TCustomChartBar& sender, const kchart::ChartMouseEvent& e)>;
    ChartMouseHandler OnChartMouseDown;
    ChartMouseHandler OnChartMouseMove;
    ChartMouseHandler OnChartMouseUp;

    kchart::ChartWidget* Panel() const { return panel_; }
    // Binds to `panel` (nullptr unbinds): its mouse signals now reach the bar; then
    // EnableButtons(panel != nullptr). A destroyed panel unbinds itself.
    virtual void setPanel(kchart::ChartWidget* panel);

    virtual void DoMouseDown(int x, int y);
    virtual void DoMouseMove(int x, int y);
    virtual void DoMouseUp();
    virtual bool ForwardMouseEvents() const { return true; }
    // Enables or disables every control the bar owns.
    virtual void EnableButtons(bool enabled);

    QSize sizeHint() const override { return {400, 29}; }

private:
    void chartMouseDown(const kchart::ChartMouseEvent& e);
    void chartMouseMove(const kchart::ChartMouseEvent& e);
    void chartMouseUp(const kchart::ChartMouseEvent& e);

    QPointer<kchart::ChartWidget> panel_;
    QList<QMetaObject::Connection> links_;
};

class TChartBar : public TCustomChartBar {
    Q_OBJECT
public:
    enum Mode { mNormal, mSelZoom, mSelect, mRotate, mMove, mZoom, mDepth };

    explicit TChartBar(QWidget* parent = nullptr);

    bool LabelValues() const { return labelValues_; }
    void setLabelValues(bool on);

    bool ForwardMouseEvents() const override;
    void EnableButtons(bool enabled) override;
    void DoMouseDown(int x, int y) override;
    void DoMouseMove(int x, int y) override;
    void DoMouseUp() override;

    Mode mode() const;
    // The status label (screens may show a point's text there).
    QLabel* StatusLabel() const { return label_; }
    // Buttons by name: "Normal", "SelZoom", "SelUnZoom", "Select", "Rotate", "Move", "Zoom",
    // "Depth", "2D", "Edit", "Print", "Copy" (their objectNames are "btn" + name).
    QToolButton* button(const QString& name) const;
    bool dragging() const { return dragging_; }

private:
    QToolButton* addButton(const QString& name, int left, const QString& hint, bool checkable);
    void modeClicked(Mode m);
    void showText(const QString& text);
    QString panelKind() const;
    TSelectNearestTool* findTool();
    void pressNormal();
    void statusValues();

    QToolButton* btnNormal_ = nullptr;
    QToolButton* btnSelZoom_ = nullptr;
    QToolButton* btnSelUnZoom_ = nullptr;
    QToolButton* btnSelect_ = nullptr;
    QToolButton* btnRotate_ = nullptr;
    QToolButton* btnMove_ = nullptr;
    QToolButton* btnZoom_ = nullptr;
    QToolButton* btnDepth_ = nullptr;
    QToolButton* btn2D_ = nullptr;
    QToolButton* btnEdit_ = nullptr;
    QToolButton* btnPrint_ = nullptr;
    QToolButton* btnCopy_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QLabel* label_ = nullptr;
    bool labelValues_ = true;

    TSelectNearestTool* tool_ = nullptr;
    bool dragging_ = false;
    QPoint press_;
    QPoint last_;
};

// A chart under its toolbar filling `host` edge to edge (a vertical layout without margins); the
// bar is the chart's panel. Returns the chart; `bar` receives the toolbar.
kchart::ChartWidget* AddChartUnderBar(QWidget& host, TChartBar*& bar, const char* barName, const char* chartName);

}  // namespace korb
