// The string grid of the screens' result tables: fixed (title) rows and columns inside the cell
// area, a rectangular selection, copy as tab-separated text, and a paginating print that repeats
// the fixed rows on every page and fits the columns to the page width.
#pragma once

#include <QSizeF>
#include <QTableWidget>

class QPainter;
class QPrinter;

namespace korb {

struct GridRect {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool isEmpty() const { return right < left || bottom < top; }
};

class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);

    // Column and row counts including the fixed ones.
    void setDimensions(int columns, int rows);
    void setFixed(int fixedColumns, int fixedRows);
    int fixedColumns() const { return fixedCols_; }
    int fixedRows() const { return fixedRows_; }

    // Cells are addressed column first, as the grids of the reports do.
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);

    // The selected range (the bounding box of the selection), or an empty rect.
    GridRect selectionRect() const;
    void setSelectionRect(const GridRect& r);
    // The selection as tab-separated rows joined by CR LF, and onto the clipboard.
    QString selectionText() const;
    void copySelection() const;

    // ---- printing: pages of a given size in inches (printer page or preview)
    int pageCount(const QSizeF& pageInches) const;
    // Paints page `page` (1-based) of a page `pageInches` large into `target`.
    void paintPage(QPainter& painter, int page, const QSizeF& pageInches, const QRectF& target) const;
    // Prints every page on the printer; false when it could not start.
    bool print(QPrinter& printer) const;
    // The page the print preview shows (1-based).
    int previewPage = 1;
    // Print margins on all four sides, in 1/96 inch.
    int printMargin = 20;

private:
    struct PageRows { int first, last; };
    std::vector<PageRows> paginate(const QSizeF& pageInches, double* scale) const;
    void styleFixedCells();

    int fixedCols_ = 0;
    int fixedRows_ = 0;
};

}  // namespace korb
