// A row of widgets that wraps: each keeps the width it asks for, and those that no longer fit
// beside the ones before them go on to the next line. Items after an added stretch are pushed
// to the right end of their line. Captions are never squeezed when the room gets narrow; the row
// grows a line instead.
#pragma once

#include <QLayout>
#include <QList>

namespace korb {

class TWrapLayout : public QLayout {
public:
    explicit TWrapLayout(QWidget* parent = nullptr);
    ~TWrapLayout() override;

    // From here on, items are aligned to the right end of the line they are on.
    void addStretch();

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect`; only measures when `apply` is false. The height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int firstRight_ = -1;  // index of the first right-aligned item, -1 for none
};

}  // namespace korb
