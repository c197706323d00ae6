// The panels the test and exploration screens are built of: a grid panel puts each widget in its
// own row and columns, and a screen frame puts the settings above the results with the stretch
// asked for.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtTest>

#include "univariate/uScreenParts.h"

using namespace korb;

namespace {

// One widget's cell in a grid, holding the four values QGridLayout::getItemPosition fills in; the
// defaulted equality lets a single comparison check all four at once.
struct Place {
    int row, column, rowSpan, columnSpan;
    bool operator==(const Place&) const = default;
};

// Returns -1 in every field when the widget is not an item of the grid, so a missing widget fails
// the comparison with any real place instead of passing an invalid index to getItemPosition.
Place placeOf(QGridLayout* grid, QWidget* w) {
    Place p{-1, -1, -1, -1};
    const int i = grid->indexOf(w);
    if (i >= 0) grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
    return p;
}

}  // namespace

class TestScreenParts : public QObject {
    Q_OBJECT
private slots:
    // With three columns the fill order is: Label and Across each take a whole row (span 3), Cells
    // starts a new row with one widget per column, a nullptr leaves its column empty, and Stretch
    // weights the row after the last one; so first and third share row 2 at columns 0 and 2, and
    // pair starts row 3 at column 0.
    void gridPanelFillsRowByRow() {
        QWidget host;
        TGridPanel g(&host, "pnlSample", 3);
        QLabel* caption = g.Label(QStringLiteral("Select Variables:"), "lblCaption");
        auto* list = g.Across(new QWidget(g.Panel));
        auto* first = MakeButton(g.Panel, QStringLiteral("A"), "btnA");
        auto* third = MakeButton(g.Panel, QStringLiteral("C"), "btnC");
        g.Cells({first, nullptr, third});
        auto* pair = new QPushButton(g.Panel);
        g.Cells({pair});
        auto* last = g.Across(new QWidget(g.Panel));
        g.Stretch();

        QCOMPARE(g.Panel->objectName(), QStringLiteral("pnlSample"));
        QCOMPARE(g.Panel->parentWidget(), &host);
        QCOMPARE(caption->objectName(), QStringLiteral("lblCaption"));
        QCOMPARE(third->objectName(), QStringLiteral("btnC"));
        const struct {
            QWidget* widget;
            Place place;
        } expected[] = {
            {caption, {0, 0, 1, 3}}, {list, {1, 0, 1, 3}}, {first, {2, 0, 1, 1}},
            {third, {2, 2, 1, 1}},   {pair, {3, 0, 1, 1}}, {last, {4, 0, 1, 3}},
        };
        // The widget's object name labels a failing check; the widgets without a name give an
        // empty label.
        for (const auto& e : expected) QVERIFY2(placeOf(g.Grid, e.widget) == e.place, qPrintable(e.widget->objectName()));
        QVERIFY(g.Grid->itemAtPosition(2, 1) == nullptr);  // the empty cell
        // Rows 0 to 4 are filled, so the stretch goes to row 5 and row 4 keeps the default of 0.
        QCOMPARE(g.Grid->rowStretch(5), 1);                 // the rest below the last row
        QCOMPARE(g.Grid->rowStretch(4), 0);
        QCOMPARE(g.Grid->contentsMargins(), QMargins());
    }

    // Nested fills a grid that already sits inside another layout: widgets it creates get the
    // owner passed in as parent, and the first label still spans all columns of row 0, two here.
    void nestedGridKeepsItsOwner() {
        QWidget owner;
        auto* outer = new QHBoxLayout(&owner);
        auto* grid = new QGridLayout;
        outer->addLayout(grid);
        TGridPanel g = TGridPanel::Nested(&owner, grid, 2);
        QLabel* caption = g.Label(QStringLiteral("Caption"));
        QCOMPARE(caption->parentWidget(), &owner);
        QVERIFY(placeOf(grid, caption) == (Place{0, 0, 1, 2}));
    }

    // FixedTop builds no splitter: the top panel's minimum and maximum heights are both the given
    // 150, the row inside it gets margins of 4, and the screen's vertical box holds the top and
    // then the results with stretch 1 and no spacing.
    void fixedTopSitsOverTheResults() {
        QWidget screen;
        TScreenFrame f = TScreenFrame::FixedTop(screen, 150, 4);
        // The results widget is created under ResultsParent before SetResults places it; in this
        // mode it lands directly in the screen's vertical layout.
        auto* results = new QWidget(f.ResultsParent());
        f.SetResults(results);
        QVERIFY(f.Splitter == nullptr);
        QCOMPARE(f.Top->objectName(), QStringLiteral("pnlTop"));
        QCOMPARE(f.Top->minimumHeight(), 150);
        QCOMPARE(f.Top->maximumHeight(), 150);
        QCOMPARE(f.Row->contentsMargins(), QMargins(4, 4, 4, 4));
        auto* root = qobject_cast<QVBoxLayout*>(screen.layout());
        QVERIFY(root);
        QCOMPARE(root->count(), 2);
        QCOMPARE(root->itemAt(0)->widget(), f.Top);
        QCOMPARE(root->itemAt(1)->widget(), results);
        QCOMPARE(root->stretch(1), 1);
        QCOMPARE(root->spacing(), 0);
    }

    // Each row gives the stretches passed to SetResults, which are then read back from the two
    // size policies; a top stretch of 0 is included.
    void splitFrameSharesTheHeight_data() {
        QTest::addColumn<int>("topStretch");
        QTest::addColumn<int>("resultsStretch");
        QTest::newRow("even") << 1 << 1;
        QTest::newRow("top three times") << 3 << 1;
        QTest::newRow("results only") << 0 << 1;
    }
    // In Split mode the splitter is vertical with the top at index 0 and the results at index 1,
    // and SplitTop puts a horizontal splitter inside the top as the first item of Row.
    void splitFrameSharesTheHeight() {
        QFETCH(int, topStretch);
        QFETCH(int, resultsStretch);
        QWidget screen;
        TScreenFrame f = TScreenFrame::Split(screen, "splitTop", 2);
        QSplitter* across = f.SplitTop("splitV");
        QWidget* results = nullptr;
        // AddReportPanel creates the panel and returns it through the reference, so results is set
        // before SetResults uses it.
        AddReportPanel(f.ResultsParent(), results, "pnlTopRight");
        f.SetResults(results, topStretch, resultsStretch);
        QVERIFY(f.Splitter);
        QCOMPARE(f.Splitter->objectName(), QStringLiteral("splitTop"));
        QCOMPARE(f.Splitter->orientation(), Qt::Vertical);
        QCOMPARE(f.Splitter->count(), 2);
        QCOMPARE(f.Splitter->widget(0), f.Top);
        QCOMPARE(f.Splitter->widget(1), results);
        QCOMPARE(results->objectName(), QStringLiteral("pnlTopRight"));
        QCOMPARE(f.Top->sizePolicy().verticalStretch(), topStretch);
        QCOMPARE(results->sizePolicy().verticalStretch(), resultsStretch);
        QCOMPARE(across->parentWidget(), f.Top);
        QCOMPARE(across->orientation(), Qt::Horizontal);
        QCOMPARE(f.Row->indexOf(across), 0);
    }
};

QTEST_MAIN(TestScreenParts)
#include "tst_screenparts.moc"
