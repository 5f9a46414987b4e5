// Clocks: the 32-bit millisecond count (wrapping after about 49.7 days),
// the high-resolution counter, and a replaceable source for tests.
#pragma once

#include <cstdint>
#include <functional>

// Milliseconds since an arbitrary start, as a 32-bit count that wraps.
uint32_t timeGetTime();
// Counts per second of the high-resolution counter; False when there is none.
bool QueryPerformanceFrequency(int64_t &frequency);
bool QueryPerformanceCounter(int64_t &count);
// Blocks the calling thread.
void Sleep(uint32_t milliseconds);

// Tests replace the sources; an empty function restores the real one.
// The performance source returns the count, or a negative value for "none".
void SetMillisecondSource(std::function<uint32_t()> source);
void SetPerformanceSource(std::function<int64_t()> counter, int64_t frequency);
void ResetClockSources();
