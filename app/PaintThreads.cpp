#include "app/PaintThreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace korb {

namespace {

// Set when QThread::start reports that it could not make a thread. The pool does not tell its
// caller; the report comes through the message handler at once, on the thread that asked.
std::atomic<bool> gThreadNotMade{false};
QtMessageHandler gPreviousHandler = nullptr;

void watchThreadCreation(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QThread::start: Thread creation error"))) gThreadNotMade = true;
    if (gPreviousHandler) gPreviousHandler(type, context, message);
}

}  // namespace

bool KeepPaintThreadsStarted() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) return true;  // the run is ending: nothing paints any more
    pool->setExpiryTimeout(-1);  // an idle thread waits for the next paint instead of ending
    const int count = pool->maxThreadCount();
    // Each task holds its thread until all have started, so the pool makes one thread per task.
    // Shared: a task may still be leaving `release` when this function returns.
    auto started = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    gThreadNotMade = false;
    gPreviousHandler = qInstallMessageHandler(watchThreadCreation);
    int made = 0;
    while (made < count) {
        pool->start([started, release] {
            started->release();
            release->acquire();
        });
        if (gThreadNotMade) break;
        ++made;
    }
    qInstallMessageHandler(gPreviousHandler);
    started->acquire(made);  // the threads that were made all run their task
    release->release(made);
    return !gThreadNotMade;
}

}  // namespace korb
