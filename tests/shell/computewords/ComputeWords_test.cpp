// Long work behind the processing dialog, failing for want of memory, says what it was computing:
// offscreen in the real main window with a small data file opened from the File menu and the
// exploratory statistics screen chosen from the View menu. The work runs on the screen (or a
// control on it) on a worker or on the GUI thread; the error box reads "Not enough memory to
// compute <the screen's caption>.", and work outside any screen keeps the words around it.
#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <new>
#include <stop_token>

#include "MainWindowSession.h"
#include "core/StatData.h"
#include "platform/ui/Guarded.h"
#include "shell/uCancel.h"
#include "shell/uCancel_Dialog.h"
#include "shell/uFormMan.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "univariate/uScreenParts.h"

namespace korb {

class ComputeWordsTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        {
            TKorbDocument doc;
            TStatDataSet& ds = doc.DataSet;
            ds.Close();
            TStatDSData& st = *ds.DataStore();
            st.AddField("V1", "", ftFloat, 8, 3, "");
            for (int32_t r = 0; r < 5; ++r) {
                st.AppendBlankRecord(r);
                st.GetColumn(0)->SetFloat(r, r + 0.5);
            }
            ds.Open();
            doc.SaveToFile(dir.filePath("small.kbf").toStdString());
        }
        RegisterExplorationScreens();
        QVERIFY(session.start(QSize(1000, 760)));
        window = session.openFromMenu(dir.filePath("small.kbf"));
        QVERIFY(window);
        session.main->findChild<QAction*>("dxlViewScreens1")->trigger();
        QCoreApplication::processEvents();
        QVERIFY(window->CurrentScreen());
    }

    void failedWorkNamesTheScreen_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("shown");
        const QString screen = "Not enough memory to compute Exploratory Statistics.";
        QTest::newRow("on a worker, for the screen") << 0 << screen;
        QTest::newRow("on the GUI thread, for a button on the screen") << 1 << screen;
        QTest::newRow("for the data window, outside any screen") << 2 << "Not enough memory to complete the command.";
        QTest::newRow("outside any screen, within an open") << 3 << "Not enough memory to open \"small.kbf\".";
        QTest::newRow("a run already ended names nothing") << 4 << "Not enough memory to complete the command.";
    }
    void failedWorkNamesTheScreen() {
        QFETCH(int, shape);
        QFETCH(QString, shown);
        QWidget* screen = window->CurrentScreen();
        auto* button = screen->findChild<QPushButton*>();
        QVERIFY(button);
        session.prompts->clear();
        guarded([&] {
            switch (shape) {
                case 0: {
                    TProcessingRun run(screen);
                    TWorkEstimate estimate;
                    RunOnWorker(run, [](std::stop_token) { throw std::bad_alloc(); }, estimate, 0, 1);
                    break;
                }
                case 1: {
                    TProcessingRun run(button);
                    throw std::bad_alloc();
                }
                case 2: {
                    TProcessingRun run(window);
                    throw std::bad_alloc();
                }
                case 3: {
                    const Doing doing("open \"small.kbf\"");
                    TProcessingRun run(window);
                    throw std::bad_alloc();
                }
                default:
                    { TProcessingRun run(screen); }
                    throw std::bad_alloc();
            }
        });
        QCOMPARE(session.prompts->messages(), QStringList{shown});
    }

    void cleanupTestCase() { session.stop(); }
};

}  // namespace korb

QTEST_MAIN(korb::ComputeWordsTest)
#include "ComputeWords_test.moc"
