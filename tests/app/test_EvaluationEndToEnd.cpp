// Evaluating a scan of the software apparatus in the main window: a Bragg
// scan of a molybdenum tube on rock salt, and the peak centroid over the
// first-order K-alpha line marked with the mouse in the diagram.
#include "MainWindowOnBench.h"

#include "LargeDisplay.h"

#include <cmath>

namespace {

class EvaluationEndToEnd : public MainWindowOnBench {
protected:
  EvaluationEndToEnd() : MainWindowOnBench("Anode=Mo\r\nCrystal=NaCl\r\n", 7) {}
};

TEST_F(EvaluationEndToEnd, ThePeakCentroidOfMolybdenumKAlphaOnRockSalt) {
  // 35 kV, 1 mA, 1 s per 0.1 degree from 5 to 9 degrees.
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 5, 9));
  Form->Show();
  Form->SetBounds(0, 0, 900, 600);
  ScanWithF9();

  TDiagram *d = Form->Diagram;
  ASSERT_GE(d->Curves()->Count(), 1);
  TCurve *curve = d->Curves()->Items(0);
  TChannel *theta = Form->ThetaChannel;
  auto pixelOfAngle = [&](double beta) {
    int row = 0;
    for (int i = 0; i < theta->Count(); ++i)
      if (std::fabs(theta->Values(i) - beta) < std::fabs(theta->Values(row) - beta)) row = i;
    return PixelOf(curve, row);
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
