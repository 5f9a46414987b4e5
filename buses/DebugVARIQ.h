// The frame of every interface-box bus: the abstract bus with its trace of
// the traffic, the classic address bytes, and the five in-process entry
// points that the transport binds in place of an interface library.
//
// The trace goes to a Unix stream socket in the user's runtime folder
// (<runtime>/variq/<name>, the name from the setting RIZU_BUS_TRACE,
// "variqdebug" by default). A listener of the same user that serves there
// receives a plain byte stream of records: a 4-character tag ("TXX:"
// requests, "RXX:" replies, "OXX:" bytes to a device, "IXX:" bytes from
// it) followed at once by the raw bytes. Without a listener nothing is
// traced, and a listener that does not keep up loses records rather than
// slowing the buses down.
#pragma once

#include "USBSerial.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr uint8_t BusEsc = 0x1B;

// Box of a classic address byte: 0 for all boxes (0x00), 1..8 for
// 0xFF, 0xFE, 0xFC, .. 0x80, -1 for any other byte.
int BoxOfAddress(uint8_t address);
// Address byte of box 0..8.
uint8_t AddressOfBox(int box);

// Where the trace goes: <runtime>/variq/<RIZU_BUS_TRACE or variqdebug>;
// empty when the runtime folder is not private or the name is unusable.
std::string BusTracePath();

class TDebugVARIQs {
public:
  // Connects the trace when a listener is there; never fails.
  TDebugVARIQs();
  virtual ~TDebugVARIQs();
  TDebugVARIQs(const TDebugVARIQs &) = delete;
  TDebugVARIQs &operator=(const TDebugVARIQs &) = delete;

  // Reopens the bus's devices that are closed.
  virtual void Reconnect() = 0;
  // Product id of the first device while it is connected, else 0.
  virtual int GetPID() = 0;
  // Takes one classic request frame: traces it and returns count.
  virtual int Write(const uint8_t *buffer, int count);
  // Traces the count reply bytes already in buffer; returns count.
  virtual int Read(uint8_t *buffer, int count);
  virtual void SetTxDDelay(int milliseconds);

  // One trace record: the 4-byte tag and the bytes, sent as one piece.
  void Trace(const char *tag, const uint8_t *data, int count);
  bool Tracing() const { return FPipe >= 0; }
  bool BusActive() const { return FBusActive.load(std::memory_order_acquire); }

protected:
  void SetBusActive(bool on) { FBusActive.store(on, std::memory_order_release); }

private:
  int FPipe = -1;
  std::atomic<bool> FBusActive{false};
  std::mutex FTraceMutex;
};

// ---------------------------------------------------------------------------
// The module's entry points
// ---------------------------------------------------------------------------

// The bus families Connect tries, in order: each row builds its bus; the
// first whose GetPID is not 0 stays.
struct TBusFamily {
  std::string Name;
  std::function<std::unique_ptr<TDebugVARIQs>()> Create;
};
const std::vector<TBusFamily> &BusFamilies();
// Tests watch the probe: called with each family's name and the product
// id its bus reported.
void SetBusProbeObserver(std::function<void(const std::string &family, int pid)> observer);

// The active bus (nullptr when none).
TDebugVARIQs *ActiveBus();

int32_t BusConnect();
void BusDisconnect();
int32_t BusWrite(const uint8_t *buffer, int32_t count);
int32_t BusRead(uint8_t *buffer, int32_t count);
void BusSetTxDDelay(int32_t milliseconds);

// Module start: no bus, and the entry points installed for the link, so
// that a transport given a library name speaks through the buses.
void InitBus();
