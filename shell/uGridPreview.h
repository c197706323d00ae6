// "Print Preview" of a string grid: its own pages, the current one kept by the grid.
#pragma once

#include "shell/uPreviewBase.h"

namespace korb {

class StringGrid;

class TfrmGridPreview : public TfrmPreviewBase {
    Q_OBJECT
public:
    TfrmGridPreview(StringGrid& grid, QWidget* parent = nullptr);
    int PageCount() const { return pageCount(); }

protected:
    int pageCount() const override;
    int currentPage() const override;
    void setCurrentPage(int page) override;
    QSizeF pageInches() const override;
    void paintCurrentPage(QPainter& painter, const QRectF& target) override;
    void printPages() override;
    void rebuildPages() override;

private:
    StringGrid& grid_;
    int pages_ = 0;
};

}  // namespace korb
