// CPU time of one poll tick of the main window against the software
// apparatus (first USB model): idle, while a scan delivers a point per
// tick, and the tick that drains a whole replay of a stored scan. The
// window is shown (on the offscreen platform unless another one is asked
// for), and each tick includes the event loop's work that follows it, the
// painting it caused above all, as when the program runs. The process CPU
// time is measured, the link's reader and writer threads included, and
// given as the share of a core over the ticks' 100 ms ("core_percent",
// the goal being below 1 at a point per tick). Run it on an X server as
// well, where the painting costs more:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb build/bench_app_Poll
#include <benchmark/benchmark.h>

#include "About.h"
#include "Cal.h"
#include "Program.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "SimXRayEnvironment.h"
#include "Status.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// One program window, shown, shared by the benchmarks.
TMainForm *Window() {
  static TMainForm *form = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char dir[] = "/tmp/rizu-bench-XXXXXX";
    if (mkdtemp(dir)) setenv("RIZU_REGISTRY_DIR", dir, 1);
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    sim::InstallSimulatedApparatus("usb1", 1.0);
    sim::SimulatedUsbApparatus()->Apparatus().Clock().SetManual(true);
    InitializeRIzuModules();
    RegistrySubKey = "\\RIzu";
    CreateRIzuForms();
    MainForm->QueryIdentification();
    // The tick timer stays out of it: the benchmarks tick by hand.
    MainForm->FTimer->SetEnabled(false);
    MainForm->Show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    return MainForm;
  }();
  return form;
}

sim::TSimXRayApparatus &Apparatus() { return sim::SimulatedUsbApparatus()->Apparatus(); }

// One tick and the event loop's work after it.
void Tick(TMainForm *form, double advanceMs) {
  Apparatus().Clock().Advance(advanceMs);
  form->PollApparatus(form->FTimer);
  QCoreApplication::processEvents();
}

// The process's processor time in seconds.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The share of a core that ticks of TickMs took since Start.
void ReportCoreShare(benchmark::State &state, double start, double busy, double tickMs) {
  const double spent = ProcessSeconds() - start - busy;
  state.counters["core_percent"] = 100 * spent / (static_cast<double>(state.iterations()) * tickMs / 1000);
}

void BM_PollIdle(benchmark::State &state) {
  TMainForm *form = Window();
  form->StopMeasurement();
  const double start = ProcessSeconds();
  for (auto _ : state) Tick(form, 100);
  ReportCoreShare(state, start, 0, 100);
}
BENCHMARK(BM_PollIdle)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_PollDuringScan(benchmark::State &state) {
  TMainForm *form = Window();
  form->StopMeasurement();
  Tick(form, 0);
  Apparatus().SetParameters(35, 1, 0.1, 0.1, 2.5, 100);
  form->SetMeasuring(true);
  const double start = ProcessSeconds();
  double restarts = 0;
  for (auto _ : state) {
    Tick(form, 100);
    if (!form->StartButton->Down()) {
      // The scan ran out: start the next one outside the measurement.
      state.PauseTiming();
      const double t = ProcessSeconds();
      form->SetMeasuring(true);
      restarts += ProcessSeconds() - t;
      state.ResumeTiming();
    }
  }
  ReportCoreShare(state, start, restarts, 100);
  form->StopMeasurement();
  Tick(form, 0);
}
BENCHMARK(BM_PollDuringScan)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The tick that reads a replay of a stored scan of 276 points at once.
// Each replay adds a series (a table column), so the count of replays is
// fixed for runs to compare.
void BM_PollReplay(benchmark::State &state) {
  TMainForm *form = Window();
  form->StopMeasurement();
  Tick(form, 0);
  Apparatus().SetParameters(35, 1, 0.1, 0.1, 2.5, 30);
  Apparatus().SetReplayInterval(0.01);
  form->SetMeasuring(true);
  for (int i = 0; i < 10000 && form->StartButton->Down(); ++i) Tick(form, 1000);
  const int points = Apparatus().LastScan().Measured;
  for (auto _ : state) {
    state.PauseTiming();
    Apparatus().PressKey(sim::kFlagReplay);
    Tick(form, 0);  // the start button follows the apparatus
    state.ResumeTiming();
    Tick(form, 1000);  // every stored point
    state.PauseTiming();
    for (int i = 0; i < 5 && form->StartButton->Down(); ++i) Tick(form, 0);
    state.ResumeTiming();
  }
  state.counters["points"] = points;
  state.counters["per_point_us"] =
      benchmark::Counter(static_cast<double>(points) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PollReplay)->MeasureProcessCPUTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
