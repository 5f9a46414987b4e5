// Counters and timers of a Pocket box: the carrying of 16-bit device
// values, each mode's start, records and readouts fed as scripted device
// reports, the event and spectrum reads with their limits, and one gate
// measurement against the software interface.
#include "PocketTestSupport.h"

namespace {

// ===========================================================================
// Carrying 16-bit values on
// ===========================================================================

TEST(PocketCounters, SixteenBitValuesAreCarriedOn) {
  struct Case {
    const char *what;
    int64_t got, expected;
  };
  const std::vector<Case> cases = {
      {"a counter word falling from 0xFFF0 to 0x0010 adds 65536", Pocket::ExtendTicks(0xFFF0, 0x0010), 0x10010},
      {"a rising counter word stays in its period", Pocket::ExtendTicks(0x2FFF0, 0xFFF8), 0x2FFF8},
      {"a signed count from 0x0005 to 0xFFFE is -2", Pocket::ExtendSigned(5, 0xFFFE), -2},
      {"and back up to 3", Pocket::ExtendSigned(-2, 0x0003), 3},
      {"a signed count in the middle does not jump", Pocket::ExtendSigned(0x7000, 0x9000), 0x9000},
      {"a stamp of 0xC100 at 0x0100 is of the period before", Pocket::PlaceStamp(0x10100, 0xC100), 0x0C100},
      {"a stamp of 0x0100 at 0xC100 is of the next", Pocket::PlaceStamp(0x1C100, 0x0100), 0x20100},
      {"otherwise of the current period", Pocket::PlaceStamp(0x15000, 0x6000), 0x16000},
      {"at the very start, a late stamp goes before 0", Pocket::PlaceStamp(0, 0xC000), -0x4000},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// ===========================================================================
// The modes, fed record by record
// ===========================================================================

class PocketTimerTest : public OfflinePocketBox {
protected:
  // Connector byte of sensor 2 with the connector lines open.
  static constexpr uint8_t Conn = 0xC2;
  static Bytes Rec(int first, int word, int second = Conn) { return Cat({{uint8_t(first), uint8_t(second)}, W(word)}); }
  static Bytes Time(int ticks) { return Rec(0xFF, ticks); }
  static Bytes Event(int channel, int level, int stamp) { return Rec((channel << 7) | (level << 6), stamp, 0); }
  static Bytes Read39(int mode, int state, Bytes rest) { return Cat({{1, uint8_t(mode), uint8_t(state)}, rest}); }
};

TEST_F(PocketTimerTest, GateAndContinuousCounts) {
  // Mode 1, a gate of 1 s: 98 reports of 10240 µs reach it.
  ASSERT_EQ(Req(Cat({{34, 0x81}, L(100)})), (Bytes{1}));
  for (int k = 1; k <= 97; ++k) Report({Rec(0, 10 * k)});
  EXPECT_EQ(Req({39}), Read39(1, 0, Cat({L((1000000 - 97 * 10240) / 10000), L(970)})));
  Report({Rec(0, 980), Rec(0, 5000)});
  // 980 scaled by 98 x 10240 / 1000000, the rest of the report ignored.
  EXPECT_EQ(Req({39}), Read39(1, 3, Cat({L(0), L(983)})));

  // Without a gate the count carries on past 16 bits.
  ASSERT_EQ(Req(Cat({{34, 0x81}, L(0)})), (Bytes{1}));
  Report({Rec(0, 0xFFF0), Rec(0, 0x0010)});
  EXPECT_EQ(Req({39}), Read39(1, 0, Cat({L(-2 * 10240 / 10000), L(0x10010)})));

  // A gate of the longest long stays a gate on its way to microseconds.
  ASSERT_EQ(Req(Cat({{34, 0x81}, L(0x7FFFFFFF)})), (Bytes{1}));
  Report({Rec(0, 1)});
  EXPECT_EQ(Req({39}), Read39(1, 0, Cat({L(static_cast<int32_t>((0x7FFFFFFFLL * 10000 - 10240) / 10000)), L(1)})));

  // Mode 2 counts up and down.
  ASSERT_EQ(Req({34, 0x82}), (Bytes{1}));
  Report({Rec(0, 5), Rec(0, 0xFFFE)});
  EXPECT_EQ(Req({39}), Read39(2, 0, Cat({L(2 * 1024 * 4), L(-2)})));

  // Stopped: state 3; an unknown mode never starts.
  EXPECT_EQ(Req({38}), (Bytes{1}));
  EXPECT_EQ(Req({39}), Read39(2, 3, Cat({L(2 * 1024 * 4), L(-2)})));
  EXPECT_EQ(Req({34, 0x87}), (Bytes{1}));
  EXPECT_EQ(Req({39}), Read39(0, 4, Cat({L(0), L(0)})));
  // A mode without its data is refused.
  EXPECT_EQ(Req({34, 0x81, 0}), (Bytes{0}));
}

TEST_F(PocketTimerTest, EdgeEventsFillTheirChannelsAndAreReadBack) {
  ASSERT_EQ(Req(Cat({{34, 0x83}, W(3), {1, 1}})), (Bytes{1}));
  Report({Time(2), Event(0, 1, 0x5100), Event(0, 0, 0x5200), Event(1, 1, 0x5300)});
  EXPECT_EQ(Req({39}), Read39(3, 0, Cat({L(2 * 10240 * 4), W(2), W(1)})));
  // Channel 0 full: state bit 0, the stream goes on for channel 1.
  Report({Event(0, 1, 0x5400), Event(0, 1, 0x5500)});
  EXPECT_EQ(Req({39}), Read39(3, 1, Cat({L(2 * 10240 * 4), W(3), W(1)})));
  Report({Event(1, 0, 0x5600), Event(1, 1, 0x5700)});
  EXPECT_EQ(Req({39}), Read39(3, 3, Cat({L(2 * 10240 * 4), W(3), W(3)})));
  // Now is 20480 µs: the stamps are of its 65536-µs period.
  EXPECT_EQ(Req(Cat({{41, 0}, W(1), W(5)})),
            Cat({{1, 3}, {0}, L(0x5200 * 4), {1}, L(0x5400 * 4), {255}}));
  EXPECT_EQ(Req(Cat({{41, 1}, W(0), W(5)})),
            Cat({{1, 3}, {1}, L(0x5300 * 4), {0}, L(0x5600 * 4), {1}, L(0x5700 * 4), {255}}));
  // A channel outside 0..1 is refused.
  for (int channel : {2, 255}) EXPECT_EQ(Req(Cat({{41, uint8_t(channel)}, W(0), W(5)})), (Bytes{0})) << channel;

  // 50 events asked for come as 38.
  ASSERT_EQ(Req(Cat({{34, 0x83}, W(100), {1, 1}})), (Bytes{1}));
  for (int k = 0; k < 60; k += 6)
    Report({Event(0, 1, 100 * k), Event(0, 1, 100 * (k + 1)), Event(0, 1, 100 * (k + 2)), Event(0, 1, 100 * (k + 3)),
            Event(0, 1, 100 * (k + 4)), Event(0, 1, 100 * (k + 5))});
  const Bytes many = Req(Cat({{41, 0}, W(0), W(50)}));
  ASSERT_EQ(many.size(), 2u + 5 * 38 + 1);
  EXPECT_EQ(many[1], 0) << "the stream still runs";
}

TEST_F(PocketTimerTest, PulseWidthCodesAreDecodedFromFiveEdges) {
  ASSERT_EQ(Req({34, 0x8B}), (Bytes{1}));
  // Gaps of 400 µs + 50 µs per unit: nibbles 1, 2, 3, 4.
  const auto group = [&](int t0, const int (&nibbles)[4]) {
    int t = t0;
    Report({Event(0, 1, t)});
    for (int n : nibbles) {
      t += 400 + 50 * n;
      Report({Event(0, 1, t)});
    }
  };
  group(1000, {1, 2, 3, 4});
  EXPECT_EQ(Req({39}), Read39(11, 0, Cat({L(1000 * 4), L(0x4321)})));
  group(11000, {2, 2, 3, 4});
  // Two groups: extrapolated to the last event less 2500 µs.
  const Bytes r = Req({39});
  ASSERT_EQ(r.size(), 11u);
  const int last = 11000 + 450 * 0 + (400 + 100) + (400 + 100) + (400 + 150) + (400 + 200);
  EXPECT_EQ(LongAt(r, 3), last * 4);
  const double slope = 1.0 / 10000;
  EXPECT_EQ(LongAt(r, 7), static_cast<int32_t>(std::llround(0x4322 + slope * (last - 11000 - 2500))));
  // An event on channel 1 clears a group begun: four more edges decode
  // nothing, and the value is extrapolated from the same two groups.
  Report({Event(0, 1, 20000), Event(0, 1, 20450), Event(1, 1, 20500)});
  Report({Event(0, 1, 21000), Event(0, 1, 21450), Event(0, 1, 21900), Event(0, 1, 22350)});
  const Bytes later = Req({39});
  EXPECT_EQ(LongAt(later, 3), 22350 * 4);
  EXPECT_EQ(LongAt(later, 7), static_cast<int32_t>(std::llround(0x4322 + slope * (22350 - 11000 - 2500))));
}

TEST_F(PocketTimerTest, HeightSpectrumKeepsToItsBins) {
  ASSERT_EQ(Req(Cat({{34, 0x86}, L(1)})), (Bytes{1}));  // a gate of 10 ms
  // Connector line 0 clear (bit 6 of the byte set): heights are counted.
  const auto height = [](int h) { return Rec(0x00, h, 0x42); };
  Report({height(5), height(5), height(2047), height(2048), height(0xFFFF), Rec(0x00, 7, 0x02)});
  // One dither step up: heights land one bin higher.
  Report({Rec(0x81, 0, 0x42), height(5)});
  EXPECT_EQ(Req({39}), Read39(6, 0, Cat({L(1), L(4)})));
  // Sums of 4 bins; the bins read are cleared.
  EXPECT_EQ(Req(Cat({{60}, W(4), W(1), W(1), {4}})), Cat({{1, 0}, W(3), {32}}));
  EXPECT_EQ(Req(Cat({{60}, W(4), W(1), W(1), {4}})), Cat({{1, 0}, W(0), {32}}));
  // A sum reaching past the last bin stops there; positions end at 2048.
  EXPECT_EQ(Req(Cat({{60}, W(2040), W(5), W(4), {200}})), Cat({{1, 0}, W(1), W(0), {32}}));
  // The spectrum never lands in event storage.
  EXPECT_EQ(Req(Cat({{41, 0}, W(0), W(5)})), Cat({{1, 3}, {255}}));
  // The gate: the count scaled, no time remaining.
  Report({Time(1)});
  EXPECT_EQ(Req({39}), Read39(6, 3, Cat({L(0), L(4)})));
  // 200 values asked for come as 98.
  EXPECT_EQ(Req(Cat({{60}, W(0), W(200), W(1), {1}})).size(), 2u + 2 * 98 + 1);
}

TEST_F(PocketTimerTest, PeriodModeFollowsItsSquareWave) {
  // A gate of 0 has no half period: nothing divides by it.
  ASSERT_EQ(Req(Cat({{34, 0x88}, W(10), {0, 0}})), (Bytes{1}));
  const auto rec = [](int flags, int stamp) { return Cat({{uint8_t(flags), Conn}, W(0), W(stamp)}); };
  Report({rec(0xFF, 3), rec(0x80, 100), rec(0xC0, 200), rec(0x00, 300)});
  EXPECT_EQ(Req({39}).size(), 11u);

  // A gate of 10 ms: the half period ends at 5120 µs, the period at 10240.
  ASSERT_EQ(Req(Cat({{34, 0x88}, W(10), {1, 0}})), (Bytes{1}));
  Report({rec(0xFF, 5)});
  EXPECT_EQ(Req({39}), Read39(8, 0, Cat({L(5 * 1024 * 4), W(0), W(0)})));
  Report({rec(0xFF, 10)});
  EXPECT_EQ(Req({39}), Read39(8, 1, Cat({L(10 * 1024 * 4), W(0), W(0)}))) << "triggered at the period";
  Report({rec(0x80, 11000), rec(0xC0, 11800)});
  EXPECT_EQ(Req({39}), Read39(8, 1, Cat({L(10 * 1024 * 4), W(1), W(1)})));
  EXPECT_EQ(Req(Cat({{41, 1}, W(0), W(5)})), Cat({{1, 1}, {1}, L(800 * 4), {255}}));
  // The same selection again restarts without stopping the stream.
  const int running = Box->LastCommand();
  EXPECT_EQ(Req(Cat({{34, 0x88}, W(10), {1, 0}})), (Bytes{1}));
  EXPECT_EQ(Box->LastCommand(), running);
  EXPECT_EQ(Req({39}), Read39(8, 1, Cat({L(0), W(0), W(0)})));
}

// ===========================================================================
// Against the software interface
// ===========================================================================

TEST_F(PocketTest, AGateMeasurementRunsOnTheDevice) {
  std::vector<Bytes> records;
  for (int k = 1; k <= 120; ++k) records.push_back({0x00, 0xC2, uint8_t((10 * k) >> 8), uint8_t(10 * k)});
  Device->SetStreamScript(0x40, records);
  ASSERT_NE(ConnectBus(), nullptr);
  ASSERT_EQ(Request(1, Cat({{34, 0x81}, Long(100)}), 0), (Bytes{1}));
  Bytes r;
  for (int i = 0; i < 200; ++i) {
    r = Request(1, {39}, 10);
    if (r.size() == 11 && r[2] == 3) break;
    Sleep(5);
  }
  EXPECT_EQ(r, Cat({{1, 1, 3}, Long(0), Long(983)}));
  // The box stopped the stream itself.
  const auto messages = Device->Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), (Bytes{0xF0}));
}

// Period-mode records: a time record of ticks, an edge of channel 1.
Bytes PeriodTime(int ticks) { return {0xFF, 0xC2, 0, 0, uint8_t(ticks >> 8), uint8_t(ticks)}; }
Bytes PeriodEdge(int level, int stamp) { return {uint8_t(0x80 | (level << 6)), 0, 0, 0, uint8_t(stamp >> 8), uint8_t(stamp)}; }

TEST_F(PocketTest, StreamReportsWaitingBehindAWriteAreAllProcessed) {
  // A gate of 10 ms: the time record at tick 10 switches the square wave
  // (a device write) and triggers; 40 edge pairs follow in later reports.
  std::vector<Bytes> script = {PeriodTime(5), PeriodTime(10)};
  for (int k = 0; k < 40; ++k) {
    script.push_back(PeriodEdge(0, 11000 + 1000 * k));
    script.push_back(PeriodEdge(1, 11500 + 1000 * k));
  }
  Device->SetStreamScript(0x80, script);
  ASSERT_NE(ConnectBus(), nullptr);
  Device->SetStreamHeld(true);
  ASSERT_EQ(Request(1, Cat({{34, 0x88}, Word(100), {1, 0}}), 0), (Bytes{1}));
  // Every report at once, queued before the box reads the first.
  Device->Burst(static_cast<int>(script.size()));
  Bytes r;
  for (int i = 0; i < 100; ++i) {
    r = Request(1, {39}, 10);
    if (r.size() == 11 && r[10] == 40) break;
    Sleep(5);
  }
  EXPECT_EQ(r, Cat({{1, 8, 1}, Long(10 * 1024 * 4), Word(40), Word(40)}));
}

TEST_F(PocketTest, AFloodTheBoxCannotTakeIsCountedAndReported) {
  // Ticks 1 .. 480 keep the square wave; tick 489 switches it (a write,
  // which the device lets hang); then more than the transport holds.
  std::vector<Bytes> script;
  for (int t = 1; t <= 480; ++t) script.push_back(PeriodTime(t));
  for (int t = 489; t < 489 + 3000; ++t) script.push_back(PeriodTime(t));
  Device->SetStreamScript(0x80, script);
  TPocketVARIQs *bus = ConnectBus();
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(Request(1, Cat({{34, 0x88}, Word(100), {100, 0}}), 0), (Bytes{1}));
  Device->SetWriteStall(THidWriteStall::Hang);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Device->WritesInProgress() == 0 && std::chrono::steady_clock::now() < deadline) Sleep(1);
  ASSERT_GT(Device->WritesInProgress(), 0);
  Device->Burst(400);
  Device->SetWriteStall(THidWriteStall::None);
  ASSERT_TRUE(Device->WaitWritesIdle(1000));
  Bytes r;
  for (int i = 0; i < 100 && (r.size() != 11 || r[0] != 2); ++i) {
    r = Request(1, {39}, 10);
    Sleep(5);
  }
  // The readout comes with the warning status, its data intact.
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(r[1], 8);
  EXPECT_GT(bus->BoxThread(1)->StreamOverruns(), 0);
  // A new measurement clears the warning.
  ASSERT_EQ(Request(1, Cat({{34, 0x88}, Word(100), {100, 0}}), 0), (Bytes{1}));
  EXPECT_EQ(Request(1, {39}, 10).at(0), 1);
}

}  // namespace
