#include "Channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

class Separator {
public:
  explicit Separator(char c) : FOld(FormatSettings().DecimalSeparator) { FormatSettings().DecimalSeparator = c; }
  ~Separator() { FormatSettings().DecimalSeparator = FOld; }

private:
  char FOld;
};

// Records every flag a channel delivers to its listeners and to OnChange.
class TRecorder : public TObject {
public:
  explicit TRecorder(TChannel *ch) : FChannel(ch) {
    ch->RegisterChangedEvent(this, TChangedEvent::Of<&TRecorder::Heard>(this));
    ch->OnChange = TChangedEvent([this](TObject *, TChangedFlag f) { Log.push_back("OnChange:" + std::to_string(f)); });
  }
  // Listeners stop listening when they go (a channel would call them later).
  ~TRecorder() override {
    if (!FChannel) return;
    FChannel->RegisterChangedEvent(this, TChangedEvent());
    FChannel->OnChange.Clear();
  }
  void Heard(TObject *sender, TChangedFlag flag) {
    if (flag == chgDestroy) FChannel = nullptr;
    Flags.push_back(flag);
    Log.push_back("listener:" + std::to_string(flag));
    if (OnHeard) OnHeard(flag);
  }
  void Reset() {
    Flags.clear();
    Log.clear();
  }
  std::vector<TChangedFlag> Flags;
  std::vector<std::string> Log;
  std::function<void(TChangedFlag)> OnHeard;

private:
  TChannel *FChannel;
};

using Flags = std::vector<TChangedFlag>;

// A channel with five values 0, 10, 20, 30, 40.
void FillFive(TChannel &ch) {
  for (int i = 0; i < 5; ++i) ch.SetValues(i, i * 10);
}

}  // namespace

// ---------------------------------------------------------------------------
// Value table
// ---------------------------------------------------------------------------

TEST(ChannelValues, WritingPastTheEndAppends) {
  TChannel ch(nullptr);
  TRecorder rec(&ch);
  ch.SetValues(300, 7.5);
  EXPECT_EQ(ch.Count(), 301);
  EXPECT_EQ(rec.Flags, (Flags{chgAppend}));
  EXPECT_DOUBLE_EQ(ch.Values(300), 7.5);
  for (int i : {0, 255, 256, 299}) {
    EXPECT_FALSE(ch.Valid(i));
    EXPECT_THROW(ch.Values(i), EListError);
  }
  EXPECT_THROW(ch.Values(301), EListError);
  EXPECT_THROW(ch.Values(100000), EListError);
  rec.Reset();
  ch.SetValues(10, 1);  // inside the table now: a change, not an append
  EXPECT_EQ(rec.Flags, (Flags{chgValues}));
  EXPECT_EQ(ch.Count(), 301);
}

TEST(ChannelValues, UnchangedValuesNotifyNobody) {
  TChannel ch(nullptr);
  ch.SetValues(0, 1.0000000000001);
  ch.SetModified(false);
  TRecorder rec(&ch);
  ch.SetValues(0, 1.0);
  EXPECT_TRUE(rec.Flags.empty());
  EXPECT_FALSE(ch.Modified());
  EXPECT_DOUBLE_EQ(ch.Values(0), 1.0000000000001);  // the old value stays
  ch.SetValues(0, 1.001);
  EXPECT_EQ(rec.Flags, (Flags{chgValues}));
  EXPECT_TRUE(ch.Modified());
  rec.Reset();
  ch.SetValues(1, 0);  // 0 then 0 + 1e-11: absolute tolerance
  rec.Reset();
  ch.SetValues(1, 1e-11);
  EXPECT_TRUE(rec.Flags.empty());
}

TEST(ChannelValues, NegativeIndicesNeverTouchTheTable) {
  TChannel ch(nullptr);
  FillFive(ch);
  TRecorder rec(&ch);
  EXPECT_THROW(ch.SetValues(-1, 5), EListError);
  EXPECT_THROW(ch.SetValues(-256, 5), EListError);
  EXPECT_THROW(ch.InsertEmpty(-1), EListError);
  EXPECT_THROW(ch.Values(-1), EListError);
  EXPECT_FALSE(ch.Valid(-1));
  ch.SetValid(-1, true);  // beyond the table: nothing
  EXPECT_TRUE(rec.Flags.empty());
  EXPECT_EQ(ch.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(ch.Values(i), i * 10);
}

TEST(ChannelValues, ValidClearsOrMarksAnExistingSlot) {
  TChannel ch(nullptr);
  FillFive(ch);
  TRecorder rec(&ch);
  ch.SetValid(2, false);
  EXPECT_FALSE(ch.Valid(2));
  ch.SetValid(2, true);
  EXPECT_DOUBLE_EQ(ch.Values(2), 0);
  EXPECT_EQ(rec.Flags, (Flags{chgValues, chgValues}));
  rec.Reset();
  ch.SetValid(1000, true);  // no block there
  EXPECT_TRUE(rec.Flags.empty());
  EXPECT_EQ(ch.Count(), 5);
}

TEST(ChannelValues, InsertEmptyMovesAcrossBlocks) {
  TChannel ch(nullptr);
  for (int i = 0; i < 256; ++i) ch.SetValues(i, i);
  TRecorder rec(&ch);
  ch.InsertEmpty(10);
  EXPECT_EQ(ch.Count(), 257);
  EXPECT_FALSE(ch.Valid(10));
  EXPECT_DOUBLE_EQ(ch.Values(9), 9);
  EXPECT_DOUBLE_EQ(ch.Values(11), 10);
  EXPECT_DOUBLE_EQ(ch.Values(256), 255);  // the last entry moved into a new block
  EXPECT_EQ(rec.Flags, (Flags{chgValues}));
  rec.Reset();
  ch.InsertEmpty(257);  // only inside the table
  EXPECT_EQ(ch.Count(), 257);
  EXPECT_TRUE(rec.Flags.empty());
}

TEST(ChannelValues, ShiftMovesUpOrDownAndNeverShrinks) {
  {
    TChannel ch(nullptr);
    FillFive(ch);
    TRecorder rec(&ch);
    ch.Shift(-2);
    EXPECT_EQ(ch.Count(), 5);
    EXPECT_DOUBLE_EQ(ch.Values(0), 20);
    EXPECT_DOUBLE_EQ(ch.Values(2), 40);
    EXPECT_FALSE(ch.Valid(3));
    EXPECT_FALSE(ch.Valid(4));
    EXPECT_EQ(rec.Flags, (Flags{chgValues}));  // one flag for the whole move
  }
  {
    TChannel ch(nullptr);
    FillFive(ch);
    ch.SetValid(1, false);
    ch.Shift(2);
    EXPECT_EQ(ch.Count(), 7);
    EXPECT_FALSE(ch.Valid(0));
    EXPECT_FALSE(ch.Valid(1));
    EXPECT_DOUBLE_EQ(ch.Values(2), 0);
    EXPECT_FALSE(ch.Valid(3));  // the gap moved with the values
    EXPECT_DOUBLE_EQ(ch.Values(6), 40);
  }
  {
    TChannel ch(nullptr);
    FillFive(ch);
    ch.Shift(-10);  // more than there is: everything empty, nothing below 0 written
    EXPECT_EQ(ch.Count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(ch.Valid(i));
    ch.Shift(0);
  }
}

TEST(ChannelValues, SpreadLeavesEmptySlotsBetweenValues) {
  TChannel ch(nullptr);
  for (int i = 0; i < 3; ++i) ch.SetValues(i, i + 1);
  TRecorder rec(&ch);
  ch.Spread(2);
  EXPECT_EQ(ch.Count(), 5);
  EXPECT_DOUBLE_EQ(ch.Values(0), 1);
  EXPECT_DOUBLE_EQ(ch.Values(2), 2);
  EXPECT_DOUBLE_EQ(ch.Values(4), 3);
  EXPECT_FALSE(ch.Valid(1));
  EXPECT_FALSE(ch.Valid(3));
  EXPECT_EQ(rec.Flags, (Flags{chgValues}));

  TChannel big(nullptr);
  for (int i = 0; i < 300; ++i)
    if (i != 7) big.SetValues(i, i);
  big.Spread(3);
  EXPECT_EQ(big.Count(), 3 * 299 + 1);
  for (int j = 0; j < big.Count(); ++j) {
    bool expected = j % 3 == 0 && j / 3 != 7;
    ASSERT_EQ(big.Valid(j), expected) << j;
    if (expected) {
      ASSERT_DOUBLE_EQ(big.Values(j), j / 3);
    }
  }
  big.Spread(1);
  EXPECT_EQ(big.Count(), 3 * 299 + 1);
}

TEST(ChannelValues, ClearEmptiesTheTableAndDt) {
  TChannel ch(nullptr);
  FillFive(ch);
  ch.Setdt(30);
  TRecorder rec(&ch);
  ch.Clear();
  EXPECT_EQ(ch.Count(), 0);
  EXPECT_EQ(ch.dt(), 0);
  EXPECT_FALSE(ch.Valid(0));
  EXPECT_EQ(rec.Flags, (Flags{chgValues}));
}

// ---------------------------------------------------------------------------
// Change control
// ---------------------------------------------------------------------------

TEST(ChannelChanges, ListenersFirstThenOnChange) {
  TChannel ch(nullptr);
  TRecorder rec(&ch);
  ch.SetSymbol("U");
  EXPECT_EQ(rec.Log, (std::vector<std::string>{"listener:2", "OnChange:2"}));
}

TEST(ChannelChanges, BracketsDeliverOneFlagAtTheEnd) {
  TChannel ch(nullptr);
  TRecorder rec(&ch);
  ch.BeginUpdate();
  ch.BeginUpdate();
  FillFive(ch);
  ch.SetMin(-3);
  ch.EndUpdate(chgValues);
  EXPECT_TRUE(rec.Flags.empty());
  ch.EndUpdate(chgValues);
  EXPECT_EQ(rec.Flags, (Flags{chgValues}));
  rec.Reset();
  ch.BeginUpdate();
  ch.SetValues(7, 1);
  ch.EndUpdate(chgNone);  // silent
  EXPECT_TRUE(rec.Flags.empty());
  ch.EndUpdate(chgFormat);  // never below zero
  EXPECT_EQ(ch.UpdateCount(), 0);
  EXPECT_EQ(rec.Flags, (Flags{chgFormat}));
  rec.Reset();
  ch.SetConstValue(true);
  ch.BeginUpdate();
  ch.EndUpdate(chgAppend);  // a constant has no appended values
  EXPECT_TRUE(rec.Flags.empty());
}

TEST(ChannelChanges, CurrentValueChangesDoNotMarkModified) {
  TChannel ch(nullptr);
  TRecorder rec(&ch);
  ch.SetValue(3);
  ch.SetOverload(true);
  ch.SetOverload(true);
  ch.InvalidateValue();
  ch.InvalidateHistory();
  EXPECT_EQ(rec.Flags, (Flags{chgValue, chgValue, chgValue, chgValue}));
  EXPECT_FALSE(ch.Modified());
  ch.SetConstValue(true);
  rec.Reset();
  ch.SetValue(4);  // a constant's value is its values
  ch.SetValue(4);
  EXPECT_EQ(rec.Flags, (Flags{chgValues, chgValue}));
  EXPECT_TRUE(ch.Modified());
}

TEST(ChannelChanges, HistoryKeepsNineEntries) {
  TChannel ch(nullptr);
  for (int i = 1; i <= 10; ++i) ch.SetValue(i);
  EXPECT_DOUBLE_EQ(ch.Value(), 10);
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(ch.History(k), 10 - k);
  EXPECT_THROW(ch.History(9), EListError);
  EXPECT_THROW(ch.History(-1), EListError);
  ch.InvalidateValue();
  EXPECT_FALSE(ch.ValueValid());
  EXPECT_THROW(ch.History(0), EListError);
  EXPECT_DOUBLE_EQ(ch.History(1), 10);
  ch.InvalidateHistory();
  for (int k = 0; k < 9; ++k) EXPECT_FALSE(ch.HistoryValid(k));
}

TEST(ChannelChanges, PenChangesAreFormatChanges) {
  TChannel ch(nullptr);
  TRecorder rec(&ch);
  ch.Pen()->SetColor(0x0000FF);
  ch.Pen()->SetColor(0x0000FF);
  TPen other;
  other.SetWidth(3);
  ch.SetPen(&other);
  EXPECT_EQ(ch.Pen()->Width(), 3);
  EXPECT_EQ(ch.Pen()->Color(), 0);
  EXPECT_EQ(rec.Flags, (Flags{chgFormat, chgFormat}));
}

TEST(ChannelChanges, ListenersHearTheDestructionWhileTheChannelIsIntact) {
  auto *ch = new TChannel(nullptr);
  FillFive(*ch);
  ch->Pen()->SetColor(0xFF0000);
  std::vector<std::string> seen;
  TRecorder rec(ch);
  rec.OnHeard = [&](TChangedFlag f) {
    if (f != chgDestroy) return;
    seen.push_back(std::to_string(ch->Values(4)) + " " + std::to_string(ch->Pen()->Color()));
    ch->RegisterChangedEvent(&rec, TChangedEvent());  // stopping to listen from here is fine
  };
  delete ch;
  EXPECT_EQ(rec.Flags, (Flags{chgDestroy}));
  EXPECT_EQ(seen, (std::vector<std::string>{"40.000000 16711680"}));
}

TEST(ChannelChanges, SilencedListenersAreNotCalled) {
  TChannel ch(nullptr);
  TRecorder a(&ch), b(&ch);
  ch.RegisterChangedEvent(&a, TChangedEvent());
  ch.SetSymbol("x");
  EXPECT_TRUE(a.Flags.empty());
  EXPECT_EQ(b.Flags, (Flags{chgSymbol}));
}

// ---------------------------------------------------------------------------
// Display properties
// ---------------------------------------------------------------------------

TEST(ChannelDisplay, SettersClampAndIgnore) {
  TChannel ch(nullptr);
  TRecorder rec(&ch);
  ch.SetMin(-5e8);
  EXPECT_EQ(ch.Min(), -1e8);
  ch.SetMax(5e8);
  EXPECT_EQ(ch.Max(), 1e8);
  ch.SetMax(-kInf);
  EXPECT_EQ(ch.Max(), -1e8);
  ch.SetMax(100);
  ch.SetDec(12);
  EXPECT_EQ(ch.Dec(), 9);
  ch.SetDec(-3);
  EXPECT_EQ(ch.Dec(), 0);
  ch.SetScale(-5);
  EXPECT_EQ(ch.Scale(), 5);
  rec.Reset();
  ch.SetScale(0);
  ch.SetScale(kNaN);
  ch.SetScale(kInf);
  ch.SetMin(kNaN);
  ch.SetMax(kNaN);
  ch.SetMin(-1e8);  // unchanged
  EXPECT_TRUE(rec.Flags.empty());
  EXPECT_EQ(ch.Scale(), 5);
  EXPECT_EQ(ch.Min(), -1e8);
  EXPECT_EQ(ch.Max(), 100);
  EXPECT_DOUBLE_EQ(ch.RangeWidth(), 1e8 + 100);
}

TEST(ChannelDisplay, AutoScaleAndAutoDecFollowTheRange) {
  TChannel ch(nullptr);
  ch.SetAutoScale(true);
  EXPECT_EQ(ch.Scale(), 50);  // NiceStep(0, 100, 100)
  ch.SetMax(1);
  EXPECT_EQ(ch.Scale(), 0.5);
  ch.SetAutoDec(10);  // steps of 0.1
  EXPECT_EQ(ch.Dec(), 1);
  ch.SetMax(1000);
  EXPECT_EQ(ch.Dec(), 0);
  ch.SetMax(0.01);
  EXPECT_EQ(ch.Dec(), 3);
  ch.SetAutoDec(-1);  // only >= 0
  EXPECT_EQ(ch.AutoDec(), 10);
  ch.SetMax(ch.Min());  // an empty range
  EXPECT_EQ(ch.Dec(), 0);

  TChannel t(nullptr);
  t.SetTimeScale(tscMin);
  t.SetMax(600);  // ten minutes
  t.DoAutoScale();
  EXPECT_EQ(t.Scale(), 300);  // five minutes: steps in shown units
}

TEST(ChannelDisplay, LogScaleTurnsAutoScaleOn) {
  TChannel ch(nullptr);
  ch.SetMax(3);
  ch.SetLogScale(true);
  EXPECT_TRUE(ch.AutoScale());
  EXPECT_EQ(ch.Scale(), 1);
}

TEST(ChannelDisplay, TimeScaleSetterScalesTheStep) {
  TChannel ch(nullptr);
  EXPECT_EQ(ch.Scale(), 25);
  ch.SetTimeScale(tscMin);
  EXPECT_EQ(ch.TimeFactor(), 60);
  EXPECT_EQ(ch.Scale(), 2500);
  ch.SetTimeScale(tscNone);
  EXPECT_EQ(ch.Scale(), 250000);  // a factor 100 on every change
  ch.SetTimeScale(tscNone);
  EXPECT_EQ(ch.Scale(), 250000);
  ch.SetTimeScale(tscMilliSec);
  EXPECT_EQ(ch.TimeFactor(), 0.001);
  ch.SetTimeScale(tscHour);
  EXPECT_EQ(ch.TimeFactor(), 3600);
}

TEST(ChannelDisplay, AutoRangeWidensAroundTheValuesAndZero) {
  TChannel ch(nullptr);
  ch.SetValues(0, 10);
  ch.SetValues(1, 20);
  ch.SetAutoRange(true);
  EXPECT_DOUBLE_EQ(ch.Min(), -0.0001);
  EXPECT_DOUBLE_EQ(ch.Max(), 21.0001);
  ch.SetValues(1, 15);  // the extreme went: the range follows it down
  EXPECT_DOUBLE_EQ(ch.Max(), 15.7501);
  ch.SetValues(2, -4);
  EXPECT_DOUBLE_EQ(ch.Min(), -4.2001);
  ch.SetValid(2, false);
  EXPECT_DOUBLE_EQ(ch.Min(), -0.0001);
  ch.Shift(-1);  // 15 moves to 0, 10 goes
  EXPECT_DOUBLE_EQ(ch.Max(), 15.7501);

  TChannel log(nullptr);
  log.SetLogScale(true);
  log.SetValues(0, 10);
  log.SetValues(1, 1000);
  log.SetValues(2, -5);  // not on a log axis
  log.SetAutoRange(true);
  EXPECT_DOUBLE_EQ(log.Min(), -0.0001);
  EXPECT_DOUBLE_EQ(log.Max(), 3.1501);
}

TEST(ChannelDisplay, NonFiniteValuesNeverDriveTheRange) {
  TChannel ch(nullptr);
  ch.SetAutoRange(true);
  ch.SetValues(0, kNaN);
  EXPECT_EQ(ch.Min(), 0);
  EXPECT_EQ(ch.Max(), 100);
  ch.SetValues(1, 10);
  ch.SetValues(2, kInf);
  ch.SetValues(3, -kInf);
  ch.SetValues(4, 20);
  EXPECT_DOUBLE_EQ(ch.Min(), -0.0001);
  EXPECT_DOUBLE_EQ(ch.Max(), 21.0001);
  ch.SetValues(5, 1e300);  // beyond the range limit
  EXPECT_EQ(ch.Max(), 1e8);
}

TEST(ChannelDisplay, OutOfRangeEventWithoutAutoRange) {
  TChannel ch(nullptr);
  std::vector<std::pair<double, double>> calls;
  ch.OnOutOfRange = TOutOfRangeEvent([&](TObject *, double lo, double hi) { calls.emplace_back(lo, hi); });
  ch.SetMin(-1);  // the new range reaches 5 % and 1e-4 beyond 0 and the values
  EXPECT_TRUE(calls.empty());
  ch.SetValues(0, 50);  // inside -1..100
  EXPECT_TRUE(calls.empty());
  ch.SetValues(1, 200);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0].first, -0.0001);
  EXPECT_DOUBLE_EQ(calls[0].second, 210.0001);
  EXPECT_EQ(ch.Max(), 100);  // the application decides
}

TEST(ChannelDisplay, UnitChangeRescalesValuesOnce) {
  TChannel ch(nullptr);
  ch.SetUnits("s");
  ch.SetAutoUnitFactor(true);
  ch.SetValues(0, 1.5);
  ch.SetValues(2, 2);
  TRecorder rec(&ch);
  ch.SetUnits("ms");
  EXPECT_EQ(rec.Flags, (Flags{chgSymbol}));
  EXPECT_DOUBLE_EQ(ch.Values(0), 1500);
  EXPECT_DOUBLE_EQ(ch.Values(2), 2000);
  EXPECT_FALSE(ch.Valid(1));
  ch.SetUnits("mV");  // no prefix conversion
  EXPECT_DOUBLE_EQ(ch.Values(0), 1500);
  ch.SetAutoUnitFactor(false);
  ch.SetUnits("V");
  EXPECT_DOUBLE_EQ(ch.Values(0), 1500);
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

TEST(ChannelTexts, ValueStrings) {
  Separator sep('.');
  TChannel ch(nullptr);
  struct Case {
    TTimeScale ts;
    int dec;
    bool full;
    double x;
    const char *want;
  } cases[] = {
      {tscNone, 1, true, 2.25, "2.2"},    {tscNone, 2, true, -3, "-3.00"},
      {tscNone, 1, false, -1e-12, "0"},   {tscNone, 1, false, 1.0 / 3, "0.3333333333"},
      {tscNone, 1, false, 12345678901, "1.23456789E10"},
      {tscMilliSec, 4, true, 0.0123, "12.3"}, {tscMilliSec, 1, true, 1.26, "1300"}, {tscMilliSec, 1, true, 1.25, "1200"},
      {tscMilliSec, 1, false, 0.0123, "12.3"},
      {tscHour, 1, true, 3725, "1:02:05"},  {tscHour, 1, false, 3725, "1:02"},
      {tscHour, 1, true, 93784, "1+02:03:04"}, {tscHour, 1, true, -3725, "-1:02:05"},
      {tscHour, 1, true, 0, "0:00:00"},
      {tscMin, 1, true, 3725, "62:05"},     {tscMin, 1, true, 65, "1:05"},
      {tscMin, 1, true, -150, "-2:30"},     {tscMin, 1, false, -150, "-2"},
      {tscMin, 1, false, -30, "0"},         {tscMin, 1, true, 90.5, "1:30"},  // halves to even
      {tscMin, 1, true, 91.5, "1:32"},      {tscMin, 1, true, 3e9, "0:00"},
      {tscMin, 1, true, kNaN, "0:00"},
  };
  for (const Case &c : cases) {
    ch.SetTimeScale(c.ts);
    ch.SetDec(c.dec);
    EXPECT_EQ(ch.GetValueString(c.full, c.x), c.want) << c.ts << " " << c.x;
  }
  ch.SetTimeScale(tscNone);
  ch.SetDec(2);
  ch.SetRounded(false);
  EXPECT_EQ(ch.GetValueString(true, 1.239), "1.23");
}

TEST(ChannelTexts, StringValuesReadTheSameForms) {
  TChannel ch(nullptr);
  struct Case {
    TTimeScale ts;
    const char *s;
    double want;
  } cases[] = {
      {tscNone, "2,5", 2.5},        {tscMilliSec, "12.5", 0.0125}, {tscMin, "-2:30", -150},
      {tscMin, "1:05", 65},         {tscMin, "2.5", 150},          {tscMin, "1:30.5", 90.5},
      {tscHour, "1+02:03:04", 93784}, {tscHour, "-1:02:05", -3725}, {tscHour, "2", 7200},
      {tscHour, "1:30", 5400},      {tscHour, "-1+00:00:01", -86401}, {tscHour, " 1:00 ", 3600},
  };
  for (const Case &c : cases) {
    ch.SetTimeScale(c.ts);
    EXPECT_DOUBLE_EQ(ch.GetStringValue(c.s), c.want) << c.s;
  }
  struct Bad {
    TTimeScale ts;
    const char *s;
  } bad[] = {{tscNone, "abc"}, {tscNone, ""},       {tscMin, "1:-5"},  {tscMin, "--1:00"},
             {tscMin, "1:"},   {tscHour, "1:2:3:4"}, {tscHour, "x+1"}, {tscHour, "NAN"}};
  for (const Bad &b : bad) {
    ch.SetTimeScale(b.ts);
    EXPECT_THROW(ch.GetStringValue(b.s), EConvertError) << b.s;
  }
}

TEST(ChannelTexts, TimeTextsRoundTripWithTheirSign) {
  TChannel ch(nullptr);
  for (TTimeScale ts : {tscMin, tscHour})
    for (double s : {0.0, 5.0, 59.0, 60.0, 150.0, -150.0, -1.0, 3725.0, -3725.0, 86399.0, 93784.0, -93784.0}) {
      ch.SetTimeScale(ts);
      AnsiString text = ch.GetValueString(true, s);
      EXPECT_DOUBLE_EQ(ch.GetStringValue(text), s) << text;
    }
}

TEST(ChannelTexts, UnitAndSymbolTexts) {
  Separator sep('.');
  TChannel ch(nullptr);
  ch.SetUnits("1/s");
  EXPECT_EQ(ch.GetValueUnitString(250), "250.0 /s");
  ch.SetSymbol("R");
  EXPECT_EQ(ch.GetSymbolValueUnitString(250), "R =  250.0 /s");  // lined up with a sign
  EXPECT_EQ(ch.GetSymbolValueUnitString(-250), "R = -250.0 /s");
  EXPECT_EQ(ch.SymbolUnit(), "R / 1/s");
  ch.SetUnits("*m");
  EXPECT_EQ(ch.SymbolUnit(), "R / m");
  ch.SetUnits("");
  EXPECT_EQ(ch.SymbolUnit(), "R");
  EXPECT_EQ(ch.GetValueUnitString(2), "2.0");
  ch.SetSymbol("");
  ch.SetUnits("V");
  EXPECT_EQ(ch.SymbolUnit(), "/ V");
  EXPECT_EQ(ch.GetSymbolValueUnitString(1), "1.0 V");
}

TEST(ChannelTexts, CellTexts) {
  Separator sep('.');
  TChannel ch(nullptr);
  ch.SetValues(1, 1.25e9);
  ch.SetDec(9);
  EXPECT_EQ(ch.CellText(0), "");
  EXPECT_EQ(ch.CellText(1), "1250000000.000000000");  // 20 characters
  ch.SetValues(2, -1.25e9);
  EXPECT_EQ(ch.CellText(2).size(), 20u);
  ch.SetConstValue(true);
  ch.SetDec(1);
  ch.SetValue(4);
  EXPECT_EQ(ch.CellText(7), "4.0");  // a constant shows in every row
}

// ---------------------------------------------------------------------------
// Copying and the published properties
// ---------------------------------------------------------------------------

TEST(ChannelCopy, AssignPropertiesKeepsTheScaleAsItIs) {
  TChannel src(nullptr);
  src.SetMin(-10);
  src.SetMax(50);
  src.SetScale(7);
  src.SetDec(3);
  src.SetTimeScale(tscMin);
  src.SetScale(120);  // after the time scale's own change
  src.SetQuantity("Zeit");
  src.SetSymbol("t");
  src.SetUnits("min");
  src.SetTabularEdit(false);
  src.SetValues(0, 5);
  src.SetValue(3);
  src.Pen()->SetColor(0x0000FF);

  TChannel dst(nullptr);
  dst.AssignProperties(&src);
  EXPECT_EQ(dst.Min(), -10);
  EXPECT_EQ(dst.Max(), 50);
  EXPECT_EQ(dst.Scale(), 120);
  EXPECT_EQ(dst.Dec(), 3);
  EXPECT_EQ(dst.TimeScale(), tscMin);
  EXPECT_EQ(dst.TimeFactor(), 60);
  EXPECT_EQ(dst.Quantity(), "Zeit");
  EXPECT_EQ(dst.Units(), "min");
  EXPECT_FALSE(dst.TabularEdit());
  EXPECT_EQ(dst.Count(), 0);          // values are not copied
  EXPECT_FALSE(dst.ValueValid());     // nor the history
  EXPECT_EQ(dst.Pen()->Color(), 0);   // nor the pen

  TChannel full(nullptr);
  full.Assign(&src);
  EXPECT_EQ(full.Scale(), 120);
  EXPECT_DOUBLE_EQ(full.Value(), 3);
  EXPECT_EQ(full.Pen()->Color(), 0x0000FF);
  EXPECT_EQ(full.Count(), 0);

  TPen notAChannel;
  full.AssignProperties(&notAChannel);  // ignored
  EXPECT_THROW(full.Assign(&notAChannel), EConvertError);
}

TEST(ChannelCopy, PublishedProperties) {
  const TClassInfo &ci = TChannel::StaticClassInfo();
  std::vector<AnsiString> names;
  for (auto *p : GetPropList(ci)) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<AnsiString>{"Name", "Tag", "OnChange", "Min", "Max", "RangeWidth", "Scale",
                                            "Dec", "TimeScale", "LogScale", "TabularEdit", "AutoRange",
                                            "AutoScale", "AutoDec", "AutoUnitFactor", "OnOutOfRange", "dt",
                                            "Value", "Overload", "Quantity", "Symbol", "Units", "SymbolUnit",
                                            "Pen", "ConstValue", "Rounded"}));
  EXPECT_EQ(ci.FindProp("TabularEdit")->Default, 1);
  EXPECT_EQ(ci.FindProp("Rounded")->Default, 1);
  EXPECT_EQ(ci.FindProp("AutoRange")->Default, 0);
  EXPECT_TRUE(ci.FindProp("RangeWidth")->IsReadOnly());
  EXPECT_TRUE(ci.FindProp("SymbolUnit")->IsReadOnly());
  EXPECT_EQ(ci.FindProp("Pen")->Kind(), tkClass);
  EXPECT_EQ(ci.FindProp("TimeScale")->Kind(), tkEnumeration);
  EXPECT_NE(ci.MethodAddress("DoAutoScale"), nullptr);

  TComponent form(nullptr);
  auto *ch = static_cast<TChannel *>(ci.Factory(&form));  // made by its class, owned by the form
  ch->SetName("Rate");
  EXPECT_EQ(form.FindComponent("rate"), ch);
  SetFloatProp(ch, *GetPropInfo(ch, "max"), 250);
  SetOrdProp(ch, *GetPropInfo(ch, "TimeScale"), tscHour);
  SetStrProp(ch, *GetPropInfo(ch, "Units"), "1/s");
  SetOrdProp(ch, *GetPropInfo(ch, "Rounded"), 0);
  EXPECT_EQ(ch->Max(), 250);
  EXPECT_EQ(ch->TimeScale(), tscHour);
  EXPECT_FALSE(ch->Rounded());
  EXPECT_EQ(GetStrProp(ch, *GetPropInfo(ch, "SymbolUnit")), "/ 1/s");
  EXPECT_EQ(GetObjectProp(ch, *GetPropInfo(ch, "Pen")), ch->Pen());
  TObject *pen = GetObjectProp(ch, *GetPropInfo(ch, "Pen"));
  SetOrdProp(pen, *GetPropInfo(pen, "Color"), 0xFF0000);
  EXPECT_EQ(ch->Pen()->Color(), 0xFF0000);
}

// The channel's pen is the drawing library's pen: its properties carry the
// same type identities as every other pen's, so that the property texts
// name its colour, style and mode.
TEST(ChannelCopy, ThePenIsAPenOfTheDrawingLibrary) {
  TChannel ch(nullptr);
  const TPropInfo *penProp = GetPropInfo(&ch, "Pen");
  ASSERT_NE(penProp, nullptr);
  EXPECT_EQ(penProp->PropType, &TPen::StaticClassInfo().Type);
  TObject *pen = GetObjectProp(&ch, *penProp);
  ASSERT_NE(dynamic_cast<TPen *>(pen), nullptr);
  struct Case {
    const char *prop;
    const TTypeInfo *type;
  } cases[] = {{"Color", &TypeInfoTColor()},
               {"Mode", &TypeInfoTPenMode()},
               {"Style", &TypeInfoTPenStyle()},
               {"Width", &TypeInfoInteger()}};
  for (const auto &c : cases) {
    const TPropInfo *p = GetPropInfo(pen, c.prop);
    ASSERT_NE(p, nullptr) << c.prop;
    EXPECT_EQ(p->PropType, c.type) << c.prop;
  }
  TPen canvasPen;
  EXPECT_EQ(GetPropInfo(pen, "Color")->PropType, GetPropInfo(&canvasPen, "Color")->PropType);
  // Defaults of a pen: black, solid, copy, one pixel.
  EXPECT_EQ(ch.Pen()->Color(), clBlack);
  EXPECT_EQ(ch.Pen()->Style(), psSolid);
  EXPECT_EQ(ch.Pen()->Mode(), pmCopy);
  EXPECT_EQ(ch.Pen()->Width(), 1);
}

// ---------------------------------------------------------------------------
// Channel text record
// ---------------------------------------------------------------------------

TEST(ChannelRecord, WritesFourLinesInTheFileForm) {
  Separator sep(',');  // files never use it
  TChannel ch(nullptr);
  ch.SetQuantity(A("Zählrate"));
  ch.SetSymbol("R");
  ch.SetUnits("1/s");
  ch.SetMin(-0.5);
  ch.SetMax(1239.842);
  ch.SetScale(250);
  ch.Setdt(1e-6);
  ch.SetDec(2);
  ch.SetAutoScale(true);  // recomputes Scale ...
  ch.SetScale(250);       // ... which is set again
  ch.SetTimeScale(tscMilliSec);
  ch.SetScale(250);
  ch.SetConstValue(true);
  ch.SetValue(0.1);
  TTextFile f;
  ch.WriteToFile(f);
  EXPECT_EQ(f.Text(), A("Zählrate") + "\r\nR\r\n1/s\r\n-0.5 1239.842 250 1E-6 2 0 1 1 0 0 1 0 1 0.1 1 1\r\n");
}

TEST(ChannelRecord, RoundTripsByteForByte) {
  TChannel ch(nullptr);
  ch.SetQuantity("U");
  ch.SetUnits("kV");
  ch.SetMax(35);
  ch.SetTimeScale(tscHour);
  ch.SetScale(7.5);
  ch.SetAutoDec(4);
  ch.SetAutoUnitFactor(true);
  ch.SetTabularEdit(false);
  ch.SetLogScale(true);
  ch.SetScale(0.25);
  ch.SetConstValue(true);
  ch.SetValue(-12.5);
  ch.SetRounded(false);
  ch.Setdt(kNaN);
  TTextFile a;
  ch.WriteToFile(a);

  TChannel back(nullptr);
  TTextFile in(a.Text());
  back.ReadFromFile(in);
  EXPECT_TRUE(in.Eof());
  EXPECT_EQ(back.Scale(), 0.25);  // exactly as stored, despite the time scale
  EXPECT_EQ(back.TimeScale(), tscHour);
  EXPECT_TRUE(back.ConstValue());
  EXPECT_DOUBLE_EQ(back.Value(), -12.5);  // a constant keeps its current value
  EXPECT_TRUE(std::isnan(back.dt()));
  TTextFile b;
  back.WriteToFile(b);
  EXPECT_EQ(b.Text(), a.Text());
}

// The record holds no pen: whatever the pen, a channel writes the same
// bytes, and reading a record leaves the pen as it was.
TEST(ChannelRecord, ThePenIsNoPartOfTheRecord) {
  const AnsiString golden = "Q\r\nS\r\nU\r\n0 100 25 0 1 0 0 0 0 0 1 0 0 0 0 1\r\n";
  TChannel plain(nullptr), coloured(nullptr);
  for (TChannel *ch : {&plain, &coloured}) {
    ch->SetQuantity("Q");
    ch->SetSymbol("S");
    ch->SetUnits("U");
  }
  coloured.Pen()->SetColor(clRed);
  coloured.Pen()->SetWidth(3);
  coloured.Pen()->SetStyle(psDashDot);
  coloured.Pen()->SetMode(pmNotXor);
  TTextFile a, b;
  plain.WriteToFile(a);
  coloured.WriteToFile(b);
  EXPECT_EQ(a.Text(), golden);
  EXPECT_EQ(b.Text(), golden);

  TChannel back(nullptr);
  back.Pen()->SetColor(clBlue);
  back.Pen()->SetWidth(2);
  TTextFile in(golden);
  back.ReadFromFile(in);
  EXPECT_EQ(back.Pen()->Color(), clBlue);
  EXPECT_EQ(back.Pen()->Width(), 2);
  TTextFile again;
  back.WriteToFile(again);
  EXPECT_EQ(again.Text(), golden);
}

TEST(ChannelRecord, AShortNumberLineKeepsTheChannelsOwnSettings) {
  TChannel ch(nullptr);
  ch.SetAutoDec(5);
  ch.SetAutoUnitFactor(true);
  ch.SetTabularEdit(false);
  ch.SetLogScale(true);  // also AutoScale
  ch.SetRounded(false);
  ch.SetConstValue(true);
  ch.SetValue(3);
  // Ends after TimeScale; the next record must stay untouched.
  TTextFile f("Q\r\nS\r\nU\r\n-1 9 2 0.5 3 0 2\r\nNext\r\n");
  ch.ReadFromFile(f);
  EXPECT_EQ(ch.Quantity(), "Q");
  EXPECT_EQ(ch.Min(), -1);
  EXPECT_EQ(ch.Max(), 9);
  EXPECT_EQ(ch.Scale(), 2);
  EXPECT_EQ(ch.dt(), 0.5);
  EXPECT_EQ(ch.TimeScale(), tscMin);
  EXPECT_TRUE(ch.AutoScale());
  EXPECT_EQ(ch.AutoDec(), 5);
  EXPECT_TRUE(ch.AutoUnitFactor());
  EXPECT_FALSE(ch.TabularEdit());
  EXPECT_FALSE(ch.LogScale());
  EXPECT_FALSE(ch.ConstValue());
  EXPECT_TRUE(ch.Rounded());
  EXPECT_FALSE(ch.ValueValid());  // the history of a variable channel is cleared
  EXPECT_EQ(f.ReadLine(), "Next");
}

TEST(ChannelRecord, ABadNumberCountsAsZeroAndEndsTheReading) {
  TChannel ch(nullptr);
  ch.SetTabularEdit(false);
  TTextFile f("Q\r\nS\r\nU\r\nabc 9 2 0.5 3 1 1 1 4 1 1 1 1 5 1 0\r\n");
  ch.ReadFromFile(f);
  EXPECT_EQ(ch.Min(), 0);
  EXPECT_EQ(ch.Max(), 9);
  EXPECT_EQ(ch.Scale(), 2);
  EXPECT_EQ(ch.dt(), 0.5);
  EXPECT_EQ(ch.Dec(), 3);
  EXPECT_TRUE(ch.AutoRange());
  EXPECT_EQ(ch.TimeScale(), tscMilliSec);
  EXPECT_FALSE(ch.AutoScale());  // no further group
  EXPECT_EQ(ch.AutoDec(), 0);
  EXPECT_FALSE(ch.TabularEdit());
  EXPECT_FALSE(ch.ConstValue());
  EXPECT_TRUE(ch.Rounded());
  EXPECT_TRUE(f.Eof());
}

TEST(ChannelRecord, DamagedRecordsLoadWhatTheyHold) {
  struct Case {
    const char *text;
    double min, max, scale;
    int dec;
    bool logScale, rounded;
    const char *rest;  // what the next reader finds
  } cases[] = {
      // text lines only: the reader's own defaults
      {"Q\r\nS\r\nU\r\n", 0, 1, 0.5, 1, false, true, ""},
      {"Q\r\n", 0, 1, 0.5, 1, false, true, ""},
      {"", 0, 1, 0.5, 1, false, true, ""},
      // trailing blanks after a group do not reach into the next record
      {"Q\r\nS\r\nU\r\n1 2 3 0 4 0 0   \r\n7 8 9\r\n", 1, 2, 3, 4, false, true, "7 8 9"},
      // a line that stops inside a group: what it holds, the rest as before
      {"Q\r\nS\r\nU\r\n5 6\r\nX\r\n", 5, 6, 0.5, 1, false, true, "X"},
      // a whole line with a broken field in group 4
      {"Q\r\nS\r\nU\r\n1 2 3 0 4 0 0 0 0 0 1 yes 0 0 0 0\r\n", 1, 2, 3, 4, false, true, ""},
      // LF line ends, TABs between fields, an integer field with decimals
      {"Q\nS\nU\n1\t2\t3\t0\t4.5\t0\t0\t0\t0\t0\t1\t1\t0\t0\t0\t0\n", 1, 2, 3, 0, false, true, ""},
      // all groups
      {"Q\nS\nU\n1 2 3 0 4 0 0 0 0 0 1 1 0 0 0 0\n", 1, 2, 3, 4, true, false, ""},
      // a time scale out of its range counts as a bad number
      {"Q\r\nS\r\nU\r\n1 2 3 0 4 0 7 1 0\r\n", 1, 2, 3, 4, false, true, ""},
      // numbers too large for their fields
      {"Q\r\nS\r\nU\r\n1e999 2 3 0 99999999999 0 0\r\n", 0, 2, 3, 0, false, true, ""},
  };
  for (const Case &c : cases) {
    TChannel ch(nullptr);
    TTextFile f(c.text);
    ch.ReadFromFile(f);
    EXPECT_EQ(ch.Min(), c.min) << c.text;
    EXPECT_EQ(ch.Max(), c.max) << c.text;
    EXPECT_EQ(ch.Scale(), c.scale) << c.text;
    EXPECT_EQ(ch.Dec(), c.dec) << c.text;
    EXPECT_EQ(ch.LogScale(), c.logScale) << c.text;
    EXPECT_EQ(ch.Rounded(), c.rounded) << c.text;
    EXPECT_EQ(f.ReadLine(), c.rest) << c.text;
  }
}

TEST(ChannelRecord, RecordsBackToBackReadIndependently) {
  TChannel a(nullptr), b(nullptr);
  a.SetQuantity("A");
  a.SetMax(10);
  b.SetQuantity("B");
  b.SetMax(20);
  b.SetTimeScale(tscMin);
  TTextFile f;
  a.WriteToFile(f);
  b.WriteToFile(f);
  TChannel a2(nullptr), b2(nullptr);
  TTextFile in(f.Text());
  a2.ReadFromFile(in);
  b2.ReadFromFile(in);
  EXPECT_EQ(a2.Quantity(), "A");
  EXPECT_EQ(b2.Quantity(), "B");
  EXPECT_EQ(b2.Max(), 20);
  EXPECT_EQ(b2.Scale(), b.Scale());
  EXPECT_TRUE(in.Eof());
}
