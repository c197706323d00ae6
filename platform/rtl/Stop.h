// Stopping long work. A computation that may be cancelled takes a std::stop_token (the
// processing dialog's run hands one out, and its Cancel requests the stop) and calls StopPoint
// often enough to leave within a few milliseconds of the request, wherever it is: on the
// window's thread, on a worker or on one of the helper threads a worker starts. StopPoint leaves
// by throwing WorkStopped, which the runner that asked for the stop catches; every buffer of the
// computation is freed on the way out. A default-constructed token never asks to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>

namespace korb {

// Not a std::exception: no handler meant for failures takes a requested stop for one.
struct WorkStopped {};

// How many times work has left by WorkStopped in this process, on any thread: a cancel's test
// tells by it that the work stopped at a stop point and did not run on to its end.
inline std::atomic<int64_t> gWorkStopsThrown{0};

// Called, when set, at every StopPoint before it asks: a test counts the checks of a run and
// requests the stop at a chosen one, so work is stopped while it runs at the same place on every
// machine. Never set by the program.
using StopPointProbe = void (*)();
inline std::atomic<StopPointProbe> gStopPointProbe{nullptr};

// Kept out of line and cold: the loops that ask keep their code as it is without the check.
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowWorkStopped() {
    gWorkStopsThrown.fetch_add(1, std::memory_order_relaxed);
    throw WorkStopped{};
}

inline void StopPoint(const std::stop_token& stop) {
    if (const StopPointProbe probe = gStopPointProbe.load(std::memory_order_relaxed)) [[unlikely]]
        probe();
    if (stop.stop_requested()) [[unlikely]]
        ThrowWorkStopped();
}

}  // namespace korb
