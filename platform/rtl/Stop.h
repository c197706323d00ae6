// Stopping long work. A computation that may be cancelled takes a std::stop_token (the
// processing dialog's run hands one out, and its Cancel requests the stop) and calls StopPoint
// often enough to leave within a few milliseconds of the request, wherever it is: on the
// window's thread, on a worker or on one of the helper threads a worker starts. StopPoint leaves
// by throwing WorkStopped, which the runner that asked for the stop catches; every buffer of the
// computation is freed on the way out. A default-constructed token never asks to stop.
#pragma once

#include <stop_token>

namespace korb {

// Not a std::exception: no handler meant for failures takes a requested stop for one.
struct WorkStopped {};

// Kept out of line and cold: the loops that ask keep their code as it is without the check.
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowWorkStopped() { throw WorkStopped{}; }

inline void StopPoint(const std::stop_token& stop) {
    if (stop.stop_requested()) [[unlikely]]
        ThrowWorkStopped();
}

}  // namespace korb
