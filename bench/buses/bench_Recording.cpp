// The recording's processing per device sample on a Pocket box (packed
// records, level trigger already fired, interpolation onto the requested
// grid) next to a bare loop that only copies the same samples into a
// buffer; and the highest device sample rate a box thread keeps up with
// when the software interface floods it with packed reports through the
// transport.
//
//   build/bench_buses_Recording --benchmark_repetitions=5
#include "DebugVARIQ.h"
#include "Hid.h"
#include "PocketVARIQ.h"
#include "RatioReporter.h"
#include "SimPocketInterface.h"
#include "Threads.h"
#include "VARIQFlash.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Records = 10;  // of two samples, one packed report
constexpr int SamplesPerReport = 2 * Records;

// One packed report of a ramp starting at v.
std::vector<uint8_t> PackedReport(uint8_t command, int v) {
  std::vector<uint8_t> r = {command};
  for (int i = 0; i < Records; ++i) {
    const int a = (v + 2 * i) & 0xFFF, b = (v + 2 * i + 1) & 0xFFF;
    r.push_back(static_cast<uint8_t>(a >> 4));
    r.push_back(static_cast<uint8_t>(((a & 0xF) << 4) | (b >> 8)));
    r.push_back(static_cast<uint8_t>(b & 0xFF));
  }
  return r;
}

void BM_RecordingPerSample(benchmark::State &state) {
  HidUseRealDevices(false);
  TPocketVARIQs bus;
  TPocketVARIQ *box = bus.BoxThread(1);
  box->WaitFor();
  // 130 µs from the device's 128 µs: about one stored sample per sample.
  const std::vector<uint8_t> configure = {26, 0, 13, 0x3F, 0xFC, 0x00, 0, 0};
  box->OfflineRequest(configure);
  box->OfflineRequest({27});
  int v = 0;
  for (auto _ : state) {
    std::vector<uint8_t> r = PackedReport(static_cast<uint8_t>(box->LastCommand()), v);
    v += SamplesPerReport;
    box->OfflineReport(r.data(), static_cast<int>(r.size()));
    if ((box->LastCommand() & 0xF0) != Pocket::DevPacked) {
      // Full: the next recording.
      state.PauseTiming();
      box->OfflineRequest(configure);
      box->OfflineRequest({27});
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * SamplesPerReport);
}

void BM_CopyBaselinePerSample(benchmark::State &state) {
  std::vector<int16_t> buffer(Pocket::RecordingSamples);
  size_t at = 0;
  int v = 0;
  for (auto _ : state) {
    std::vector<uint8_t> r = PackedReport(0x31, v);
    v += SamplesPerReport;
    // The samples of the report, copied as they are.
    for (int i = 0; i < Records; ++i) {
      const uint8_t *p = r.data() + 1 + 3 * i;
      buffer[at] = static_cast<int16_t>((p[0] << 4) | (p[1] >> 4));
      buffer[at + 1] = static_cast<int16_t>(((p[1] & 0xF) << 8) | p[2]);
      at = (at + 2) % (Pocket::RecordingMax - 1);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * SamplesPerReport);
}

// A whole recording of 16380 samples at 130 µs (16 128 device samples in
// 807 packed reports) flooded at once into the box thread through the
// transport; items per second is the device sample rate the thread kept
// up with, overruns how often the transport's ring was full.
void BM_BoxThreadKeepsUpWithAFlood(benchmark::State &state) {
  HidUseRealDevices(false);
  auto device = std::make_shared<sim::TSimPocketInterface>();
  device->SetReportInterval(0);
  device->SetStreamHeld(true);
  THidSimPlug plug(device);
  InitBus();
  int64_t deviceSamples = 0;
  {
    TVARIQFlash link(nullptr);
    link.SetCommPort("USB");
    if (!link.IsOpen()) {
      state.SkipWithError("link did not open");
      return;
    }
    for (auto _ : state) {
      link.AddWord(13);
      link.AddWord(16380);
      link.AddByte(0);
      link.AddWord(0);
      if (!link.SendCommand(1, 26, 0) || !link.SendCommand(1, 27, 0)) {
        state.SkipWithError("recording did not start");
        break;
      }
      device->Burst(807);
      // Until the box stopped the stream itself.
      for (int i = 0; i < 5000; ++i) {
        if (!link.SendCommand(1, 29, 3)) break;
        if (link.GetReplyByte(1) == 2) break;
      }
      deviceSamples += 807 * SamplesPerReport;
    }
    auto *bus = dynamic_cast<TPocketVARIQs *>(ActiveBus());
    state.counters["overruns"] = bus && bus->BoxThread(1) ? bus->BoxThread(1)->StreamOverruns() : -1;
  }
  BusDisconnect();
  state.SetItemsProcessed(deviceSamples);
}

}  // namespace

BENCHMARK(BM_RecordingPerSample);
BENCHMARK(BM_CopyBaselinePerSample);
BENCHMARK(BM_BoxThreadKeepsUpWithAFlood)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return RunBenchmarksWithRatios(argc, argv, {{"BM_RecordingPerSample", "BM_CopyBaselinePerSample"}});
}
