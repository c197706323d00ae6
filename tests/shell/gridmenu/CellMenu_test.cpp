// A right mouse click anywhere on a data grid opens its menu: the rows menu on a cell (scrolling
// or record number) and on the row indicator, the columns menu on a column header; in the data
// entry grid and in the data window's preview grid alike. The clicks go through the window
// system layer, which is where a right press turns into a context-menu request.
#define QTEST_QPA_MOUSE_HANDLING
#include <QHeaderView>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolBox>

#include "app/Registrations.h"
#include "shell/gridmenu/GridSession.h"
#include "shell/newuser/NewUserFixture.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "Patience.h"

using namespace korb;

namespace {

const QStringList kRowItems = {"Delete Row(s)", "Hide Row(s)", "Select All"};
const QStringList kColumnItems = {"Sort", "Hide", "Watch"};

QPoint sectionCentre(QHeaderView* header, int section) {
    const int along = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    const QRect r = header->viewport()->rect();
    return header->orientation() == Qt::Horizontal ? QPoint(along, r.center().y())
                                                   : QPoint(r.center().x(), along);
}

}  // namespace

class CellMenuTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;

    TfrmKorbForm* openFromMenu(int rows) {
        const QString path = dir.filePath("cells.kbf");
        test::writeVariablesKbf(path, rows);
        return session.openFromMenu(path, 4);
    }

private slots:
    void initTestCase() { RegisterUnits(); }
    void init() { QVERIFY(session.start({1100, 800})); }
    void cleanup() { session.stop(); }

    void dataEntryGridMenus() {
        TfrmKorbForm* w = openFromMenu(24);
        QVERIFY(w);
        auto* grid = w->findChild<TDataGrid*>("cxgrdMain");
        QVERIFY(grid && grid->isVisible());
        QCOMPARE(grid->model()->rowCount(), 24);
        QTableView* frozen = grid->frozenView();

        struct Place {
            const char* what;
            QWidget* target;
            QPoint at;
            const char* menu;
            QStringList items;
            int column;  // the column the grid reports the popup for
        };
        const Place places[] = {
            {"a scrolling cell", grid->viewport(), test::cellCentre(grid, 3, 2), "pmenuDataGridRows", kRowItems, -1},
            {"a cell far right", grid->viewport(), test::cellCentre(grid, 5, 8), "pmenuDataGridRows", kRowItems, -1},
            {"a record number", frozen->viewport(), test::cellCentre(frozen, 3, 0), "pmenuDataGridRows", kRowItems, -1},
            {"the row indicator", grid->verticalHeader()->viewport(), sectionCentre(grid->verticalHeader(), 3),
             "pmenuDataGridRows", kRowItems, -1},
            {"a column header", grid->horizontalHeader()->viewport(), sectionCentre(grid->horizontalHeader(), 2),
             "pmenuDataGridColumns", kColumnItems, 2},
        };
        for (const Place& p : places) {
            QVERIFY2(p.target->rect().contains(p.at), p.what);
            const test::SeenPopup seen = test::popupAfter([&] { QTest::mouseClick(p.target, Qt::RightButton, {}, p.at); });
            QVERIFY2(seen.name == p.menu, qPrintable(QString("%1: menu \"%2\"").arg(p.what, seen.name)));
            QCOMPARE(seen.items, p.items);
            QCOMPARE(grid->popupColumn(), p.column);
        }
    }

    // The preview grid under another screen: a cell's menu works on that grid's selection.
    void previewGridCellMenuHidesTheSelectedRecord() {
        TfrmKorbForm* w = openFromMenu(24);
        QVERIFY(w);
        session.main->SideBarGroups()->setCurrentIndex(0);
        auto* general = session.main->SideBarGroups()->findChild<QListWidget*>("lstGeneral");
        QTest::mouseClick(general->viewport(), Qt::LeftButton, {}, test::rowCentre(general, scrExploreStats));
        QCOMPARE(w->CurrentScreenIndex(), int(scrExploreStats));
        if (!session.main->Action("actDataPreview")->isChecked()) session.main->Action("actDataPreview")->trigger();
        TDataGrid* preview = w->PreviewGrid();
        KORB_TRY_VERIFY(preview->isVisible() && preview->viewport()->height() > 100);
        QCOMPARE(preview->model()->rowCount(), 24);

        // The menu on a cell and on a record number, closed unused.
        for (auto [target, at] : {std::pair{preview->viewport(), test::cellCentre(preview, 1, 3)},
                                  std::pair{preview->frozenView()->viewport(), test::cellCentre(preview->frozenView(), 1, 0)}}) {
            const test::SeenPopup seen = test::popupAfter([&] { QTest::mouseClick(target, Qt::RightButton, {}, at); });
            QCOMPARE(seen.name, QString("pmenuDataGridRows"));
            QCOMPARE(seen.items, kRowItems);
        }
        QCOMPARE(preview->model()->rowCount(), 24);

        // Select the fifth record with a click, then hide it from its cell's menu.
        const QPoint cell = test::cellCentre(preview, 4, 2);
        QTest::mouseClick(preview->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(preview->selectionModel()->selectedRows().size(), 1);
        const test::SeenPopup seen = test::popupAfter([&] { QTest::mouseClick(preview->viewport(), Qt::RightButton, {}, cell); },
                                          "Hide Row(s)");
        QCOMPARE(seen.name, QString("pmenuDataGridRows"));
        QCOMPARE(session.prompts->messages().filter("hidden").join('|'), QString("1 row hidden."));
        QCOMPARE(preview->model()->rowCount(), 23);
        QStringList shown;
        for (int r = 0; r < 6; ++r) shown << preview->model()->index(r, 0).data().toString();
        QCOMPARE(shown, QStringList({"1", "2", "3", "4", "6", "7"}));
    }
};

QTEST_MAIN(CellMenuTest)
#include "CellMenu_test.moc"
