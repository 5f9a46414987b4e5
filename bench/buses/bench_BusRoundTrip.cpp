// One classic request's round trip through the Pocket bus, as the box
// protocol makes it, next to the bare HID report round trip that the
// request's device exchange costs on the same software interface: the
// ratio is what the bus (hand-over to the box thread, tagged reply, the
// transport's polling read) adds on top of the device.
//
//   build/bench_buses_BusRoundTrip --benchmark_repetitions=5
#include "DebugVARIQ.h"
#include "RatioReporter.h"
#include "SimPocketInterface.h"
#include "VARIQFlash.h"

#include <memory>

namespace {

struct Rig {
  Rig() {
    HidUseRealDevices(false);
    Device = std::make_shared<sim::TSimPocketInterface>();
    Device->SetReportInterval(0);
    Plug = std::make_unique<THidSimPlug>(Device);
  }
  std::shared_ptr<sim::TSimPocketInterface> Device;
  std::unique_ptr<THidSimPlug> Plug;
};

// A sample (device message 0x10 1 and its one-record answer) taken by the
// transport itself: one output report out, one input report back.
void BM_BareHidRoundTrip(benchmark::State &state) {
  Rig rig;
  TUSBSerial device(nullptr);
  device.SetPID(0x1010);
  device.SetInReportSize(32);
  device.SetUSB(true);
  if (!device.IsOpen()) {
    state.SkipWithError("device did not open");
    return;
  }
  uint8_t sequence = 0;
  for (auto _ : state) {
    sequence = (sequence + 1) & 15;
    const uint8_t message[2] = {static_cast<uint8_t>(0x10 | sequence), 1};
    device.Write(message, 2);
    uint8_t reply[32];
    int n = 0;
    for (int i = 0; i < 100 && n == 0; ++i) n = device.Read(reply, 32);
    if (n < 5 || reply[0] != message[0]) state.SkipWithError("no answer");
  }
}

// Runs request on a link that speaks through the buses, once per iteration.
template <class Request> void ThroughBus(benchmark::State &state, Request request) {
  Rig rig;
  InitBus();
  {
    TVARIQFlash link(nullptr);
    link.SetCommPort("USB");
    if (!link.IsOpen()) {
      state.SkipWithError("link did not open");
      return;
    }
    for (auto _ : state)
      if (!request(link)) state.SkipWithError("command failed");
  }
  BusDisconnect();
}

// Classic command 16 (the sensor code), for which the box takes one
// sample: the same device exchange, through the bus.
void BM_ClassicSampleThroughBus(benchmark::State &state) {
  ThroughBus(state, [](TVARIQFlash &link) { return link.SendCommand(1, 16, 1); });
}

// Classic command 2 (the release), which the box answers without the
// device: the bus's own cost.
void BM_ClassicVersionThroughBus(benchmark::State &state) {
  ThroughBus(state, [](TVARIQFlash &link) { return link.GetFirmwareVersion(1) >= 0; });
}

}  // namespace

BENCHMARK(BM_BareHidRoundTrip)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassicSampleThroughBus)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassicVersionThroughBus)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  return RunBenchmarksWithRatios(argc, argv, {
                                                 {"BM_ClassicSampleThroughBus", "BM_BareHidRoundTrip"},
                                                 {"BM_ClassicVersionThroughBus", "BM_BareHidRoundTrip"},
                                             });
}
