// The threads that Qt's raster engine paints on. A large paint (a long polyline, a big fill) is
// split over the global thread pool and the painting thread waits for every part. A pool thread
// that cannot be made (no address space left for its stack under a limit) never runs its part:
// the paint would wait for good, and so would the pool at the end of the run. So the program makes
// every thread the pool may run once, at start-up before it takes any other memory, and keeps
// them for the whole run: a later paint only hands its parts to threads that exist, and the pool
// makes no thread after start-up.
#pragma once

namespace korb {

// Makes the global pool's threads (as many as its maxThreadCount) and keeps them for the run.
// Returns false when one could not be made: the pool then holds a thread that never runs, so the
// caller must not paint nor wait for the pool (the program ends at once, saying why).
bool KeepPaintThreadsStarted();

}  // namespace korb
