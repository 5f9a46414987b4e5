// The sensor automations of a Pocket box, each against a scripted sensor:
// the line setup once per attachment, the reaction-time game, beat
// detection and the timing of pulse trains for the converted pair.
#include "PocketTestSupport.h"

#include <algorithm>
#include <cmath>

namespace {

class PocketAutomationTest : public OfflinePocketBox {
protected:
  // An input stream whose first record shows the sensor with connector
  // byte b.
  void Attach(uint8_t b, int raw = 0) {
    Req({22, 8});
    Report({Sample(b, raw)});
  }
  static Bytes Sample(uint8_t b, int raw) { return Cat({{7, b}, W(raw)}); }
  static Bytes Time(int ticks, uint8_t b) { return Cat({{0xFF, b}, W(ticks)}); }
  static Bytes Event(int stamp) { return Cat({{0x40, 0}, W(stamp)}); }
  // Command 20 with a reaction sub-code: result code and time in µs.
  std::pair<int, int64_t> Reaction(int subcode = 16) {
    const Bytes r = Req({20, uint8_t(subcode)});
    if (r.size() != 6 || r[0] != 1) return {-1, -1};
    return {r[1], LongAt(r, 2) / 4};
  }
};

// ===========================================================================
// Reaction time
// ===========================================================================

class PocketReactionTest : public PocketAutomationTest {
protected:
  static constexpr uint8_t Pressed = 0x10, Released = 0x50;  // sensor 16
  int FTick = 0;
  void Tick(bool pressed) { Report({Time(++FTick, pressed ? Pressed : Released)}); }
  // Through the lamp test, released at its last group: the game with the
  // random lamps; the button is pressed again to begin.
  void Arm() {
    Attach(Pressed);
    for (int i = 0; i < 7; ++i) Tick(true);
    Tick(false);
    Tick(true);
    ASSERT_EQ(Reaction().first, 1) << "waiting for the stimulus";
  }
  // Ticks while held until the stimulus is given; the ticks it took.
  int HoldUntilStimulus() {
    const int from = FTick;
    for (int i = 0; i < 2000; ++i) {
      Tick(true);
      if (Reaction().first >= 3) return FTick - from;
    }
    return -1;
  }
};

TEST_F(PocketReactionTest, AReleaseAfterTheStimulusIsTimed) {
  Arm();
  const int waited = HoldUntilStimulus();
  // 1.0 to 3.5 s of 2048-µs ticks.
  EXPECT_GE(waited, 1000000 / 2048);
  EXPECT_LE(waited, 3500000 / 2048 + 1);
  const int code = Reaction().first;
  EXPECT_TRUE(code >= 3 && code <= 5) << code;
  // Released 250 ms later (the tick that sees it up included).
  for (int i = 0; i < 121; ++i) Tick(true);
  Tick(false);
  const auto [result, time] = Reaction();
  EXPECT_EQ(result, 0);
  EXPECT_NEAR(time, 250000, 2048);
  EXPECT_EQ(Req({20, 16}), Cat({{1, 0}, L(122 * 2048 * 4)}));
}

TEST_F(PocketReactionTest, AReleaseBeforeTheStimulusCancelsTheAttempt) {
  Arm();
  for (int i = 0; i < 100; ++i) Tick(true);
  Tick(false);
  // The time the stimulus was due passes with the button up.
  for (int i = 0; i < 2000; ++i) Tick(false);
  EXPECT_EQ(Reaction(), std::make_pair(1, int64_t(0)));
  // Pressing again begins a new attempt.
  Tick(true);
  EXPECT_GT(HoldUntilStimulus(), 0);
}

TEST_F(PocketReactionTest, EachBoxDrawsItsDelaysFromItsOwnSeed) {
  Arm();
  const int first = HoldUntilStimulus();
  // The same seed again: the same delay.
  FBus = std::make_unique<TPocketVARIQs>();
  Box = FBus->BoxThread(1);
  ASSERT_TRUE(Box->WaitFor(3000));
  FTick = 0;
  Arm();
  EXPECT_EQ(HoldUntilStimulus(), first);
  // Another box of the bus: a sequence of its own.
  std::vector<int> others;
  for (int box = 2; box <= 4; ++box) {
    Box = FBus->BoxThread(box);
    ASSERT_TRUE(Box->WaitFor(3000));
    FTick = 0;
    Arm();
    others.push_back(HoldUntilStimulus());
  }
  EXPECT_NE(others, std::vector<int>(3, first));
}

TEST_F(PocketReactionTest, TheLampTestChoosesTheGame) {
  // Released at the first group of the lamp test: the game without lamps.
  Attach(Pressed);
  Tick(true);
  Tick(false);
  Tick(true);
  EXPECT_EQ(Reaction().first, 2);
  EXPECT_GT(HoldUntilStimulus(), 0);
  EXPECT_EQ(Reaction().first, 6) << "the stimulus of this game";
}

// ===========================================================================
// Beats
// ===========================================================================

TEST_F(PocketAutomationTest, BeatsAreFoundAboveHalfThePeakOfTheWindowBefore) {
  struct Case {
    const char *what;
    int peak;
    double seconds;      // of the beating signal
    double flatSeconds;  // of a flat signal after it
    int64_t interval;    // µs, 0: none
  };
  const std::vector<Case> cases = {
      {"peaks of 3000 beat at 800 ms", 3000, 6, 0, 800000},
      {"peaks of 150 keep the threshold at 4000", 150, 6, 0, 0},
      {"peaks of 3000 pass the first window unseen", 3000, 2.3, 0, 0},
      {"no beat for 2.5 s forgets the interval", 3000, 6, 3, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Req({4});
    Attach(0x11, -500);  // sensor 17
    const int records = static_cast<int>((c.seconds + c.flatSeconds) * 1e6 / 384);
    const int beating = static_cast<int>(c.seconds * 1e6 / 384);
    for (int k = 1; k < records; ++k) {
      const int64_t t = int64_t(k) * 384;
      const int v = k < beating && t % 800000 < 60000 ? c.peak : -500;
      Report({Sample(0x11, v)});
    }
    const Bytes r = Req({20, 17});
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(LongAt(r, 1) / 4.0, double(c.interval), 11000.0);
    // Another sensor clears the automation for the next case.
    Attach(0xC2);
  }
}

// ===========================================================================
// Pulse trains
// ===========================================================================

TEST_F(PocketAutomationTest, PulseTrainsAreTimedInEachOfTheFourRanges) {
  Attach(0x1B);  // sensor 27; range 8
  struct Case {
    int range, spacing, events;
    int auxIndex;  // command 6 index of the time measured
    int32_t time;
  };
  const std::vector<Case> cases = {
      {8, 1000, 17, -7, 8000},   // T2 from 16 gaps
      {9, 2000, 17, -6, 16000},  // T1
      {10, 500, 41, -4, 10000},  // H1 from 40 gaps
      {11, 600, 41, -5, 12000},  // H2
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.range);
    if (c.range != 8) {
      Req({18, uint8_t(c.range)});
      Report({});  // the next poll restarts the measurement
    }
    for (int k = 0; k < c.events; ++k) Report({Event(c.spacing * k)});
    // More events than the range needs change nothing.
    Report({Event(60000)});
  }
  ASSERT_EQ(Req({20, 27}).size(), 5u);
  for (const auto &c : cases)
    EXPECT_EQ(Req(Cat({{6}, W(c.auxIndex & 0xFFFF)})), Cat({{1}, L(c.time)})) << c.range;
}

// ===========================================================================
// The line setup, against the software interface
// ===========================================================================

TEST_F(PocketTest, TheLineSetupRunsOncePerAttachment) {
  ASSERT_NE(ConnectBus(), nullptr);
  struct Case {
    const char *what;
    uint8_t code;
    int connector;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"sensor 12", 12, 3, true},
      {"sensor 12 again, without detaching", 12, 3, false},
      {"sensor 2 detaches", 2, 3, false},
      {"sensor 12 attached once more", 12, 3, true},
      {"sensor 2", 2, 3, false},
      {"sensor 200", 8, 0, true},
      {"sensor 2 between", 2, 3, false},
      {"sensor 72", 8, 2, true},
      {"sensor 8", 8, 3, false},
      {"sensor 204", 12, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LineSetupAfterAttaching(*Device, c.code, c.connector), c.runs);
    // With the lines goes the clocked word 2048.
    const auto messages = Device->Messages();
    const bool clocked = std::any_of(messages.begin(), messages.end(), [](const Bytes &m) { return m.size() >= 2 && m[0] == 0x10 && m[1] == 2; });
    EXPECT_EQ(clocked, c.runs);
  }
}

}  // namespace
