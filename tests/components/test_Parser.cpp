// The formula parser: the language as one table of formulas with their
// values or error positions, the row functions over value tables and the
// history, the output channel's recalculation (incremental against full),
// and the handling of a bound input control.
#include "Parser.h"

#include "ChannelRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

const double Invalid = std::numeric_limits<double>::quiet_NaN();

TChannel *MakeChannel(TChannels &List, const char *Symbol) {
  auto *ch = new TChannel(nullptr);
  ch->SetSymbol(Symbol);
  List.Add(ch);
  return ch;
}

struct TCase {
  const char *Formula;
  double Expected;  // Invalid: compiles, value not valid
  int ErrorPos;     // 0: compiles
};

double Deg(double X) { return X * M_PI / 180; }

class ParserFixture : public ::testing::Test {
protected:
  void SetUp() override {
    x = MakeChannel(channels, "x");
    ub = MakeChannel(channels, "U_B");
    ek = MakeChannel(channels, "E_k^2");
    y = MakeChannel(channels, "y");  // never has a value
    x->SetValue(0.25);
    ub->SetValue(3);
    ek->SetValue(4);
    parser.SetChannels(&channels);
  }
  void TearDown() override {
    parser.SetChannels(nullptr);
    for (int i = channels.Count() - 1; i >= 0; --i) delete channels[i];
  }
  TChannels channels{false};
  TChannel *x = nullptr, *ub = nullptr, *ek = nullptr, *y = nullptr;
  TParser parser{nullptr};
};

TEST_F(ParserFixture, FormulasGiveTheirValuesOrFailAtTheirPosition) {
  const TCase cases[] = {
      // precedence, grouping from the left, signs
      {"2+3*4", 14, 0},
      {"(2+3)*4", 20, 0},
      {"2^3^2", 64, 0},
      {"2*3^2", 18, 0},
      {"-2^2", -4, 0},
      {"2^-2", 0.25, 0},
      {"2*-3", -6, 0},
      {"-(2+3)", -5, 0},
      {"+x", 0.25, 0},
      {"-x", -0.25, 0},
      {"- 3", 0, 2},
      {"--3", 0, 2},
      {"1+2=3", 1, 0},
      {"1 OR 0 AND 0", 1, 0},
      {"3 and 0", 0, 0},
      {"2<>3", 1, 0},
      {"2>=2", 1, 0},
      {"2>2", 0, 0},
      {"1<2 AND 2<=2", 1, 0},
      // decimal comma, comments, blanks
      {"1,5*2", 3, 0},
      {"3*x ; comment * (", 0.75, 0},
      {"3* ;x", 0, 4},
      {"   ", 0, 4},
      {";", 0, 1},
      {"2\t+1", 0, 2},
      // numbers
      {"1e5", 0, 2},
      {".5+1.", 1.5, 0},
      {"1.5.5.", 0, 6},
      {"1..5", 0, 3},
      // functions, with and without brackets
      {"sinx", std::sin(Deg(0.25)), 0},
      {"SIN x^2", std::pow(std::sin(Deg(0.25)), 2), 0},
      {"SIN -x", -std::sin(Deg(0.25)), 0},
      {"-cos(60)", -0.5, 0},
      {"sin", 0, 4},
      {"ARCSIN(1)", 90, 0},
      {"ARCSIN(1.0001)", Invalid, 0},
      {"ARCCOS 0", 90, 0},
      {"RARCCOS 1", 0, 0},
      {"RSIN(x)", std::sin(0.25), 0},
      {"ARCTAN 1", 45, 0},
      {"SQR 16", 4, 0},
      {"SQR(-1)", Invalid, 0},
      {"EXP(201)", Invalid, 0},
      {"LN 0", Invalid, 0},
      {"LOG 1000", 3, 0},
      {"INT(2.7)", 2, 0},
      {"INT(-2.3)", -3, 0},
      {"INT(-2)", -2, 0},
      {"FRAC(-2)", 0, 0},
      {"ABS -3", 3, 0},
      {"SGN -3", -1, 0},
      {"NOT 0", 1, 0},
      {"ODD 3", 1, 0},
      {"EVEN 2.5", 1, 0},
      {"ODD 3.5", 0, 0},
      {"SHIFT 0.5", 0.5, 0},
      {"SHIFT 7", 1, 0},
      {"RAMP -0.25", 0.75, 0},
      {"SQUARE -0.25", 0, 0},
      {"SQUARE 1.25", 1, 0},
      {"SAW 0.25", 0.5, 0},
      {"SAW -0.25", 0.5, 0},
      {"SAW 0.5", 1, 0},
      {"SEC 12.7", 12, 0},
      {"MIN 125", 120, 0},
      {"DAY 1", 2, 0},
      {"RANDOM 0", 0, 0},
      // time and date literals
      {"1:30", 5400, 0},
      {"0:0:1.5", 1.5, 0},
      {"1:00:00.05", 3600.05, 0},
      {"0:0:1.", 1, 0},
      {"24:00", 0, 3},
      {"1:60", 0, 2},
      {"1.2.3", DateToDays(1, 2, 2003), 0},
      {"31.12.99", DateToDays(31, 12, 1999), 0},
      {"29.2.2001", 0, 5},
      {"29.2.2004", DateToDays(29, 2, 2004), 0},
      {"31.4.2004", 0, 5},
      {"1.1.2100", 0, 4},
      {"time >= 0 AND time < 86400", 1, 0},
      {"date > DateOfTheFirst", 0, 8},
      {"date > 1.1.2020", 1, 0},
      // brackets
      {"5)", 0, 2},
      {"(5", 0, 3},
      {"()", 0, 2},
      // channel names: as written, without "_", without "_" and "^"
      {"U_B", 3, 0},
      {"UB*x", 0.75, 0},
      {"E_k^2", 4, 0},
      {"Ek^2", 4, 0},
      {"Ek2/2", 2, 0},
      {"xa", 0, 1},
      {"x2", 0, 2},
      {"X", 0, 1},
      // invalid values and the short cuts
      {"1/0", Invalid, 0},
      {"DEFINED(1/0)", 0, 0},
      {"DEFINED y", 0, 0},
      {"-DEFINED x", -1, 0},
      {"y+1", Invalid, 0},
      {"0*(1/0)", 0, 0},
      {"(1/0)*0", Invalid, 0},
      {"0*y", 0, 0},
      {"0 AND y", 0, 0},
      {"1 OR y", 1, 0},
      {"2 OR y", Invalid, 0},
      {"(-8)^(1/3)", Invalid, 0},
      {"(-2)^3", -8, 0},
      {"(-2)^x", Invalid, 0},
      {"0^0", Invalid, 0},
      {"0^x", 0, 0},
      {"10^400", Invalid, 0},
      {"10^-400", 0, 0},
      {"x^400", 0, 0},
      {"x^-400", Invalid, 0},
      {"1e100", 0, 2},
      {"10^100", Invalid, 0},
      {"10^86*10^10*10^10", 1e106, 0},
      {"10^86*10^10*10^10*2", Invalid, 0},
      {"1/(10^-80/10^30)", Invalid, 0},
      {"10^80*10^80+10^80*10^80", 2e160, 0},
      {"TAN(90) > 10^15", 1, 0},
      // the Fourier series, each SYNTH with its own harmonics (u = x = 0.25)
      {"SYNTH(1:0.5)", 1, 0},
      {"SYNTH(2)", 2, 0},
      {"-SYNTH(2)", -2, 0},
      {"SYNTH(0:0:1)", -1, 0},
      {"SYNTH(0:0:1)+SYNTH(0:0:1)", -2, 0},
      {"SYNTH(1:0.5)*SYNTH(2)", 2, 0},
      {"x:1", 0, 2},
      {"SYNTH(x)", 0, 7},
      {"SYNTH((1:2))", 0, 9},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Formula);
    if (c.ErrorPos > 0) {
      EXPECT_THROW(parser.SetFormula(c.Formula), EParserError);
      EXPECT_EQ(parser.ErrorPos(), c.ErrorPos);
      EXPECT_THROW(parser.Value(), EParserError);
      continue;
    }
    ASSERT_NO_THROW(parser.SetFormula(c.Formula));
    EXPECT_EQ(parser.ErrorPos(), 0);
    double v;
    bool valid = parser.Evaluate(-1, v);
    if (std::isnan(c.Expected)) {
      EXPECT_FALSE(valid);
      EXPECT_THROW(parser.Value(), EParserError);
    } else {
      ASSERT_TRUE(valid);
      EXPECT_NEAR(v, c.Expected, 1e-12 * std::max(1.0, std::fabs(c.Expected)));
    }
  }
}

TEST_F(ParserFixture, EmptyFormulaCompilesToZeroAndNameRulesFollowTheSettings) {
  parser.SetFormula("");
  EXPECT_EQ(parser.Formula(), "0");
  EXPECT_EQ(parser.Value(), 0);

  TParser fresh(nullptr);
  EXPECT_EQ(fresh.ErrorPos(), 1);  // nothing compiled yet
  EXPECT_THROW(fresh.Value(), EParserError);

  // Without time, date and old these are ordinary names.
  parser.SetAllowTimeDateOld(false);
  EXPECT_THROW(parser.SetFormula("time"), EParserError);
  EXPECT_EQ(parser.ErrorPos(), 1);
  TChannel *t = MakeChannel(channels, "time");
  t->SetValue(9);
  parser.SetChannels(&channels);
  parser.SetFormula("time");
  EXPECT_EQ(parser.Value(), 9);
  // SYNTH needs a channel.
  TChannels none(false);
  parser.SetChannels(&none);
  EXPECT_THROW(parser.SetFormula("SYNTH(1)"), EParserError);
  parser.SetChannels(&channels);
}

TEST_F(ParserFixture, LimitsGiveClearErrorsAndLongFormulasStillWork) {
  std::string deep = std::string(MaxFormulaNesting, '(') + "1" + std::string(MaxFormulaNesting, ')');
  parser.SetFormula(deep);
  EXPECT_EQ(parser.Value(), 1);
  std::string deeper = "(" + deep + ")";
  try {
    parser.SetFormula(deeper);
    FAIL();
  } catch (const EParserError &e) {
    EXPECT_EQ(parser.ErrorPos(), MaxFormulaNesting + 1);
    EXPECT_STREQ(e.what(), "Formula nested too deeply");
  }
  std::string sum;
  for (int i = 0; i < 20000; ++i) sum += "x+";
  sum += "1";
  parser.SetFormula(sum);
  EXPECT_DOUBLE_EQ(parser.Value(), 20000 * 0.25 + 1);
  std::string chain;
  for (int i = 0; i < 5000; ++i) chain += "SIN ";
  parser.SetFormula(chain + "0");
  EXPECT_EQ(parser.Value(), 0);
  try {
    parser.SetFormula(std::string(MaxFormulaLength, '1') + "+1");
    FAIL();
  } catch (const EParserError &e) {
    EXPECT_EQ(parser.ErrorPos(), MaxFormulaLength + 1);
    EXPECT_STREQ(e.what(), "Formula too long");
  }
  // A long comment does not count.
  parser.SetFormula("2;" + std::string(MaxFormulaLength, 'c'));
  EXPECT_EQ(parser.Value(), 2);
}

TEST_F(ParserFixture, ParameterListNamesTheChannels) {
  TChannels fit(false);
  for (const char *s : {"x", "A", "B", "C", "D"}) MakeChannel(fit, s);
  TParser p(nullptr);
  p.SetAllowTimeDateOld(false);
  int fired = 0;
  p.OnParamListChange = TNotifyEvent([&](TObject *) { ++fired; });
  p.SetChannels(&fit);
  EXPECT_EQ(p.ParamList(), "(x,A,B,C,D)");
  EXPECT_EQ(fired, 1);
  p.SetChannels(&fit);
  EXPECT_EQ(fired, 1);
  TChannels none(false);
  p.SetChannels(&none);
  EXPECT_EQ(p.ParamList(), ")");
  p.SetAllowTimeDateOld(true);
  EXPECT_EQ(p.GetParamList(), "(time,date)");
  EXPECT_EQ(parser.ParamList(), "(time,date,x,UB,Ek2,y)");
  while (fit.Count() > 0) delete fit[0];  // each leaves the list as it goes
}

// --- rows ------------------------------------------------------------------

TEST_F(ParserFixture, RowFunctionsLookAtNeighbouringRowsAndTheHistory) {
  x->SetValues(0, 5);
  x->SetValues(1, 5);
  x->SetValues(2, 7);
  struct {
    const char *Formula;
    double Rows[4];  // rows 0..3 (row 3 is past the table)
  } cases[] = {
      {"NEW(x)", {1, 0, 1, Invalid}},
      {"DELTA(x)", {5, 0, 2, Invalid}},
      {"LAST(x)", {Invalid, 5, 5, 7}},
      {"NEXT(x)", {5, 7, Invalid, Invalid}},
      {"-LAST(x)+1", {Invalid, -4, -4, -6}},
      {"NEXT(x)-x", {0, 2, Invalid, Invalid}},
      {"DEFINED(NEXT(x))", {1, 1, 0, 0}},
      {"NEW(x)+NEW(x*2)", {2, 0, 2, Invalid}},
      {"LAST(NEW(x))", {Invalid, 0, 0, 0}},  // inside, NEW gives 0
      {"DELTA(x)*DELTA(x)", {25, 0, 4, Invalid}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Formula);
    parser.SetFormula(c.Formula);
    for (int row = 0; row < 4; ++row) {
      SCOPED_TRACE(row);
      double v;
      bool valid = parser.Evaluate(row, v);
      if (std::isnan(c.Rows[row])) {
        EXPECT_FALSE(valid);
      } else {
        ASSERT_TRUE(valid);
        EXPECT_DOUBLE_EQ(v, c.Rows[row]);
      }
    }
  }
  // Over the current values: one history step back; NEXT has nothing.
  x->SetValue(5);
  x->SetValue(7);
  struct {
    const char *Formula;
    double Value;
  } current[] = {{"NEW(x)", 1}, {"DELTA(x)", 2}, {"LAST(x)", 5}, {"NEXT(x)", Invalid}, {"x", 7}};
  for (const auto &c : current) {
    SCOPED_TRACE(c.Formula);
    parser.SetFormula(c.Formula);
    double v;
    bool valid = parser.Evaluate(-1, v);
    EXPECT_EQ(valid, !std::isnan(c.Value));
    if (valid) {
      EXPECT_EQ(v, c.Value);
    }
  }
  parser.SetFormula("x");
  double v;
  EXPECT_TRUE(parser.Evaluate(-2, v));
  EXPECT_EQ(v, 5);
  EXPECT_FALSE(parser.Evaluate(-12, v));
}

TEST_F(ParserFixture, ValueAtFallsBackToTheCurrentValue) {
  x->SetValues(2, 1.5);
  x->SetValue(10);
  parser.SetFormula("x*2");
  double v;
  EXPECT_FALSE(parser.Evaluate(5, v));
  EXPECT_EQ(parser.ValueAt(5), 20);
  EXPECT_EQ(parser.ValueAt(2), 3);
  EXPECT_EQ(parser.OldRow(), -1);
  EXPECT_EQ(parser.FallbackRow(), -1);
  EXPECT_FALSE(parser.Evaluate(5, v));
}

TEST_F(ParserFixture, AFreedChannelMakesTheFormulaRecompile) {
  TChannel *z = MakeChannel(channels, "z");
  z->SetValue(2);
  parser.SetChannels(&channels);
  parser.SetFormula("z*x");
  EXPECT_EQ(parser.Value(), 0.5);
  channels.SetItems(channels.IndexOf(z), nullptr);  // taken out of the list
  delete z;
  EXPECT_NE(parser.ErrorPos(), 0);
  EXPECT_THROW(parser.Value(), EParserError);
  EXPECT_EQ(parser.UsedChannels()->Count(), 0);
}

// A row loop is served from rows evaluated ahead; rows asked for in another
// order are evaluated one by one. Both give the same, also where values
// are invalid, and a change of a channel, even inside an update bracket,
// shows at once.
TEST_F(ParserFixture, RowsInOrderGiveWhatRowsOutOfOrderGive) {
  const double xs[] = {0, 1, -1, 0.5, -2.5, 1e-101, 1e101, 3, -0.0, 7, 1e-60, -1e60};
  const int n = 300;
  for (int j = 0; j < n; ++j) {
    if (j % 7 != 3) x->SetValues(j, xs[j % 12] * (1 + j / 12));
    ub->SetValues(j, xs[(j * 5) % 12]);
  }
  const char *formulas[] = {"x+UB*2", "x-UB", "x*UB", "x/UB", "x^2-UB^3", "x^1.5", "x^UB", "x^-2",
                            "(x>UB)+(x>=UB)*2+(x<UB)*4+(x<=UB)*8+(x=UB)*16+(x<>UB)*32",
                            "x AND UB", "x OR UB", "0*x+1", "DEFINED(x/UB)", "-SQR(x)", "SQR(UB)+SQR(ABS UB)", "-SQR(-ABS(UB))", "LN x+LOG(UB)",
                            "EXP x", "ARCSIN x", "TAN(x*90)", "ODD x+EVEN UB", "SAW x-SQUARE(UB)", "-(x+1)^2"};
  for (const char *f : formulas) {
    SCOPED_TRACE(f);
    parser.SetFormula(f);
    std::vector<TValueEntry> forward(n), backward(n);
    for (int j = 0; j < n; ++j) forward[j].Valid = parser.Evaluate(j, forward[j].Value);
    for (int j = n - 1; j >= 0; --j) backward[j].Valid = parser.Evaluate(j, backward[j].Value);
    for (int j = 0; j < n; ++j) {
      SCOPED_TRACE(j);
      ASSERT_EQ(forward[j].Valid, backward[j].Valid);
      if (forward[j].Valid) {
        EXPECT_DOUBLE_EQ(forward[j].Value, backward[j].Value);
      }
    }
  }
  parser.SetFormula("x*10");
  double v;
  for (int j = 0; j < 5; ++j) parser.Evaluate(j, v);
  x->BeginUpdate();
  x->SetValues(5, 4);
  EXPECT_TRUE(parser.Evaluate(5, v));
  EXPECT_EQ(v, 40);
  x->SetValues(6, 8);
  EXPECT_TRUE(parser.Evaluate(6, v));
  EXPECT_EQ(v, 80);
  x->EndUpdate(chgNone);
  x->SetConstValue(true);
  EXPECT_TRUE(parser.Evaluate(7, v));
  EXPECT_EQ(v, 2.5);  // the current value, 0.25
  x->SetConstValue(false);
}

// --- the output channel ---------------------------------------------------------

class RecalculateFixture : public ::testing::Test {
protected:
  void SetUp() override {
    x = MakeChannel(channels, "x");
    c = MakeChannel(channels, "c");
    c->SetConstValue(true);
    c->SetValue(2);
    parser.SetOutputChannel(&out);
    parser.SetChannels(&channels);
    parser.OnUsedChannelsChanged = TChangedEvent([this](TObject *, TChangedFlag f) { flags.push_back(f); });
  }
  void TearDown() override {
    parser.SetChannels(nullptr);
    delete x;
    delete c;
  }
  // What a full recalculation over x's table gives.
  std::vector<TValueEntry> Full(const char *Formula) {
    TChannel o(nullptr);
    TParser p(nullptr);
    p.SetOutputChannel(&o);
    p.SetChannels(&channels);
    p.SetFormula(Formula);
    return ChannelRows(o);
  }
  TChannels channels{false};
  TChannel *x = nullptr, *c = nullptr;
  TChannel out{nullptr};
  TParser parser{nullptr};
  std::vector<TChangedFlag> flags;
};

TEST_F(RecalculateFixture, AppendedRowsGiveWhatAFullRecalculationGives) {
  const double xs[] = {1, 0, 3, 3, -2, 0, 5};
  const char *formulas[] = {
      "x*c",
      "old + x",                     // a running sum
      "NEXT(x) - x",                 // the previous row depends on the new one
      "DEFINED(NEXT(x))",
      "1/(1-DEFINED(NEXT x))",       // a valid row turns invalid
      "old + 1/x",                   // invalid rows in a recurrence
      "1/x/(1-DEFINED(NEXT x))",     // rows turning invalid at the end
      "LAST(x)+NEW(x)+DELTA(x)",
  };
  for (const char *f : formulas) {
    SCOPED_TRACE(f);
    x->Clear();
    parser.SetFormula(f);
    for (double v : xs) {
      flags.clear();
      x->SetValues(x->Count(), v);
      EXPECT_EQ(FirstDifferentRow(ChannelRows(out), Full(f)), -1) << x->Count();
    }
  }
}

TEST_F(RecalculateFixture, AnAppendThatChangesOldRowsIsPassedOnAsAValueChange) {
  x->SetValues(0, 1);
  parser.SetFormula("x*2");
  flags.clear();
  x->SetValues(1, 2);
  EXPECT_EQ(flags, std::vector<TChangedFlag>{chgAppend});
  parser.SetFormula("DEFINED(NEXT(x))");
  flags.clear();
  x->SetValues(2, 3);
  EXPECT_EQ(flags, std::vector<TChangedFlag>{chgValues});
  EXPECT_EQ(out.Values(1), 1);
  // A changed value and a changed constant recompute every row.
  parser.SetFormula("x*c");
  x->SetValues(0, 10);
  EXPECT_EQ(out.Values(0), 20);
  c->SetValue(3);
  EXPECT_EQ(out.Values(2), 9);
  EXPECT_EQ(out.Count(), 3);
}

TEST_F(RecalculateFixture, AFailedFormulaClearsTheOutput) {
  x->SetValues(0, 1);
  x->SetValues(1, 0);
  parser.SetFormula("1/x");
  EXPECT_EQ(out.Values(0), 1);
  EXPECT_FALSE(out.Valid(1));  // a failing row writes nothing
  EXPECT_FALSE(out.ValueValid());
  EXPECT_THROW(parser.SetFormula("1/"), EParserError);
  EXPECT_EQ(out.Count(), 0);
  EXPECT_FALSE(out.HistoryValid(0));
  // The keyword old exists only with an output channel.
  parser.SetFormula("old+1");
  TParser bare(nullptr);
  bare.SetChannels(&channels);
  EXPECT_THROW(bare.SetFormula("old+1"), EParserError);
}

// --- the bound control -----------------------------------------------------------

class TFakeControl : public TParserControl {
public:
  TFakeControl(TParser &P, int &R) : Released(R), FParser(P) {}
  AnsiString Text() const override { return FText; }
  void SetText(const AnsiString &S) override {
    FText = S;
    FParser.ControlChange();
  }
  void Select(int Start, int Length) override {
    SelStart = Start;
    SelLength = Length;
  }
  void Beep() override { ++Beeps; }
  void Release() override { ++Released; }
  void Type(const AnsiString &S) {
    FText = S;
    FParser.ControlChange();
  }
  AnsiString FText;
  int SelStart = -1, SelLength = -1, Beeps = 0;
  int &Released;
  TParser &FParser;
};

TEST_F(ParserFixture, ApplyingTheControlTextSelectsFromTheErrorAndBeeps) {
  int released = 0, edited = 0;
  auto owned = std::make_unique<TFakeControl>(parser, released);
  TFakeControl *ctl = owned.get();
  parser.SetControl(std::move(owned));
  parser.OnEdited = TNotifyEvent([&](TObject *) { ++edited; });
  struct {
    const char *Typed;
    const char *Shown;
    int SelStart, SelLength, Beeps, Edited;
  } cases[] = {
      {"2*x", "2*x", -1, -1, 0, 1},
      {"2*(x+", "2*(x+...", 5, 3, 1, 0},
      {"2*xa+1", "2*xa+1", 2, 4, 1, 0},
      {"x ; fine", "x ; fine", -1, -1, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    ctl->SelStart = ctl->SelLength = -1;
    ctl->Beeps = 0;
    edited = 0;
    ctl->Type(c.Typed);
    ctl->FText = c.Typed;
    parser.ApplyControlText();
    EXPECT_EQ(ctl->FText, c.Shown);
    EXPECT_EQ(ctl->SelStart, c.SelStart);
    EXPECT_EQ(ctl->SelLength, c.SelLength);
    EXPECT_EQ(ctl->Beeps, c.Beeps);
    EXPECT_EQ(edited, c.Edited);
    EXPECT_FALSE(parser.Edited());
  }
  // Leaving without typing applies nothing and does not beep.
  parser.SetFormula("x");
  ctl->Beeps = 0;
  ctl->FText = "garbage(";
  parser.ApplyControlText();
  EXPECT_EQ(parser.Formula(), "x");
  EXPECT_EQ(ctl->Beeps, 0);
  parser.SetControl(nullptr);
  EXPECT_EQ(released, 1);
}

}  // namespace
