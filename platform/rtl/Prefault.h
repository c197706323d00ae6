// Mapping fresh memory ahead of filling it. A buffer of a million values touched for the first
// time takes one page fault per 4 KiB page; on virtual machines each fault costs tens of
// microseconds, more than filling the page. PrefaultForWriting asks the kernel to map the
// pages of a buffer about to be written in one call, the whole 2 MiB stretches within it as huge
// pages where the system gives them. Advice only: where the kernel cannot, the pages fault in as
// before. The rest of the program reaches these through the buffer routines of LargeBuffer.h,
// which decide when memory is mapped ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace korb {

// Buffers below this many bytes are left to fault in: the call costs more than it saves.
inline constexpr size_t kPrefaultMinBytes = size_t(256) << 10;
// Buffers from this size on are mapped by a few threads at once.
inline constexpr size_t kSharedPrefaultBytes = size_t(8) << 20;

// Asks for huge pages on the whole 2 MiB stretches within [p, p + bytes). Advice only.
void AdviseHugePages(void* p, size_t bytes);

// Maps the whole pages within [p, p + bytes) for writing. The bytes keep their values. Memory the
// system has not handed out for a while costs far more to map than memory it took back lately;
// a large buffer is therefore mapped by a few threads at once, each taking its own huge pages.
void PrefaultForWriting(void* p, size_t bytes);

// A stretch of memory about to be written.
struct WriteRange {
    void* p = nullptr;
    size_t bytes = 0;
};

// Maps several buffers about to be written as one: a table's columns of a few megabytes each are
// shared out among the threads together, where one by one each would be mapped by one thread.
void PrefaultForWriting(std::span<const WriteRange> ranges);

// Maps a buffer for writing on threads of its own, huge page by huge page, while the caller works
// out what goes into it on one core. The buffer is taken as `parts` equal parts, mapped side by
// side from their fronts, so that the pages left over are spread over the buffer instead of all
// lying at its end. Finish (or the destructor) stops the mapping at the next page and
// waits: pages not reached by then fault in as they are written. Nothing is started for a buffer
// below kSharedPrefaultBytes or where the process has a single core.
class BackgroundPrefault {
public:
    BackgroundPrefault(void* p, size_t bytes, size_t parts = 1);
    ~BackgroundPrefault();
    BackgroundPrefault(const BackgroundPrefault&) = delete;
    BackgroundPrefault& operator=(const BackgroundPrefault&) = delete;
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace korb
