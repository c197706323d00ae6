#include "shell/uHtmlPreview.h"

#include <QPainter>
#include <QPrinter>

#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"

namespace korb {

TfrmHtmlPreview::TfrmHtmlPreview(HtmlViewer& viewer, QWidget* parent)
    : TfrmPreviewBase(parent), viewer_(viewer) {
    setObjectName("frmHtmlPreview");
    rebuildPages();
    pagesChanged();
}

TfrmHtmlPreview::~TfrmHtmlPreview() = default;

void TfrmHtmlPreview::rebuildPages() {
    pages_ = std::make_unique<HtmlPageSet>(viewer_, appPrinter());
}

int TfrmHtmlPreview::pageCount() const { return pages_ ? pages_->pageCount() : 0; }

QSizeF TfrmHtmlPreview::pageInches() const { return appPrinter().paperRect(QPrinter::Inch).size(); }

void TfrmHtmlPreview::paintCurrentPage(QPainter& painter, const QRectF& target) {
    if (!pages_) return;
    // The sheet maps onto the panel; the printable area sits at the printer's margins.
    const QPrinter& printer = appPrinter();
    const QRectF paper = printer.paperRect(QPrinter::Inch);
    const QRectF page = printer.pageRect(QPrinter::Inch);
    if (paper.isEmpty()) return;
    const double sx = target.width() / paper.width(), sy = target.height() / paper.height();
    const QRectF area(target.left() + (page.left() - paper.left()) * sx,
                      target.top() + (page.top() - paper.top()) * sy, page.width() * sx,
                      page.height() * sy);
    pages_->paintPage(painter, page_, area);
}

void TfrmHtmlPreview::printPages() {
    if (pages_) pages_->print(appPrinter(), 1, 9999);
}

}  // namespace korb
