// Milliseconds since construction, for bounding how long a test waits.
#pragma once

#include <chrono>
#include <cstdint>

class Stopwatch {
public:
  Stopwatch() : FStart(std::chrono::steady_clock::now()) {}
  int64_t Ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count();
  }

private:
  std::chrono::steady_clock::time_point FStart;
};
