// The firmware download of the first USB model into the software
// apparatus, next to its baseline: the same number of output reports
// streamed through the same transport into a device that only takes them.
// Both are paced by the simulated report interval (one report per interval
// and direction), so the stream is the most the link can carry and
// ratio_to_stream is the share of it that the download reaches;
// ratio_to_interval compares with the nominal 1000 / interval reports per
// second. The 1000 ms restart pause at the end of every download is taken
// out of its time. Every download must leave the expected image in the
// apparatus's program memory, or the run fails.
//
//   build/bench_link_firmware_download --benchmark_counters_tabular=true
#include "FirmwareTables.h"
#include "RIzuSerial.h"
#include "SimXRayUsb.h"
#include "USBSerial.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kIterations = 3;

// Output reports of one download at a given interval, for the baseline.
std::atomic<int64_t> gDownloadReports{0};
// Seconds per report of the stream at interval 1, for the ratio.
std::atomic<double> gStreamRate{0};

// CRC-16/MCRF4XX bit by bit, apart from the link's table-driven routine.
uint16_t Crc(const std::vector<uint8_t> &b, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

// The program memory a download must leave: the records, the check word at
// 0x7EFE and the four kept bytes at 0x7F00 as they were before.
std::vector<uint8_t> ExpectedImage(const std::vector<uint8_t> &before) {
  std::vector<uint8_t> img(0x8000, 0xFF);
  for (int i = 1; i <= GetUSBFirmwareCount(); ++i) {
    AnsiString r;
    GetUSBFirmwareRecord(i, r);
    const unsigned a = (static_cast<uint8_t>(r[1]) << 8) | static_cast<uint8_t>(r[2]);
    for (size_t k = 0; k + 5 < r.size(); ++k) img[a + k] = static_cast<uint8_t>(r[4 + k]);
  }
  const uint16_t crc = Crc(img, 0x7EFE);
  img[0x7EFE] = crc & 0xFF;
  img[0x7EFF] = crc >> 8;
  std::copy(before.begin() + 0x7F00, before.begin() + 0x7F04, img.begin() + 0x7F00);
  return img;
}

std::vector<uint8_t> Program(const sim::TSimXRayUsb &dev) {
  const auto f = dev.Flash();
  return std::vector<uint8_t>(f.begin(), f.begin() + 0x8000);
}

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
      const std::vector<uint8_t> expected = ExpectedImage(Program(*dev));
      int64_t reports = 0;
      double seconds = 0;
      for (auto _ : state) {
        // Each download erases the program memory before it writes, so the
        // image checked afterwards is the one this download wrote.
        const int64_t before = dev->OutputReportCount();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = x.Flash(1, 0, GetUSBFirmwareCount(), records, nullptr);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(std::max(s - 1.0, 1e-3));
        if (!ok) {
          state.SkipWithError("download failed");
          break;
        }
        if (Program(*dev) != expected || dev->HexLinesRefused() != 0) {
          state.SkipWithError("the flashed image differs from the firmware table");
          break;
        }
        seconds += std::max(s - 1.0, 1e-3);
        reports += dev->OutputReportCount() - before;
      }
      const double perIteration = static_cast<double>(reports) / static_cast<double>(state.iterations());
      if (interval == 1) gDownloadReports = static_cast<int64_t>(perIteration);
      const double rate = seconds > 0 ? static_cast<double>(reports) / seconds : 0.0;
      state.counters["reports_per_s"] = rate;
      state.counters["interval_limit_per_s"] = interval == 0 ? 0.0 : 1000.0 / interval;
      state.counters["ratio_to_interval"] = interval == 0 ? 0.0 : rate * interval / 1000.0;
      if (interval == 1 && gStreamRate > 0) state.counters["ratio_to_stream"] = rate / gStreamRate;
      state.counters["reports"] = perIteration;
    }
  }
  HidSimRemove(path);
}

// Takes output reports and answers nothing.
class SinkDevice : public THidSimDevice {
public:
  SinkDevice() : THidSimDevice(static_cast<uint16_t>(HidConfiguredVendorId()), 0x1100, 0x0100) {}
  std::atomic<int64_t> Reports{0};

protected:
  void OutputReport(const uint8_t *, size_t) override { ++Reports; }
};

// The baseline: as many reports as a download writes, in lines of the
// download's size, through the same transport with its threads.
void BM_ReportStream(benchmark::State &state) {
  const auto interval = static_cast<uint32_t>(state.range(0));
  HidUseRealDevices(false);
  auto dev = std::make_shared<SinkDevice>();
  dev->SetReportInterval(interval);
  const AnsiString path = HidSimPlug(dev);
  {
    TUSBSerial x(nullptr);
    x.SetPID(0x1100);
    x.SetCommPort("USB");
    if (!x.IsOpen()) {
      state.SkipWithError("link did not open");
    } else {
      // Hex text: every byte at least '0', so each report is a raw one.
      const std::vector<uint8_t> line(8 * 34, '0');
      const int64_t total = gDownloadReports > 0 ? gDownloadReports.load() : 5645;
      int64_t reports = 0;
      double seconds = 0;
      for (auto _ : state) {
        const int64_t before = dev->Reports;
        const auto start = std::chrono::steady_clock::now();
        for (int64_t sent = 0; sent < total; sent += static_cast<int64_t>(line.size()) / 8)
          x.Write(line.data(), static_cast<int>(line.size()));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
        reports += dev->Reports - before;
      }
      const double rate = seconds > 0 ? static_cast<double>(reports) / seconds : 0.0;
      if (interval == 1) gStreamRate = rate;
      state.counters["reports_per_s"] = rate;
      state.counters["interval_limit_per_s"] = interval == 0 ? 0.0 : 1000.0 / interval;
      state.counters["ratio_to_interval"] = interval == 0 ? 0.0 : rate * interval / 1000.0;
    }
  }
  HidSimRemove(path);
}

// The stream first, so that the download's ratio has its baseline.
BENCHMARK(BM_ReportStream)->Arg(1)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmwareDownload)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
