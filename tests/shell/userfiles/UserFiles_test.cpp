// Files a user makes and opens from the real main window, with clicks and keys:
// - a chart of Univariate SPC saved as a picture from Customize Chart: the file's bytes are of
//   the format its name says (read by file(1), not by our own code), and a name without a
//   picture extension gets the chosen format's;
// - a window made by the XML import stays unmodified through what a user does that changes
//   nothing, and turns modified at the first change.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include "../gridmenu/GridSession.h"
#include "../newuser/NewUserFixture.h"
#include "app/Registrations.h"
#include "charts/uGrpProp.h"
#include "platform/kchart/ChartWidget.h"
#include "shell/uDataGrid.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uScreenRegistry.h"
#include "Patience.h"

using namespace korb;

namespace {

// What file(1) says a file holds, as a MIME type.
QString mimeOf(const QString& path) {
    QProcess p;
    p.start("file", {"--brief", "--mime-type", path});
    if (!p.waitForFinished(korb::test::kPatienceMs)) return "file(1) did not answer";
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Brings up the tab of `tabs` that holds `w` with a click on it.
void clickTabOf(QTabWidget* tabs, QWidget* w) {
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(w)) {
            QTabBar* bar = tabs->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return;
        }
}

}  // namespace

class UserFilesTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;

    void clickSideBar(int screen) {
        auto* general = session.main->SideBarGroups()->findChild<QListWidget*>("lstGeneral");
        QVERIFY(general);
        QTest::mouseClick(general->viewport(), Qt::LeftButton, {}, test::rowCentre(general, screen));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        RegisterUnits();
    }
    void init() { QVERIFY(session.start(QSize(1100, 760))); }
    void cleanup() { session.stop(); }

    // The name typed in the save dialog, the format chosen (Bitmap or Metafile), the file that
    // must appear and what it must hold.
    void chartPictureFormatFollowsItsName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("metafile");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("mime");
        QTest::newRow("png, Bitmap chosen") << "chart.png" << false << "chart.png" << "image/png";
        QTest::newRow("PNG in capitals") << "CHART.PNG" << false << "CHART.PNG" << "image/png";
        QTest::newRow("png, Metafile chosen") << "chart.png" << true << "chart.png" << "image/png";
        QTest::newRow("jpg") << "chart.jpg" << false << "chart.jpg" << "image/jpeg";
        QTest::newRow("jpeg") << "chart.jpeg" << true << "chart.jpeg" << "image/jpeg";
        QTest::newRow("bmp") << "chart.bmp" << false << "chart.bmp" << "image/bmp";
        QTest::newRow("svg, Bitmap chosen") << "chart.svg" << false << "chart.svg" << "image/svg+xml";
        QTest::newRow("no extension, Bitmap") << "chart" << false << "chart.bmp" << "image/bmp";
        QTest::newRow("no extension, Metafile") << "chart" << true << "chart.svg" << "image/svg+xml";
        QTest::newRow("another extension") << "chart.v2" << false << "chart.v2.bmp" << "image/bmp";
    }
    void chartPictureFormatFollowsItsName() {
        QFETCH(QString, typed);
        QFETCH(bool, metafile);
        QFETCH(QString, written);
        QFETCH(QString, mime);
        QTemporaryDir out;
        test::writeVariablesKbf(dir.filePath("chart.kbf"), 30);
        TfrmKorbForm* w = session.openFromMenu(dir.filePath("chart.kbf"));
        QVERIFY(w);
        clickSideBar(scrUnivariate);
        KORB_TRY_COMPARE(w->CurrentScreenIndex(), int(scrUnivariate));
        QWidget* screen = w->CurrentScreen();
        // An individuals chart of the first variable.
        auto* individuals = screen->findChild<QRadioButton*>("rbtnIndividual");
        auto* variable = screen->findChild<QComboBox*>("cbxCUVariables");
        QVERIFY(individuals && variable && variable->count() > 0);
        QTest::mouseClick(individuals, Qt::LeftButton, {}, QPoint(6, individuals->height() / 2));
        QVERIFY(individuals->isChecked());
        variable->setFocus();
        QTest::keyClick(variable, Qt::Key_Home);
        QCOMPARE(variable->currentIndex(), 0);
        QTest::mouseClick(screen->findChild<QPushButton*>("btnCUCreate"), Qt::LeftButton);
        KORB_TRY_VERIFY(screen->findChild<kchart::ChartWidget*>());
        auto* edit = screen->findChild<QToolButton*>("btnEdit");
        QVERIFY(edit);
        KORB_TRY_VERIFY(edit->isEnabled());

        bool exported = false;
        QVERIFY(test::whileModal("frmChartProperties", [&] { QTest::mouseClick(edit, Qt::LeftButton); }, [&](QWidget& w) {
            auto& d = static_cast<TfrmChartProperties&>(w);
            auto* toFile = d.findChild<QPushButton*>("btnExportFile");
            QVERIFY(toFile);
            clickTabOf(d.pctrlGraphOptions, toFile);
            KORB_TRY_VERIFY(toFile->isVisible());
            const char* format = metafile ? "Metafile" : "Bitmap";
            for (QRadioButton* r : d.findChild<QWidget*>("rgrpExportGraphicType")->findChildren<QRadioButton*>())
                if (r->text() == format) QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
            session.prompts->answerFile(out.filePath(typed));
            QTest::mouseClick(toFile, Qt::LeftButton);
            exported = true;  // the dialog then goes as Cancel leaves it
        }));
        QVERIFY(exported);
        QCOMPARE(session.prompts->messages(), QStringList());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(mimeOf(out.filePath(written)), mime);
    }

    // An XML document opened from File > Open: its window is unmodified after the import and
    // stays so while the user looks around (screens, cells, the comment box, the keys that move
    // through the records); the first value typed marks it modified.
    void xmlImportStaysUnmodifiedUntilAChange() {
        const QString path = dir.filePath("lab.xml");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray xml = "<?xml version=\"1.0\"?><DATA><KORBINET_XML SourceApp=\"Lab\"/>"
                             "<OPTIONS StartPage=\"1\"/>"
                             "<FIELD Name=\"Temp\" FieldType=\"float\"/><FIELD Name=\"Lot\" FieldType=\"int\"/>"
                             "<FIELD Name=\"Line\" FieldType=\"string\" Width=\"8\"/>";
            for (int r = 0; r < 12; ++r)
                xml += QString("<ROW Temp=\"%1\" Lot=\"%2\" Line=\"%3\"/>")
                           .arg(20 + 0.5 * r).arg(1 + r / 4).arg(r % 2 ? "east" : "west").toUtf8();
            xml += "</DATA>";
            QCOMPARE(f.write(xml), qint64(xml.size()));
        }
        TfrmKorbForm* w = session.openFromMenu(path, 5);
        QVERIFY(w);
        QCOMPARE(w->RecordCount(), 12);
        QCOMPARE(session.prompts->messages(), QStringList());
        QVERIFY2(!w->Modified(), "modified by the import");
        // Whatever the import left queued runs now: drained, not waited for a while.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY2(!w->Modified(), "modified after the import's queued work");

        // Looking around: other screens and back, cells clicked, moved through with the keys,
        // the comment box entered and left without typing.
        for (int s : {int(scrExploreStats), int(scrUnivariate), int(scrDataEntry)}) {
            clickSideBar(s);
            KORB_TRY_COMPARE(w->CurrentScreenIndex(), s);
            QVERIFY2(!w->Modified(), qPrintable(QString("modified by showing screen %1").arg(s)));
        }
        auto* grid = w->CurrentScreen()->findChild<TDataGrid*>("cxgrdMain");
        QVERIFY(grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, test::cellCentre(grid, 2, 1));
        for (int k = 0; k < 4; ++k) QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QVERIFY2(!w->Modified(), "modified by moving through the records");
        auto* memo = w->CurrentScreen()->findChild<QPlainTextEdit*>("memoComment");
        QVERIFY(memo);
        if (memo->isVisible()) {
            QTest::mouseClick(memo->viewport(), Qt::LeftButton);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, test::cellCentre(grid, 3, 1));
            QVERIFY2(!w->Modified(), "modified by entering and leaving the comment box");
        }

        // The first change: a value typed and posted by moving on.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, test::cellCentre(grid, 1, 1));
        QTest::keyClicks(grid, "99.5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Down);
        QTRY_VERIFY2(w->Modified(), "a typed value leaves the window unmodified");
    }
};

QTEST_MAIN(UserFilesTest)
#include "UserFiles_test.moc"
