#include "shell/uGridPreview.h"

#include <QPainter>
#include <QPrinter>

#include "platform/ui/Printing.h"
#include "platform/ui/StringGrid.h"

namespace korb {

TfrmGridPreview::TfrmGridPreview(StringGrid& grid, QWidget* parent)
    : TfrmPreviewBase(parent), grid_(grid) {
    setObjectName("frmGridPreview");
    grid_.printMargin = 20;
    grid_.previewPage = 1;
    rebuildPages();
    pagesChanged();
}

void TfrmGridPreview::rebuildPages() { pages_ = grid_.pageCount(pageInches()); }
int TfrmGridPreview::pageCount() const { return pages_; }
int TfrmGridPreview::currentPage() const { return grid_.previewPage; }
void TfrmGridPreview::setCurrentPage(int page) { grid_.previewPage = page; }

QSizeF TfrmGridPreview::pageInches() const { return appPrinter().paperRect(QPrinter::Inch).size(); }

void TfrmGridPreview::paintCurrentPage(QPainter& painter, const QRectF& target) {
    grid_.paintPage(painter, grid_.previewPage, pageInches(), target);
}

void TfrmGridPreview::printPages() { grid_.print(appPrinter()); }

}  // namespace korb
