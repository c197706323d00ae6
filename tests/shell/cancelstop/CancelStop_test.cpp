// Cancel stops the work: offscreen in the real main window, a data file of 125,000 records and
// 64 variables (made here, opened from the File menu). Calculate on the exploratory statistics
// screen is clicked and the processing dialog's Cancel clicked while the statistics are computed
// on their worker, ten times over. After each round the worker has ended (the process runs no
// more threads than before the first) and its copy of the data is gone (the heap and the large
// blocks in use are back near where they started); after the ten rounds the resident size has not
// grown by half a copy. Each round's worker must leave at a stop point after the Cancel click
// (by WorkStopped): a kernel that ignores the stop token runs on to its end and throws none.
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "MainWindowSession.h"
#include "Patience.h"
#include "core/StatData.h"
#include "platform/rtl/LargeBuffer.h"
#include "platform/ui/BusyGuard.h"
#include "shell/ProcessingWatch.h"
#include "shell/uCancel.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "univariate/uExpStat.h"
#include "univariate/uScreenParts.h"

namespace korb {

namespace {

constexpr int kRecords = 125000;
constexpr int kVariables = 64;
constexpr int kRounds = 10;
// One copy of the data on a worker: the matrix alone is 64 MB.
constexpr size_t kCopyBytes = size_t(kRecords) * kVariables * sizeof(double);

QByteArray threadName(const QString& taskDir) {
    QFile f(taskDir + "/comm");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The threads the program starts for its work (workers and their helpers, which keep the
// process's name), not those Qt and the system libraries start and name for themselves.
int threadCount() {
    const QByteArray own = threadName("/proc/self");
    int n = 0;
    const QDir tasks("/proc/self/task");
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (threadName(tasks.filePath(t)) == own) ++n;
    return n;
}

// Every thread's name, for a failure's message.
QByteArray threadNames() {
    QByteArray names;
    const QDir tasks("/proc/self/task");
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names += threadName(tasks.filePath(t)) + ",";
    return names;
}

// The bytes the process holds for data: the C library's heap in use (0 under a sanitizer's
// allocator, which the C library does not see) and the large blocks mapped on their own.
size_t memoryInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + LargeBlocksInUse().Live;
}

size_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(::sysconf(_SC_PAGESIZE));
}

double mb(size_t bytes) { return double(bytes) / (1 << 20); }
double mbChange(size_t now, size_t before) { return (double(now) - double(before)) / (1 << 20); }

}  // namespace

class CancelStopTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    int threadsAtStart = 0;
    size_t memoryAtStart = 0, residentAtStart = 0;

    QProgressBar* progressBar() const { return session.main->findChild<QProgressBar*>("pbarStatus"); }

    void showScreen(int index) {
        session.main->findChild<QAction*>(QString("dxlViewScreens%1").arg(index))->trigger();
        QCoreApplication::processEvents();
    }

    // Clicks `button` and, once the progress shown has reached `from` per cent (below `to`: the
    // part of the command that runs on the worker) and the window has repainted, the dialog's
    // Cancel. The command has returned when this does.
    test::TProcessingWatch clickAndCancel(QPushButton* button, int from, int to) {
        test::TProcessingWatch watch;
        watch.run(
            window->CurrentScreen(), [&] { QTest::mouseClick(button, Qt::LeftButton); },
            [&](TfrmProcessing*) {
                const int shown = progressBar()->value();
                return progressBar()->isVisible() && shown >= from && shown < to;
            },
            false);
        return watch;
    }

    // After a cancelled round: the dialog is gone, nothing is busy, the worker has ended and its
    // copy of the data is freed.
    void checkStopped(const test::TProcessingWatch& watch, int round) {
        const QByteArray where = QByteArray("round ") + QByteArray::number(round);
        QVERIFY2(watch.dialogSeen && watch.cancelled, where);
        QVERIFY2(watch.stoppedAtAStopPoint(), where + " the worker left at a stop point after the cancel");
        QVERIFY2(!test::ShownProcessingDialog(), where);
        QVERIFY2(!BusyGuard::isBusy(), where);
        // The worker is joined before Calculate returns; the short-lived threads that map fresh
        // buffers ahead of their filling may still be finishing on a busy machine, so they get a
        // moment (the bound only reports a hang). A worker left running holds its copy, which the memory check below sees.
        QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsAtStart,
                                  where + " threads " + QByteArray::number(threadCount()) + " at start " +
                                      QByteArray::number(threadsAtStart) + ": " + threadNames(),
                                  test::kPatienceMs);
        const size_t inUse = memoryInUse();
        QVERIFY2(inUse < memoryAtStart + kCopyBytes / 8,
                 where + " memory in use " + QByteArray::number(mbChange(inUse, memoryAtStart)) + " MB more than at start");
        QVERIFY(session.prompts->messages().isEmpty());
    }

private slots:
    void initTestCase() {
        KeepFreedMemoryForReuse();  // the heap as the program sets it at start-up
        QVERIFY(dir.isValid());
        {
            std::mt19937_64 rng(5);
            std::normal_distribution<double> z;
            TKorbDocument doc;
            TStatDataSet& ds = doc.DataSet;
            ds.Close();
            TStatDSData& st = *ds.DataStore();
            for (int c = 0; c < kVariables; ++c) st.AddField("V" + std::to_string(c + 1), "", ftFloat, 8, 3, "");
            for (int32_t r = 0; r < kRecords; ++r) {
                st.AppendBlankRecord(r);
                const double common = z(rng);
                for (int32_t c = 0; c < kVariables; ++c)
                    st.GetColumn(c)->SetFloat(r, std::round(1000 * (10 + c + 0.5 * common + z(rng))) / 1000);
            }
            ds.Open();
            doc.SaveToFile(dir.filePath("large.kbf").toStdString());
        }
        RegisterExplorationScreens();
        QVERIFY(session.start(QSize(1100, 850)));
        window = session.openFromMenu(dir.filePath("large.kbf"));
        QVERIFY(window);
        QCOMPARE(window->sdsMain().RecordCount(), kRecords);
    }

    // Ten rounds of Calculate and Cancel while the statistics are computed: the worker ends
    // before the dialog goes and frees its copy before the next round starts.
    void exploratoryStatisticsTenTimes() {
        showScreen(scrExploreStats);
        auto* screen = qobject_cast<TfrmExploreStats*>(window->CurrentScreen());
        QVERIFY(screen);
        QCOMPARE(int(screen->ListedVariables().size()), kVariables);
        auto* calculate = screen->findChild<QPushButton*>("btnCalculate");
        QVERIFY(calculate);

        // Run to the end first: the results shown, and the heap grown to what a run takes.
        QTest::mouseClick(calculate, Qt::LeftButton);
        const TExpStats* shown = screen->Results();
        QVERIFY(shown);
        QCOMPARE(shown->Groups.front().Count(0, 0), int64_t(kRecords));

        threadsAtStart = threadCount();
        memoryAtStart = memoryInUse();
        residentAtStart = residentBytes();
        for (int round = 1; round <= kRounds; ++round) {
            // The statistics run on the worker from 40 per cent on; 41 is shown once its
            // estimate is in, while the whole is computed.
            const test::TProcessingWatch watch = clickAndCancel(calculate, 41, 100);
            checkStopped(watch, round);
            if (QTest::currentTestFailed()) return;
            QCOMPARE(screen->Results(), shown);
        }
        // Under a sanitizer's allocator (which the C library does not see) freed blocks wait in
        // its own quarantine: the resident size is not a measure there.
        const bool heapCounted = mallinfo2().uordblks > 0;
        const size_t resident = residentBytes();
        QVERIFY2(!heapCounted || resident < residentAtStart + kCopyBytes / 2,
                 qPrintable(QString("resident %1 MB before the rounds, %2 MB after").arg(mb(residentAtStart)).arg(mb(resident))));
        qInfo("after %d rounds: memory in use %+.1f MB, resident %.1f MB -> %.1f MB", kRounds,
              mbChange(memoryInUse(), memoryAtStart), mb(residentAtStart), mb(resident));
    }

    void cleanupTestCase() {
        window = nullptr;
        session.stop();
    }
};

}  // namespace korb

QTEST_MAIN(korb::CancelStopTest)
#include "CancelStop_test.moc"
