// The module's state and its five entry points. They run on the thread
// that drives the transport, one request at a time.
#include "DebugVARIQ.h"

#include "MobileVARIQ.h"
#include "NetworkVARIQ.h"
#include "PocketVARIQ.h"
#include "VARIQFlash.h"
#include "XevVARIQ.h"

#include <cstdio>
#include <mutex>

namespace {

// Freed by Disconnect only, never at program end: the link that opened it
// closes it while the program still runs.
TDebugVARIQs *gBus = nullptr;

std::mutex gObserverMutex;
std::function<void(const std::string &, int)> gProbeObserver;

void Observe(const std::string &family, int pid) {
  std::function<void(const std::string &, int)> observer;
  {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    observer = gProbeObserver;
  }
  if (observer) observer(family, pid);
}

TBusFamily XevFamily(int pid) {
  char name[16];
  std::snprintf(name, sizeof name, "Xev %04X", pid);
  return {name, [pid] { return std::make_unique<TXevVARIQs>(pid); }};
}

}  // namespace

const std::vector<TBusFamily> &BusFamilies() {
  static const std::vector<TBusFamily> families = {
      {"Pocket", [] { return std::make_unique<TPocketVARIQs>(); }},
      {"Mobile", [] { return std::make_unique<TMobileVARIQs>(); }},
      XevFamily(0x1080),
      XevFamily(0x1081),
      XevFamily(0x1090),
      XevFamily(0x10A0),
      XevFamily(0x10B0),
      {"Network", [] { return std::make_unique<TNetworkVARIQs>(); }},
  };
  return families;
}

void SetBusProbeObserver(std::function<void(const std::string &, int)> observer) {
  std::lock_guard<std::mutex> lock(gObserverMutex);
  gProbeObserver = std::move(observer);
}

TDebugVARIQs *ActiveBus() { return gBus; }

int32_t BusConnect() {
  if (gBus) {
    gBus->Reconnect();
    return gBus->GetPID();
  }
  for (const TBusFamily &family : BusFamilies()) {
    gBus = family.Create().release();
    const int pid = gBus->GetPID();
    Observe(family.Name, pid);
    if (pid != 0) return pid;
    BusDisconnect();
  }
  return 0;
}

void BusDisconnect() {
  // The module forgets the bus before it goes.
  TDebugVARIQs *bus = gBus;
  gBus = nullptr;
  delete bus;
}

int32_t BusWrite(const uint8_t *buffer, int32_t count) { return gBus ? gBus->Write(buffer, count) : 0; }

int32_t BusRead(uint8_t *buffer, int32_t count) { return gBus ? gBus->Read(buffer, count) : 0; }

void BusSetTxDDelay(int32_t milliseconds) {
  if (gBus) gBus->SetTxDDelay(milliseconds);
}

void InitBus() {
  gBus = nullptr;
  TInterfaceLibrary entryPoints;
  entryPoints.Connect = BusConnect;
  entryPoints.Disconnect = BusDisconnect;
  entryPoints.Write = BusWrite;
  entryPoints.Read = BusRead;
  entryPoints.SetTxDDelay = BusSetTxDDelay;
  SetBusEntryPoints(entryPoints);
}

namespace {
// Among the module initialisations at program start.
const bool gBusInitialised = (InitBus(), true);
}  // namespace
