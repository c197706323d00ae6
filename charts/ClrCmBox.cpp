#include "charts/ClrCmBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"

namespace korb {

namespace {

struct NamedColor {
    const char* name;
    TColor color;
};

constexpr NamedColor kBasicColors[] = {
    {"Black", clBlack},   {"Maroon", clMaroon}, {"Green", clGreen},   {"Olive", clOlive},
    {"Navy", clNavy},     {"Purple", clPurple}, {"Teal", clTeal},     {"Gray", clGray},
    {"Silver", clSilver}, {"Red", clRed},       {"Lime", clLime},     {"Yellow", clYellow},
    {"Blue", clBlue},     {"Fuchsia", clFuchsia}, {"Aqua", clAqua},   {"White", clWhite},
};

// System colours 0 to 24, in index order.
constexpr const char* kSystemColorNames[] = {
    "ScrollBar", "Background", "Active Caption", "Inactive Caption", "Menu", "Window",
    "Window Frame", "Menu Text", "Window Text", "Caption Text", "Active Border",
    "Inactive Border", "Application WorkSpace", "Highlight", "Highlighted Text", "Button Face",
    "Button Shadow", "Grayed Text", "Button Text", "Inactive Caption Text", "Button Highlight",
    "3D Dark Shadow", "3D Light Shadow", "Info Text", "Info Background",
};

// The list's items are drawn by the combo box itself, at its fixed entry height.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    explicit ColorItemDelegate(TColorComboBox* box) : QStyledItemDelegate(box), box_(box) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        box_->drawEntry(*p, option.rect, index.row(), option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), box_->entryHeight()};
    }

private:
    TColorComboBox* box_;
};

}  // namespace

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new ColorItemDelegate(this));
    rebuild();
    connect(this, &QComboBox::activated, this, guardedSlot(this, &TColorComboBox::picked));
}

void TColorComboBox::rebuild() {
    colors_.clear();
    QStringList names;
    for (const NamedColor& c : kBasicColors) {
        colors_.push_back(c.color);
        names << QString::fromLatin1(c.name);
    }
    if (includeSysColors_) {
        int index = 0;
        for (const char* name : kSystemColorNames) {
            colors_.push_back(systemColor(index++));
            names << QString::fromLatin1(name);
        }
    }
    colors_.push_back(clBlack);  // "Custom": what it shows is the custom colour
    names << QStringLiteral("Custom");
    customColor_ = colors_.back();

    const QSignalBlocker quiet(this);
    clear();
    addItems(names);
    // The last entry of the default colour wins here (so a black default shows "Custom").
    int match = -1;
    for (int i = 0; i < entryCount(); ++i)
        if (colors_[size_t(i)] == defaultColor_) match = i;
    if (match < 0) {
        customColor_ = defaultColor_;
        match = entryCount() - 1;
    }
    setCurrentIndex(match);
}

void TColorComboBox::setIncludeSysColors(bool on) {
    if (includeSysColors_ == on) return;
    includeSysColors_ = on;
    rebuild();
}

void TColorComboBox::setDefaultColor(TColor value) {
    int match = -1;
    for (int i = 0; i < entryCount() && match < 0; ++i)
        if (colors_[size_t(i)] == value) match = i;
    if (match < 0) {
        customColor_ = value;
        match = entryCount() - 1;
    }
    defaultColor_ = value;
    const QSignalBlocker quiet(this);
    setCurrentIndex(match);
    update();
}

TColor TColorComboBox::SelectedColor() const {
    const int i = currentIndex();
    if (i < 0) return defaultColor_;
    if (i == entryCount() - 1) return customColor_;
    return colors_[size_t(i)];
}

TColor TColorComboBox::shownColor(int i) const {
    return i == entryCount() - 1 ? customColor_ : colors_[size_t(i)];
}

void TColorComboBox::picked(int index) {
    if (index < 0) return;
    if (index == entryCount() - 1) {
        QColor c = colorToQColor(customColor_);
        if (prompter().chooseColor(c)) {
            customColor_ = qColorToColor(c);
            defaultColor_ = customColor_;
            update();
        } else {
            setDefaultColor(defaultColor_);
        }
    } else {
        defaultColor_ = colors_[size_t(index)];
    }
    emit changed();
}

int TColorComboBox::entryHeight() const { return std::max(16, fontMetrics().height() + 2); }

void TColorComboBox::drawEntry(QPainter& p, const QRect& r, int i, bool selected) const {
    p.save();
    p.fillRect(r, palette().color(selected ? QPalette::Highlight : QPalette::Base));
    if (i >= 0 && i < entryCount()) {
        const int h = r.height();
        // The swatch spans (left + 3, top + 3) to (left + 2h - 12, bottom - 3).
        const QRect swatch(QPoint(r.left() + 3, r.top() + 3),
                           QPoint(r.left() + 2 * h - 12, r.bottom() - 3));
        const QColor c = colorToQColor(shownColor(i));
        p.fillRect(swatch, c);
        // Sunken edge: grey outside, black inside, on the top and left.
        const QRect outer = swatch.adjusted(-1, -1, 0, 0);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(outer.topLeft(), outer.topRight());
        p.drawLine(outer.topLeft(), outer.bottomLeft());
        p.setPen(Qt::black);
        p.drawLine(swatch.topLeft(), swatch.topRight());
        p.drawLine(swatch.topLeft(), swatch.bottomLeft());
        p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect text(r.left() + 2 * h - 6, r.top(), r.width() - (2 * h - 6), h);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(i));
    }
    p.restore();
}

void TColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                QStyle::SC_ComboBoxEditField, this);
    drawEntry(p, field, currentIndex(), false);
}

}  // namespace korb
