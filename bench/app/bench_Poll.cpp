// CPU time of one poll tick of the main window against the software
// apparatus (first USB model), idle and while a scan delivers a point per
// tick. The process CPU time is measured, the link's reader and writer
// threads included.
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

#include <cstdlib>
#include <string>

namespace {

// One program window on the offscreen platform, shared by the benchmarks.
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
    return MainForm;
  }();
  return form;
}

sim::TSimXRayApparatus &Apparatus() { return sim::SimulatedUsbApparatus()->Apparatus(); }

void BM_PollIdle(benchmark::State &state) {
  TMainForm *form = Window();
  form->StopMeasurement();
  for (auto _ : state) form->PollApparatus(form->FTimer);
}
BENCHMARK(BM_PollIdle)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_PollDuringScan(benchmark::State &state) {
  TMainForm *form = Window();
  form->StopMeasurement();
  form->PollApparatus(form->FTimer);
  Apparatus().SetParameters(35, 1, 0.1, 0.1, 2.5, 100);
  form->SetMeasuring(true);
  for (auto _ : state) {
    Apparatus().Clock().Advance(100);
    form->PollApparatus(form->FTimer);
    if (!form->StartButton->Down()) {
      // The scan ran out: start the next one outside the measurement.
      state.PauseTiming();
      form->SetMeasuring(true);
      state.ResumeTiming();
    }
  }
  form->StopMeasurement();
}
BENCHMARK(BM_PollDuringScan)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
