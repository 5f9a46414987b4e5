// The main window's poll against the software apparatus (first and second
// USB model, serial model): scans started with F9 and with the apparatus's
// key fill the rate series, a second scan re-grids the angle channel, a
// replay drains in one tick, the end of a scan releases the start button,
// and unplugging mid-scan loses nothing.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "BraggParams.h"
#include "Cal.h"
#include "Clock.h"
#include "DeviceSetup.h"
#include "LargeDisplay.h"
#include "MinMax.h"
#include "Program.h"
#include "Properties.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "SimXRayEnvironment.h"
#include "Status.h"
#include "Tabulars.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace {

// The main window, with replay keys that the apparatus can be made to refuse.
class TPollMainForm : public TMainForm {
public:
  using TMainForm::TMainForm;
  void SendApparatusKey(int key) override {
    if (key == xsScan && ScanKeysToRefuse > 0) {
      --ScanKeysToRefuse;
      throw Exception("key refused");
    }
    if (key == xsReplay && ReplayKeysToRefuse > 0) {
      --ReplayKeysToRefuse;
      ++ReplayKeysRefused;
      throw Exception("key refused");
    }
    TMainForm::SendApparatusKey(key);
  }
  int ScanKeysToRefuse = 0;
  int ReplayKeysToRefuse = 0;
  int ReplayKeysRefused = 0;
};

class PollEndToEnd : public ::testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    ASSERT_EQ(sim::InstallSimulatedApparatus(Kind(), 1.0), Kind());
    // The serial model must be heard once before the clock is driven by hand.
    App().Clock().SetSpeed(20);
    Form = CreateProgramForms<TPollMainForm>(FRegistry);
    // What the splash's loop does until the apparatus answers.
    for (int i = 0; i < 5 && !StartsStr("RIzu", FIdentification); ++i)
      FIdentification = Form->QueryIdentification();
    App().Clock().SetManual(true);
  }
  void TearDown() override {
    DestroyProgramForms(sim::RemoveSimulatedApparatus);
  }

  AnsiString Kind() const { return GetParam(); }
  bool Com() const { return Kind() == "com"; }
  sim::TSimXRayApparatus &App() {
    if (Com()) return sim::SimulatedComApparatus()->Apparatus();
    return sim::SimulatedUsbApparatus()->Apparatus();
  }

  // One poll tick after the apparatus's clock moved on. The serial model
  // hands out one line per tick, so its lines are given time to arrive.
  void Tick(double advanceMs) {
    App().Clock().Advance(advanceMs);
    if (Com()) Sleep(15);
    Form->PollApparatus(Form->FTimer);
  }
  // Ticks until done() holds; False when it never did.
  bool TickUntil(const std::function<bool()> &done, double advanceMs = 250, int maxTicks = 600) {
    for (int i = 0; i < maxTicks; ++i) {
      if (done()) return true;
      Tick(advanceMs);
    }
    return done();
  }
  bool Down() const { return Form->StartButton->Down(); }
  void F9() { EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9)); }
  TChannel *R(int n) { return Form->FRates->Items(n); }

  // Runs one whole scan; started with F9 (USB) or the apparatus's key.
  void RunScan(bool withF9) {
    if (withF9)
      F9();
    else
      App().PressKey(sim::kFlagScan);
    ASSERT_TRUE(TickUntil([&] { return Down(); }));
    ASSERT_TRUE(TickUntil([&] { return !Down(); })) << "the end of the scan did not release the button";
  }
  // The series holds the counts of the apparatus's last scan at rows first..
  void ExpectLastScanIn(TChannel *series, int first) {
    const sim::TSimScan scan = App().LastScan();
    ASSERT_GT(scan.Measured, 0);
    int filled = 0;
    for (int i = 0; i < series->Count(); ++i) filled += series->Valid(i);
    EXPECT_EQ(filled, scan.Measured);
    for (int i = 0; i < scan.Measured; ++i) {
      ASSERT_TRUE(series->Valid(first + i)) << "point " << i;
      EXPECT_DOUBLE_EQ(series->Values(first + i), scan.Counts[i] / scan.GateTime) << "point " << i;
      EXPECT_NEAR(Form->ThetaChannel->Values(first + i), scan.Beta(i), 1e-9);
    }
  }

  TempDir FRegistry;
  TPollMainForm *Form = nullptr;
  AnsiString FIdentification;
};

TEST_P(PollEndToEnd, ScansByF9AndByTheApparatusKeyFillTheSeries) {
  EXPECT_TRUE(StartsStr("RIzu", FIdentification)) << FIdentification;
  ASSERT_NE(Form->FSerial, nullptr);
  EXPECT_EQ(Form->FSerial->USB(), !Com());
  if (Kind() == "usb2") {
    EXPECT_EQ(Form->FSerial, Form->RIzu2Serial);
  }
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 5));

  if (Com()) {
    // The serial apparatus is started on the apparatus only: the start
    // button is off and F9 does nothing.
    EXPECT_FALSE(Form->StartButton->Enabled());
    F9();
    EXPECT_FALSE(Down());
    EXPECT_FALSE(Form->RemainingTimeLabel->Visible());
    RunScan(false);
  } else {
    // Idle: the label shows how long a whole scan takes.
    Tick(0);
    EXPECT_TRUE(Form->RemainingTimeLabel->Visible());
    EXPECT_EQ(Form->RemainingTimeLabel->Caption(), "00:00:11  ");
    RunScan(true);
  }
  ASSERT_EQ(Form->FRates->Count(), 1);
  ExpectLastScanIn(R(0), 0);
  auto *params = dynamic_cast<TBraggParams *>(R(0)->Data());
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->U, 35);
  EXPECT_EQ(params->GateTime, 1);
  EXPECT_DOUBLE_EQ(params->DeltaBeta, 0.1);
  EXPECT_EQ(R(0)->Dec(), 0);

  // A second scan from lower down, started on the apparatus: the grid moves
  // down, R_0 with it, and the transmission follows.
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 3.5, 4.5));
  RunScan(false);
  ASSERT_EQ(Form->FRates->Count(), 2);
  ASSERT_EQ(Form->FTransmissions->Count(), 1);
  EXPECT_NEAR(Form->ThetaChannel->Values(0), 3.5, 1e-9);
  ExpectLastScanIn(R(1), 0);
  TChannel *t1 = Form->FTransmissions->Items(0);
  int transmissions = 0;
  for (int row = 0; row < Form->ThetaChannel->Count(); ++row) {
    const bool both = R(0)->Valid(row) && R(1)->Valid(row) && R(0)->Values(row) != 0;
    EXPECT_EQ(t1->Valid(row), both) << "row " << row;
    if (both) {
      EXPECT_DOUBLE_EQ(t1->Values(row), R(1)->Values(row) * 100 / R(0)->Values(row));
      ++transmissions;
    }
  }
  EXPECT_GE(transmissions, 5);

  if (Kind() != "usb2") return;
  // The second model steps in 0.01°: a finer scan spreads the grid, and
  // the earlier series land on every second row.
  std::vector<std::pair<double, double>> r0;  // angle, rate
  for (int row = 0; row < Form->ThetaChannel->Count(); ++row)
    if (R(0)->Valid(row)) r0.push_back({Form->ThetaChannel->Values(row), R(0)->Values(row)});
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.05, 4, 4.5));
  RunScan(false);
  EXPECT_NEAR(Form->ThetaChannel->dt(), 0.05, 1e-12);
  ExpectLastScanIn(R(2), 10);
  for (auto [angle, rate] : r0) {
    const int row = static_cast<int>(std::lround((angle - 3.5) / 0.05));
    ASSERT_TRUE(R(0)->Valid(row)) << angle;
    EXPECT_EQ(R(0)->Values(row), rate) << angle;
    EXPECT_NEAR(Form->ThetaChannel->Values(row), angle, 1e-9);
  }
}

TEST_P(PollEndToEnd, RemainingTimeText) {
  struct Case {
    const char *name;
    bool measuring;
    double beta, betaMin, betaMax, deltaBeta, gate;
    int remaining;
    const char *text;  // nullptr: the text stays as it was
  };
  const Case cases[] = {
      {"whole scan", false, 0, 4, 5, 0.1, 1, 0, "00:00:11  "},
      {"whole scan without a step", false, 0, 4, 5, 0, 5, 0, "00:00:05  "},
      {"whole scan over a day", false, 0, 0, 100, 0.1, 100, 0, "1+03:48:20  "},
      {"measuring", true, 4.5, 4, 5, 0.1, 1, 1, "00:00:06  "},
      {"measuring, short gate", true, 4.5, 4, 5, 0.1, 0.5, 1, "00:00:03  "},
      {"measuring, long gate", true, 4.5, 4, 5, 0.1, 10, 7, "00:00:57  (7 s)  "},
      {"measuring without a step", true, 4.5, 4, 5, 0, 1, 42, "00:00:42  "},
      {"measuring, nothing left", true, 4.5, 4, 5, 0.1, 1, 0, nullptr},
  };
  for (const Case &c : cases) {
    Form->StartButton->SetDown(c.measuring);
    TXRayStatus s;
    s.Flags = c.measuring ? xsScan : 0;
    s.Beta = c.beta;
    s.BetaMin = c.betaMin;
    s.BetaMax = c.betaMax;
    s.DeltaBeta = c.deltaBeta;
    s.GateTime = c.gate;
    s.RemainingTime = Com() ? -1 : c.remaining;
    s.Counts = -1;
    Form->RemainingTimeLabel->SetCaption("before");
    Form->ProcessStatus(s);
    if (Com()) {
      EXPECT_FALSE(Form->RemainingTimeLabel->Visible()) << c.name;
      continue;
    }
    EXPECT_EQ(Form->RemainingTimeLabel->Caption(), c.text ? c.text : "before") << c.name;
  }
  Form->StartButton->SetDown(false);
}

// Half-way through a scan the label shows the time the rest of the scan
// still takes on the apparatus.
TEST_P(PollEndToEnd, MidScanTheLabelShowsTheTimeTheScanStillTakes) {
  if (Com()) GTEST_SKIP() << "the serial model tells no remaining time";
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 8));  // 41 points of 1 s
  F9();
  ASSERT_TRUE(TickUntil([&] { return Down() && Form->FRates->Items(0)->Count() >= 20; }));
  const AnsiString label = Form->RemainingTimeLabel->Caption();
  ASSERT_GE(label.size(), 8u) << label;
  const int shown = StrToInt(label.substr(0, 2)) * 3600 + StrToInt(label.substr(3, 2)) * 60 + StrToInt(label.substr(6, 2));
  // The apparatus's clock until the scan has ended.
  const int points = static_cast<int>(App().LastScan().Counts.size());
  double left = 0;
  while (App().LastScan().Measured < points && left < 100000) {
    App().Clock().Advance(10);
    left += 10;
  }
  EXPECT_NEAR(shown, left / 1000, 2) << label;
}

TEST_P(PollEndToEnd, AShownWindowPaintsEachPointWithinItsTick) {
  if (Com()) GTEST_SKIP() << "the serial model's points come with its status lines";
  TTabular *table = Form->Tabular;
  Form->Show();
  for (int i = 0; i < 100 && table->LastPaintedCells().empty(); ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(table->LastPaintedCells().empty()) << "the window was never shown";
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 5));
  F9();
  ASSERT_TRUE(TickUntil([&] { return Down(); }));
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // what the start painted
  int column = -1;
  for (int c = 0; c < table->Channels()->Count(); ++c)
    if (table->Channels()->Items(c) == R(0)) column = c;
  ASSERT_GE(column, 0) << "R_0 is not in the table";

  int points = 0, checked = 0;
  for (int tick = 0; tick < 100 && Down(); ++tick) {
    Tick(250);
    int now = 0;
    for (int i = 0; i < R(0)->Count(); ++i) now += R(0)->Valid(i);
    if (now > points) {
      // The tick painted the new value's cell before it returned.
      int row = R(0)->Count() - 1;
      while (row > 0 && !R(0)->Valid(row)) --row;
      const auto &painted = table->LastPaintedCells();
      EXPECT_NE(std::find(painted.begin(), painted.end(), std::make_pair(column, row + table->FixedRows())),
                painted.end())
          << "point " << now;
      ++checked;
    }
    points = now;
  }
  EXPECT_GE(checked, 5);
  Form->Hide();
}

TEST_P(PollEndToEnd, AReplayDrainsInOneTick) {
  if (Com()) GTEST_SKIP() << "the serial model sends a replay line by line";
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 5));
  RunScan(true);
  App().SetReplayInterval(1);
  ASSERT_TRUE(App().PressKey(sim::kFlagReplay));
  Tick(0);  // the button follows the apparatus
  ASSERT_TRUE(Down());
  ASSERT_EQ(Form->FRates->Count(), 2);
  Tick(50);  // every stored point in this one tick
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(R(1)->Valid(i)) << i;
    EXPECT_EQ(R(1)->Values(i), R(0)->Values(i));
  }
  // The replay was ended after its last point.
  EXPECT_EQ(App().State().Flags & sim::kFlagReplay, 0);
  EXPECT_TRUE(TickUntil([&] { return !Down(); }, 0, 5));
}

TEST_P(PollEndToEnd, AReplayWhoseEndKeyFailsStaysOneSeries) {
  if (Com()) GTEST_SKIP() << "the serial model sends a replay line by line";
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 5));
  RunScan(true);
  App().SetReplayInterval(1);
  ASSERT_TRUE(App().PressKey(sim::kFlagReplay));
  Tick(0);
  ASSERT_TRUE(Down());
  ASSERT_EQ(Form->FRates->Count(), 2);

  // Every stored point in one tick; the key after the last one is refused,
  // so the apparatus goes on replaying.
  Form->ReplayKeysToRefuse = 1;
  Tick(50);
  EXPECT_EQ(Form->ReplayKeysRefused, 1);
  ASSERT_NE(App().State().Flags & sim::kFlagReplay, 0);
  for (int i = 0; i < 4; ++i) Tick(50);
  EXPECT_TRUE(Down()) << "the button let go of a replay that had not ended";
  ASSERT_EQ(Form->FRates->Count(), 2) << "one replay became two series";
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(R(1)->Valid(i)) << i;
    EXPECT_EQ(R(1)->Values(i), R(0)->Values(i));
  }

  // The user ends the replay.
  F9();
  EXPECT_FALSE(Down());
  EXPECT_TRUE(TickUntil([&] { return (App().State().Flags & sim::kFlagReplay) == 0; }, 0, 5));
  EXPECT_FALSE(Down());
  EXPECT_EQ(Form->FRates->Count(), 2);
}

TEST_P(PollEndToEnd, UnpluggingMidScanLosesNothingAndThePollResumes) {
  if (Com()) GTEST_SKIP() << "a pseudo-terminal is not unplugged";
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 6));
  F9();
  ASSERT_TRUE(TickUntil([&] {
    int n = 0;
    for (int i = 0; i < R(0)->Count(); ++i) n += R(0)->Valid(i);
    return n >= 4;
  }));
  std::vector<double> before;
  for (int i = 0; i < R(0)->Count(); ++i) before.push_back(R(0)->Valid(i) ? R(0)->Values(i) : -1);

  auto dev = sim::SimulatedUsbApparatus();
  dev->Unplug();
  NotifyDeviceChange();
  int taken = 0;
  for (double v : before) taken += v >= 0;
  for (int i = 0; i < 12; ++i) Tick(250);
  EXPECT_TRUE(Down());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(R(0)->Valid(i) ? R(0)->Values(i) : -1, before[i]) << i;
  ASSERT_GE(App().LastScan().Measured, taken + 2) << "the apparatus measured nothing while unplugged";

  dev->Replug();
  NotifyDeviceChange();
  ASSERT_TRUE(TickUntil([&] { return !Down(); }));
  int after = 0;
  for (int i = 0; i < R(0)->Count(); ++i) after += R(0)->Valid(i);
  EXPECT_GT(after, static_cast<int>(before.size())) << "the poll did not resume";
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] >= 0) {
      EXPECT_EQ(R(0)->Values(i), before[i]) << i;
    }
  // The points measured while unplugged arrived after the replug: the
  // series is the apparatus's whole scan.
  ExpectLastScanIn(R(0), 0);
}

TEST_P(PollEndToEnd, AScanThatEndedWhileThePollWasBehindArrivesWhole) {
  if (Com()) GTEST_SKIP() << "the serial model sends its points itself";
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 6));
  F9();
  ASSERT_TRUE(TickUntil([&] { return R(0)->Count() >= 2; }));
  // No tick for far longer than the rest of the scan takes.
  Tick(60000);
  ASSERT_GT(App().LastScan().Measured, 15);
  ASSERT_TRUE(TickUntil([&] { return !Down(); }));
  ExpectLastScanIn(R(0), 0);

  // Unplugged until after the end: the points arrive after the replug.
  F9();
  ASSERT_TRUE(TickUntil([&] { return Down() && R(1)->Count() >= 2; }));
  auto dev = sim::SimulatedUsbApparatus();
  dev->Unplug();
  NotifyDeviceChange();
  for (int i = 0; i < 100; ++i) Tick(250);
  dev->Replug();
  NotifyDeviceChange();
  ASSERT_TRUE(TickUntil([&] { return !Down(); }));
  ExpectLastScanIn(R(1), 0);
}

TEST_P(PollEndToEnd, AStartTheApparatusRefusedTakesNoPointsOfTheEarlierScan) {
  if (Com()) GTEST_SKIP() << "the serial model sends its points itself";
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 5));
  RunScan(true);
  ASSERT_GT(App().LastScan().Measured, 5);
  // The next start never reaches the apparatus: its memory still holds the
  // earlier scan, which must not be drained into the new series.
  Form->ScanKeysToRefuse = 1;
  F9();
  ASSERT_TRUE(TickUntil([&] { return !Down(); }));
  ASSERT_EQ(Form->FRates->Count(), 2);
  int filled = 0;
  for (int i = 0; i < R(1)->Count(); ++i) filled += R(1)->Valid(i);
  EXPECT_LE(filled, 1);
}

TEST_P(PollEndToEnd, ThePollTimerDrivesAScan) {
  // The timer's worker hands each tick to this thread. The apparatus's time
  // moves on a quarter of the gate time with every tick, not with the real
  // time, so however late the ticks come the poll, which takes one point
  // per tick, is never left behind the apparatus.
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 4.5));
  Form->FTimer->SetOnTimer(TNotifyEvent([this](TObject *sender) {
    App().Clock().Advance(250);
    Form->PollApparatus(sender);
  }));
  App().PressKey(sim::kFlagScan);
  auto pumpUntil = [&](const std::function<bool()> &done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      CheckSynchronize(10);
    }
    return done();
  };
  ASSERT_TRUE(pumpUntil([&] { return Down(); }));
  ASSERT_TRUE(pumpUntil([&] { return !Down(); }));
  Form->FTimer->SetOnTimer(nullptr);
  ExpectLastScanIn(R(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, PollEndToEnd, ::testing::Values("usb1", "usb2", "com"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
