// The hourglass: an RAII guard that shows the wait cursor while long work runs. Code that must
// not re-enter itself asks BusyGuard::isBusy(), never the cursor shape.
#pragma once

namespace korb {

// How often a command or close asked under running work tries again, in milliseconds.
inline constexpr int kBusyRetryMs = 100;

class BusyGuard {
public:
    BusyGuard();
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    // Ends this guard's busy state before the guard goes out of scope.
    void release();

    static bool isBusy() { return depth_ > 0; }
    static int depth() { return depth_; }

private:
    bool active_ = true;
    static inline int depth_ = 0;
};

}  // namespace korb
