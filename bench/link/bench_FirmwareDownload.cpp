// The firmware download of the first USB model into the software
// apparatus: output reports per second against the limit that the
// simulated report interval sets (one report per interval and direction).
// The 1000 ms restart pause at the end of every download is taken out of
// the rate.
//
//   build-xray/bench_link_firmware_download --benchmark_counters_tabular=true
#include "FirmwareTables.h"
#include "RIzuSerial.h"
#include "SimXRayUsb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

void BM_FirmwareDownload(benchmark::State &state) {
  const auto interval = static_cast<uint32_t>(state.range(0));
  HidUseRealDevices(false);
  auto dev = std::make_shared<sim::TSimXRayUsb>(sim::TXRayModel::First);
  dev->SetReportInterval(interval);
  dev->Apparatus().Clock().SetSpeed(1000);  // erase and restart times of the loader
  const AnsiString path = HidSimPlug(dev);
  {
    TXRaySerial x(nullptr);
    x.SetCommPort("USB");
    if (!x.IsOpen()) {
      state.SkipWithError("link did not open");
    } else {
      const TGetRecordEvent records([](int i, AnsiString &r) { GetUSBFirmwareRecord(i, r); });
      int64_t reports = 0;
      for (auto _ : state) {
        const int64_t before = dev->OutputReportCount();
        const auto start = std::chrono::steady_clock::now();
        if (!x.Flash(1, 0, GetUSBFirmwareCount(), records, nullptr)) state.SkipWithError("download failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(std::max(seconds - 1.0, 1e-3));
        reports += dev->OutputReportCount() - before;
      }
      state.counters["reports_per_s"] = benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kIsRate);
      state.counters["interval_limit_per_s"] = interval == 0 ? 0.0 : 1000.0 / interval;
      state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
    }
  }
  HidSimRemove(path);
}

BENCHMARK(BM_FirmwareDownload)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
