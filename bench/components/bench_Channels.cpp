// Channels under load: appending values one by one (the time per value must
// not grow with the count) and writing and reading a value table of 10^6
// values, each next to a bare baseline of the same work (a vector, strtod,
// std::to_chars) in the same run.
#include "ChannelLists.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTableValues = 1000000;
constexpr int kTableChannels = 4;

double Sample(int i) { return 1000.0 * std::sin(i * 0.001) + i * 1e-3; }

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
  for (auto _ : state) {
    TChannel ch(nullptr);
    TFollower follower;
    ch.RegisterChangedEvent(&follower, TChangedEvent::Of<&TFollower::Changed>(&follower));
    ch.SetAutoRange(autoRange);
    for (int i = 0; i < n; ++i) ch.SetValues(i, Sample(i));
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
  for (auto _ : state) {
    std::vector<std::pair<bool, double>> v;
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
      double x = Sample(i);
      v.emplace_back(true, x);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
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
  std::unique_ptr<TChannels> source(MakeTable());
  TTextFile f;
  source->SaveValues(f, 0, source->Count());
  const AnsiString text = f.Text();
  for (auto _ : state) {
    TChannels list(true);
    TTextFile in(text);
    list.LoadValues(in, 0, 1, 0, true);
    benchmark::DoNotOptimize(list.MaxCount());
  }
  state.SetItemsProcessed(state.iterations() * kTableValues);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadBaselineStrtod(benchmark::State &state) {
  std::unique_ptr<TChannels> source(MakeTable());
  TTextFile f;
  source->SaveValues(f, 0, source->Count());
  const AnsiString text = f.Text();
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

}  // namespace

BENCHMARK(BM_AppendChannel)->RangeMultiplier(10)->Range(10000, 1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendChannelAutoRange)->RangeMultiplier(10)->Range(10000, 1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendBaselineVector)->RangeMultiplier(10)->Range(10000, 1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBaselineToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBaselineStrtod)->Unit(benchmark::kMillisecond);
