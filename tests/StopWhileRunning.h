// A kernel asked to stop while it runs: run once to the end to learn how long it takes, then
// again on another thread with its stop requested a quarter of that time after it started. A run
// that did not stop (over before the request came, or past its last check when it came, on a busy
// machine) is tried again with the request sooner; the kernel must stop in one of the tries. The time from the request to the kernel's leaving is given for the record, not
// checked.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

#include "platform/rtl/Stop.h"

namespace korb::test {

struct StopWhileRunningOutcome {
    bool stopped = false;   // left by WorkStopped
    bool finished = false;  // ran to the end although asked to stop while it ran
    double wholeMs = 0;     // the run to the end
    double msToStop = 0;    // from the request to the kernel's leaving
};

inline StopWhileRunningOutcome StopWhileRunning(const std::function<void(std::stop_token)>& kernel) {
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    StopWhileRunningOutcome out;
    const Clock::time_point start = Clock::now();
    kernel({});
    out.wholeMs = Ms(Clock::now() - start).count();
    for (double delay = out.wholeMs / 4; delay > 0.01; delay /= 4) {
        std::stop_source source;
        Clock::time_point ended;
        bool stopped = false;
        std::thread worker([&] {
            try {
                kernel(source.get_token());
            } catch (const WorkStopped&) {
                stopped = true;
            }
            ended = Clock::now();
        });
        std::this_thread::sleep_for(Ms(delay));
        const Clock::time_point asked = Clock::now();
        source.request_stop();
        worker.join();
        // A run that did not stop proves nothing on its own: it may have passed its last check
        // before the request came (a busy machine); only a kernel that never stops fails.
        if (!stopped) {
            out.finished = true;
            continue;
        }
        out.stopped = true;
        out.finished = false;
        out.msToStop = Ms(ended - asked).count();
        break;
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
