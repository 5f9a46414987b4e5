// How long the downloads into the software apparatus take next to what the
// link could carry at most.
//
// - The second model's auxiliary controller (table 7): every command goes
//   out as output reports and its reply comes back as an input report,
//   one report per millisecond and direction. A command takes more output
//   reports than its reply input reports, so its ceiling is the output
//   reports the download sends, at 1000 per second.
// - The serial bootstrap download (tables 1-3) on a pseudo-terminal: the
//   bytes sent and received at the rate the port was set to when they
//   moved, 1200 baud for the raw block and 9600 for the rest, ten bits a
//   byte. A pseudo-terminal moves bytes without that pacing, so the
//   download runs faster than the real line would allow; ratio_to_ceiling
//   shows how far the program's own work stays below the line's time.
// Each download must leave the image in the apparatus, or the run fails.
//
//   build/bench_link_apparatus_downloads --benchmark_counters_tabular=true
#include "FirmwareTables.h"
#include "RIzu2Serial.h"
#include "RIzuSerial.h"
#include "SerialFlash.h"
#include "SerialPort.h"
#include "SimXRayCom.h"
#include "SimXRayUsb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int kIterations = 3;

// Counts the bytes each way at the rate the port runs at.
class TCountingSerial : public TXRaySerial {
public:
  using TXRaySerial::TXRaySerial;
  double LineSeconds = 0;
  void Write(const void *buffer, int count) override {
    LineSeconds += count * 10.0 / Baudrate();
    TXRaySerial::Write(buffer, count);
  }
  int Read(void *buffer, int count) override {
    const int n = TXRaySerial::Read(buffer, count);
    if (n > 0) LineSeconds += n * 10.0 / Baudrate();
    return n;
  }
};

void BM_AuxiliaryControllerDownload(benchmark::State &state) {
  HidUseRealDevices(false);
  TXRay2Serial::ATmegaSettleTime = 0;
  auto dev = std::make_shared<sim::TSimXRayUsb>(sim::TXRayModel::Second);
  dev->SetReportInterval(1);
  dev->Apparatus().Clock().SetSpeed(1000);
  const AnsiString path = HidSimPlug(dev);
  {
    TXRay2Serial x(nullptr);
    x.SetSmartTimeout(true);
    x.SetCommPort("USB");
    x.GetIdentification();
    const TGetRecordEvent records([](int i, AnsiString &r) { GetATmegaFirmware1Record(i, r); });
    double seconds = 0, ceiling = 0;
    for (auto _ : state) {
      const int64_t before = dev->OutputReportCount();
      const auto start = std::chrono::steady_clock::now();
      const bool ok = x.FlashATmega(1, 1, GetATmegaFirmware1Count(), records, nullptr);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(s);
      if (!ok || dev->AuxiliaryVersion(1) != GetATmegaFirmware1Version()) {
        state.SkipWithError("download failed");
        break;
      }
      const int64_t out = dev->OutputReportCount() - before;
      seconds += s;
      ceiling += static_cast<double>(out) / 1000.0;
    }
    state.counters["seconds"] = seconds / kIterations;
    state.counters["ceiling_seconds"] = ceiling / kIterations;
    state.counters["ratio_to_ceiling"] = ceiling > 0 ? seconds / ceiling : 0;
  }
  HidSimRemove(path);
  TXRay2Serial::ATmegaSettleTime = 1000;
}

void BM_SerialBootstrapDownload(benchmark::State &state) {
  sim::TSimXRayCom com(3);
  com.Apparatus().Clock().SetSpeed(50);
  if (!com.Start()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  SetComPortDevice("COM8", com.PortPath());
  {
    TCountingSerial x(nullptr);
    x.SetCommPort("COM8");
    double seconds = 0, ceiling = 0;
    for (auto _ : state) {
      x.LineSeconds = 0;
      const auto start = std::chrono::steady_clock::now();
      const bool ok = FlashSerialApparatus(&x, GetSerialBootStage1Count(), GetSerialBootStage1Record,
                                           GetSerialBootStage2Count(), GetSerialBootStage2Record,
                                           GetSerialFirmwareCount(), GetSerialFirmwareRecord, nullptr, {});
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(s);
      if (!ok || !com.LastError().empty()) {
        state.SkipWithError("download failed");
        break;
      }
      seconds += s;
      ceiling += x.LineSeconds;
      // The helper presses RESET; the next download starts from the firmware.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (com.Mode() != sim::TSimComMode::Running && std::chrono::steady_clock::now() < until) {
      }
    }
    state.counters["seconds"] = seconds / kIterations;
    state.counters["ceiling_seconds"] = ceiling / kIterations;
    state.counters["ratio_to_ceiling"] = ceiling > 0 ? seconds / ceiling : 0;
  }
  SetComPortDevice("COM8", "");
  com.Stop();
}

BENCHMARK(BM_AuxiliaryControllerDownload)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialBootstrapDownload)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
