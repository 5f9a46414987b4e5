// Evaluating a scan of the software apparatus in the main window: a Bragg
// scan of a molybdenum tube on rock salt, and the peak centroid over the
// first-order K-alpha line marked with the mouse in the diagram.
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "Clock.h"
#include "LargeDisplay.h"
#include "Program.h"
#include "RIzuMain.h"
#include "SimXRayEnvironment.h"
#include "Utility.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <fstream>
#include <functional>

namespace {

void Send(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void ClickAt(QWidget *w, QPoint at) {
  Send(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
  Send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
  Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
}

class EvaluationEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("RIZU_REGISTRY_DIR", FRegistry.Path().c_str(), 1);
    const std::string setup = FRegistry.File("bench.ini");
    std::ofstream(setup) << "[Bench]\r\nAnode=Mo\r\nCrystal=NaCl\r\nSeed=7\r\n";
    ASSERT_EQ(sim::InstallSimulatedApparatus("usb1", 1.0, "COM2", setup.c_str(), 7), "usb1");
    InitializeRIzuModules();
    RegistrySubKey = "\\RIzu";
    Application->SetTitle("RIzu");
    Form = CreateRIzuForms<TMainForm>();
    for (int i = 0; i < 5 && !StartsStr("RIzu", Form->QueryIdentification()); ++i) {
    }
    App().Clock().SetManual(true);
  }
  void TearDown() override {
    if (Form && Form->FTimer) Form->FTimer->SetOnTimer(nullptr);
    Application->OnIdle.Clear();
    Application->DestroyForms();
    MainForm = nullptr;
    sim::RemoveSimulatedApparatus();
    FinalizeRIzuModules();
  }
  sim::TSimXRayApparatus &App() { return sim::SimulatedUsbApparatus()->Apparatus(); }
  bool TickUntil(const std::function<bool()> &done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      App().Clock().Advance(250);
      Form->PollApparatus(Form->FTimer);
    }
    return done();
  }

  TempDir FRegistry;
  TMainForm *Form = nullptr;
};

TEST_F(EvaluationEndToEnd, ThePeakCentroidOfMolybdenumKAlphaOnRockSalt) {
  // 35 kV, 1 mA, 1 s per 0.1 degree from 5 to 9 degrees.
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 5, 9));
  Form->Show();
  Form->SetBounds(0, 0, 900, 600);
  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9));
  ASSERT_TRUE(TickUntil([&] { return Form->StartButton->Down(); }));
  ASSERT_TRUE(TickUntil([&] { return !Form->StartButton->Down(); }));
  QApplication::processEvents();

  TDiagram *d = Form->Diagram;
  ASSERT_GE(d->Curves()->Count(), 1);
  TCurve *curve = d->Curves()->Items(0);
  TChannel *theta = Form->ThetaChannel;
  auto pixelOfAngle = [&](double beta) {
    int row = 0;
    for (int i = 0; i < theta->Count(); ++i)
      if (std::fabs(theta->Values(i) - beta) < std::fabs(theta->Values(row) - beta)) row = i;
    TPoint p;
    curve->ValueToPoint(theta->Values(row), curve->YAxis()->Values(row), p);
    return QPoint(p.X, p.Y);
  };

  d->StartPeakMeanValue();
  QWidget *w = d->Widget();
  ClickAt(w, pixelOfAngle(6.9));
  ClickAt(w, pixelOfAngle(7.6));
  ASSERT_EQ(d->Evaluations()->Count(), 1) << d->StatusLine();

  // Mo K-alpha (71.1 pm) on 2d = 564.0 pm: 7.24 degrees, shown with one
  // decimal more than the angle column.
  const AnsiString status = d->StatusLine();
  const size_t eq = status.find("= ");
  ASSERT_NE(eq, AnsiString::npos) << status;
  AnsiString number = status.substr(eq + 2);
  number = number.substr(number.find_first_not_of(' '));
  number = number.substr(0, number.find(' '));
  for (char &c : number)
    if (c == ',') c = '.';
  const double beta = StrToFloatDot(number);
  EXPECT_NEAR(beta, 7.24, 0.03) << status;
  EXPECT_NEAR(d->Evaluations()->Items(0)->ResultValue(), beta, 0.006);
  // The status bar and the large display show the result (the window takes
  // the diagram's status changes from its first idle moment on).
  Form->DiagramStatusChange(d);
  EXPECT_EQ(Form->StatusText(), status);
  EXPECT_EQ(LargeDisplayForm->StatusLine(), status);
  Form->Hide();
}

}  // namespace
