// How the program asks the system for memory, in one place. Domain code holds its large buffers
// as LargeBuffer (or as plain vectors and strings it hands on) and says only what it is about to
// do with them; the routines here decide how the memory is mapped, advised and given back.
//
// - A LargeBuffer the program owns (a store's columns and per-record lists, data matrices, score
//   tables) is mapped apart from 2 MiB up, advised as huge pages, and handed back to the system
//   as soon as it is freed (LargeBlockAllocator): closing a data set frees its memory.
// - Everything else comes from the C library's heap, which keeps freed blocks of up to 256 MiB
//   for reuse (KeepFreedMemoryForReuse, set at start-up): working vectors rebuilt again and again
//   (chart series, sort keys, an import's text) then write into pages already mapped.
// - Room about to be filled whole (ReserveToWrite, BuffersToFill) is mapped before it is
//   written, from 8 MiB up by a few threads side by side: first touching fresh memory page by page
//   costs more than filling it; a result filled after some work (FillAfterWork) is mapped while
//   that work runs. Room that may be filled only in part (GrowToAppend) is advised as huge pages
//   and left to fault in as it is written.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/rtl/LargeBlockAllocator.h"
#include "platform/rtl/Prefault.h"

namespace korb {

template <class T>
using LargeBuffer = std::vector<T, LargeBlockAllocator<T>>;

namespace buffer_detail {

template <class B>
void grow(B& b, size_t n) {
    using T = typename B::value_type;
    if constexpr (std::is_same_v<B, LargeBuffer<T>>) ReserveLarge(b, n);
    else b.reserve(n);
}

template <class B>
WriteRange roomOf(B& b) {
    return {b.data() + b.size(), (b.capacity() - b.size()) * sizeof(typename B::value_type)};
}

}  // namespace buffer_detail

// Room for at least n values in a buffer (a vector or a string) about to be filled; the room
// past its values is mapped for writing.
template <class B>
void ReserveToWrite(B& b, size_t n) {
    buffer_detail::grow(b, n);
    const WriteRange room = buffer_detail::roomOf(b);
    PrefaultForWriting(room.p, room.bytes);
}

// Several buffers filled together (a table's columns, the lists beside them): each grows as
// asked, and MapForWriting maps the room they offer as one, shared out among a few threads.
class BuffersToFill {
public:
    // Room for at least n values in b; the room past its values is to be mapped.
    template <class B>
    void Reserve(B& b, size_t n) {
        buffer_detail::grow(b, n);
        room_.push_back(buffer_detail::roomOf(b));
    }
    // ResizeZeroed to n values; the added values are to be mapped when they took a new block.
    template <class T>
    void ResizeZeroed(LargeBuffer<T>& b, size_t n) {
        const size_t old = b.size();
        const bool moves = b.capacity() < n;
        korb::ResizeZeroed(b, n);
        if (moves && n > old) room_.push_back({b.data() + old, (n - old) * sizeof(T)});
    }
    // Maps the room gathered so far, before anything is written into it.
    void MapForWriting() {
        PrefaultForWriting(room_);
        room_.clear();
    }

private:
    std::vector<WriteRange> room_;
};

template <class B>
void ReserveToWrite(std::initializer_list<B*> buffers, size_t n) {
    BuffersToFill fill;
    for (B* b : buffers) fill.Reserve(*b, n);
    fill.MapForWriting();
}
template <class B>
void ReserveToWrite(std::span<B* const> buffers, size_t n) {
    BuffersToFill fill;
    for (B* b : buffers) fill.Reserve(*b, n);
    fill.MapForWriting();
}

// Room for at least n values in a buffer that is appended to and may not be filled to its end (a
// file written into memory): large room is advised as huge pages, not mapped ahead.
template <class B>
void GrowToAppend(B& b, size_t n) {
    buffer_detail::grow(b, n);
    if (b.capacity() * sizeof(typename B::value_type) >= kSharedPrefaultBytes)
        AdviseHugePages(b.data(), b.capacity() * sizeof(typename B::value_type));
}

// A fresh buffer that `fillers` threads are to fill once the caller has done some work on one
// core: its room is mapped meanwhile by threads of its own, each filler's part from its front, so
// that the pages not reached are spread over the buffer. Done (or the destructor) stops the
// mapping; pages not reached fault in as they are written.
class FillAfterWork {
public:
    FillAfterWork(void* p, size_t bytes, size_t fillers) : mapping_(p, bytes, fillers) {}
    void Done() { mapping_.Finish(); }

private:
    BackgroundPrefault mapping_;
};

// The heap's side of the policy above; called once at start-up. The heap serves threads from at
// most kHeapArenas arenas: each further arena reserves 64 MiB of address space for the little it
// holds (the large buffers are mapped apart), which under a limit of the address space would be
// taken from the data.
inline constexpr int kHeapArenas = 2;
inline void KeepFreedMemoryForReuse() {
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
    ::mallopt(M_ARENA_MAX, kHeapArenas);
}

}  // namespace korb
