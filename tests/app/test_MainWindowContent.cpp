// The main window's content area during a scan on the software apparatus:
// the table shows the angle and the rate series as they fill, the axes are
// bound to the angle and the rate template, the splitter sits between
// table and diagram. The window is rendered to a PNG for inspection
// (RIZU_SCREENSHOT names the file).
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "About.h"
#include "Cal.h"
#include "MinMax.h"
#include "Program.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "SimXRayEnvironment.h"
#include "Status.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QPixmap>

#include <cstdlib>
#include <functional>

namespace {

class MainWindowContent : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sim::InstallSimulatedApparatus("usb1", 1.0), "usb1");
    App().Clock().SetSpeed(20);
    Form = CreateProgramForms(FRegistry);
    AnsiString id;
    for (int i = 0; i < 5 && !StartsStr("RIzu", id); ++i) id = Form->QueryIdentification();
    App().Clock().SetManual(true);
  }
  void TearDown() override {
    DestroyProgramForms(sim::RemoveSimulatedApparatus);
  }
  sim::TSimXRayApparatus &App() { return sim::SimulatedUsbApparatus()->Apparatus(); }
  void Tick(double advanceMs) {
    App().Clock().Advance(advanceMs);
    Form->PollApparatus(Form->FTimer);
  }
  bool TickUntil(const std::function<bool()> &done, double advanceMs = 250, int maxTicks = 2000) {
    for (int i = 0; i < maxTicks; ++i) {
      if (done()) return true;
      Tick(advanceMs);
    }
    return done();
  }
  int Points() const {
    if (Form->FRates->Count() == 0) return 0;
    TChannel *r = Form->FRates->Items(0);
    int n = 0;
    for (int i = 0; i < r->Count(); ++i) n += r->Valid(i);
    return n;
  }

  TempDir FRegistry;
  TMainForm *Form = nullptr;
};

TEST_F(MainWindowContent, TableAndAxesFollowAScan) {
  ASSERT_NE(Form->Tabular, nullptr);
  ASSERT_NE(Form->BorderLine2, nullptr);
  // The splitter found the table panel and the diagram panel when loaded.
  EXPECT_EQ(Form->BorderLine2->Before(), Form->TabularPanel);
  EXPECT_EQ(Form->BorderLine2->After(), Form->DiagramPanel);
  Form->SetWindowState(wsNormal);
  Form->SetBounds(0, 0, 1000, 640);
  Form->Show();
  Form->RIzuControlChange(Form->RIzuControl);
  EXPECT_EQ(Form->xScale->Channel(), Form->ThetaChannel);
  EXPECT_EQ(Form->yScale->Channel(), Form->RateTemplateChannel);

  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 12));
  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9));
  ASSERT_TRUE(TickUntil([&] { return Points() >= 40; }));

  TTabular *tab = Form->Tabular;
  ASSERT_EQ(tab->Channels()->Count(), 2);
  EXPECT_EQ(tab->Channels()->Items(0), Form->ThetaChannel);
  EXPECT_EQ(tab->Channels()->Items(1), Form->FRates->Items(0));
  EXPECT_EQ(tab->RowCount(), tab->Channels()->MaxCount() + 3);
  // The view followed the scan: the last value row is in view.
  int lastRow = Form->FRates->Items(0)->Count();
  EXPECT_GE(lastRow, tab->TopRow());
  EXPECT_LT(lastRow, tab->TopRow() + tab->VisibleRowCount() + 1);
  EXPECT_NE(Form->xScale->Factor(), 0);
  EXPECT_NE(Form->yScale->Factor(), 0);
  // The plot area of both axes is the same rectangle.
  EXPECT_EQ(Form->xScale->Margin()->Left(), Form->yScale->Width());

  QApplication::processEvents();
  QPixmap shot = Form->Widget()->grab();
  EXPECT_FALSE(shot.isNull());
  const char *path = std::getenv("RIZU_SCREENSHOT");
  if (path) shot.save(QString::fromUtf8(path));
}

TEST_F(MainWindowContent, TheDiagramDrawsTheScanAndKeepsOneZoomPerTab) {
  Form->SetWindowState(wsNormal);
  Form->SetBounds(0, 0, 1000, 640);
  Form->Show();
  Form->RIzuControlChange(Form->RIzuControl);
  ASSERT_NE(Form->Diagram, nullptr);
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 12));
  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9));
  ASSERT_TRUE(TickUntil([&] { return Points() >= 40; }));

  TDiagram *d = Form->Diagram;
  // R_0 twice, lambda_min and the Moseley curve; R_0 alone shows.
  ASSERT_EQ(d->Curves()->Count(), 4);
  for (int k = 1; k < 4; ++k) EXPECT_FALSE(d->Curves()->Items(k)->Visible()) << k;
  TCurve *c = d->Curves()->Items(0);
  EXPECT_EQ(c->XAxis(), Form->ThetaChannel);
  EXPECT_EQ(c->YAxis(), Form->FRates->Items(0));
  // The last row, or the last one with an angle below Below.
  auto lastRow = [&](double below) {
    TChannel *r = Form->FRates->Items(0);
    int i = r->Count() - 1;
    while (i > 0 && !(r->Valid(i) && Form->ThetaChannel->Valid(i) && Form->ThetaChannel->Values(i) < below)) --i;
    return i;
  };
  // Curve and axes agree on where a value lies.
  auto agree = [&](double below) {
    int i = lastRow(below);
    double x = Form->ThetaChannel->Values(i), y = Form->FRates->Items(0)->Values(i);
    TPoint p;
    c->ValueToPoint(x, y, p);
    EXPECT_NEAR(p.X, Form->xScale->ValueToPixel(x), 1);
    EXPECT_NEAR(p.Y, Form->yScale->ValueToPixel(y), 1);
    return p;
  };
  auto inked = [&](TPoint p) {
    const QImage &img = d->SurfaceImage();
    int n = 0;
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy) {
        QPoint q(p.X + dx, p.Y + dy);
        if (img.valid(q) && QColor(img.pixel(q)) != QColor(Qt::white)) ++n;
      }
    return n > 0;
  };
  TPoint p = agree(1e9);
  EXPECT_TRUE(inked(p));
  QApplication::processEvents();
  if (const char *path = std::getenv("RIZU_SCREENSHOT")) Form->Widget()->grab().save(QString::fromUtf8(path));

  // Zoomed into the left half of X: the axis follows, the curve with it.
  d->SetZoom({0, 0.5, 0, 1});
  d->SurfaceImage();
  d->SurfaceImage();
  EXPECT_DOUBLE_EQ(Form->xScale->ZoomMax(), 0.5);
  const double visible = Form->ThetaChannel->Min() + 0.45 * Form->ThetaChannel->RangeWidth();
  p = agree(visible);
  EXPECT_TRUE(inked(p));
  ASSERT_TRUE(TickUntil([&] { return Points() >= 60; }));
  p = agree(visible);
  EXPECT_TRUE(inked(p));
  QApplication::processEvents();
  if (const char *path = std::getenv("RIZU_SCREENSHOT_ZOOMED")) Form->Widget()->grab().save(QString::fromUtf8(path));

  // Another tab has its own window; coming back restores this one.
  Form->RIzuControl->SetTabIndex(2);
  Form->RIzuControlChange(Form->RIzuControl);
  EXPECT_EQ(d->Zoom(), (TZoomRect{0, 1, 0, 1}));
  Form->RIzuControl->SetTabIndex(0);
  Form->RIzuControlChange(Form->RIzuControl);
  EXPECT_EQ(d->Zoom().XMax, 0.5);
}

}  // namespace
