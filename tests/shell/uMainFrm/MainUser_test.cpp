// The main window as a user drives it, offscreen, with every unit registered: a text file opened
// under the data-file filter is imported by what it is, and the status bar's filter and sort
// panels show their pictures as Filter, Sort and Remove Filter run and as windows are activated.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "MainFixture.h"
#include "app/Registrations.h"
#include "io/uImport.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uFilter.h"
#include "shell/uFldSort.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "Patience.h"

using namespace korb;

namespace {

// Runs `drive` on the next modal dialog of type T once it is up.
template <class T>
void whenShown(std::function<void(T&)> drive, int tries = 200) {
    QTimer::singleShot(10, [drive, tries] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) drive(*d);
        else if (tries > 0) whenShown<T>(drive, tries - 1);
    });
}

void clickButton(QWidget& dialog, const char* name) {
    auto* b = dialog.findChild<QPushButton*>(name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// A status panel as painted: how many pixels inside its frame are not its background, and
// whether its frame is drawn (the left edge differs from the background).
struct PanelPaint {
    int ink = 0;
    bool framed = false;
};
PanelPaint paintOf(QWidget* panel) {
    const QImage img = panel->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const QColor bg = panel->palette().color(panel->backgroundRole());
    auto differs = [&](int x, int y) {
        const QColor c = img.pixelColor(int(x * dpr), int(y * dpr));
        return std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                   std::abs(c.blue() - bg.blue()) > 60;
    };
    PanelPaint out;
    const QRect inside = static_cast<QLabel*>(panel)->contentsRect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) out.ink += differs(x, y);
    out.framed = differs(0, panel->height() / 2);
    return out;
}

}  // namespace

class MainUserTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> prompts;
    std::unique_ptr<MemorySettingsStore> settings;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> main;

    // A command chosen from the menu bar with the mouse.
    void chooseFromMenu(const char* menuName, const QString& itemText) {
        auto* menu = main->findChild<QMenu*>(menuName);
        QVERIFY2(menu, menuName);
        QMenuBar* bar = main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        KORB_TRY_VERIFY(menu->isVisible());
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == itemText) item = a;
        QVERIFY2(item && item->isEnabled(), qPrintable(itemText));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    TfrmKorbForm* openFromMenu(const QString& path, int filterIndex) {
        prompts->answerFile(path, filterIndex);
        const auto before = main->DataWindows().size();
        chooseFromMenu("mnuFile", "&Open");
        return main->DataWindows().size() == before + 1 ? main->DataWindows().last() : nullptr;
    }
    // A click on a data window's caption strip, as a user activates it.
    void clickInto(TfrmKorbForm* w) {
        // The offscreen platform gives the main window no focus back after a dialog closes; a
        // window manager would.
        main->activateWindow();
        KORB_TRY_COMPARE(QApplication::activeWindow(), main.get());
        QWidget* strip = w->findChild<QWidget*>("gradTitle");
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->rect().center());
        KORB_TRY_COMPARE(main->ActiveDataWindow(), w);
    }
    // Filter and sort panels as painted: whether each shows a picture.
    QPair<bool, bool> picturesShown() {
        const PanelPaint filter = paintOf(main->StatusPanel(2));
        const PanelPaint sort = paintOf(main->StatusPanel(3));
        [&] {
            QVERIFY(filter.framed);
            QVERIFY(sort.framed);
        }();
        // A picture inks a good part of the 16 by 16 square; an empty panel inks nothing.
        for (int ink : {filter.ink, sort.ink})
            if (ink != 0 && ink < 40) qWarning("a panel holds a stray mark of %d pixels", ink);
        return {filter.ink >= 40, sort.ink >= 40};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
    }
    void init() {
        prompts = std::make_shared<ScriptedPrompter>();
        setPrompter(prompts);
        settings = std::make_unique<MemorySettingsStore>();
        main = std::make_unique<TfrmMain>(settings.get());
        main->resize(1100, 800);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get(), korb::test::kPatienceMs));
    }
    void cleanup() {
        for (TfrmKorbForm* w : main->DataWindows()) w->SetModified(false);
        main.reset();
        setPrompter(nullptr);
    }

    // File > Open offers the data-file filter first; a CSV chosen under it goes through the
    // import preview as text and gives its records, not an empty window.
    void textFileUnderTheDataFileFilterIsImported() {
        const QString path = dir.filePath("line3.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Date,Lot,Temp\n2024-03-01,7,20.5\n2024-03-02,7,21.25\n2024-03-03,8,19.75\n");
        }
        bool previewShown = false;
        whenShown<TfrmImportData>([&](TfrmImportData& d) {
            previewShown = true;
            clickButton(d, "btnImport");
        });
        TfrmKorbForm* w = openFromMenu(path, 4);
        QCOMPARE(prompts->requests().front().file.filterIndex, 4);  // offered first
        QVERIFY(previewShown);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Imported from line3.csv"));
        TStatDataSet& ds = w->sdsMain();
        QCOMPARE(ds.RecordCount(), 3);
        for (const char* field : {"Date", "Lot", "Temp"}) QVERIFY2(ds.FindField(field), field);
        QVERIFY(ds.GotoRecordNumber(2));
        QCOMPARE(ds.FieldByName("Temp").AsFloat(), 21.25);
        QCOMPARE(ds.FieldByName("Lot").AsInteger(), 7);
        QCOMPARE(prompts->messages(), QStringList());
    }

    // Filter (from the data entry screen's button), Sort and Remove Filter (from the Data menu)
    // show at once in the status bar, and the panels follow the active window when the user
    // clicks from one window into another.
    void filterAndSortPicturesFollowTheActiveWindow() {
        const QString first = dir.filePath("first.kbf"), second = dir.filePath("second.kbf");
        test::writeSampleKbf(first, 5);
        test::writeSampleKbf(second, 4);
        TfrmKorbForm* a = openFromMenu(first, 4);
        TfrmKorbForm* b = openFromMenu(second, 4);
        QVERIFY(a && b);
        chooseFromMenu("mnuWindow", "&Tile Vertically");
        clickInto(a);
        QCOMPARE(picturesShown(), qMakePair(false, false));

        whenShown<TfrmDataFilterDlg>([](TfrmDataFilterDlg& d) {
            QTest::keyClicks(d.edFilter->lineEdit(), "A > 2");
            clickButton(d, "btnOk");
        });
        // From the data entry screen's own button, not the menu.
        QTest::mouseClick(a->findChild<QPushButton*>("btnDEFilter"), Qt::LeftButton);
        QCOMPARE(a->RecordCount(), 3);  // A is 0, 1.5, 3, 4.5, 6
        QCOMPARE(picturesShown(), qMakePair(true, false));

        whenShown<TfrmDataSort>([](TfrmDataSort& d) {
            QListWidget* fields = d.lbFields;
            QTest::mouseClick(fields->viewport(), Qt::LeftButton, {},
                              fields->visualItemRect(fields->findItems("B", Qt::MatchExactly).first()).center());
            clickButton(d, "btnOk");
        });
        chooseFromMenu("mnuData", "&Sort");
        QCOMPARE(a->sdsMain().IndexFieldNames(), std::string("B"));
        QCOMPARE(picturesShown(), qMakePair(true, true));

        // The other window has neither; back in the first, both show again.
        clickInto(b);
        QCOMPARE(picturesShown(), qMakePair(false, false));
        clickInto(a);
        QCOMPARE(picturesShown(), qMakePair(true, true));

        chooseFromMenu("mnuData", "Remove Filter");
        QCOMPARE(a->RecordCount(), 5);
        QCOMPARE(picturesShown(), qMakePair(false, true));
        QCOMPARE(prompts->messages(), QStringList());
    }
};

QTEST_MAIN(MainUserTest)
#include "MainUser_test.moc"
