// Recording on a Pocket box against the software interface: the device
// period and stream chosen for each request, recordings of a ramp taken
// from the device's grid, every trigger source, the limits of counts and
// reads, and a stream that falls silent.
#include "PocketTestSupport.h"

#include <optional>

namespace {

using Messages = std::vector<Bytes>;

class PocketRecordingTest : public PocketTest {
protected:
  void SetUp() override {
    PocketTest::SetUp();
    Bus = ConnectBus();
    ASSERT_NE(Bus, nullptr);
    ASSERT_EQ(Request(1, {4}, 0), (Bytes{1}));
    Ramp(0, 0);
  }
  // A ramp of one count per device sample, from `from` at the first sample
  // the device takes after this call.
  void Ramp(int from, int slope = 1) {
    Device->SetInputFunction([from, slope, taken = Taken, first = std::optional<uint64_t>()](int, uint64_t n) mutable {
      if (!first) first = n;
      taken->fetch_add(1);
      return static_cast<int16_t>(from + slope * static_cast<int>(n - *first));
    });
  }
  // Waits until the device has taken `count` more samples: a recording
  // that waits for its trigger has then seen a running stream. A fixed
  // sleep proves nothing on a loaded machine.
  bool WaitSamplesTaken(uint64_t count, uint32_t timeoutMs = 5000) {
    const uint64_t target = Taken->load() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Taken->load() < target) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Sleep(1);
    }
    return true;
  }
  Bytes Configure(int interval, int count, int flags, int level = 0) {
    return Request(1, Cat({{26}, Word(interval), Word(count), {uint8_t(flags)}, Word(level & 0xFFFF)}), 0);
  }
  // Command 29: status byte and samples taken.
  std::pair<int, int> Status() {
    const Bytes r = Request(1, {29}, 3);
    if (r.size() < 4) return {-1, -1};
    return {r[1], (r[2] << 8) | r[3]};
  }
  bool WaitStatus(int status, uint32_t timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Status().first == status) return true;
      Sleep(5);
    }
    return false;
  }
  // Samples start .. start + count - 1 of a channel, 13-bit signed.
  std::vector<int> Samples(int command, int start, int count) {
    std::vector<int> out;
    while (count > 0) {
      const int n = std::min(count, 98);
      const Bytes r = Request(1, Cat({{uint8_t(command)}, Word(start), Word(n), Word(1)}), 2 + 2 * n);
      if (r.size() < 3) break;
      for (size_t i = 2; i + 1 < r.size() - 1; i += 2) {
        const int w = (r[i] << 8) | r[i + 1];
        out.push_back(w & 0x1000 ? w - 0x2000 : w);
      }
      start += n;
      count -= n;
    }
    return out;
  }
  TPocketVARIQs *Bus = nullptr;
  std::shared_ptr<std::atomic<uint64_t>> Taken = std::make_shared<std::atomic<uint64_t>>(0);
};

TEST_F(PocketRecordingTest, TheDevicePeriodAndStreamFollowTheRequest) {
  // Input A on index 4 (selector 3), B stays on index 0 (selector 7).
  ASSERT_EQ(Request(1, {18, 0x0C}, 2).size(), 3u);
  struct Case {
    const char *what;
    int interval, flags;
    Bytes start;  // the device message of command 27
  };
  const std::vector<Case> cases = {
      {"10 ms, one channel: 78 x 128 us", 1000, 0x00, {0x30, 78}},
      {"50 us, one channel: the device's shortest", 5, 0x00, {0x30, 1}},
      {"one channel at most 32640 us", 60000, 0x00, {0x30, 255}},
      {"100 us, two channels: the shortest of two", 10, 0x80, {0x30, 2, 3, 7}},
      {"1 ms, two channels: 384 us through the sample stream", 100, 0x80, {0x20, 3, 3, 7}},
      {"connector trigger: the sample stream", 1000, 0x0C, {0x20, 39, 3, 7}},
      {"two channels never beyond one byte of period", 65535, 0x80, {0x20, 255, 3, 7}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Configure(c.interval, 10, c.flags), (Bytes{1}));
    Device->ClearMessages();
    EXPECT_EQ(Request(1, {27}, 0), (Bytes{1}));
    ASSERT_FALSE(Device->Messages().empty());
    EXPECT_EQ(Device->Messages().front(), c.start);
    EXPECT_EQ(Request(1, {28}, 0), (Bytes{1}));
    EXPECT_EQ(Status().first, 2);
  }
}

TEST_F(PocketRecordingTest, ARampIsRecordedOnTheRequestedGridWithinOneCount) {
  struct Case {
    const char *what;
    int interval, flags, count;
    int period;  // µs of the device's grid
  };
  const std::vector<Case> cases = {
      {"one channel, 1 ms from 896 us", 100, 0x00, 400, 896},
      {"one channel, 50 us from 128 us", 5, 0x00, 400, 128},
      {"two channels, 1 ms from 384 us pairs", 100, 0x80, 300, 384},
  };
  // Input A on index 4, B stays on index 0.
  ASSERT_EQ(Request(1, {18, 0x0C}, 2).size(), 3u);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Configure(c.interval, c.count, c.flags), (Bytes{1}));
    Ramp(-1000);
    ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
    ASSERT_TRUE(WaitStatus(2));
    EXPECT_EQ(Status().second, c.count);
    const std::vector<int> got = Samples(30, 0, c.count);
    ASSERT_EQ(static_cast<int>(got.size()), c.count);
    // Two channels alternate on the device: each one sees every other
    // sample, so its ramp climbs two counts per period of the pair.
    const double perSample = (c.flags & 0x80 ? 2.0 : 1.0) * 10 * c.interval / (c.flags & 0x80 ? 2.0 * c.period : c.period);
    for (int j = 0; j < c.count; ++j) EXPECT_NEAR(got[j], got[0] + j * perSample, 1.0) << j;
    if (c.flags & 0x80) {
      const std::vector<int> b = Samples(31, 0, c.count);
      ASSERT_EQ(b.size(), got.size());
      for (int j = 0; j < c.count; ++j) EXPECT_NEAR(b[j], got[j], 2.0) << j;
    }
  }
}

TEST_F(PocketRecordingTest, EveryTriggerSourceFires) {
  // Level triggers on a ramp through 0: the first sample is at the level.
  struct LevelCase {
    const char *what;
    int flags, from, slope, level;
  };
  const std::vector<LevelCase> levels = {
      {"rising on A at 0", 0x09, -300, 1, 0},
      {"falling on A at 0", 0x08, 300, -1, 0},
      {"rising on A at 100", 0x09, -300, 1, 100},
      {"rising on B with one channel: on A", 0x0B, -300, 1, 0},
  };
  for (const auto &c : levels) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Configure(13, 50, c.flags, c.level), (Bytes{1}));  // 130 us from 128 us
    Ramp(c.from, c.slope);
    ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
    ASSERT_TRUE(WaitStatus(2));
    const std::vector<int> got = Samples(30, 0, 50);
    ASSERT_EQ(got.size(), 50u);
    EXPECT_EQ(got[0], c.level);
    EXPECT_NEAR(got[49], c.level + c.slope * 49 * 130 / 128.0, 1.0);
  }
  // A first sample above the level does not fire a rising trigger.
  ASSERT_EQ(Configure(13, 50, 0x09, 0), (Bytes{1}));
  Ramp(10);
  ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
  ASSERT_TRUE(WaitSamplesTaken(100));
  EXPECT_EQ(Status(), std::make_pair(1, 0));

  // The synchronisation lines 1, 2 and 3: waiting until a box pulls one.
  for (int line = 1; line <= 3; ++line) {
    SCOPED_TRACE(line);
    ASSERT_EQ(Configure(13, 20, 2 * line), (Bytes{1}));
    ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
    ASSERT_TRUE(WaitSamplesTaken(20));
    EXPECT_EQ(Status(), std::make_pair(1, 0));
    ASSERT_EQ(Request(1, {9, uint8_t(15 & ~(1 << line))}, 0), (Bytes{1}));
    EXPECT_TRUE(WaitStatus(2));
    EXPECT_EQ(Status().second, 20);
  }

  // The connector line, rising and falling.
  struct ConnectorCase {
    const char *what;
    int flags, before, after;
  };
  for (const auto &c : std::vector<ConnectorCase>{{"rising", 0x0D, 0, 1}, {"falling", 0x0C, 1, 0}}) {
    SCOPED_TRACE(c.what);
    Device->SetConnector(c.before);
    ASSERT_EQ(Configure(100, 20, c.flags), (Bytes{1}));
    ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
    ASSERT_TRUE(WaitSamplesTaken(20));
    EXPECT_EQ(Status(), std::make_pair(1, 0));
    Device->SetConnector(c.after);
    EXPECT_TRUE(WaitStatus(2));
    EXPECT_EQ(Status().second, 20);
  }

  // At once (0 and 14), pulling line 2 when it fires.
  for (int source : {0x00, 0x0E}) {
    SCOPED_TRACE(source);
    ASSERT_EQ(Configure(13, 20, source | 0x20), (Bytes{1}));
    ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
    EXPECT_TRUE(WaitStatus(2));
    EXPECT_EQ(Request(1, {8}, 1), (Bytes{1, 15 & ~4}));
  }
}

TEST_F(PocketRecordingTest, LimitsOfCountsReadsAndStops) {
  // A count of 20000 is recorded as 16380 samples.
  ASSERT_EQ(Configure(5, 20000, 0x00), (Bytes{1}));
  Ramp(0, 0);
  ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
  ASSERT_TRUE(WaitStatus(2, 10000));
  EXPECT_EQ(Status().second, 16380);
  // 200 samples in one read come as 98, a read past the end as fewer.
  const Bytes many = Request(1, Cat({{30}, Word(0), Word(200), Word(1)}), 198);
  EXPECT_EQ(many.size(), 1u + 1 + 2 * 98 + 1);
  EXPECT_EQ(many.back(), 32);
  const Bytes tail = Request(1, Cat({{30}, Word(16378), Word(10), Word(1)}), 6);
  EXPECT_EQ(tail.size(), 1u + 1 + 2 * 2 + 1);
  // Command 31 of a one-channel recording reads channel 0.
  EXPECT_EQ(Request(1, Cat({{31}, Word(16378), Word(10), Word(1)}), 6), tail);

  // Stopped by command 28: status 2, and the samples taken stay.
  ASSERT_EQ(Configure(1000, 1000, 0x00), (Bytes{1}));
  ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
  Sleep(100);
  EXPECT_EQ(Status().first, 0);
  EXPECT_EQ(Request(1, {28}, 0), (Bytes{1}));
  const auto [status, taken] = Status();
  EXPECT_EQ(status, 2);
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 1000);
}

TEST_F(PocketRecordingTest, ASilentStreamEndsTheRecording) {
  ASSERT_EQ(Configure(1000, 1000, 0x00), (Bytes{1}));
  ASSERT_EQ(Request(1, {27}, 0), (Bytes{1}));
  Sleep(50);
  EXPECT_EQ(Status().first, 0);
  Device->SetSilent(true);
  const auto start = std::chrono::steady_clock::now();
  Sleep(700);
  Device->SetSilent(false);
  const auto [status, taken] = Status();
  EXPECT_EQ(status, 2);
  EXPECT_LT(taken, 1000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace

namespace {

class OfflinePocketRecording : public OfflinePocketBox {};

TEST_F(OfflinePocketRecording, OnlyTheStopOfTheRunningStreamEndsIt) {
  // A stop confirmation that arrives after the next recording was started
  // names the earlier stream: the new recording keeps waiting.
  struct Case {
    const char *what;
    bool namesRunning;
    int status;
  };
  for (const auto &c : std::vector<Case>{{"a late confirmation of an earlier stream", false, 1},
                                         {"the confirmation of the running stream", true, 2}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Req(Cat({{26}, W(13), W(20), {0x02}, W(0)})), (Bytes{1}));
    ASSERT_EQ(Req({27}), (Bytes{1}));
    const int running = Box->LastCommand();
    ASSERT_EQ(running & 0xF0, 0x30);
    const Bytes stop = {0xF0, uint8_t(c.namesRunning ? running : 0x30 + ((running + 15) & 0x0F))};
    Box->OfflineReport(stop.data(), static_cast<int>(stop.size()));
    const Bytes status = Req({29});
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status[1], c.status);
    EXPECT_EQ(WordAt(status, 2), 0);
  }
}

}  // namespace
