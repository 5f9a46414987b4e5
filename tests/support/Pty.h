// A pseudo-terminal pair for tests of serial ports.
#pragma once

#include "Stopwatch.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The master side of a pseudo-terminal; the slave is the "serial port".
class Pty {
public:
  Pty() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) return;
    FSlave = ::ptsname(FMaster);
    ::fcntl(FMaster, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (FMaster >= 0) ::close(FMaster);
  }
  bool Ok() const { return FMaster >= 0 && !FSlave.empty(); }
  const AnsiString &Slave() const { return FSlave; }
  void Send(const std::vector<uint8_t> &b) {
    ASSERT_EQ(::write(FMaster, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }
  // Writes all bytes, taking turns with the reader (drain) while the pty is full.
  void SendText(const AnsiString &bytes, const std::function<void()> &drain = {}) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(FMaster, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        if (drain) drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  // Reads until count bytes came or the time is up.
  std::vector<uint8_t> Receive(size_t count, int ms = 2000) {
    std::vector<uint8_t> out;
    Stopwatch sw;
    while (out.size() < count && sw.Ms() < ms) {
      pollfd p{FMaster, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      uint8_t buf[512];
      const ssize_t n = ::read(FMaster, buf, std::min(sizeof buf, count - out.size()));
      if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

private:
  int FMaster = -1;
  AnsiString FSlave;
};
