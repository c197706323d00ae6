// Work shared among a few threads: a range cut into contiguous parts, one thread each, or into
// chunks that the threads take in turn.
#pragma once

#include <cstddef>
#include <functional>

namespace korb {

// The cores this process may run on (all the machine's, unless it was limited to some).
unsigned UsableCores();

// Cuts [0, count) into at most maxParts contiguous parts of at least minPerPart items (no more
// parts than the process has cores) and runs work(from, to) on each, a thread each, the calling
// thread among them; returns when all are done. Where no thread can be had, the threads started
// take the parts left. What the work throws on any thread is raised here once every thread has
// stopped (the first one, when several throw); the parts not yet begun are then left undone.
void RunInParts(size_t count, size_t minPerPart, unsigned maxParts,
                const std::function<void(size_t from, size_t to)>& work);

// Cuts [0, count) into chunks of `chunk` items (the last may be shorter), which up to maxThreads
// threads (the calling thread among them, no more than the process has cores) take in order, each
// its next as it finishes one, so that a thread the machine runs slower takes fewer; runs
// work(from, to) on each and returns when all are done. Where no thread can be had, the threads
// started share the chunks. What the work throws on any thread is raised here once every thread has
// stopped (the first one, when several throw); the chunks not yet taken are then left undone.
void RunInChunks(size_t count, size_t chunk, unsigned maxThreads,
                 const std::function<void(size_t from, size_t to)>& work);

}  // namespace korb
