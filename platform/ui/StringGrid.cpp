#include "platform/ui/StringGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace korb {

namespace {
constexpr double kLogicalDpi = 96.0;  // the grid's own pixels per inch when printed
}

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTabKeyNavigation(false);  // a result table is one stop of its window's Tab order
}

void StringGrid::setDimensions(int columns, int rows) {
    setColumnCount(std::max(0, columns));
    setRowCount(std::max(0, rows));
    styleFixedCells();
}

void StringGrid::setFixed(int fixedColumns, int fixedRows) {
    fixedCols_ = std::max(0, fixedColumns);
    fixedRows_ = std::max(0, fixedRows);
    styleFixedCells();
}

void StringGrid::styleFixedCells() {
    const QBrush face = palette().brush(QPalette::Button);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) {
            if (r >= fixedRows_ && c >= fixedCols_) continue;
            QTableWidgetItem* it = item(r, c);
            if (!it) setItem(r, c, it = new QTableWidgetItem);
            it->setBackground(face);
            it->setFlags(Qt::ItemIsEnabled);
        }
}

QString StringGrid::cell(int column, int row) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void StringGrid::setCell(int column, int row, const QString& text) {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return;
    if (QTableWidgetItem* it = item(row, column)) it->setText(text);
    else setItem(row, column, new QTableWidgetItem(text));
}

GridRect StringGrid::selectionRect() const {
    GridRect g;
    const auto ranges = selectedRanges();
    if (ranges.isEmpty()) return g;
    g = {INT_MAX, INT_MAX, -1, -1};
    for (const QTableWidgetSelectionRange& r : ranges) {
        g.left = std::min(g.left, r.leftColumn());
        g.top = std::min(g.top, r.topRow());
        g.right = std::max(g.right, r.rightColumn());
        g.bottom = std::max(g.bottom, r.bottomRow());
    }
    return g;
}

void StringGrid::setSelectionRect(const GridRect& r) {
    clearSelection();
    if (r.isEmpty()) return;
    setRangeSelected(QTableWidgetSelectionRange(r.top, r.left, r.bottom, r.right), true);
}

QString StringGrid::selectionText() const {
    const GridRect g = selectionRect();
    QStringList rows;
    for (int r = g.top; r <= g.bottom && !g.isEmpty(); ++r) {
        QStringList cells;
        for (int c = g.left; c <= g.right; ++c) cells << cell(c, r);
        rows << cells.join('\t');
    }
    return rows.join("\r\n");
}

void StringGrid::copySelection() const { QApplication::clipboard()->setText(selectionText()); }

// ---- printing -----------------------------------------------------------------------------

std::vector<StringGrid::PageRows> StringGrid::paginate(const QSizeF& pageInches, double* scale) const {
    const double pageW = pageInches.width() * kLogicalDpi - 2 * printMargin;
    const double pageH = pageInches.height() * kLogicalDpi - 2 * printMargin;
    double gridW = 0;
    for (int c = 0; c < columnCount(); ++c) gridW += columnWidth(c);
    // Fit to page, always: the columns fill the printable width.
    const double s = gridW > 0 && pageW > 0 ? pageW / gridW : 1.0;
    if (scale) *scale = s;
    double fixedH = 0;
    for (int r = 0; r < std::min(fixedRows_, rowCount()); ++r) fixedH += rowHeight(r) * s;
    std::vector<PageRows> pages;
    int r = fixedRows_;
    while (r < rowCount()) {
        double used = fixedH;
        const int first = r;
        while (r < rowCount() && (r == first || used + rowHeight(r) * s <= pageH)) used += rowHeight(r++) * s;
        pages.push_back({first, r - 1});
    }
    if (pages.empty() && rowCount() > 0) pages.push_back({fixedRows_, fixedRows_ - 1});  // titles only
    return pages;
}

int StringGrid::pageCount(const QSizeF& pageInches) const {
    return int(paginate(pageInches, nullptr).size());
}

void StringGrid::paintPage(QPainter& painter, int page, const QSizeF& pageInches,
                           const QRectF& target) const {
    double s = 1;
    const auto pages = paginate(pageInches, &s);
    if (page < 1 || page > int(pages.size()) || pageInches.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / (pageInches.width() * kLogicalDpi),
                  target.height() / (pageInches.height() * kLogicalDpi));
    painter.translate(printMargin, printMargin);
    painter.scale(s, s);
    QFont f = font();
    f.setPixelSize(std::max(1, QFontInfo(font()).pixelSize()));
    painter.setFont(f);
    const QPen grid(QColor(128, 128, 128), 0);
    double y = 0;
    auto drawRow = [&](int r) {
        double x = 0;
        const double h = rowHeight(r);
        for (int c = 0; c < columnCount(); ++c) {
            const QRectF rc(x, y, columnWidth(c), h);
            if (r < fixedRows_ || c < fixedCols_) painter.fillRect(rc, QColor(224, 224, 224));
            painter.setPen(grid);
            painter.drawRect(rc);
            painter.setPen(Qt::black);
            const QTableWidgetItem* it = item(r, c);
            const int align = it && it->textAlignment() ? it->textAlignment() : int(Qt::AlignLeft | Qt::AlignVCenter);
            painter.drawText(rc.adjusted(3, 0, -3, 0), align, cell(c, r));
            x += columnWidth(c);
        }
        y += h;
    };
    for (int r = 0; r < std::min(fixedRows_, rowCount()); ++r) drawRow(r);
    const PageRows& pr = pages[size_t(page - 1)];
    for (int r = pr.first; r <= pr.last; ++r) drawRow(r);
    painter.restore();
}

bool StringGrid::print(QPrinter& printer) const {
    const QRectF paper = printer.paperRect(QPrinter::Inch);
    const QSizeF inches = paper.size();
    const int pages = pageCount(inches);
    if (pages == 0) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The whole sheet maps onto the page; the printer's unprintable margin is the offset.
    const QRectF sheet = printer.paperRect(QPrinter::DevicePixel)
                             .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) printer.newPage();
        paintPage(painter, p, inches, sheet);
    }
    return painter.end();
}

}  // namespace korb
