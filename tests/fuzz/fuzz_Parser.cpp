// Feeds arbitrary text to the formula compiler and evaluates whatever
// compiles: over the current values and the history, row by row in order and
// out of order, into an output channel and its update on an appended row.
// Besides crashes and hangs it checks that a failed compile names a position
// inside the text or just past it, that rows in order (evaluated a block at
// a time) give what rows out of order give, and that the update on an
// appended row gives what a full recalculation gives.
#include "ChannelRows.h"
#include "Parser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct TBench {
  TChannels Channels{true};
  TChannel *X, *U, *E, *C;
  TBench() {
    X = Add("x");
    U = Add("U_B");
    E = Add("E_k^2");
    C = Add("c");
    C->SetConstValue(true);
    C->SetValue(2);
    const double xs[] = {0, 1, -1, 0.5, 2, -3.5, 1e-120, 1e120};
    for (int j = 0; j < 24; ++j) {
      if (j % 5 != 2) X->SetValues(j, xs[j % 8]);
      U->SetValues(j, xs[(j * 3) % 8]);
      if (j % 3) E->SetValues(j, j * 0.25);
    }
    X->SetValue(0.25);
    X->SetValue(0.75);
    U->SetValue(3);
  }
  TChannel *Add(const char *Symbol) {
    auto *ch = new TChannel(nullptr);
    ch->SetSymbol(Symbol);
    Channels.Add(ch);
    return ch;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  AnsiString text(reinterpret_cast<const char *>(data + 1), size - 1);
  AnsiString upper = text;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Values that change from one evaluation to the next cannot be compared.
  const bool repeatable = upper.find("RANDOM") == AnsiString::npos && upper.find("TIME") == AnsiString::npos;

  TBench bench;
  TChannel out(nullptr);
  TParser parser(nullptr);
  parser.SetAllowTimeDateOld((mode & 1) != 0);
  if (mode & 2) parser.SetOutputChannel(&out);
  parser.SetChannels(&bench.Channels);
  try {
    parser.SetFormula(text);
  } catch (const EParserError &) {
    Check(parser.ErrorPos() >= 1 && parser.ErrorPos() <= static_cast<int>(text.size()) + 1);
    return 0;
  }
  Check(parser.ErrorPos() == 0);
  double v;
  for (int row = -10; row < 0; ++row) parser.Evaluate(row, v);
  try {
    parser.Value();
  } catch (const EParserError &) {
  }
  try {
    parser.ValueAt(30);
  } catch (const EParserError &) {
  }
  const int n = 28;
  std::vector<TValueEntry> forward(n), backward(n);
  for (int j = 0; j < n; ++j) forward[static_cast<size_t>(j)].Valid = parser.Evaluate(j, forward[static_cast<size_t>(j)].Value);
  for (int j = n - 1; j >= 0; --j) backward[static_cast<size_t>(j)].Valid = parser.Evaluate(j, backward[static_cast<size_t>(j)].Value);
  if (repeatable) Check(FirstDifferentRow(forward, backward) < 0);

  // Only the used channels are listened to: the appended row must be one of them.
  if ((mode & 2) && repeatable && text.size() < 2000 && parser.UsedChannels()->IndexOf(bench.X) >= 0) {
    bench.X->SetValues(bench.X->Count(), 4);
    TChannel full(nullptr);
    TParser again(nullptr);
    again.SetAllowTimeDateOld((mode & 1) != 0);
    again.SetOutputChannel(&full);
    again.SetChannels(&bench.Channels);
    again.SetFormula(text);
    Check(FirstDifferentRow(ChannelRows(out), ChannelRows(full)) < 0);
  }
  parser.SetChannels(nullptr);
  return 0;
}
