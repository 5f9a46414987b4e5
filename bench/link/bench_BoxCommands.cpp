// Box commands per second over the HID link against the software box,
// next to the rate that the report framing and the report interval allow:
// a command costs one interval per report in the busier direction.
//
//   build-link/bench_link_box_commands --benchmark_counters_tabular=true
#include "SimInterfaceBox.h"
#include "VARIQSerial.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

struct Rig {
  explicit Rig(uint32_t intervalMs) {
    HidUseRealDevices(false);
    Box = std::make_shared<sim::TSimInterfaceBox>(0x1000, 0x0104);
    Box->SetReportInterval(intervalMs);
    Plug = std::make_unique<sim::TSimPlug>(Box);
    Link = std::make_unique<TVARIQSerial>(nullptr);
    Link->SetCommPort("USB");
  }
  std::shared_ptr<sim::TSimInterfaceBox> Box;
  std::unique_ptr<sim::TSimPlug> Plug;
  std::unique_ptr<TVARIQSerial> Link;
};

void Report(benchmark::State &state, uint32_t interval, int outReports, int inReports) {
  state.counters["commands_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
  state.counters["framing_limit_per_s"] =
      interval == 0 ? 0.0 : 1000.0 / (interval * std::max(outReports, inReports));
  state.counters["out_reports"] = outReports;
  state.counters["in_reports"] = inReports;
}

// Command 2: a 3-byte frame (one report out), a 3-byte reply (one report in).
void BM_FirmwareVersion(benchmark::State &state) {
  const auto interval = static_cast<uint32_t>(state.range(0));
  Rig rig(interval);
  if (!rig.Link->IsOpen()) {
    state.SkipWithError("link did not open");
    return;
  }
  for (auto _ : state)
    if (rig.Link->GetFirmwareVersion(1) < 0) state.SkipWithError("command failed");
  Report(state, interval, 1, 1);
}

// Command 50: a 13-byte frame (two reports out), the status byte back.
void BM_FunctionGenerator(benchmark::State &state) {
  const auto interval = static_cast<uint32_t>(state.range(0));
  Rig rig(interval);
  if (!rig.Link->IsOpen()) {
    state.SkipWithError("link did not open");
    return;
  }
  for (auto _ : state) rig.Link->SetFunctionGenerator(1, 7, 1.5, 1, 2, 0);
  Report(state, interval, 2, 1);
}

// Command 90: a 3-byte frame, a 5-byte reply split into one-byte reports.
void BM_PositionSplit(benchmark::State &state) {
  const auto interval = static_cast<uint32_t>(state.range(0));
  Rig rig(interval);
  rig.Box->SetSplitReplies(true);
  TVARIQPoint p;
  for (auto _ : state) rig.Link->ReadPositionA(1, p);
  Report(state, interval, 1, 5);
}

void BM_FrameReports(benchmark::State &state) {
  std::vector<uint8_t> frame(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 37);
  for (auto _ : state) benchmark::DoNotOptimize(FrameReports(frame.data(), static_cast<int>(frame.size()), 8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_FirmwareVersion)->Arg(0)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionGenerator)->Arg(0)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionSplit)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameReports)->Arg(21)->Arg(4096);
