// The main window against the software apparatus's first USB model, on a
// bench described by a set-up file, with the apparatus's clock driven by
// the test; and real mouse events for the diagram.
#pragma once

#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "Clock.h"
#include "Program.h"
#include "RIzuMain.h"
#include "SimXRayEnvironment.h"
#include "Utility.h"

#include <QApplication>
#include <QMouseEvent>

#include <fstream>
#include <functional>
#include <string>

inline void SendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A move to At and a left click there.
inline void ClickAt(QWidget *w, QPoint at) {
  SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
  SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
  SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
}

class MainWindowOnBench : public ::testing::Test {
protected:
  // The [Bench] section of the set-up file, e.g. "Anode=Mo\r\nCrystal=NaCl\r\n".
  explicit MainWindowOnBench(std::string bench, uint64_t seed) : FBench(std::move(bench)), FSeed(seed) {}

  void SetUp() override {
    FSetup = FRegistry.File("bench.ini");
    WriteBench(FBench);
    ASSERT_EQ(sim::InstallSimulatedApparatus("usb1", 1.0, "COM2", FSetup.c_str(), FSeed), "usb1");
    Form = CreateProgramForms(FRegistry);
    // What the splash's loop does until the apparatus answers.
    for (int i = 0; i < 5 && !StartsStr("RIzu", Form->QueryIdentification()); ++i) {
    }
    App().Clock().SetManual(true);
  }
  void TearDown() override {
    DestroyProgramForms(sim::RemoveSimulatedApparatus);
  }

  // The bench as it stands at the next scan.
  void WriteBench(const std::string &bench) {
    std::ofstream(FSetup) << "[Bench]\r\n" << bench << "Seed=" << FSeed << "\r\n";
  }
  sim::TSimXRayApparatus &App() { return sim::SimulatedUsbApparatus()->Apparatus(); }
  // Poll ticks, a quarter of a second of the apparatus's time each, until
  // Done holds; False when it never did.
  bool TickUntil(const std::function<bool()> &done, int maxTicks = 4000) {
    for (int i = 0; i < maxTicks; ++i) {
      if (done()) return true;
      App().Clock().Advance(250);
      Form->PollApparatus(Form->FTimer);
    }
    return done();
  }
  // One whole scan with F9, as the user starts it.
  void ScanWithF9() {
    EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9));
    ASSERT_TRUE(TickUntil([&] { return Form->StartButton->Down(); }));
    ASSERT_TRUE(TickUntil([&] { return !Form->StartButton->Down(); }));
    QApplication::processEvents();
  }
  // The pixel of a curve's row.
  static QPoint PixelOf(TCurve *c, int row) {
    TPoint p;
    c->ValueToPoint(c->XAxis()->Values(row), c->YAxis()->Values(row), p);
    return QPoint(p.X, p.Y);
  }

  TempDir FRegistry;
  TMainForm *Form = nullptr;

private:
  std::string FBench;
  uint64_t FSeed;
  std::string FSetup;
};
