#include "DXTimer.h"

#include <cstdio>

#include "Clock.h"
#include "SysUtils.h"

uint32_t DXTimerWaitTime(uint32_t &dueTime, uint32_t now, uint32_t interval) {
  // Signed difference of two wrapping millisecond counts.
  const int64_t w = static_cast<int32_t>(dueTime - now);
  if (w >= 1) return static_cast<uint32_t>(w);
  if (10 * static_cast<int64_t>(interval) < -w) dueTime = now;
  return 0;
}

namespace {

std::mutex gWaitMutex;
TDXTimerWait gWait;

TWaitResult WaitForTick(TAutoResetEvent &wake, uint32_t ms) {
  TDXTimerWait wait;
  {
    std::lock_guard<std::mutex> lock(gWaitMutex);
    wait = gWait;
  }
  return wait ? wait(wake, ms) : wake.WaitFor(ms);
}

}  // namespace

void SetDXTimerWait(TDXTimerWait wait) {
  std::lock_guard<std::mutex> lock(gWaitMutex);
  gWait = std::move(wait);
}

// ---------------------------------------------------------------------------
// Worker
// ---------------------------------------------------------------------------

TDXTimerThread::TDXTimerThread(std::shared_ptr<TDXTimerState> state) : FState(std::move(state)) {}

void TDXTimerThread::TerminatedSet() {
  FState->Terminated.store(true);
  FState->Wake.SetEvent();
}

void TDXTimerThread::Execute() {
  TDXTimerState &s = *FState;
  while (!Terminated() && !s.Terminated.load()) {
    uint32_t wait = INFINITE;
    if (s.Enabled.load() && (s.HasOnTimer.load() || s.HasOnAsyncTimer.load())) {
      uint32_t due = s.DueTime.load();
      uint32_t before = due;
      wait = DXTimerWaitTime(due, timeGetTime(), s.Interval.load());
      // A Reset that came in meanwhile wins over the restarted schedule.
      if (due != before) s.DueTime.compare_exchange_strong(before, due);
    }
    if (wait != 0) {
      const TWaitResult r = WaitForTick(s.Wake, wait);
      if (r == wrSignaled) continue;
      if (r != wrTimeout) throw Exception("DXTimer: WaitResult = " + IntToStr(static_cast<int>(r)) + "?");
      if (s.Terminated.load()) break;
    }
    // Tick.
    s.DueTime.fetch_add(s.Interval.load());
    if (s.HasOnAsyncTimer.load()) {
      TNotifyEvent handler;
      TObject *sender;
      {
        std::lock_guard<std::mutex> lock(s.AsyncMutex);
        handler = s.AsyncHandler;
        sender = s.AsyncSender;
      }
      try {
        if (handler) handler(sender);
      } catch (const std::exception &e) {
        // Reported on the GUI thread, where the component lives.
        AnsiString msg = e.what();
        std::shared_ptr<TDXTimerState> state = FState;
        TThread::Queue([state, msg] {
          if (state->Timer && state->Timer->OnTimerError) state->Timer->OnTimerError(state->Timer, msg);
          else std::fprintf(stderr, "DXTimer: %s\n", msg.c_str());
        });
      }
    }
    if (s.HasOnTimer.load() && !s.Terminated.load()) {
      std::shared_ptr<TDXTimerState> state = FState;
      TThread::Synchronize([state] {
        // The component may have gone while this call waited.
        if (!state->Timer || state->Terminated.load()) return;
        state->InTick = true;
        state->Timer->DoTimer();
        state->InTick = false;
      });
    }
  }
}

// ---------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TDXTimer,
                  TClassBuilder<TDXTimer>("TDXTimer", &TComponent::StaticClassInfo())
                      .Prop("Enabled", TypeInfoBoolean(), &TDXTimer::Enabled, &TDXTimer::SetEnabled, 1)
                      .Prop("Interval", TypeInfoCardinal(), &TDXTimer::Interval, &TDXTimer::SetInterval, 20)
                      .Custom(
                          "OnTimer", TypeInfoMethod("TNotifyEvent"),
                          [](const TDXTimer &t) -> TPropValue { return t.OnTimer().Method(); },
                          [](TDXTimer &t, const TPropValue &v) {
                            TNotifyEvent e;
                            e.SetMethod(std::get<TMethod>(v));
                            t.SetOnTimer(e);
                          })
                      .Custom(
                          "OnAsyncTimer", TypeInfoMethod("TNotifyEvent"),
                          [](const TDXTimer &t) -> TPropValue { return t.OnAsyncTimer().Method(); },
                          [](TDXTimer &t, const TPropValue &v) {
                            TNotifyEvent e;
                            e.SetMethod(std::get<TMethod>(v));
                            t.SetOnAsyncTimer(e);
                          })
                      .Build())

TDXTimer::TDXTimer(TComponent *owner) : TComponent(owner), FState(std::make_shared<TDXTimerState>()) {
  FState->Timer = this;
  FState->AsyncSender = owner;
  FState->DueTime.store(timeGetTime() + FState->Interval.load());
  FWorker = new TDXTimerThread(FState);
  FWorker->Start();
}

TDXTimer::~TDXTimer() {
  // A tick already handed to the GUI thread finds the component gone and
  // does nothing.
  FState->Enabled.store(false);
  FState->Timer = nullptr;
  FState->Terminated.store(true);
  FState->Wake.SetEvent();
  if (FState->InTick) {
    // Freed by its own OnTimer: the worker waits for this very call to
    // return, so it ends and frees itself afterwards.
    FWorker->FreeWhenFinished();
  } else {
    // Waiting on the GUI thread runs a tick that waits meanwhile.
    FWorker->WaitFor(INFINITE);
    delete FWorker;
  }
  FWorker = nullptr;
}

void TDXTimer::Reset() {
  FState->DueTime.store(timeGetTime() + FState->Interval.load());
  FState->Wake.SetEvent();
}

void TDXTimer::SetEnabled(bool enabled) {
  if (FState->Enabled.load() == enabled) return;
  FState->Enabled.store(enabled);
  Reset();
}

void TDXTimer::SetInterval(uint32_t interval) {
  if (FState->Interval.load() == interval) return;
  FState->Interval.store(interval);
  Reset();
}

void TDXTimer::SetOnTimer(const TNotifyEvent &handler) {
  FOnTimer = handler;
  FState->HasOnTimer.store(static_cast<bool>(handler));
  Reset();
}

TNotifyEvent TDXTimer::OnAsyncTimer() const {
  std::lock_guard<std::mutex> lock(FState->AsyncMutex);
  return FState->AsyncHandler;
}

void TDXTimer::SetOnAsyncTimer(const TNotifyEvent &handler) {
  {
    std::lock_guard<std::mutex> lock(FState->AsyncMutex);
    FState->AsyncHandler = handler;
  }
  FState->HasOnAsyncTimer.store(static_cast<bool>(handler));
  Reset();
}

void TDXTimer::DoTimer() {
  if (!FOnTimer) return;
  // A copy, so that a handler that reassigns or clears OnTimer runs to its end.
  TNotifyEvent handler = FOnTimer;
  try {
    handler(this);
  } catch (const std::exception &e) {
    ++FErrorCount;
    FLastError = e.what();
    if (OnTimerError) OnTimerError(this, FLastError);
    else std::fprintf(stderr, "DXTimer: %s\n", FLastError.c_str());
  } catch (...) {
    ++FErrorCount;
    FLastError = "unknown failure";
    if (OnTimerError) OnTimerError(this, FLastError);
    else std::fprintf(stderr, "DXTimer: %s\n", FLastError.c_str());
  }
}
