// The benchmarks' reporter: after the usual table it prints each
// measurement's processor time per iteration as a ratio to its baseline's
// ("BM_ReadTable / BM_ReadBaselineFromChars 1.8"). Processor time, because
// on a shared machine the elapsed time also counts the waits for a
// processor; with --benchmark_repetitions the median of the repetitions
// counts. A measurement with arguments pairs with the baseline of the same
// arguments ("BM_AppendChannel/10000" with "BM_AppendBaselineVector/10000").
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The usual table, keeping each measurement's processor time per iteration
// (the median of its repetitions) for what is printed after it.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && !r.report_big_o && !r.report_rms && r.iterations > 0)
        FRuns[r.run_name.str()].push_back(r.cpu_accumulated_time / static_cast<double>(r.iterations));
  }

protected:
  // Measurement name (with its arguments) -> median time per iteration.
  std::map<std::string, double> Medians() {
    std::map<std::string, double> times;
    for (auto &[name, v] : FRuns) {
      std::sort(v.begin(), v.end());
      size_t k = v.size() / 2;
      times[name] = v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
    }
    return times;
  }

private:
  std::map<std::string, std::vector<double>> FRuns;
};

class TRatioReporter : public TMedianReporter {
public:
  using TPairs = std::vector<std::pair<std::string, std::string>>;  // measurement, baseline
  explicit TRatioReporter(TPairs pairs) : FPairs(std::move(pairs)) {}

  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::map<std::string, double> times = Medians();
    std::printf("\nratio to baseline (processor time per iteration, median of the repetitions)\n");
    for (const auto &[what, base] : FPairs)
      for (const auto &[name, t] : times) {
        if (name.compare(0, what.size(), what) != 0) continue;
        std::string args = name.substr(what.size());
        if (!args.empty() && args[0] != '/') continue;
        auto b = times.find(base + args);
        if (b == times.end() || b->second <= 0) continue;
        std::printf("  %-36s / %-32s %6.2f\n", name.c_str(), b->first.c_str(), t / b->second);
      }
    std::fflush(stdout);
  }

private:
  TPairs FPairs;
};

// A benchmark program's main: runs the benchmarks and reports the ratios.
inline int RunBenchmarksWithRatios(int argc, char **argv, TRatioReporter::TPairs pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
