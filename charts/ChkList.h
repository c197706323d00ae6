// TCheckList: a multi-select list box whose selected items are drawn as ticked boxes rather than
// highlighted lines. Each click toggles one item; an item is checked exactly when it is selected,
// so forms read the list's selection. Moving the current row (by code, focus, keys or scrolling)
// never changes a tick: only a click, the space bar or a command does.
#pragma once

#include <QListWidget>
#include <QStringList>

#include <functional>

namespace korb {

enum TCheckStyle { chsNormal, chsDraw3D };

class TCheckList : public QListWidget {
    Q_OBJECT
public:
    explicit TCheckList(QWidget* parent = nullptr);

    TCheckStyle CheckBoxStyle() const { return style_; }
    // The background becomes the button face for chsDraw3D, the window colour for chsNormal.
    void setCheckBoxStyle(TCheckStyle s);
    // Fixed item height; follows the font (its pixel height + 2) whenever the font changes.
    int ItemHeight() const { return itemHeight_; }
    void setItemHeight(int h);

    bool isChecked(int row) const;
    void setChecked(int row, bool on);
    int checkedCount() const;
    // Ticks every entry (or none); the current row and the first visible entry stay where they are.
    // Every Select All / Unselect All of the program goes through here.
    void SetAllChecked(bool on);
    // Ticks exactly the entries whose text is among `names`, without regard to case; the current
    // row and the first visible entry stay. The group choices go through here.
    void SetCheckedNames(const QStringList& names);

    // Draws item `row` into r (the list's item painter).
    void drawItem(QPainter& p, const QRect& r, int row, bool focused) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyleColor();
    // Replaces the ticks with `ticked` in one step, keeping the current row and the top entry.
    void setTicks(const std::function<bool(int row)>& ticked);

    TCheckStyle style_ = chsNormal;
    int itemHeight_ = 16;
};

}  // namespace korb
