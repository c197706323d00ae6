// The raster engine's threads made at start-up and kept: a large paint, which Qt splits over its
// thread pool, finishes where no new thread can be made; and a start-up that cannot make them
// says so instead of waiting. Each case runs in a process of its own (tests/app/CMakeLists.txt):
// the address-space limit it sets stays with the process. A paint that waited for good would be
// ended by ctest's timeout and reported as a failure.
#include "app/PaintThreads.h"
#include "platform/rtl/LargeBuffer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QThreadPool>
#include <QVector>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <string>
#include <system_error>
#include <thread>

using namespace korb;

namespace {

// The process's address space in bytes (VmSize).
rlim_t addressSpace() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            rlim_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Limits the address space to what the process holds now and `headroom` bytes more.
bool setAddressSpaceLimit(rlim_t headroom) {
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0) return false;
    r.rlim_cur = addressSpace() + headroom;
    return setrlimit(RLIMIT_AS, &r) == 0;
}

void limitAddressSpace(rlim_t headroom) { ASSERT_TRUE(setAddressSpaceLimit(headroom)); }

// Lifts the limit again (as far as the hard limit, which a process may always do).
void liftAddressSpaceLimit() {
    rlimit r{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &r), 0);
    r.rlim_cur = r.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &r), 0);
}

bool threadCanBeMade() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Hundreds of thick antialiased lines over a large picture: fills of far more spans than the
// raster engine paints on one thread.
void paintLines(QImage& image) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 3));
    QVector<QLineF> lines;
    for (int i = 0; i < 400; ++i)
        lines << QLineF(0, 5 * i, image.width(), image.height() - 5 * i) << QLineF(5 * i, 0, image.width() - 5 * i, image.height());
    p.drawLines(lines);
    p.setBrush(QColor(200, 40, 40, 128));
    p.drawEllipse(image.rect().adjusted(100, 100, -100, -100));
}

}  // namespace

TEST(PaintThreads, KeptThreadsFinishALargePaintWhereNoThreadCanBeMade) {
    ASSERT_TRUE(KeepPaintThreadsStarted());
    QImage image(2000, 2000, QImage::Format_ARGB32_Premultiplied);
    QImage expected(image.size(), image.format());
    // The first large paint of the run comes under the limit: the pool's threads must be there.
    limitAddressSpace(2 << 20);
    ASSERT_FALSE(threadCanBeMade()) << "the limit leaves room for a thread's stack";
    paintLines(image);
    liftAddressSpaceLimit();
    ASSERT_TRUE(threadCanBeMade());
    paintLines(expected);
    EXPECT_TRUE(image == expected);
    EXPECT_NE(image.pixel(1000, 1000), QColor(Qt::white).rgba());
}

TEST(PaintThreads, NoRoomForTheThreadsIsReportedAtOnce) {
    limitAddressSpace(2 << 20);
    ASSERT_FALSE(threadCanBeMade());
    EXPECT_FALSE(KeepPaintThreadsStarted());
}

// Under limits with room for every thread's stack, the one heap arena the threads add, and the
// double reservation that arena briefly maps while it is made: the threads are made at every
// start. Were a stack mapped while the arena's reservation is double, a start would fail where the
// limit leaves room for the double reservation beside the stacks made so far but not beside one
// more: so each limit leaves that room beside k stacks, k from one to all. Each start is a process
// of its own, from the heap as the program sets it at start-up.
TEST(PaintThreads, RoomForTheThreadsAndOneArenaIsEnoughAtEveryStart) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
    size_t stackSize = 0;
    ASSERT_EQ(pthread_attr_getstacksize(&attr, &stackSize), 0);
    pthread_attr_destroy(&attr);
    const rlim_t threads = QThreadPool::globalInstance()->maxThreadCount();
    const rlim_t stack = stackSize + 4096, arena = 64 << 20;  // a stack is mapped with its guard page
    // Beside the stacks and the arena, 4 MB for the threads' own small needs: less than a stack.
    const rlim_t spare = 4 << 20, all = threads * stack + arena + spare;
    for (rlim_t k = 1; k <= threads; ++k) {
        const rlim_t headroom = std::max(all, k * stack + 2 * arena + spare);
        for (int start = 0; start < 40; ++start) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                KeepFreedMemoryForReuse();
                if (!setAddressSpaceLimit(headroom)) _exit(2);
                _exit(KeepPaintThreadsStarted() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            ASSERT_EQ(WEXITSTATUS(status), 0) << "start " << start << " with room for the double reservation beside "
                                              << k << " of " << threads << " stacks did not make them all";
        }
    }
}
