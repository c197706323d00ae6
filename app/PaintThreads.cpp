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
    // One thread at a time: the next is made only once the last runs its task. A new thread's
    // first allocation may give it a heap arena of its own, whose reservation briefly maps twice
    // its size; a stack mapped in that moment would need room the process holds only for a
    // while, and under a limit the thread would not be made at one start and would at another.
    int made = 0;
    while (made < count) {
        pool->start([started, release] {
            started->release();
            release->acquire();
        });
        if (gThreadNotMade) break;
        started->acquire();
        ++made;
    }
    qInstallMessageHandler(gPreviousHandler);
    release->release(made);
    return !gThreadNotMade;
}

}  // namespace korb
