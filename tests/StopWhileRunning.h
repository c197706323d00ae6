// A kernel asked to stop while it runs, at the same place on every machine: run once to the end
// with its stop points counted, then again with the stop requested at the middle one of them (the
// request is made by the stop point itself, just before it asks). The kernel must leave by
// WorkStopped, and it must not run to its end. Nothing is timed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "platform/rtl/Stop.h"

namespace korb::test {

struct StopWhileRunningOutcome {
    int64_t checks = 0;     // the stop points of the run to the end
    int64_t askedAt = 0;    // the stop point (1-based) at which the stop was requested
    bool stopped = false;   // left by WorkStopped
    bool finished = false;  // ran to the end although asked to stop while it ran
};

namespace stopwhilerunning {
inline std::atomic<int64_t> checks{0};
inline std::atomic<int64_t> stopAt{0};  // 0: only count
inline std::stop_source* source = nullptr;
inline void probe() {
    const int64_t n = checks.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n == stopAt.load(std::memory_order_relaxed)) source->request_stop();
}
// Sets the probe for its lifetime.
struct Probe {
    explicit Probe(std::stop_source* s, int64_t at) {
        checks = 0;
        stopAt = at;
        source = s;
        gStopPointProbe = &probe;
    }
    ~Probe() {
        gStopPointProbe = nullptr;
        source = nullptr;
    }
};
}  // namespace stopwhilerunning

inline StopWhileRunningOutcome StopWhileRunning(const std::function<void(std::stop_token)>& kernel) {
    StopWhileRunningOutcome out;
    {
        const stopwhilerunning::Probe counting(nullptr, 0);
        kernel({});
        out.checks = stopwhilerunning::checks;
    }
    // The first stop point may be the one at the kernel's entry: the request comes after it.
    if (out.checks < 2) return out;
    out.askedAt = out.checks / 2 + 1;
    std::stop_source source;
    const stopwhilerunning::Probe asking(&source, out.askedAt);
    try {
        kernel(source.get_token());
        out.finished = true;
    } catch (const WorkStopped&) {
        out.stopped = true;
    }
    return out;
}

// A token whose stop is requested already.
inline std::stop_token StoppedToken() {
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

}  // namespace korb::test
