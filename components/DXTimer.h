// A periodic timer whose clock runs in a worker thread instead of the message
// queue. The worker sleeps on an event until the next due time (multimedia
// milliseconds) and hands the tick to the GUI thread (OnTimer, synchronised)
// or handles it itself (OnAsyncTimer). Due times advance by exactly one
// interval per tick, so late ticks are caught up; more than ten intervals
// behind, the schedule restarts from now.
//
// Threads: the GUI thread owns the component and its handlers; the worker
// sees only a shared state of atomics (enabled, interval, due time, which
// handlers are assigned) and reaches the component solely through calls
// synchronised into the GUI thread, which look the component up in that state
// first. So a tick that waits for the GUI thread while the timer is destroyed
// never reaches the freed component. The destructor waits for the worker to
// end (running the waiting tick, which then does nothing); only a timer freed
// by its own OnTimer leaves the worker to free itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Classes.h"
#include "Threads.h"

class TDXTimer;

// The schedule of the worker, apart from the thread so that it can be run
// against any clock. Returns the milliseconds to wait before the next tick;
// 0 means the tick is due now. A tick more than ten intervals late moves the
// due time to now (the missed ticks are dropped).
uint32_t DXTimerWaitTime(uint32_t &dueTime, uint32_t now, uint32_t interval);

// How the worker waits for its next tick: until wake is set (wrSignaled)
// or ms milliseconds have passed (wrTimeout); ms may be INFINITE. Normally
// the event's own timed wait. Tests that run the worker against a virtual
// millisecond clock (SetMillisecondSource) install a wait that lets the
// virtual time pass instead; an empty function restores the real wait.
using TDXTimerWait = std::function<TWaitResult(TAutoResetEvent &wake, uint32_t ms)>;
void SetDXTimerWait(TDXTimerWait wait);

// What the worker and the component share.
struct TDXTimerState {
  std::atomic<bool> Enabled{true};
  std::atomic<uint32_t> Interval{20};
  std::atomic<uint32_t> DueTime{0};
  std::atomic<bool> HasOnTimer{false};
  std::atomic<bool> HasOnAsyncTimer{false};
  std::atomic<bool> Terminated{false};
  TAutoResetEvent Wake;
  // The component, and whether its OnTimer runs now; both read and written
  // only on the GUI thread.
  TDXTimer *Timer = nullptr;
  bool InTick = false;
  // The asynchronous handler and its sender, copied for the worker.
  std::mutex AsyncMutex;
  TNotifyEvent AsyncHandler;
  TObject *AsyncSender = nullptr;
};

class TDXTimerThread : public TThread {
public:
  explicit TDXTimerThread(std::shared_ptr<TDXTimerState> state);

protected:
  void Execute() override;
  void TerminatedSet() override;

private:
  std::shared_ptr<TDXTimerState> FState;
};

class TDXTimer : public TComponent {
  RIZU_CLASS(TDXTimer)
public:
  explicit TDXTimer(TComponent *owner);
  ~TDXTimer() override;

  bool Enabled() const { return FState->Enabled.load(); }
  void SetEnabled(bool enabled);
  uint32_t Interval() const { return FState->Interval.load(); }
  void SetInterval(uint32_t interval);
  TNotifyEvent OnTimer() const { return FOnTimer; }
  void SetOnTimer(const TNotifyEvent &handler);
  TNotifyEvent OnAsyncTimer() const;
  void SetOnAsyncTimer(const TNotifyEvent &handler);

  // Called when OnTimer raised an exception (Sender is the timer); the timer
  // keeps ticking. Unassigned, the message goes to the error output.
  TEvent<TObject *, const AnsiString &> OnTimerError;
  // Failures of OnTimer since creation, and the last one's message.
  int ErrorCount() const { return FErrorCount; }
  AnsiString LastError() const { return FLastError; }

  // Starts the interval again from now and wakes the worker.
  void Reset();
  // Runs OnTimer (on the GUI thread); failures are caught and reported.
  void DoTimer();

private:
  std::shared_ptr<TDXTimerState> FState;
  TDXTimerThread *FWorker = nullptr;
  TNotifyEvent FOnTimer;
  int FErrorCount = 0;
  AnsiString FLastError;
};
