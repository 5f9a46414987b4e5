// The measurement file under load: writing and reading a file of 10^5 rows
// in four series (with the angle rows and the transmission series rebuilt
// on reading), each next to a bare baseline of the same numbers in the same
// run: std::to_chars into one text in the table's layout, std::from_chars
// of every field of the file's text into a vector. After the usual table,
// the program prints each measurement's processor time as a ratio to its
// baseline's (run with --benchmark_repetitions=5 on a busy machine: the
// median counts).
#include "BraggParams.h"
#include "MeasurementFile.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kSeries = 4;

// Rates as a scan gives them: a few hundred counts per second with three
// decimals after dividing by the gate time, different in every row.
double Rate(int row, int series) { return 150 + 120 * std::sin(row * 0.0007 + series) + (row % 97) * 0.013; }

// A window holding the four scans on a 0.01° grid.
std::unique_ptr<TXRayDocument> MakeWindow() {
  auto doc = std::make_unique<TXRayDocument>();
  doc->AdjustThetaChannel(0.01, 60, 0);
  for (int r = 0; r < kRows; ++r) doc->ThetaChannel->SetValues(r, r * 0.01);
  for (int j = 0; j < kSeries; ++j) {
    TChannel *c = doc->MakeSeries(doc->RateTemplateChannel, "R_", j, true);
    c->OnOutOfRange.Clear();
    for (int r = 0; r < kRows; ++r) c->SetValues(r, Rate(r, j));
    c->SetData(new TBraggParams(35, 1, 2, 0.01));
    c->Setdt(35);
    doc->Rates()->Add(c);
  }
  return doc;
}

const AnsiString &FileText() {
  static const AnsiString text = [] {
    auto doc = MakeWindow();
    TMeasurementExtras extras;
    TTextFile f;
    WriteMeasurement(f, *doc, extras);
    return f.Text();
  }();
  return text;
}

void BM_WriteMeasurement(benchmark::State &state) {
  auto doc = MakeWindow();
  TMeasurementExtras extras;
  size_t bytes = 0;
  for (auto _ : state) {
    TTextFile f;
    WriteMeasurement(f, *doc, extras);
    bytes = f.Text().size();
    benchmark::DoNotOptimize(f.Text().data());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kSeries);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The same numbers formatted as the table holds them, fields ended by a
// TAB, rows by CR LF.
void BM_WriteBaselineToChars(benchmark::State &state) {
  std::vector<double> values;
  values.reserve(kRows * kSeries);
  for (int r = 0; r < kRows; ++r)
    for (int j = 0; j < kSeries; ++j) values.push_back(Rate(r, j));
  for (auto _ : state) {
    std::string out;
    char buf[32];
    for (size_t i = 0; i < values.size(); ++i) {
      auto res = std::to_chars(buf, buf + sizeof buf, values[i], std::chars_format::general, 10);
      out.append(buf, res.ptr);
      out += '\t';
      if (i % kSeries == kSeries - 1) out += "\r\n";
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kSeries);
}

void BM_ReadMeasurement(benchmark::State &state) {
  const AnsiString &text = FileText();
  // The text stands in memory as a loaded file holds it.
  TTextFile in(text);
  for (auto _ : state) {
    TXRayDocument doc;
    TMeasurementExtras extras;
    in.SetPosition(0);
    ReadMeasurement(in, doc, extras);
    benchmark::DoNotOptimize(doc.Rates()->MaxCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kSeries);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Of the reading, the rate table alone (the value-table reader into four
// series), to tell its share from the rest: the records, the series
// parameters, and the angle rows and transmission series rebuilt.
void BM_ReadRateTableOnly(benchmark::State &state) {
  const AnsiString &text = FileText();
  TTextFile in(text);
  for (int i = 0; i < 17; ++i) in.SkipLine();  // signature and four records
  const size_t table = in.Position();
  for (auto _ : state) {
    TChannels rates(true);
    in.SetPosition(table);
    rates.LoadValues(in, 0, 1, 0, true);
    benchmark::DoNotOptimize(rates.MaxCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kSeries);
}

// The same text with every field that is a number converted by from_chars
// into one vector.
void BM_ReadBaselineFromChars(benchmark::State &state) {
  const AnsiString &text = FileText();
  for (auto _ : state) {
    std::vector<double> values;
    values.reserve(kRows * kSeries + 100);
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
      while (p < end && (*p == '\t' || *p == ' ' || *p == '\r' || *p == '\n')) ++p;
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
  state.SetItemsProcessed(state.iterations() * kRows * kSeries);
}


}  // namespace

BENCHMARK(BM_WriteMeasurement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBaselineToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMeasurement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRateTableOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBaselineFromChars)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return RunBenchmarksWithRatios(argc, argv, {
      {"BM_WriteMeasurement", "BM_WriteBaselineToChars"},
      {"BM_ReadMeasurement", "BM_ReadBaselineFromChars"},
      {"BM_ReadRateTableOnly", "BM_ReadBaselineFromChars"},
  });
}
