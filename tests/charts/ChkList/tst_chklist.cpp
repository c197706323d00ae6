/*
 * Drives TCheckList through Qt Test: real mouse clicks on a shown list tick and untick rows, and a
 * font change sets the row height. The check-box style picks the Base palette colour, and drawItem
 * is painted into an off-screen image whose pixels are probed. The list's selection is expected to
 * mirror its ticks.
 */
#include <QApplication>
#include <QPainter>
#include <QTest>

#include "charts/ChkList.h"
#include "platform/ui/Colors.h"
#include "Patience.h"

using namespace korb;

class TestChkList : public QObject {
    Q_OBJECT

    static QPoint itemCentre(TCheckList& l, int row) {
        // Centre of the row in viewport coordinates, because the clicks below are sent to the
        // viewport and not to the list itself.
        return l.visualItemRect(l.item(row)).center();
    }

private slots:
    void aClickTogglesOneItem() {
        TCheckList list;
        list.addItems({"Alpha", "Beta", "Gamma", "Delta"});
        list.resize(200, 200);
        list.show();
        // Waits until the list is exposed so the item rectangles are laid out before anything is
        // clicked.
        QVERIFY(QTest::qWaitForWindowExposed(&list, korb::test::kPatienceMs));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, itemCentre(list, 1));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, itemCentre(list, 3));
        QCOMPARE(list.checkedCount(), 2);
        QVERIFY(list.isChecked(1) && list.isChecked(3) && !list.isChecked(0));
        // A second click on row 1 unticks it and leaves only row 3, so the count drops from 2 to
        // 1.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, itemCentre(list, 1));
        QCOMPARE(list.checkedCount(), 1);
        QVERIFY(!list.isChecked(1) && list.isChecked(3));
        QCOMPARE(list.selectedItems().size(), 1);  // ticked = selected
    }

    void itemHeightFollowsTheFont() {
        TCheckList list;
        QFont f = list.font();
        f.setPixelSize(20);
        list.setFont(f);
        // The row height is expected to be the font's pixel size plus two, so 20 gives 22.
        QCOMPARE(list.ItemHeight(), 22);
        list.addItem("x");
        // The row that is actually laid out uses the same height as ItemHeight reports.
        QCOMPARE(list.visualItemRect(list.item(0)).height(), 22);
    }

    void styleSetsTheBackground() {
        TCheckList list;
        list.setCheckBoxStyle(chsDraw3D);
        // Only rgb() is compared, so alpha plays no part.
        QCOMPARE(list.palette().color(QPalette::Base).rgb(), colorToQColor(clBtnFace).rgb());
        list.setCheckBoxStyle(chsNormal);
        QCOMPARE(list.palette().color(QPalette::Base).rgb(), colorToQColor(clWindow).rgb());
    }

    void boxesAreDrawnTickedAndGreyed_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QPoint>("boxPixel");   // on the box outline (normal) or the X (3-D)
        QTest::addColumn<QPoint>("tickPixel");  // on the X, inside the box
        QTest::addColumn<QColor>("ink");
        // A disabled list is expected to draw the box and the tick in mid grey, 128 on each
        // channel, where an enabled one uses black.
        QTest::newRow("normal, ticked") << int(chsNormal) << true << true << QPoint(2, 8) << QPoint(5, 5) << QColor(Qt::black);
        QTest::newRow("normal, disabled is grey") << int(chsNormal) << false << true << QPoint(2, 8) << QPoint(5, 5) << QColor(128, 128, 128);
        QTest::newRow("3-D, ticked") << int(chsDraw3D) << true << true << QPoint(1, 5) << QPoint(7, 7) << QColor(Qt::black);
    }
    void boxesAreDrawnTickedAndGreyed() {
        QFETCH(int, style);
        QFETCH(bool, enabled);
        QFETCH(bool, ticked);
        QFETCH(QPoint, boxPixel);
        QFETCH(QPoint, tickPixel);
        QFETCH(QColor, ink);
        TCheckList list;
        list.setCheckBoxStyle(TCheckStyle(style));
        list.addItem("Item");
        list.setChecked(0, ticked);
        list.setEnabled(enabled);
        QImage img(100, 16, QImage::Format_RGB32);
        QPainter p(&img);
        // Paints row 0 straight into the 100 by 16 image without showing the widget.
        list.drawItem(p, QRect(0, 0, 100, 16), 0, false);
        p.end();
        // In normal style the box outline takes the same ink as the tick, so disabling the list
        // greys both.
        if (style == chsNormal) QCOMPARE(img.pixelColor(boxPixel), ink);
        else QCOMPARE(img.pixelColor(boxPixel), QColor(Qt::black));  // inner sunken edge
        QCOMPARE(img.pixelColor(tickPixel), ink);
        // Unticked: the inside of the box stays clear.
        list.setChecked(0, false);
        QImage clear(100, 16, QImage::Format_RGB32);
        QPainter q(&clear);
        list.drawItem(q, QRect(0, 0, 100, 16), 0, false);
        q.end();
        // Only the tick pixel is checked against the ink.
        QVERIFY(clear.pixelColor(tickPixel) != ink);
    }
};

QTEST_MAIN(TestChkList)
#include "tst_chklist.moc"
