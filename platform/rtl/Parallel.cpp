#include "platform/rtl/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace korb {

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunInParts(size_t count, size_t minPerPart, unsigned maxParts,
                const std::function<void(size_t, size_t)>& work) {
    const size_t parts = std::max<size_t>(
        1, std::min({size_t(UsableCores()), size_t(maxParts), count / std::max<size_t>(1, minPerPart)}));
    // As many chunks as threads: each thread takes one, unless one of them could not be started.
    RunInChunks(count, (count + parts - 1) / parts, unsigned(parts), work);
}

void RunInChunks(size_t count, size_t chunk, unsigned maxThreads,
                 const std::function<void(size_t, size_t)>& work) {
    chunk = std::max<size_t>(1, chunk);
    const size_t chunks = count / chunk + (count % chunk != 0);
    const size_t threads = std::max<size_t>(1, std::min({size_t(UsableCores()), size_t(maxThreads), chunks}));
    std::atomic<size_t> next{0};
    // The first exception any thread meets is kept and raised on the calling thread once every
    // thread has stopped; the chunks not yet taken are then left undone.
    std::mutex failedLock;
    std::exception_ptr failed;
    auto take = [&] {
        try {
            for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < chunks;
                 k = next.fetch_add(1, std::memory_order_relaxed))
                work(k * chunk, std::min(count, (k + 1) * chunk));
        } catch (...) {
            next.store(chunks, std::memory_order_relaxed);
            const std::lock_guard<std::mutex> hold(failedLock);
            if (!failed) failed = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(threads - 1);
        while (helpers.size() + 1 < threads) helpers.emplace_back(take);
    } catch (const std::exception&) {
        // No more threads to be had (the system's refusal, or no memory for a thread's state):
        // those started share the chunks, and are joined below whatever happened.
    }
    take();
    for (std::thread& t : helpers) t.join();
    if (failed) std::rethrow_exception(failed);
}

}  // namespace korb
