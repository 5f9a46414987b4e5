// A scripted link for the apparatus tests: an interface library
// registered in-process, whose Write records exactly the bytes the
// protocol sends and hands them to a responder, and whose Read returns the
// responder's bytes.
#pragma once

#include "USBSerial.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace xraytest {

using Bytes = std::vector<uint8_t>;

class FakeLink {
public:
  static constexpr const char *Name = "XRAYTESTLINK";

  // The responder sees each write and returns the bytes to answer.
  explicit FakeLink(int pid, std::function<Bytes(const Bytes &)> responder = {}) {
    std::lock_guard<std::mutex> lock(Mutex());
    State() = {};
    State().Pid = pid;
    State().Responder = std::move(responder);
    TInterfaceLibrary lib;
    lib.Connect = [] {
      std::lock_guard<std::mutex> l(Mutex());
      ++State().Connects;
      return static_cast<int32_t>(State().Pid);
    };
    lib.Disconnect = [] {
      std::lock_guard<std::mutex> l(Mutex());
      ++State().Disconnects;
    };
    lib.Write = [](const uint8_t *b, int32_t n) -> int32_t {
      std::function<Bytes(const Bytes &)> responder;
      Bytes frame(b, b + n);
      {
        std::lock_guard<std::mutex> l(Mutex());
        State().Writes.push_back(frame);
        responder = State().Responder;
      }
      // Like a box, the far end answers only what expects an answer: no
      // broadcast (but command 3), no command 0 or 13.
      const bool box = frame.size() >= 3 && frame[0] == 0x1B;
      const bool silent = box && frame[2] != 3 && (frame[1] == 0x00 || frame[2] == 0 || frame[2] == 13);
      if (responder && !silent) {
        const Bytes reply = responder(frame);
        std::lock_guard<std::mutex> l(Mutex());
        State().Input.insert(State().Input.end(), reply.begin(), reply.end());
      }
      return 1;
    };
    lib.Read = [](uint8_t *b, int32_t n) -> int32_t {
      std::lock_guard<std::mutex> l(Mutex());
      int32_t k = 0;
      while (k < n && !State().Input.empty()) {
        b[k++] = State().Input.front();
        State().Input.pop_front();
      }
      return k;
    };
    lib.SetTxDDelay = [](int32_t) {};
    FLibrary = lib;
    RegisterInterfaceLibrary(Name, lib);
  }
  // The entry points themselves (to install them under another name).
  const TInterfaceLibrary &Library() const { return FLibrary; }
  ~FakeLink() { UnregisterInterfaceLibrary(Name); }

  std::vector<Bytes> Writes() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return State().Writes;
  }
  void ClearWrites() {
    std::lock_guard<std::mutex> lock(Mutex());
    State().Writes.clear();
  }
  int Connects() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return State().Connects;
  }
  int Disconnects() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return State().Disconnects;
  }
  // Bytes answered but not read yet.
  size_t Pending() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return State().Input.size();
  }
  void SetResponder(std::function<Bytes(const Bytes &)> responder) {
    std::lock_guard<std::mutex> lock(Mutex());
    State().Responder = std::move(responder);
  }

  // Opens a component on this link.
  template <class C> static void Attach(C &c) {
    c.SetDLLName(Name);
    c.SetUSB(true);
  }

private:
  TInterfaceLibrary FLibrary;
  struct TState {
    int Pid = 0;
    std::function<Bytes(const Bytes &)> Responder;
    std::vector<Bytes> Writes;
    std::deque<uint8_t> Input;
    int Connects = 0, Disconnects = 0;
  };
  static std::mutex &Mutex() {
    static std::mutex m;
    return m;
  }
  static TState &State() {
    static TState s;
    return s;
  }
};

// The frame of a box-1 command as the apparatus expects it: ESC, 0xFF,
// the command and the payload, every ESC from the command on doubled.
inline Bytes Frame(uint8_t command, const Bytes &payload = {}) {
  Bytes f{0x1B, 0xFF};
  for (uint8_t b : Bytes{command}) {
    f.push_back(b);
    if (b == 0x1B) f.push_back(b);
  }
  for (uint8_t b : payload) {
    f.push_back(b);
    if (b == 0x1B) f.push_back(b);
  }
  return f;
}

inline Bytes Word(int v) {
  const auto u = static_cast<uint16_t>(v);
  return {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u & 0xFF)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace xraytest
