// The wrapping row: at each width every item keeps the width it asks for, items go on to the next
// line only when they do not fit, right-aligned items end at the right edge of their line, no two
// items overlap, and the height asked for is the height used.
#include <QtTest>
#include <QWidget>

#include "platform/ui/WrapLayout.h"

using namespace korb;

namespace {

class Box : public QWidget {
public:
    explicit Box(QSize hint, QWidget* parent) : QWidget(parent), hint_(hint) {}
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

}  // namespace

class WrapLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void linesAtWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("lineOf");  // the line of each of the five items
        // Items: a 100 wide label (left), then 80, 60, 50 and a 120 wide bar (right); gaps of 6,
        // margins of 4 at each side.
        QTest::newRow("all on one line") << 500 << QList<int>{0, 0, 0, 0, 0};
        QTest::newRow("exactly one line") << 4 + 100 + 6 + 80 + 6 + 60 + 6 + 50 + 6 + 120 + 4
                                          << QList<int>{0, 0, 0, 0, 0};
        QTest::newRow("one pixel short") << 4 + 100 + 6 + 80 + 6 + 60 + 6 + 50 + 6 + 120 + 4 - 1
                                         << QList<int>{0, 0, 0, 0, 1};
        QTest::newRow("first line full to the pixel") << 260 << QList<int>{0, 0, 0, 1, 1};
        QTest::newRow("narrow") << 135 << QList<int>{0, 1, 2, 2, 3};
    }
    void linesAtWidth() {
        QFETCH(int, width);
        QFETCH(QList<int>, lineOf);
        QWidget panel;
        auto* row = new TWrapLayout(&panel);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(6);
        const QList<QSize> hints{{100, 20}, {80, 24}, {60, 24}, {50, 24}, {120, 30}};
        QList<Box*> boxes;
        for (int i = 0; i < hints.size(); ++i) {
            if (i == 1) row->addStretch();
            boxes << new Box(hints[i], &panel);
            row->addWidget(boxes.back());
        }
        const int height = row->heightForWidth(width);
        row->setGeometry(QRect(0, 0, width, height));

        // An item is centred in its line: items of a line share their (doubled) middle, give or
        // take the rounding; lines are counted from the top.
        QList<int> middles;
        for (Box* b : boxes) middles << 2 * b->geometry().top() + b->geometry().height();
        QList<int> lineMiddles;
        for (int m : middles)
            if (std::none_of(lineMiddles.begin(), lineMiddles.end(), [m](int l) { return std::abs(l - m) <= 1; }))
                lineMiddles << m;
        std::sort(lineMiddles.begin(), lineMiddles.end());
        QList<int> lines;
        for (int m : middles)
            lines << int(std::find_if(lineMiddles.begin(), lineMiddles.end(),
                                      [m](int l) { return std::abs(l - m) <= 1; }) - lineMiddles.begin());
        QCOMPARE(lines, lineOf);
        for (int i = 0; i < boxes.size(); ++i) {
            const QRect g = boxes[i]->geometry();
            QCOMPARE(g.size(), hints[i]);  // never squeezed
            QVERIFY(g.left() >= 4 && g.right() <= width - 1 - 4);
            QVERIFY(g.bottom() <= height - 1);
            for (int j = 0; j < i; ++j) QVERIFY(!g.intersects(boxes[j]->geometry()));
        }
        // The first item starts at the left margin; the last item of each line after the
        // stretch ends at the right margin.
        QCOMPARE(boxes[0]->geometry().left(), 4);
        for (int i = 1; i < boxes.size(); ++i)
            if (i + 1 == boxes.size() || lineOf[i + 1] != lineOf[i])
                QCOMPARE(boxes[i]->geometry().right(), width - 1 - 4);
    }
};

QTEST_MAIN(WrapLayoutTest)
#include "WrapLayout_test.moc"
