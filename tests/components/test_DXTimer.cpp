// The thread-driven timer: its schedule against a virtual clock, and the
// worker with real threads (rhythm, lifecycle, destruction, failures).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Clock.h"
#include "DXTimer.h"

namespace {

// ---------------------------------------------------------------------------
// Schedule
// ---------------------------------------------------------------------------

struct WaitCase {
  const char *name;
  uint32_t due, now, interval;
  uint32_t wait, dueAfter;
};

TEST(DXTimerSchedule, WaitTimeTable) {
  const WaitCase cases[] = {
      {"early waits the rest", 1100, 1030, 100, 70, 1100},
      {"one millisecond early waits", 1100, 1099, 100, 1, 1100},
      {"due now ticks at once", 1100, 1100, 100, 0, 1100},
      {"late keeps its schedule", 1100, 1450, 100, 0, 1100},
      {"exactly ten intervals late keeps it", 1100, 2100, 100, 0, 1100},
      {"more than ten intervals late restarts", 1100, 2101, 100, 0, 2101},
      {"interval 0 always ticks", 500, 500, 0, 0, 500},
      {"interval 0 late restarts", 500, 501, 0, 0, 501},
      {"early across the wrap", 0x00000020u, 0xFFFFFFF0u, 100, 0x30, 0x20},
      {"late across the wrap", 0xFFFFFFF0u, 0x00000020u, 100, 0, 0xFFFFFFF0u},
      {"far late across the wrap restarts", 0xFFFFFF00u, 0x00000400u, 100, 0, 0x400},
      {"huge interval never overflows", 0, 0x80000000u, 0xFFFFFFFFu, 0, 0},
  };
  for (const auto &c : cases) {
    uint32_t due = c.due;
    EXPECT_EQ(DXTimerWaitTime(due, c.now, c.interval), c.wait) << c.name;
    EXPECT_EQ(due, c.dueAfter) << c.name;
  }
}

// The real worker on a virtual millisecond clock: its waits let the
// virtual time pass at once, and the asynchronous handler of tick i, which
// runs in the worker, takes work(i) milliseconds of it. Returns the moments
// at which the first ticks started.
template <class Work> std::vector<uint32_t> RunWorker(uint32_t start, uint32_t interval, int ticks, Work work) {
  std::atomic<uint32_t> now{start};
  SetMillisecondSource([&now] { return now.load(); });
  SetDXTimerWait([&now](TAutoResetEvent &wake, uint32_t ms) {
    if (ms == INFINITE) return wake.WaitFor(INFINITE);
    if (wake.WaitFor(0) == wrSignaled) return wrSignaled;
    now += ms;
    return wrTimeout;
  });
  std::vector<uint32_t> times;
  TAutoResetEvent done;
  {
    TDXTimer timer(nullptr);
    timer.SetInterval(interval);
    int i = 0;
    timer.SetOnAsyncTimer(TNotifyEvent([&](TObject *) {
      if (i >= ticks) return;
      times.push_back(now.load() - start);
      now += work(i);
      if (++i == ticks) done.SetEvent();
    }));
    EXPECT_EQ(done.WaitFor(10000), wrSignaled);
  }
  SetDXTimerWait(nullptr);
  ResetClockSources();
  return times;
}

struct ScheduleCase {
  const char *name;
  std::vector<uint32_t> blocks;  // milliseconds the handler of tick i takes (missing: 30)
  std::vector<uint32_t> expected;
};

TEST(DXTimerSchedule, TicksUnderLoad) {
  const ScheduleCase cases[] = {
      {"30 ms handler keeps the rhythm", {}, {100, 200, 300, 400, 500, 600}},
      // A 500 ms block at tick 2 (at 300): the ticks due at 400..900 follow
      // each other without waiting, then the earlier schedule resumes.
      {"a block of five intervals is caught up",
       {30, 30, 500},
       {100, 200, 300, 800, 830, 860, 890, 920, 950, 1000, 1100}},
      // A 1.5 s block at tick 1 (at 200): more than ten intervals behind, the
      // schedule restarts from the end of the block without a burst.
      {"a block over ten intervals restarts the schedule",
       {30, 1500},
       {100, 200, 1700, 1800, 1900, 2000}},
  };
  for (const auto &c : cases) {
    auto work = [&](int i) { return i < static_cast<int>(c.blocks.size()) ? c.blocks[i] : 30u; };
    EXPECT_EQ(RunWorker(1000, 100, static_cast<int>(c.expected.size()), work), c.expected) << c.name;
    // The same on a clock about to wrap.
    EXPECT_EQ(RunWorker(0xFFFFFF00u, 100, static_cast<int>(c.expected.size()), work), c.expected) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Worker with real threads
// ---------------------------------------------------------------------------

class DXTimerThreads : public ::testing::Test {
protected:
  void SetUp() override { FBaseThreads = RunningThreadCount(); }
  void TearDown() override {
    // Every worker ends once its timer is gone.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (RunningThreadCount() > FBaseThreads && std::chrono::steady_clock::now() < until) CheckSynchronize(10);
    EXPECT_LE(RunningThreadCount(), FBaseThreads);
  }
  // Lets the GUI thread run handed-over ticks for ms milliseconds.
  static void Pump(uint32_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) CheckSynchronize(5);
  }
  int FBaseThreads = 0;
};

TEST_F(DXTimerThreads, KeepsAHundredMillisecondRhythm) {
  TDXTimer timer(nullptr);
  timer.SetInterval(100);
  std::vector<uint32_t> times;
  timer.SetOnTimer(TNotifyEvent([&](TObject *sender) {
    EXPECT_TRUE(TThread::IsMainThread());
    EXPECT_EQ(sender, &timer);
    times.push_back(timeGetTime());
    Sleep(30);
  }));
  Pump(1250);
  timer.SetOnTimer(nullptr);
  ASSERT_GE(times.size(), 9u);
  ASSERT_LE(times.size(), 14u);
  // The mean period is the interval: due times advance by exactly one interval.
  const double mean = double(times.back() - times.front()) / double(times.size() - 1);
  EXPECT_NEAR(mean, 100.0, 20.0);
}

TEST_F(DXTimerThreads, EnablingHandlersAndIntervalZero) {
  TDXTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 20u);
  int ticks = 0;
  timer.SetEnabled(false);
  timer.SetOnTimer(TNotifyEvent([&](TObject *) { ++ticks; }));
  Pump(150);
  EXPECT_EQ(ticks, 0) << "a disabled timer ticks";
  timer.SetEnabled(true);
  Pump(150);
  EXPECT_GE(ticks, 2);

  // Interval 0 ticks as fast as the handler returns.
  timer.SetInterval(0);
  ticks = 0;
  Pump(100);
  EXPECT_GE(ticks, 20);

  // Without a handler the worker waits without limit.
  timer.SetOnTimer(nullptr);
  CheckSynchronize(20);
  ticks = 0;
  Pump(100);
  EXPECT_EQ(ticks, 0);
}

TEST_F(DXTimerThreads, PublishedProperties) {
  TDXTimer timer(nullptr);
  const TPropInfo *interval = GetPropInfo(&timer, "Interval");
  ASSERT_NE(interval, nullptr);
  EXPECT_EQ(interval->Default, 20);
  SetOrdProp(&timer, *interval, 100);
  EXPECT_EQ(timer.Interval(), 100u);
  for (const char *name : {"Enabled", "OnTimer", "OnAsyncTimer"}) EXPECT_NE(GetPropInfo(&timer, name), nullptr) << name;
}

TEST_F(DXTimerThreads, AsyncHandlerRunsInTheWorkerWithTheOwner) {
  TComponent owner(nullptr);
  auto *timer = new TDXTimer(&owner);
  timer->SetInterval(10);
  std::atomic<int> asyncTicks{0};
  std::atomic<bool> onWorker{true};
  std::atomic<TObject *> sender{nullptr};
  timer->SetOnAsyncTimer(TNotifyEvent([&](TObject *s) {
    if (TThread::IsMainThread()) onWorker = false;
    sender = s;
    ++asyncTicks;
  }));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (asyncTicks < 3 && std::chrono::steady_clock::now() < until) Sleep(5);
  delete timer;
  EXPECT_GE(asyncTicks.load(), 3);
  EXPECT_TRUE(onWorker.load());
  EXPECT_EQ(sender.load(), &owner);
}

TEST_F(DXTimerThreads, DestroyedWhileATickWaitsForTheGuiThread) {
  std::atomic<int> ticks{0};
  auto *timer = new TDXTimer(nullptr);
  timer->SetInterval(5);
  timer->SetOnTimer(TNotifyEvent([&](TObject *) { ++ticks; }));
  // The GUI thread does not run handed-over calls: the worker's tick waits.
  Sleep(60);
  // The destructor runs the waiting tick, which must not reach the freed timer.
  delete timer;
  EXPECT_EQ(RunningThreadCount(), FBaseThreads);
  Pump(50);
  EXPECT_EQ(ticks.load(), 0);
}

TEST_F(DXTimerThreads, DestroyedByItsOwnHandlerOrIdle) {
  // Freed inside its own tick.
  int ticks = 0;
  auto *timer = new TDXTimer(nullptr);
  timer->SetInterval(5);
  timer->SetOnTimer(TNotifyEvent([&](TObject *sender) {
    ++ticks;
    delete static_cast<TDXTimer *>(sender);
  }));
  Pump(100);
  EXPECT_EQ(ticks, 1);

  // Freed while idle or ticking: the worker has ended when the destructor returns.
  EXPECT_TRUE(WaitForRunningThreads(FBaseThreads, 2000));
  delete new TDXTimer(nullptr);
  EXPECT_EQ(RunningThreadCount(), FBaseThreads);
  auto *busy = new TDXTimer(nullptr);
  busy->SetInterval(0);
  busy->SetOnTimer(TNotifyEvent([](TObject *) {}));
  Pump(20);
  delete busy;
  EXPECT_EQ(RunningThreadCount(), FBaseThreads);
}

TEST_F(DXTimerThreads, FailingHandlerIsReportedAndTheTimerKeepsTicking) {
  TDXTimer timer(nullptr);
  timer.SetInterval(10);
  int calls = 0;
  std::vector<AnsiString> reported;
  timer.OnTimerError = TEvent<TObject *, const AnsiString &>(
      [&](TObject *sender, const AnsiString &msg) {
        EXPECT_EQ(sender, &timer);
        reported.push_back(msg);
      });
  timer.SetOnTimer(TNotifyEvent([&](TObject *) {
    ++calls;
    if (calls == 1) throw Exception("no apparatus");
    if (calls == 2) throw 42;
  }));
  Pump(200);
  timer.SetOnTimer(nullptr);
  EXPECT_GE(calls, 4) << "the failure stopped the timer";
  EXPECT_EQ(timer.ErrorCount(), 2);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], "no apparatus");
}

}  // namespace
