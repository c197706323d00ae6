#include "charts/ChkList.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

#include "platform/ui/Colors.h"

namespace korb {

namespace {

class CheckItemDelegate : public QStyledItemDelegate {
public:
    explicit CheckItemDelegate(TCheckList* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        list_->drawItem(*p, option.rect, index.row(), option.state & QStyle::State_HasFocus);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QFontMetrics fm(list_->font());
        return {fm.horizontalAdvance(index.data().toString()) + list_->ItemHeight() + 8,
                list_->ItemHeight()};
    }

private:
    TCheckList* list_;
};

// The ticks are the selection, and the current row is only where the keyboard is: moving it, by
// code or by the view itself, leaves the selection alone. Clicks and the space bar go through
// select(), which this does not touch.
class CheckSelectionModel : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags) override {
        QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
};

// The font's character height in pixels (the absolute value of its height as the form keeps it).
int fontPixelHeight(const QFont& f, int dpi) {
    if (f.pixelSize() > 0) return f.pixelSize();
    return int(std::lround(f.pointSizeF() * dpi / 72.0));
}

}  // namespace

TCheckList::TCheckList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);  // a click toggles one item
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(new CheckSelectionModel(model(), this));
    delete own;
    setUniformItemSizes(true);
    setItemDelegate(new CheckItemDelegate(this));
    setItemHeight(fontPixelHeight(font(), logicalDpiY()) + 2);
    applyStyleColor();
}

void TCheckList::applyStyleColor() {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colorToQColor(style_ == chsDraw3D ? clBtnFace : clWindow));
    setPalette(pal);
}

void TCheckList::setCheckBoxStyle(TCheckStyle s) {
    if (style_ == s) return;
    style_ = s;
    applyStyleColor();
    viewport()->update();
}

void TCheckList::setItemHeight(int h) {
    if (h < 1 || h == itemHeight_) return;
    itemHeight_ = h;
    doItemsLayout();
}

void TCheckList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) setItemHeight(fontPixelHeight(font(), logicalDpiY()) + 2);
    QListWidget::changeEvent(event);
}

bool TCheckList::isChecked(int row) const {
    const QListWidgetItem* it = item(row);
    return it && it->isSelected();
}

void TCheckList::setChecked(int row, bool on) {
    if (QListWidgetItem* it = item(row)) it->setSelected(on);
}

int TCheckList::checkedCount() const { return int(selectedItems().size()); }

void TCheckList::setTicks(const std::function<bool(int row)>& ticked) {
    QListWidgetItem* top = itemAt(0, 0);
    QItemSelection ticks;
    for (int i = 0; i < count(); ++i)
        if (ticked(i)) ticks.select(model()->index(i, 0), model()->index(i, 0));
    selectionModel()->select(ticks, QItemSelectionModel::ClearAndSelect);
    if (top) scrollToItem(top, QAbstractItemView::PositionAtTop);
}

void TCheckList::SetAllChecked(bool on) {
    setTicks([on](int) { return on; });
}

void TCheckList::SetCheckedNames(const QStringList& names) {
    setTicks([&](int row) { return names.contains(item(row)->text(), Qt::CaseInsensitive); });
}

void TCheckList::drawItem(QPainter& p, const QRect& r, int row, bool focused) const {
    const QListWidgetItem* it = item(row);
    if (!it) return;
    p.save();
    p.fillRect(r, palette().color(QPalette::Base));  // selected items get no highlight
    const bool grey = !isEnabled() || !(it->flags() & Qt::ItemIsEnabled);
    const QColor ink = grey ? QColor(128, 128, 128) : QColor(Qt::black);
    const bool ticked = it->isSelected();
    const int h = r.height();
    const QFontMetrics fm(font());
    p.setFont(font());
    if (style_ == chsDraw3D) {
        const int top = r.top() + (h > 16 ? (h - 16) / 2 : 0);
        const QRect box(r.left(), top, 14, 14);
        const QColor shadow = colorToQColor(clBtnShadow), face = colorToQColor(clBtnFace);
        auto edge = [&](const QRect& b, const QColor& topLeft, const QColor& bottomRight) {
            p.setPen(topLeft);
            p.drawLine(b.left(), b.bottom(), b.left(), b.top());
            p.drawLine(b.left(), b.top(), b.right(), b.top());
            p.setPen(bottomRight);
            p.drawLine(b.right(), b.top(), b.right(), b.bottom());
            p.drawLine(b.right(), b.bottom(), b.left(), b.bottom());
        };
        edge(box, shadow, Qt::white);
        const QRect inner = box.adjusted(1, 1, -1, -1);
        edge(inner, Qt::black, face);
        const QRect inside = inner.adjusted(1, 1, -1, -1);
        p.fillRect(inside, Qt::white);
        if (ticked) {
            // A bold X: three parallel strokes along each diagonal.
            p.setPen(ink);
            const QRect x = inside.adjusted(1, 1, -1, -1);
            for (int d = -1; d <= 1; ++d) {
                p.drawLine(x.left() + std::max(d, 0), x.top() + std::max(-d, 0),
                           x.right() - std::max(-d, 0), x.bottom() - std::max(d, 0));
                p.drawLine(x.left() + std::max(d, 0), x.bottom() - std::max(-d, 0),
                           x.right() - std::max(-d, 0), x.top() + std::max(d, 0));
            }
        }
        p.setPen(ink);
        const int textTop = r.top() + (h - fm.height()) / 2;
        p.drawText(QRect(box.right() + 1 + 4, textTop, r.right() - box.right() - 4, fm.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, it->text());
    } else {
        const QRect box(QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + h - 2, r.bottom() - 2));
        p.setPen(ink);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (ticked) {
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.bottomLeft(), box.topRight());
        }
        p.drawText(QRect(r.left() + h + 2, r.top(), r.width() - h - 2, h),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, it->text());
    }
    if (focused && hasFocus()) {
        QPen dots(ink, 1, Qt::DotLine);
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

}  // namespace korb
