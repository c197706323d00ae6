// "Print Preview" of an HTML report: the viewer's pages as the printer will print them.
#pragma once

#include <memory>

#include "shell/uPreviewBase.h"

namespace korb {

class HtmlPageSet;
class HtmlViewer;

class TfrmHtmlPreview : public TfrmPreviewBase {
    Q_OBJECT
public:
    // The viewer stays the caller's; the pages are laid out for the program's printer.
    TfrmHtmlPreview(HtmlViewer& viewer, QWidget* parent = nullptr);
    ~TfrmHtmlPreview() override;
    int PageCount() const { return pageCount(); }

protected:
    int pageCount() const override;
    int currentPage() const override { return page_; }
    void setCurrentPage(int page) override { page_ = page; }
    QSizeF pageInches() const override;
    void paintCurrentPage(QPainter& painter, const QRectF& target) override;
    void printPages() override;
    void rebuildPages() override;

private:
    HtmlViewer& viewer_;
    std::unique_ptr<HtmlPageSet> pages_;
    int page_ = 1;
};

}  // namespace korb
