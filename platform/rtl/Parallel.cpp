#include "platform/rtl/Parallel.h"

#include <sched.h>

#include <algorithm>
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
    const size_t cores = UsableCores();
    const size_t parts = std::max<size_t>(1, std::min({cores, size_t(maxParts), count / std::max<size_t>(1, minPerPart)}));
    if (parts <= 1) {
        if (count > 0) work(0, count);
        return;
    }
    const size_t per = (count + parts - 1) / parts;
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    size_t from = per;
    try {
        for (; from < count; from += per) helpers.emplace_back(work, from, std::min(count, from + per));
    } catch (const std::system_error&) {
        if (from < count) work(from, count);  // no thread to be had: the rest here
    }
    work(0, per);
    for (std::thread& t : helpers) t.join();
}

}  // namespace korb
