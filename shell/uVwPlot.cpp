#include "shell/uVwPlot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Guarded.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "shell/uVwPlot_Print.h"

namespace korb {

TSpinPlotView& SpinPlotView() {
    static TSpinPlotView view;
    return view;
}

bool PrintSpinGraph(QWidget* plot, QWidget*) {
    TSpinPlotView& v = SpinPlotView();
    if (!plot || !v.Print) return false;
    QPrinter& printer = appPrinter();
    const PrintDialogResult r = prompter().printDialog(printer, {1, 1});
    if (!r.accepted) return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double aspect = v.Aspect ? v.Aspect(plot) : 1.0;
    const TPrintRect pr = SpinGraphPrintRect(page.width(), page.height(), aspect);
    const QRect rect(QPoint(pr.Left, pr.Top), QPoint(pr.Right, pr.Bottom));
    for (int copy = 0; copy < r.copies; ++copy) v.Print(plot, printer, rect);
    return true;
}

QMenu* NewSpinPopupMenu(QWidget* owner, std::function<QWidget*()> plot) {
    auto* popup = new QMenu(owner);
    popup->setObjectName(QStringLiteral("pmenuSpinPopup"));
    // A command on the plot shown now, through the seam's operation `op` (absent: nothing).
    const auto command = [owner, plot](QMenu* menu, const QString& text, auto op) {
        QAction* a = menu->addAction(text);
        QObject::connect(a, &QAction::triggered, owner, guardedSlot([owner, plot, op] {
            if (QWidget* p = plot()) op(owner, p);
        }));
    };
    const auto through = [](std::function<void(QWidget*)> TSpinPlotView::*member) {
        return [member](QWidget*, QWidget* p) {
            if (const auto& f = SpinPlotView().*member) f(p);
        };
    };
    QMenu* copy = popup->addMenu(QStringLiteral("&Copy..."));
    command(copy, QStringLiteral("&Bitmap"), through(&TSpinPlotView::CopyBitmap));
    command(copy, QStringLiteral("&Metafile"), through(&TSpinPlotView::CopyVector));
    command(copy, QStringLiteral("&Enhanced Metafile"), through(&TSpinPlotView::CopyVector));
    command(popup, QStringLiteral("&Print"), [](QWidget* owner, QWidget* p) { PrintSpinGraph(p, owner); });
    command(popup, QStringLiteral("Customize..."), through(&TSpinPlotView::Customize));
    return popup;
}

TfrmViewPlot::TfrmViewPlot(QWidget* parent) : QDialog(parent) {
    setObjectName("frmViewPlot");
    setWindowTitle("View Plot");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* top = new QWidget(this);
    top->setObjectName("pnlTop");
    auto* close = new QPushButton("&Close", top);
    close->setObjectName("btnClose");
    connect(close, &QPushButton::clicked, this, guardedSlot(this, &QDialog::accept));
    lblInfo_ = new QLabel(top);
    lblInfo_->setObjectName("lblInfo");
    lblInfo_->setTextFormat(Qt::PlainText);  // labels come from the data
    auto* row = new QHBoxLayout(top);
    row->addWidget(close);
    row->addWidget(lblInfo_, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(top);
    TSpinPlotView& v = SpinPlotView();
    if (v.available()) {
        plotMain_ = v.Create(this);
        plotMain_->setObjectName("plotMain");
        lay->addWidget(plotMain_, 1);
        if (v.OnHover) v.OnHover(plotMain_, [this](const QString& l) { ShowPointLabel(l); });
    } else {
        lay->addStretch(1);
    }
    setWindowState(Qt::WindowMaximized);
}

void TfrmViewPlot::ShowPointLabel(const QString& label) {
    lblInfo_->setText(label.isEmpty() ? QString() : "Obs " + label);
}

}  // namespace korb
