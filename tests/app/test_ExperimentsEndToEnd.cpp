// The four experiments in the main window on the software apparatus: the
// tabs keep their zoom and do not mark the work modified; Planck's constant
// from the short-wavelength limits of four scans at falling voltages, taken
// by x-on-y line fits marked with the mouse on the Bragg tab; the Rydberg
// constant from the K edges of four foils, marked on the Transmission tab.
#include "MainWindowOnBench.h"

#include "Experiments.h"
#include "LargeDisplay.h"

#include <QCursor>

#include <cmath>

namespace {

// The number after Key in a status line, up to the next '*' or blank, with
// either decimal separator; NaN when Key is missing.
double NumberAfter(const AnsiString &text, const AnsiString &key) {
  const size_t at = text.find(key);
  if (at == AnsiString::npos) return std::nan("");
  AnsiString n = text.substr(at + key.size());
  n = n.substr(0, n.find_first_of("* "));
  for (char &c : n)
    if (c == ',') c = '.';
  return StrToFloatDot(n);
}

// A copper tube and rock salt; the foil in front of the counter tube.
std::string CopperOnRockSalt(const char *absorber) {
  return std::string("Anode=Cu\r\nCrystal=NaCl\r\nAbsorber=") + absorber + "\r\nThickness=0.05\r\n";
}

class ExperimentsEndToEnd : public MainWindowOnBench {
protected:
  ExperimentsEndToEnd() : MainWindowOnBench(CopperOnRockSalt("None"), 11) {}
  void SetUp() override {
    MainWindowOnBench::SetUp();
    if (HasFatalFailure()) return;
    Form->Show();
    Form->SetBounds(0, 0, 1000, 700);
  }
  void Bench(const char *absorber) { WriteBench(CopperOnRockSalt(absorber)); }
  // One whole scan with F9, as the user starts it.
  void Scan(double kV, double gate, double betaMin, double betaMax) {
    ASSERT_TRUE(App().SetParameters(kV, 1, gate, 0.1, betaMin, betaMax));
    ScanWithF9();
  }
  void SelectTab(int tab) {
    Form->RIzuControl->SetTabIndex(tab);
    Form->RIzuControlChange(Form->RIzuControl);
    QApplication::processEvents();
    Form->Diagram->SurfaceImage();  // lays the curves out for the mouse
  }
  // The visible curve of Y.
  TCurve *CurveOf(TChannel *y) {
    TCurves *cs = Form->Diagram->Curves();
    for (int i = 0; i < cs->Count(); ++i)
      if (cs->Items(i)->Visible() && cs->Items(i)->YAxis() == y) return cs->Items(i);
    return nullptr;
  }
  // Marks rows A and B of Y's curve in the mode the click started; returns
  // the evaluation made.
  TEvaluation *Mark(TChannel *y, int a, int b) {
    TCurve *c = CurveOf(y);
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    const int before = Form->Diagram->Evaluations()->Count();
    QWidget *w = Form->Diagram->Widget();
    ClickAt(w, PixelOf(c, a));
    ClickAt(w, PixelOf(c, b));
    TEvaluations *es = Form->Diagram->Evaluations();
    EXPECT_EQ(es->Count(), before + 1) << Form->Diagram->StatusLine();
    if (es->Count() != before + 1) return nullptr;
    TEvaluation *e = es->Items(es->Count() - 1);
    EXPECT_EQ(e->Curve(), c);
    return e;
  }
  // With RIZU_SCREENSHOT_DIR set, the window showing tab Tab is saved there
  // as Name.png for inspection.
  void Shot(int tab, const char *name) {
    const char *dir = std::getenv("RIZU_SCREENSHOT_DIR");
    if (!dir) return;
    SelectTab(tab);
    QApplication::processEvents();
    Form->Widget()->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }
  void SetCrystal(double twoD) {
    Form->Document()->SetCrystalTwoD(twoD);
    Form->Document()->ConvertAngles();
    Form->RIzuControlChange(Form);
  }
};

TEST_F(ExperimentsEndToEnd, EachTabKeepsItsZoomAndSwitchingMarksNothingModified) {
  Scan(35, 0.5, 5, 7);
  Form->SetModified(false);
  TDiagram *d = Form->Diagram;
  const TZoomRect zooms[4] = {{0, 0.5, 0, 1}, {0.25, 1, 0, 0.5}, {0.5, 1, 0.5, 1}, {0, 1, 0.1, 0.9}};
  for (int tab = 0; tab < 4; ++tab) {
    SelectTab(tab);
    d->SetZoom(zooms[tab]);
  }
  Form->SetModified(false);
  // The diagram puts a zoom window on whole scroll pixels when the plot
  // size of the tab settles, so a window comes back within a pixel.
  auto near = [](const TZoomRect &a, const TZoomRect &b) {
    const double px = 0.003;
    return std::fabs(a.XMin - b.XMin) < px && std::fabs(a.XMax - b.XMax) < px && std::fabs(a.YMin - b.YMin) < px &&
           std::fabs(a.YMax - b.YMax) < px;
  };
  for (int round = 0; round < 2; ++round)
    for (int tab : {2, 0, 3, 1}) {
      SelectTab(tab);
      EXPECT_TRUE(near(d->Zoom(), zooms[tab])) << "tab " << tab << ": " << d->Zoom().XMin << " " << d->Zoom().XMax
                                               << " " << d->Zoom().YMin << " " << d->Zoom().YMax;
      EXPECT_EQ(Form->xScale->Channel(), ExperimentView(*Form->Document(), tab).X) << "tab " << tab;
      EXPECT_FALSE(Form->IsModified()) << "tab " << tab;
    }
  // A crystal puts n·lambda on the axis of the series' tabs; the curves
  // follow, the Planck curve stays.
  TCurve *planck = d->Curves()->Items(2);
  SetCrystal(564.0);
  SelectTab(0);
  EXPECT_EQ(Form->xScale->Channel(), Form->LambdaChannel);
  EXPECT_EQ(d->Curves()->Items(0)->XAxis(), Form->LambdaChannel);
  EXPECT_EQ(d->Curves()->Items(2), planck);
  EXPECT_FALSE(d->Style() & cstPGaps);
  // With an anode the axis shows the energy, which falls along the rows:
  // where it rises (the next order) the curve has a gap.
  Form->Document()->SetAnode(2);
  Form->Document()->ConvertAngles();
  SelectTab(expTransmission);
  EXPECT_EQ(Form->xScale->Channel(), Form->EnergyChannel);
  EXPECT_EQ(d->Curves()->Items(0)->XAxis(), Form->EnergyChannel);
  EXPECT_TRUE(d->Style() & cstPGaps);
  EXPECT_TRUE(d->Curves()->Items(0)->Style() & cstPGaps);
  Form->Document()->SetCrystalTwoD(0);
  Form->Document()->ConvertAngles();
  SelectTab(expBragg);
  EXPECT_EQ(Form->xScale->Channel(), Form->ThetaChannel);
  EXPECT_FALSE(d->Curves()->Items(0)->Style() & cstPGaps);
  EXPECT_EQ(d->Curves()->Items(2), planck);
}

TEST_F(ExperimentsEndToEnd, ThePopupsEvaluationItemsStartTheirMouseModes) {
  Scan(35, 0.5, 5, 7);
  TDiagram *d = Form->Diagram;
  QWidget *w = d->Widget();
  // Each item starts its mode. The one-point modes draw their feedback at
  // the mouse at once when it stands in the diagram (state 2) and wait for
  // it otherwise; the distance and range modes wait for the first click
  // wherever the mouse is.
  struct Case {
    TMenuItem *item;
    std::function<int()> state;
    int inside;  // the state with the mouse in the diagram
  };
  const Case cases[] = {
      {Form->VertMark, [&] { return d->PointState(); }, 2},     {Form->HorzMark, [&] { return d->PointState(); }, 2},
      {Form->DistMark, [&] { return d->TwoPointState(); }, 1},  {Form->pIntegral, [&] { return d->RangeState(); }, 1},
      {Form->pMeanValue, [&] { return d->RangeState(); }, 1},   {Form->xMeanValue, [&] { return d->RangeState(); }, 1},
      {Form->LineFit, [&] { return d->RangeState(); }, 1},      {Form->LineFitOrigin, [&] { return d->RangeState(); }, 1},
  };
  for (const bool inside : {false, true}) {
    // The mouse where a user left it (on a real display the pointer is
    // wherever it stands, so the test puts it there itself).
    QCursor::setPos(w->mapToGlobal(inside ? w->rect().center() : QPoint(-20, -20)));
    QApplication::processEvents();
    for (const Case &c : cases) {
      ASSERT_NE(c.item, nullptr);
      SCOPED_TRACE(c.item->Name() + (inside ? " inside" : " outside"));
      EXPECT_FALSE(d->ModeRunning());
      c.item->OnClick(c.item);
      EXPECT_EQ(c.state(), inside ? c.inside : 1);
      d->CancelMode(true);
    }
  }
  // The marks sit in their submenu.
  ASSERT_NE(Form->SetMark, nullptr);
  EXPECT_EQ(Form->SetMark->Count(), 4);
  EXPECT_EQ(Form->SetMark->Items(0), Form->TextMark);
}

TEST_F(ExperimentsEndToEnd, PlanckConstantFromTheLimitsOfFourScans) {
  SetCrystal(564.0);
  const double voltages[] = {35, 31, 27, 23};
  for (int i = 0; i < 4; ++i) {
    Scan(voltages[i], 5, 3.0, 7.0);
    ASSERT_EQ(Form->FRates->Count(), i + 1);
  }
  SelectTab(expBragg);
  ASSERT_EQ(Form->xScale->Channel(), Form->LambdaChannel);
  TChannel *lambda = Form->LambdaChannel;
  for (int i = 0; i < 4; ++i) {
    TChannel *r = Form->FRates->Items(i);
    const double lmin = 1239.842 / voltages[i];
    // The rising edge: from 8 % to 30 % of the highest rate above it.
    double top = 0;
    for (int row = 0; row < r->Count(); ++row)
      if (r->Valid(row) && lambda->Values(row) > lmin) top = std::max(top, r->Values(row));
    int a = -1, b = -1;
    for (int row = 0; row < r->Count() && b < 0; ++row) {
      if (!r->Valid(row) || lambda->Values(row) < lmin) continue;
      if (a < 0 && r->Values(row) > 0.08 * top) a = row;
      if (a >= 0 && r->Values(row) > 0.3 * top) b = row;
    }
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a + 1) << "series " << i;
    Form->LineFitClick(Form);
    TEvaluation *e = Mark(r, a, b);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->TypeCode(), 22);
    // The limit goes into the row of its voltage, the status line says it.
    EXPECT_EQ(Form->UChannel->Values(i), voltages[i]);
    EXPECT_NEAR(Form->LambdaMinChannel->Values(i), lmin, 1.5) << Form->Diagram->StatusLine();
    EXPECT_EQ(Form->Diagram->StatusLine().rfind("&lmin = ", 0), 0u) << Form->Diagram->StatusLine();
    EXPECT_NEAR(NumberAfter(Form->Diagram->StatusLine(), "&lmin = "), Form->LambdaMinChannel->Values(i), 0.051);
  }
  ASSERT_EQ(Form->UChannel->Count(), 4);
  EXPECT_NEAR(Form->U1Channel->Values(3), 1 / 23.0, 1e-12);

  SelectTab(expPlanck);
  EXPECT_EQ(Form->Tabular->Channels()->Items(0), Form->UChannel);
  Form->LineFitClick(Form);
  TEvaluation *fit = Mark(Form->LambdaMinChannel, 0, 3);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->TypeCode(), 20);
  const double h = NumberAfter(Form->Diagram->StatusLine(), "(h = ");
  EXPECT_NEAR(h, 6.63, 0.2) << Form->Diagram->StatusLine();
  // The evaluations are work to save; only the tab switches are not.
  Form->SetModified(false);
  Form->LineFitClick(Form);
  ASSERT_NE(Mark(Form->LambdaMinChannel, 0, 2), nullptr);
  EXPECT_TRUE(Form->IsModified());
  Form->DeleteLastEvaluationClick(Form);
  EXPECT_EQ(Form->Diagram->StatusLine(), "");
  // Coming back: the fits on the Bragg tab are still there and shown.
  SelectTab(expBragg);
  EXPECT_EQ(Form->Diagram->Evaluations()->Count(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Form->Diagram->Evaluations()->Items(i)->Showing());
  EXPECT_FALSE(fit->Showing());
  Shot(expBragg, "bragg");
  Shot(expPlanck, "planck");
}

TEST_F(ExperimentsEndToEnd, TheRydbergConstantFromTheKEdgesOfFourFoils) {
  SetCrystal(564.0);
  struct Foil {
    const char *name;
    int z;
  } foils[] = {{"Zr", 40}, {"Mo", 42}, {"Ag", 47}, {"In", 49}};
  Scan(35, 2, 4.0, 7.6);  // without a foil: R_0
  for (const Foil &f : foils) {
    Bench(f.name);
    Scan(35, 2, 4.0, 7.6);
  }
  ASSERT_EQ(Form->FTransmissions->Count(), 4);
  // The user types the atomic numbers.
  for (int i = 0; i < 4; ++i) Form->ZChannel->SetValues(i, foils[i].z);

  SelectTab(expTransmission);
  TChannel *lambda = Form->LambdaChannel;
  for (int j = 0; j < 4; ++j) {
    TChannel *t = Form->FTransmissions->Items(j);
    // The edge: the largest rise of the transmission between two rows,
    // two rows on either side averaged.
    int edge = -1;
    double rise = 0;
    for (int row = 2; row + 2 < t->Count(); ++row) {
      if (!t->Valid(row - 1) || !t->Valid(row) || !t->Valid(row + 1) || !t->Valid(row + 2)) continue;
      const double r = (t->Values(row + 1) + t->Values(row + 2) - t->Values(row - 1) - t->Values(row)) / 2;
      if (r > rise) {
        rise = r;
        edge = row;
      }
    }
    ASSERT_GE(edge, 0);
    Form->xMeanValueClick(Form);
    TEvaluation *e = Mark(t, edge, edge + 1);
    ASSERT_NE(e, nullptr);
    const double lambdaK = (lambda->Values(edge) + lambda->Values(edge + 1)) / 2;
    EXPECT_NEAR(Form->LambdaKChannel->Values(j), lambdaK, 1e-9) << foils[j].name;
  }
  // Published K edges: Zr 68.9, Mo 62.0, Ag 48.6, In 44.4 pm.
  const double published[] = {68.9, 62.0, 48.6, 44.4};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(Form->LambdaKChannel->Values(j), published[j], 1.5) << foils[j].name;

  SelectTab(expMoseley);
  Form->LineFitClick(Form);
  TEvaluation *fit = Mark(Form->LambdaK1Channel, 0, 3);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->TypeCode(), 22);
  const AnsiString status = Form->Diagram->StatusLine();
  EXPECT_NEAR(NumberAfter(status, "R = "), 1.07, 0.06) << status;
  const double sigma = NumberAfter(status, "&s_K = ");
  EXPECT_GT(sigma, 0) << status;
  EXPECT_LT(sigma, 6) << status;
  Shot(expMoseley, "moseley");
  Shot(expTransmission, "transmission");
}

// The program frees its windows from the last made to the first, the main
// window last: the evaluations that go with its series must not reach the
// large display, which is gone by then.
TEST_F(ExperimentsEndToEnd, ClosingWithEvaluationsOnTheSeriesLeavesTheFreedWindowsAlone) {
  // The status line feeds the status bar and the large display, as from
  // the first idle moment on.
  Form->Diagram->OnStatusChange.Bind<&TMainForm::DiagramStatusChange>(Form);
  Scan(35, 0.5, 5, 7);
  SelectTab(expBragg);
  Form->pMeanValueClick(Form);
  ASSERT_NE(Mark(Form->FRates->Items(0), 5, 15), nullptr);
  ASSERT_EQ(LargeDisplayForm->StatusLine(), Form->Diagram->StatusLine());
  // In the freed large display's place a live one, to see whether the main
  // window still writes there while it goes.
  TLargeDisplayForm standIn(nullptr);
  standIn.SetStatusLine("stand-in");
  LargeDisplayForm->Free();
  LargeDisplayForm = &standIn;
  Form->FTimer->SetOnTimer(nullptr);
  Application->DestroyForms();
  MainForm = Form = nullptr;
  EXPECT_EQ(standIn.StatusLine(), "stand-in");
  LargeDisplayForm = nullptr;
}

}  // namespace
