// The formula parser against muparser, a general expression library, and a
// native C++ loop: the same expressions over the same variables (three
// value tables a, b, c of 1024 rows), each evaluated row by row inside the
// same summing loop, and the cost of compiling each expression. The parser
// reads the rows from its channels' value tables; muparser reads them from
// the variables it is bound to, which the loop sets row by row.
// After the usual table the program prints the ratios and, on its last line,
//   parser/muparser: set <ratio> worst <ratio>
// the time over the whole set, then that of the expression where the parser
// compares worst (run with --benchmark_repetitions=5 on a busy machine).
#include "Parser.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1024;

struct TExpression {
  const char *Parser;    // in the formula language (angles in radians: RSIN, RCOS)
  const char *MuParser;  // the same in muparser's syntax
};

const TExpression Expressions[] = {
    {"a+b*c", "a+b*c"},
    {"(a-b)*(a+b)/(c+1)", "(a-b)*(a+b)/(c+1)"},
    {"a*a*a-2*a*a+3*a-4", "a*a*a-2*a*a+3*a-4"},
    {"rsin(a)*rcos(b)+sqr(c)", "sin(a)*cos(b)+sqrt(c)"},
    {"exp(-a)*ln(b+1)", "exp(-a)*ln(b+1)"},
    {"a^2+b^3", "a^2+b^3"},
    {"(a>b)*a+(a<=b)*b", "(a>b)*a+(a<=b)*b"},
    {"abs(a-b)+2*a-3*b+1.5", "abs(a-b)+2*a-3*b+1.5"},
    {"c*a^2+b*a+1", "c*a^2+b*a+1"},
    {"a^1.5+b^c", "a^1.5+b^c"},
};
constexpr int kExpressions = sizeof(Expressions) / sizeof(Expressions[0]);

// The same expressions written out in C++.
template <int I> double Native(double a, double b, double c) {
  if constexpr (I == 0) return a + b * c;
  if constexpr (I == 1) return (a - b) * (a + b) / (c + 1);
  if constexpr (I == 2) return a * a * a - 2 * a * a + 3 * a - 4;
  if constexpr (I == 3) return std::sin(a) * std::cos(b) + std::sqrt(c);
  if constexpr (I == 4) return std::exp(-a) * std::log(b + 1);
  if constexpr (I == 5) return a * a + b * b * b;
  if constexpr (I == 6) return (a > b) * a + (a <= b) * b;
  if constexpr (I == 7) return std::fabs(a - b) + 2 * a - 3 * b + 1.5;
  if constexpr (I == 8) return c * a * a + b * a + 1;
  if constexpr (I == 9) return std::pow(a, 1.5) + std::pow(b, c);
  return 0;
}

struct TData {
  std::vector<double> A, B, C;
  TChannels Channels{true};
  TData() {
    for (int i = 0; i < kRows; ++i) {
      A.push_back(0.1 + 1.9 * i / kRows);
      B.push_back(0.2 + 2.8 * std::fmod(i * 0.618, 1.0));
      C.push_back(std::fmod(i * 0.377, 1.0));
    }
    const char *names[] = {"a", "b", "c"};
    const std::vector<double> *cols[] = {&A, &B, &C};
    for (int k = 0; k < 3; ++k) {
      auto *ch = new TChannel(nullptr);
      ch->SetSymbol(names[k]);
      for (int i = 0; i < kRows; ++i) ch->SetValues(i, (*cols[k])[static_cast<size_t>(i)]);
      Channels.Add(ch);
    }
  }
};

TData &Data() {
  static TData d;
  return d;
}

// Hands the sum to the benchmark library without keeping it in memory
// while the loop adds to it.
void Keep(double Sum) { benchmark::DoNotOptimize(Sum); }

void BM_Parser(benchmark::State &state, int I) {
  TParser p(nullptr);
  p.SetChannels(&Data().Channels);
  p.SetFormula(Expressions[I].Parser);
  for (auto _ : state) {
    double sum = 0;
    for (int row = 0; row < kRows; ++row) {
      double v;
      if (p.Evaluate(row, v)) sum += v;
    }
    Keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// A muparser with the variables a, b and c bound to A, B and C.
void BindVariables(mu::Parser &P, double &A, double &B, double &C) {
  P.DefineVar("a", &A);
  P.DefineVar("b", &B);
  P.DefineVar("c", &C);
}

void BM_MuParser(benchmark::State &state, int I) {
  double a = 0, b = 0, c = 0;
  mu::Parser p;
  BindVariables(p, a, b, c);
  p.SetExpr(Expressions[I].MuParser);
  const TData &d = Data();
  for (auto _ : state) {
    double sum = 0;
    for (int row = 0; row < kRows; ++row) {
      a = d.A[static_cast<size_t>(row)];
      b = d.B[static_cast<size_t>(row)];
      c = d.C[static_cast<size_t>(row)];
      sum += p.Eval();
    }
    Keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

template <int I> void BM_Native(benchmark::State &state) {
  const TData &d = Data();
  for (auto _ : state) {
    double sum = 0;
    for (int row = 0; row < kRows; ++row) {
      double a = d.A[static_cast<size_t>(row)], b = d.B[static_cast<size_t>(row)], c = d.C[static_cast<size_t>(row)];
      benchmark::DoNotOptimize(a);
      sum += Native<I>(a, b, c);
    }
    Keep(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Compiling: setting the formula and evaluating it once (muparser compiles
// its byte code at the first evaluation).
void BM_ParserCompile(benchmark::State &state, int I) {
  TParser p(nullptr);
  p.SetChannels(&Data().Channels);
  for (auto _ : state) {
    p.SetFormula(Expressions[I].Parser);
    double v;
    benchmark::DoNotOptimize(p.Evaluate(0, v));
  }
}

void BM_MuParserCompile(benchmark::State &state, int I) {
  double a = 1, b = 1, c = 1;
  mu::Parser p;
  BindVariables(p, a, b, c);
  for (auto _ : state) {
    p.SetExpr(Expressions[I].MuParser);
    benchmark::DoNotOptimize(p.Eval());
  }
}

template <int... I> void RegisterNative(std::integer_sequence<int, I...>) {
  (benchmark::RegisterBenchmark(("BM_Native/" + std::to_string(I)).c_str(), BM_Native<I>), ...);
}

// Adds the summary line of the evaluations to the ratio table.
class TParserReporter : public TRatioReporter {
public:
  using TRatioReporter::TRatioReporter;
  void ReportRuns(const std::vector<Run> &runs) override {
    TRatioReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        FTimes[r.run_name.str()].push_back(r.cpu_accumulated_time / static_cast<double>(r.iterations));
  }
  void Finalize() override {
    TRatioReporter::Finalize();
    double ours = 0, theirs = 0, worst = 0;
    int worstAt = -1;
    for (int i = 0; i < kExpressions; ++i) {
      double p = Median("BM_Parser/" + std::to_string(i)), m = Median("BM_MuParser/" + std::to_string(i));
      if (p <= 0 || m <= 0) continue;
      ours += p;
      theirs += m;
      if (p / m > worst) {
        worst = p / m;
        worstAt = i;
      }
      std::printf("  %-26s %7.2f ns   muparser %7.2f ns   native %6.2f ns   compile %7.0f ns / %7.0f ns\n",
                  Expressions[i].Parser, p * 1e9 / kRows, m * 1e9 / kRows,
                  Median("BM_Native/" + std::to_string(i)) * 1e9 / kRows,
                  Median("BM_ParserCompile/" + std::to_string(i)) * 1e9,
                  Median("BM_MuParserCompile/" + std::to_string(i)) * 1e9);
    }
    if (worstAt >= 0) std::printf("  slowest against muparser: %s\n", Expressions[worstAt].Parser);
    if (theirs > 0) std::printf("parser/muparser: set %.2f worst %.2f\n", ours / theirs, worst);
    std::fflush(stdout);
  }

private:
  double Median(const std::string &name) const {
    auto it = FTimes.find(name);
    if (it == FTimes.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
  }
  std::map<std::string, std::vector<double>> FTimes;
};

}  // namespace

int main(int argc, char **argv) {
  for (int i = 0; i < kExpressions; ++i) {
    benchmark::RegisterBenchmark(("BM_Parser/" + std::to_string(i)).c_str(), BM_Parser, i);
    benchmark::RegisterBenchmark(("BM_MuParser/" + std::to_string(i)).c_str(), BM_MuParser, i);
  }
  RegisterNative(std::make_integer_sequence<int, kExpressions>());
  for (int i = 0; i < kExpressions; ++i) {
    benchmark::RegisterBenchmark(("BM_ParserCompile/" + std::to_string(i)).c_str(), BM_ParserCompile, i);
    benchmark::RegisterBenchmark(("BM_MuParserCompile/" + std::to_string(i)).c_str(), BM_MuParserCompile, i);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TParserReporter reporter({{"BM_Parser", "BM_MuParser"},
                            {"BM_Parser", "BM_Native"},
                            {"BM_ParserCompile", "BM_MuParserCompile"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
