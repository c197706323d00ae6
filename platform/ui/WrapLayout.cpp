#include "platform/ui/WrapLayout.h"

#include <QWidget>

#include <algorithm>

namespace korb {

TWrapLayout::TWrapLayout(QWidget* parent) : QLayout(parent) {}

TWrapLayout::~TWrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TWrapLayout::addStretch() { firstRight_ = int(items_.size()); }

void TWrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

int TWrapLayout::count() const { return int(items_.size()); }

QLayoutItem* TWrapLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* TWrapLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    if (firstRight_ > index) --firstRight_;
    return items_.takeAt(index);
}

int TWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize TWrapLayout::minimumSize() const {
    // As narrow as the widest item; the height follows the width (heightForWidth).
    QSize s;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) s = s.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TWrapLayout::sizeHint() const {
    // Everything on one line.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    return {width + std::max(0, shown - 1) * std::max(0, spacing()) + m.left() + m.right(),
            height + m.top() + m.bottom()};
}

void TWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TWrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    // The lines: which items each holds.
    struct Line {
        QList<int> items;
        int width = 0, height = 0;
    };
    QList<Line> lines(1);
    for (int i = 0; i < items_.size(); ++i) {
        const QLayoutItem* item = items_[i];
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        Line* line = &lines.back();
        if (!line->items.isEmpty() && line->width + gap + hint.width() > area.width()) {
            lines.append(Line());
            line = &lines.back();
        }
        line->width += (line->items.isEmpty() ? 0 : gap) + hint.width();
        line->height = std::max(line->height, hint.height());
        line->items.append(i);
    }
    int y = area.top();
    bool any = false;
    for (const Line& line : lines) {
        if (line.items.isEmpty()) continue;
        any = true;
        if (apply) {
            // Left items from the left end, right items so that the last ends at the right end.
            int rightWidth = 0;
            for (int i : line.items)
                if (firstRight_ >= 0 && i >= firstRight_)
                    rightWidth += items_[i]->sizeHint().width() + gap;
            int x = area.left();
            bool right = false;
            for (int i : line.items) {
                QLayoutItem* item = items_[i];
                if (!right && firstRight_ >= 0 && i >= firstRight_) {
                    right = true;
                    x = std::max(x, area.right() + 1 - (rightWidth - gap));
                }
                const QSize hint = item->sizeHint();
                const int width = std::min(hint.width(), area.width());
                item->setGeometry(QRect(x, y + (line.height - hint.height()) / 2, width, hint.height()));
                x += width + gap;
            }
        }
        y += line.height + gap;
    }
    const QMargins m = contentsMargins();
    return (any ? y - gap - area.top() : 0) + m.top() + m.bottom();
}

}  // namespace korb
