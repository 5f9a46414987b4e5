#include "Clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {
std::mutex gMutex;
std::function<uint32_t()> gMs;
std::function<int64_t()> gPerf;
int64_t gPerfFrequency = 0;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

uint32_t timeGetTime() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gMs) return gMs();
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(SteadyNanoseconds() / 1000000));
}

bool QueryPerformanceFrequency(int64_t &frequency) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gPerf) {
    frequency = gPerfFrequency;
    return gPerfFrequency > 0;
  }
  frequency = 1000000000;
  return true;
}

bool QueryPerformanceCounter(int64_t &count) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gPerf) {
      count = gPerf();
      return count >= 0;
    }
  }
  count = SteadyNanoseconds();
  return true;
}

void Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetMillisecondSource(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> lock(gMutex);
  gMs = std::move(source);
}

void SetPerformanceSource(std::function<int64_t()> counter, int64_t frequency) {
  std::lock_guard<std::mutex> lock(gMutex);
  gPerf = std::move(counter);
  gPerfFrequency = frequency;
}

void ResetClockSources() {
  std::lock_guard<std::mutex> lock(gMutex);
  gMs = nullptr;
  gPerf = nullptr;
  gPerfFrequency = 0;
}
