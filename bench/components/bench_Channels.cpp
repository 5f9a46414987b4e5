// Channels under load: appending values one by one (the time per value must
// not grow with the count), writing and reading a value table of 10^6 values
// and the fixed-point value texts, each next to a bare baseline of the same
// work (a vector, std::to_chars, std::from_chars, strtod) in the same run.
// After the usual table, the program prints each measurement's time as a
// ratio to its baseline's (run with --benchmark_repetitions=5 on a busy
// machine: the median counts).
#include "ChannelLists.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kTableValues = 1000000;
constexpr int kTableChannels = 4;
constexpr int kMaxAppend = 1000000;

double Sample(int i) { return 1000.0 * std::sin(i * 0.001) + i * 1e-3; }

// The values both arms of a measurement work on, made once outside the
// timed loops so that neither arm pays for making them.
const std::vector<double> &Samples() {
  static const std::vector<double> v = [] {
    std::vector<double> s(kMaxAppend + kTableChannels);
    for (size_t i = 0; i < s.size(); ++i) s[i] = Sample(static_cast<int>(i));
    return s;
  }();
  return v;
}

// A listener like a table or a curve: it looks at the newest value.
class TFollower : public TObject {
public:
  void Changed(TObject *sender, TChangedFlag flag) {
    auto *ch = static_cast<TChannel *>(sender);
    if (flag == chgAppend) Sum += ch->Values(ch->Count() - 1);
  }
  double Sum = 0;
};

void AppendToChannel(benchmark::State &state, bool autoRange) {
  const int n = static_cast<int>(state.range(0));
  const double *x = Samples().data();
  for (auto _ : state) {
    TChannel ch(nullptr);
    TFollower follower;
    ch.RegisterChangedEvent(&follower, TChangedEvent::Of<&TFollower::Changed>(&follower));
    ch.SetAutoRange(autoRange);
    for (int i = 0; i < n; ++i) ch.SetValues(i, x[i]);
    benchmark::DoNotOptimize(follower.Sum);
    ch.RegisterChangedEvent(&follower, TChangedEvent());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_AppendChannel(benchmark::State &state) { AppendToChannel(state, false); }
void BM_AppendChannelAutoRange(benchmark::State &state) { AppendToChannel(state, true); }

void BM_AppendBaselineVector(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const double *x = Samples().data();
  for (auto _ : state) {
    std::vector<std::pair<bool, double>> v;
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
      v.emplace_back(true, x[i]);
      lo = std::min(lo, x[i]);
      hi = std::max(hi, x[i]);
    }
    benchmark::DoNotOptimize(v.data());
    benchmark::DoNotOptimize(lo + hi);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

// kTableValues values in kTableChannels channels.
TChannels *MakeTable() {
  auto *list = new TChannels(true);
  for (int j = 0; j < kTableChannels; ++j) {
    auto *ch = new TChannel(nullptr);
    for (int i = 0; i < kTableValues / kTableChannels; ++i) ch->SetValues(i, Sample(i + j));
    list->Add(ch);
  }
  return list;
}

const AnsiString &TableText() {
  static const AnsiString text = [] {
    std::unique_ptr<TChannels> source(MakeTable());
    TTextFile f;
    source->SaveValues(f, 0, source->Count());
    return f.Text();
  }();
  return text;
}

void BM_WriteTable(benchmark::State &state) {
  std::unique_ptr<TChannels> list(MakeTable());
  size_t bytes = 0;
  for (auto _ : state) {
    TTextFile f;
    list->SaveValues(f, 0, list->Count());
    bytes = f.Text().size();
    benchmark::DoNotOptimize(f.Text().data());
  }
  state.SetItemsProcessed(state.iterations() * kTableValues);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_WriteBaselineToChars(benchmark::State &state) {
  std::vector<double> values;
  for (int j = 0; j < kTableChannels; ++j)
    for (int i = 0; i < kTableValues / kTableChannels; ++i) values.push_back(Sample(i + j));
  for (auto _ : state) {
    std::string out;
    char buf[32];
    for (double x : values) {
      auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 10);
      out.append(buf, r.ptr);
      out += '\t';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kTableValues);
}

void BM_ReadTable(benchmark::State &state) {
  const AnsiString &text = TableText();
  // The text stands in memory as a loaded file holds it; each pass reads it
  // from the start.
  TTextFile in(text);
  for (auto _ : state) {
    TChannels list(true);
    in.SetPosition(0);
    list.LoadValues(in, 0, 1, 0, true);
    benchmark::DoNotOptimize(list.MaxCount());
  }
  state.SetItemsProcessed(state.iterations() * kTableValues);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same text read into a vector, every field converted with from_chars.
void BM_ReadBaselineFromChars(benchmark::State &state) {
  const AnsiString &text = TableText();
  for (auto _ : state) {
    std::vector<double> values;
    values.reserve(kTableValues);
    const char *p = text.data(), *end = p + text.size();
    while (p < end && *p != '\n') ++p;  // header
    while (p < end) {
      while (p < end && (*p == '\t' || *p == '\r' || *p == '\n')) ++p;
      if (p == end) break;
      double x;
      auto r = std::from_chars(p, end, x);
      if (r.ec != std::errc()) {
        ++p;
        continue;
      }
      values.push_back(x);
      p = r.ptr;
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kTableValues);
}

void BM_ReadBaselineStrtod(benchmark::State &state) {
  const AnsiString &text = TableText();
  for (auto _ : state) {
    std::vector<double> values;
    values.reserve(kTableValues);
    const char *p = text.c_str();
    while (*p && *p != '\n') ++p;  // header
    while (*p) {
      char *end;
      double x = std::strtod(p, &end);
      if (end == p) {
        ++p;
        continue;
      }
      values.push_back(x);
      p = end;
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kTableValues);
}

// Value texts as a table or an axis shows them: 0 to 3 decimals.
constexpr int kTexts = 4096;

void FormatTexts(benchmark::State &state, bool rounded) {
  const double *x = Samples().data();
  for (auto _ : state) {
    for (int i = 0; i < kTexts; ++i) {
      AnsiString s = FormatFixed(i & 3, rounded, x[i]);
      benchmark::DoNotOptimize(s.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_FormatFixedRounded(benchmark::State &state) { FormatTexts(state, true); }
void BM_FormatFixedCut(benchmark::State &state) { FormatTexts(state, false); }

void BM_FormatBaselineToChars(benchmark::State &state) {
  const double *x = Samples().data();
  for (auto _ : state) {
    for (int i = 0; i < kTexts; ++i) {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, x[i], std::chars_format::fixed, i & 3);
      AnsiString s(buf, r.ptr);
      benchmark::DoNotOptimize(s.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}


}  // namespace

BENCHMARK(BM_AppendChannel)->RangeMultiplier(10)->Range(10000, kMaxAppend)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendChannelAutoRange)->RangeMultiplier(10)->Range(10000, kMaxAppend)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendBaselineVector)->RangeMultiplier(10)->Range(10000, kMaxAppend)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBaselineToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBaselineFromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBaselineStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatFixedRounded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatFixedCut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatBaselineToChars)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  return RunBenchmarksWithRatios(argc, argv, {
      {"BM_AppendChannel", "BM_AppendBaselineVector"},
      {"BM_AppendChannelAutoRange", "BM_AppendBaselineVector"},
      {"BM_WriteTable", "BM_WriteBaselineToChars"},
      {"BM_ReadTable", "BM_ReadBaselineFromChars"},
      {"BM_ReadTable", "BM_ReadBaselineStrtod"},
      {"BM_FormatFixedRounded", "BM_FormatBaselineToChars"},
      {"BM_FormatFixedCut", "BM_FormatBaselineToChars"},
  });
}
