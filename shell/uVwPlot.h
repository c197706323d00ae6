// The shell's spin-plot services: the plot viewer TfrmViewPlot, printing a plot on a page
// (PrintSpinGraph) and the seam through which the 3-D plot unit reaches the shell.
//
// The shell does not depend on the 3-D plot widget itself: the plot unit fills SpinPlotView() at
// start-up with the few operations the shell needs. While it is empty, pages keep their plot
// streams unchanged and the plot commands do nothing.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QPrinter;
class QRect;

namespace korb {

struct TSpinPlotView {
    // A new plot widget, empty.
    std::function<QWidget*(QWidget* parent)> Create;
    // Replaces the plot's points with a spin-plot stream (raises the stream's read error).
    std::function<void(QWidget* plot, const std::vector<uint8_t>& stream)> Load;
    std::function<std::vector<uint8_t>(QWidget* plot)> Save;
    std::function<void(QWidget* plot, QPrinter& printer, const QRect& rect)> Print;
    // The plot's width / height, for printing on an upright page.
    std::function<double(QWidget* plot)> Aspect;
    std::function<void(QWidget* plot)> CopyBitmap, CopyVector, Customize;
    // Copies one plot into another (Assign).
    std::function<void(QWidget* from, QWidget* to)> Assign;
    // The label of the point under the mouse, reported as it changes ("" off every point).
    std::function<void(QWidget* plot, std::function<void(const QString& label)>)> OnHover;

    bool available() const { return bool(Create); }
};
TSpinPlotView& SpinPlotView();

// The print dialog, then the plot into SpinGraphPrintRect of the printer's page, once per copy.
// False when cancelled or when no plot unit is built in.
bool PrintSpinGraph(QWidget* plot, QWidget* parent = nullptr);

// The spin plot's popup menu, the one of every screen that shows a plot: "&Copy..." with
// "&Bitmap", "&Metafile" and "&Enhanced Metafile" (the picture and its vector form on the
// clipboard), "&Print" (PrintSpinGraph) and "Customize..." (the plot's setup dialog). Each acts
// on the plot `plot` returns when chosen, nothing when it returns none; `owner` owns the menu.
QMenu* NewSpinPopupMenu(QWidget* owner, std::function<QWidget*()> plot);

// "View Plot": the plot enlarged, borderless, on top, maximized, with "&Close" and the label
// lblInfo ("Obs " + the label of the point under the mouse).
class TfrmViewPlot : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViewPlot(QWidget* parent = nullptr);
    // plotMain; nullptr when no plot unit is built in.
    QWidget* plotMain() const { return plotMain_; }
    QLabel* lblInfo() const { return lblInfo_; }
    // What the mouse-over reports: "Obs " + label, or nothing off every point.
    void ShowPointLabel(const QString& label);

private:
    QWidget* plotMain_ = nullptr;
    QLabel* lblInfo_ = nullptr;
};

}  // namespace korb
