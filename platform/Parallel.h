// Bands of a picture's rows (or any range of independent items) drawn by worker threads. Every band
// computes its own items from the same inputs, so the result never depends on the number of threads.
#pragma once
#include <cstdint>
#include <functional>

namespace Parallel {

// Threads the banded work uses: 0 as many as the machine has (at most 8), 1 all on the calling thread.
extern int32_t Threads;

// Threads resolved to a number.
int32_t ThreadCount();

// Runs work(from, to) over [0, count) in bands of at least minBand items and returns when every band
// is done. Small ranges, and calls made from inside a band, run on the calling thread. An exception of
// a band reaches the caller after all bands have ended.
void ForBands(int32_t count, int32_t minBand, const std::function<void(int32_t from, int32_t to)>& work);

}  // namespace Parallel
