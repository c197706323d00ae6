#include "shell/uSideBar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QStyleOptionToolBox>
#include <QToolBox>

#include <algorithm>

namespace korb {

namespace {

// The blank the item text keeps at each side inside its cell.
int textMargin(const QWidget& w) { return w.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &w) + 1; }

}  // namespace

TSideBarList::TSideBarList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setWordWrap(true);
    setMovement(QListView::Static);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A name clicked is a command, as a toolbar button is: the focus stays where it was (a data
    // cell's editor stays open for the command to take what was typed first). Tab reaches it.
    setFocusPolicy(Qt::TabFocus);
}

int TSideBarList::NeededWidth() const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        for (const QString& word : item(i)->text().split(' ', Qt::SkipEmptyParts))
            widest = std::max(widest, fm.horizontalAdvance(word));
    return widest + 2 * textMargin(*this) + 2 * frameWidth();
}

void TSideBarList::fitGrid() {
    const int width = viewport()->width();
    if (width <= 0) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, width, 0);
    int height = 0;
    for (int i = 0; i < count(); ++i)
        height = std::max(height, itemDelegate()->sizeHint(option, indexFromItem(item(i))).height());
    const QSize grid(width, height + spacing() + 2 * textMargin(*this));
    if (grid != gridSize()) setGridSize(grid);
}

void TSideBarList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    fitGrid();
}

void TSideBarList::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitGrid();
}

int SideBarNeededWidth(const QToolBox& box) {
    int need = 0;
    for (const TSideBarList* list : box.findChildren<TSideBarList*>())
        need = std::max(need, list->NeededWidth());
    // A group caption is drawn inside the tab's contents, 4 + 8 pixels in from its ends, in bold
    // when its group is open.
    for (const QAbstractButton* tab : box.findChildren<QAbstractButton*>()) {
        QFont bold = tab->font();
        bold.setBold(true);
        QStyleOptionToolBox option;
        option.initFrom(tab);
        option.rect = QRect(0, 0, 200, tab->height());
        option.text = tab->text();
        const QRect contents = tab->style()->subElementRect(QStyle::SE_ToolBoxTabContents, &option, tab);
        need = std::max(need, QFontMetrics(bold).horizontalAdvance(tab->text()) + option.rect.width() -
                                  contents.width() + 12);
    }
    return need;
}

}  // namespace korb
