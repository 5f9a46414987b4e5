// The status window: which status records it draws, what it draws for
// them (through a recording canvas and in pixels), and its small sizes.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "MainWindowOnBench.h"
#include "TempDir.h"

#include "../components/gui/RecordingCanvas.h"

#include "Formatting.h"
#include "Program.h"
#include "RIzuMain.h"
#include "Status.h"
#include "Utility.h"

#include <QImage>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

TXRayStatus SomeStatus() {
  TXRayStatus s;
  s.Flags = 0;
  s.U = 35;
  s.I = 1;
  s.TargetAngle = 20;
  s.SensorAngle = 40;
  s.Beta = 20;
  s.BetaMin = 2;
  s.BetaMax = 30;
  s.DeltaBeta = 0.1;
  s.GateTime = 2;
  s.Rate = 1234;
  s.Counts = -1;
  s.RemainingTime = 50;
  return s;
}

class StatusWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = CreateProgramForms(FRegistry);
    S = StatusForm;
  }
  void TearDown() override {
    DestroyProgramForms();
  }
  // Shown by its tool button (F7), as the user does.
  void ShowIt() {
    Form->StatusButton->SetDown(true);
    Form->StatusButtonClick(Form->StatusButton);
  }
  // The window's picture at its designed size, on a white image.
  void PaintOnWhite(QImage &image, TCanvas &canvas) {
    image.fill(Qt::white);
    canvas.SetImage(&image);
    S->PaintStatus(&canvas, image.width(), image.height());
    canvas.Release();
  }
  TempDir FRegistry;
  TMainForm *Form = nullptr;
  TStatusForm *S = nullptr;
};

TEST_F(StatusWindowTest, DrawsOnlyTheShownValuesWhenTheyChange) {
  ASSERT_NE(S, nullptr);
  ShowIt();
  ASSERT_TRUE(S->Visible());
  EXPECT_EQ(S->Caption(), Application->Title());
  EXPECT_TRUE(Form->StatusButton->Down());
  S->SetStatus(SomeStatus());

  struct Case {
    const char *what;
    std::function<void(TXRayStatus &)> change;
    bool draws;
  };
  const Case cases[] = {
      {"nothing", [](TXRayStatus &) {}, false},
      {"beta", [](TXRayStatus &s) { s.Beta += 1; }, false},
      {"beta min and max", [](TXRayStatus &s) { s.BetaMin = 5, s.BetaMax = 25; }, false},
      {"remaining time", [](TXRayStatus &s) { s.RemainingTime -= 1; }, false},
      {"flags and counts", [](TXRayStatus &s) { s.Flags ^= 1, s.Counts = 7; }, false},
      {"target angle", [](TXRayStatus &s) { s.TargetAngle += 0.1; }, true},
      {"sensor angle", [](TXRayStatus &s) { s.SensorAngle += 0.1; }, true},
      {"rate", [](TXRayStatus &s) { s.Rate += 1; }, true},
      {"voltage", [](TXRayStatus &s) { s.U = 30; }, true},
      {"current", [](TXRayStatus &s) { s.I = 0.5; }, true},
      {"gate time", [](TXRayStatus &s) { s.GateTime = 0.5; }, true},
      {"angle step", [](TXRayStatus &s) { s.DeltaBeta = 0.2; }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    S->SetStatus(SomeStatus());
    const int before = S->DrawCount();
    TXRayStatus next = SomeStatus();
    next.Beta = 21;  // rides along: kept only when a shown value changes
    c.change(next);
    S->SetStatus(next);
    EXPECT_EQ(S->DrawCount(), before + (c.draws ? 1 : 0));
    EXPECT_EQ(S->Status().Beta, c.draws ? next.Beta : SomeStatus().Beta) << "all fields are copied, or none";
  }

  // Hidden, a change is kept but not drawn.
  Form->StatusButton->SetDown(false);
  Form->StatusButtonClick(Form->StatusButton);
  ASSERT_FALSE(S->Visible());
  const int before = S->DrawCount();
  TXRayStatus next = SomeStatus();
  next.TargetAngle = 33;
  S->SetStatus(next);
  EXPECT_EQ(S->DrawCount(), before);
  EXPECT_EQ(S->Status().TargetAngle, 33);
}

std::vector<QString> Texts(const std::vector<RecordedOp> &ops) {
  std::vector<QString> t;
  for (const RecordedOp &op : ops)
    if (op.kind == RecordedOp::Text) t.push_back(op.text);
  return t;
}

bool HasText(const std::vector<QString> &texts, const AnsiString &s) {
  const QString q = QString::fromUtf8(Cp1252ToUtf8(s).c_str());
  for (const QString &t : texts)
    if (t.contains(q)) return true;
  return false;
}

// The line in colour from the centre (c, e) with the pen width.
const RecordedOp *ArmLine(const std::vector<RecordedOp> &ops, TColor colour, TPoint centre) {
  for (const RecordedOp &op : ops)
    if (op.kind == RecordedOp::Line && op.pen == colour && op.points.size() == 2 &&
        std::abs(op.points[0].X - centre.X) <= 1 && std::abs(op.points[0].Y - centre.Y) <= 1 &&
        op.points[1].X != op.points[0].X)
      return &op;
  return nullptr;
}

double AngleOf(const RecordedOp &line) {
  const double dx = line.points[1].X - line.points[0].X, dy = line.points[1].Y - line.points[0].Y;
  return std::atan2(-dy, dx) * 180 / std::numbers::pi;
}

TEST_F(StatusWindowTest, DrawsTheArmsAtTheAnglesAndTheValuesAsText) {
  struct Case {
    double gateTime;
    const char *gateText;
  };
  // Client 336 × 286: frame 296 × 246, L = 177.6, text height 13, centre (134.4, 204.5).
  const TPoint centre(134, 205);
  for (const Case &c : {Case{0.5, "0.5"}, Case{2, "2"}}) {
    SCOPED_TRACE(c.gateText);
    TXRayStatus s = SomeStatus();
    s.GateTime = c.gateTime;
    s.TargetAngle = 25;
    s.SensorAngle = 50;
    S->SetStatus(s);
    RecordingCanvas rec;
    S->PaintStatus(&rec.canvas, 336, 286);
    const std::vector<RecordedOp> &ops = rec.Ops();
    const std::vector<QString> texts = Texts(ops);
    EXPECT_TRUE(HasText(texts, "= " + FormatFixed(1, true, 35) + " kV"));
    EXPECT_TRUE(HasText(texts, "= " + FormatFixed(2, true, 1) + " mA"));
    // Below 0.99 s with one decimal, else none.
    const AnsiString gate = c.gateTime < 1 ? "= " + FormatFixed(1, true, 0.5) + " s" : AnsiString("= 2 s");
    EXPECT_TRUE(HasText(texts, gate)) << Cp1252ToUtf8(gate);
    EXPECT_TRUE(HasText(texts, "= " + FormatFixed(1, true, 0.1) + A(" °")));
    EXPECT_TRUE(HasText(texts, FormatFixed(1, true, 25) + A(" °")));
    EXPECT_TRUE(HasText(texts, FormatFixed(1, true, 50) + A(" °")));
    EXPECT_TRUE(HasText(texts, "1234 /s"));

    const RecordedOp *target = ArmLine(ops, clBlue, centre);
    const RecordedOp *sensor = ArmLine(ops, clRed, centre);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(sensor, nullptr);
    EXPECT_NEAR(AngleOf(*target), 25, 1.5);
    EXPECT_NEAR(AngleOf(*sensor), 50, 1.5);
    EXPECT_EQ(target->penWidth, 4);
    EXPECT_EQ(sensor->penWidth, 4);
    // The beam runs in red along the base line from the frame's left edge.
    bool beam = false;
    for (const RecordedOp &op : ops)
      if (op.kind == RecordedOp::Line && op.pen == clRed && op.penWidth == 4 && op.points[0] == TPoint(20, 205) &&
          op.points[1].Y == 205)
        beam = true;
    EXPECT_TRUE(beam);
  }
}

TEST_F(StatusWindowTest, SmallWindowsDrawNoTextsAndThinArmsOrNothing) {
  S->SetStatus(SomeStatus());
  {
    // 150 × 120: frame 110 × 80, text height 4.
    RecordingCanvas rec;
    S->PaintStatus(&rec.canvas, 150, 120);
    const std::vector<RecordedOp> &ops = rec.Ops();
    EXPECT_TRUE(Texts(ops).empty());
    const RecordedOp *target = ArmLine(ops, clBlue, TPoint(60, 80));
    const RecordedOp *sensor = ArmLine(ops, clRed, TPoint(60, 80));
    ASSERT_NE(target, nullptr);
    ASSERT_NE(sensor, nullptr);
    EXPECT_LE(target->penWidth, 1);
    EXPECT_LE(sensor->penWidth, 1);
  }
  for (int height : {50, 40, 10}) {
    SCOPED_TRACE(height);
    // The frame is 10 pixels high or less: only the background.
    RecordingCanvas rec;
    S->PaintStatus(&rec.canvas, 336, height);
    EXPECT_TRUE(rec.Ops().empty());
  }
}

TEST_F(StatusWindowTest, PixelsOfTheArmsAndTheFrame) {
  TXRayStatus s = SomeStatus();
  s.TargetAngle = 30;
  s.SensorAngle = 90;
  S->SetStatus(s);
  QImage image(336, 286, QImage::Format_RGB32);
  TCanvas canvas;
  PaintOnWhite(image, canvas);
  // r = 133.2: half way along each arm from the centre (134.4, 204.5).
  auto along = [](double degrees, double length) {
    const double a = degrees * std::numbers::pi / 180;
    return QPoint(static_cast<int>(std::lround(134.4 + length * std::cos(a))),
                  static_cast<int>(std::lround(204.5 - length * std::sin(a))));
  };
  EXPECT_EQ(image.pixelColor(along(30, 66)), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(along(90, 66)), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(60, 205), QColor(Qt::red)) << "the beam";
  EXPECT_EQ(image.pixelColor(300, 205), QColor(Qt::black)) << "the base line beyond the centre";
  EXPECT_EQ(image.pixelColor(20, 100), QColor(Qt::black)) << "the frame";
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white)) << "outside the frame";
  EXPECT_EQ(image.pixelColor(18, 205), QColor(Qt::white)) << "clipped to the frame";
  // The canvas gets its pen, brush and font back.
  EXPECT_EQ(canvas.Pen()->Color(), clBlack);
  EXPECT_EQ(canvas.Pen()->Width(), 1);
  EXPECT_EQ(canvas.Brush()->Style(), bsSolid);
}

// The angle and rate texts stay inside the frame when the arms point at
// its right edge: no coloured ink in the last columns before the frame.
TEST_F(StatusWindowTest, TheTextsStayInsideTheFrameAtItsRightEdge) {
  struct Case {
    double target, sensor;
    int rate;
  };
  for (const Case &c : {Case{0, 0, 0}, Case{0, 0, 123456}, Case{2, 4, 99999}, Case{-5, 0, 10}}) {
    SCOPED_TRACE(testing::Message() << c.target << " / " << c.sensor);
    TXRayStatus s = SomeStatus();
    s.TargetAngle = c.target;
    s.SensorAngle = c.sensor;
    s.Rate = c.rate;
    S->SetStatus(s);
    QImage image(336, 286, QImage::Format_RGB32);
    TCanvas canvas;
    PaintOnWhite(image, canvas);
    int inkAtTheEdge = 0;
    for (int x = 336 - 20 - 4; x < 336 - 20; ++x)
      for (int y = 21; y < 286 - 21; ++y) {
        const QColor p = image.pixelColor(x, y);
        if (std::abs(p.red() - p.green()) > 60 || std::abs(p.blue() - p.green()) > 60) ++inkAtTheEdge;
      }
    EXPECT_EQ(inkAtTheEdge, 0);
  }
}

// The poll hands every status record of a scan to the window, shown with F7.
class StatusWindowOnBench : public MainWindowOnBench {
protected:
  StatusWindowOnBench() : MainWindowOnBench("Anode=Mo\r\nCrystal=NaCl\r\n", 7) {}
};

TEST_F(StatusWindowOnBench, FollowsTheGoniometerDuringAScan) {
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 5, 9));
  Form->Show();
  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F7));
  TStatusForm *S = StatusForm;
  ASSERT_TRUE(S->Visible());
  const int before = S->DrawCount();
  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9));
  ASSERT_TRUE(TickUntil([&] { return Form->StartButton->Down(); }));
  ASSERT_TRUE(TickUntil([&] { return S->Status().TargetAngle > 6; }));
  EXPECT_EQ(S->Status().TargetAngle, Form->FStatus.TargetAngle);
  EXPECT_EQ(S->Status().SensorAngle, Form->FStatus.SensorAngle);
  EXPECT_EQ(S->Status().U, 35);
  EXPECT_GT(S->DrawCount(), before);
  // F7 again closes it; the poll still keeps its values.
  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F7));
  EXPECT_FALSE(S->Visible());
  const int hidden = S->DrawCount();
  ASSERT_TRUE(TickUntil([&] { return S->Status().TargetAngle > 7; }));
  EXPECT_EQ(S->DrawCount(), hidden);
}

}  // namespace
