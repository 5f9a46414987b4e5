// The axis-range popup: its range rules on their own, and the popup as the
// main window opens it from the diagram's axes.
#include "MainWindowOnBench.h"

#include "Channels.h"
#include "Diagrams.h"
#include "MinMax.h"
#include "Scales.h"

#include <QWidget>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TChannel> ChannelWith(const std::vector<double> &values) {
  auto c = std::make_unique<TChannel>(nullptr);
  c->SetMin(1);
  c->SetMax(2);
  for (size_t i = 0; i < values.size(); ++i) c->SetValues(static_cast<int>(i), values[i]);
  return c;
}

TEST(FindRange, WidensTheValuesByTwoPercentAndKeepsZeroBounds) {
  struct Case {
    std::vector<double> values;
    bool energy;
    double min, max;
  } cases[] = {
      {{10, 35, 60}, false, 9, 61},
      {{0, 30, 60}, false, 0, 61.2},
      {{-50, -10, 0}, false, -51, 0},
      {{42}, false, 42, 42},
      {{5, 45}, true, 4.2, 40},   // the tube reaches 40 keV at most
      {{5, 30}, true, 4.5, 30.5},
  };
  for (const Case &c : cases) {
    auto ch = ChannelWith(c.values);
    EXPECT_TRUE(FindRange(ch.get(), c.energy));
    EXPECT_NEAR(ch->Min(), c.min, 1e-9) << c.values.front();
    EXPECT_NEAR(ch->Max(), c.max, 1e-9) << c.values.back();
  }
}

TEST(FindRange, SkipsInvalidSlotsAndLeavesAnEmptyChannelAlone) {
  auto gaps = ChannelWith({});
  gaps->SetValues(3, 20);
  gaps->SetValues(7, 70);  // slots 0..2 and 4..6 were never written
  EXPECT_TRUE(FindRange(gaps.get(), false));
  EXPECT_NEAR(gaps->Min(), 19, 1e-9);
  EXPECT_NEAR(gaps->Max(), 71, 1e-9);

  auto empty = ChannelWith({});
  EXPECT_FALSE(FindRange(empty.get(), false));
  EXPECT_EQ(empty->Min(), 1);
  EXPECT_EQ(empty->Max(), 2);
}

TEST(RangeBound, TextShowsTheDesignMinimumAsZeroAndLogBoundsAsPowers) {
  EXPECT_EQ(RangeBoundText(-0.0001, false), "0");
  EXPECT_EQ(RangeBoundText(2, true), "100");
  EXPECT_EQ(RangeBoundText(-1, false), "-1");
  EXPECT_EQ(RangeBoundText(0, true), "1");
  EXPECT_NE(RangeBoundText(-0.0002, false), "0");
}

TEST(RangeBound, ParsesBothSeparatorsAndRefusesBadValues) {
  struct Case {
    const char *text;
    bool log;
    bool ok;
    double value;
  } cases[] = {
      {"10", true, true, 1},      {"1000", true, true, 3},  {"0", true, false, 0},
      {"-5", true, false, 0},     {"2.5", false, true, 2.5}, {"2,5", false, true, 2.5},
      {"-0", false, true, 0},     {"", false, false, 0},     {"abc", false, false, 0},
      {"1e400", false, false, 0}, {"nan", false, false, 0},  {"inf", false, false, 0},
      {"12x", false, false, 0},
  };
  for (const Case &c : cases) {
    double v = -777;
    EXPECT_EQ(ParseRangeBound(c.text, c.log, v), c.ok) << c.text;
    if (c.ok)
      EXPECT_NEAR(v, c.value, 1e-12) << c.text;
    else
      EXPECT_EQ(v, -777) << c.text;
  }
}

// The popup on the main window's diagram, on the Bragg tab.
class MinMaxPopup : public MainWindowOnBench {
protected:
  MinMaxPopup() : MainWindowOnBench("Anode=Mo\r\nCrystal=NaCl\r\n", 7) {}
  void SetUp() override {
    MainWindowOnBench::SetUp();
    ASSERT_NE(MinMaxForm, nullptr);
    // Short scans (5 to 9 degrees) are enough for every range here.
    ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 5, 9));
    Form->Show();
    QApplication::processEvents();
  }
  void PressScale(TScale *scale) {
    QWidget *w = scale->Widget();
    const QPoint at(w->width() / 2, w->height() / 2);
    SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    QApplication::processEvents();
  }
  void OpenFor(TChannel *channel) {
    MinMaxForm->Hide();
    MinMaxForm->Channel = channel;
    MinMaxForm->Show();
  }
  std::vector<TChannel *> Rates() {
    std::vector<TChannel *> r;
    for (int i = 0; i < Form->FRates->Count(); ++i) r.push_back(Form->FRates->Items(i));
    return r;
  }
};

TEST_F(MinMaxPopup, PressingAnAxisOpensThePopupForItsChannelUnlessItRangesItself) {
  PressScale(Form->xScale);
  ASSERT_TRUE(MinMaxForm->Visible());
  EXPECT_EQ(MinMaxForm->Channel, Form->ThetaChannel);
  EXPECT_EQ(MinMaxForm->Caption(), Form->ThetaChannel->Quantity() + " " + Form->ThetaChannel->Symbol());
  EXPECT_EQ(MinMaxForm->MinEdit->Text(), "0");
  EXPECT_EQ(MinMaxForm->MaxEdit->Text(), RangeBoundText(Form->ThetaChannel->Max(), false));
  EXPECT_EQ(MinMaxForm->Unit1Label->Caption(), Form->ThetaChannel->Units());

  // The y axis: the rate template, whose design minimum reads as 0.
  PressScale(Form->yScale);
  ASSERT_TRUE(MinMaxForm->Visible());
  EXPECT_EQ(MinMaxForm->Channel, Form->RateTemplateChannel);
  EXPECT_EQ(MinMaxForm->MinEdit->Text(), "0");
  EXPECT_EQ(MinMaxForm->MaxEdit->Text(), "10");

  // A key command hides it.
  EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, VK_F9));
  EXPECT_FALSE(MinMaxForm->Visible());
  Form->StopMeasurement();

  Form->ThetaChannel->SetAutoRange(true);
  PressScale(Form->xScale);
  EXPECT_FALSE(MinMaxForm->Visible());
}

TEST_F(MinMaxPopup, OpeningUnzoomsTheEditedAxisOnly) {
  Form->Diagram->SetZoom(TZoomRect{0.2, 0.6, 0.3, 0.7});
  OpenFor(Form->ThetaChannel);
  EXPECT_EQ(Form->Diagram->Zoom(), (TZoomRect{0, 1, 0.3, 0.7}));
  Form->Diagram->SetZoom(TZoomRect{0.2, 0.6, 0.3, 0.7});
  OpenFor(Form->RateTemplateChannel);
  EXPECT_EQ(Form->Diagram->Zoom(), (TZoomRect{0.2, 0.6, 0, 1}));
}

TEST_F(MinMaxPopup, OpeningNearTheScreenEdgeKeepsThePopupOnTheScreen) {
  QCursor::setPos(Screen->Width() - 2, 2);
  OpenFor(Form->ThetaChannel);
  if (QCursor::pos() != QPoint(Screen->Width() - 2, 2)) GTEST_SKIP() << "the mouse cannot be placed here";
  EXPECT_LE(MinMaxForm->Left() + MinMaxForm->Width(), Screen->Width());
  EXPECT_LT(MinMaxForm->Top(), 2);  // the top clipped to the screen, not 2 - Height
  EXPECT_GT(MinMaxForm->Top() + MinMaxForm->Height(), 2);
}

TEST_F(MinMaxPopup, TypedRatesRangeEverySeriesAndBadTextsChangeNothing) {
  ScanWithF9();
  ScanWithF9();
  ASSERT_EQ(Rates().size(), 2u);
  OpenFor(Form->RateTemplateChannel);

  MinMaxForm->MaxEdit->SetText("2500");
  EXPECT_EQ(Form->RateTemplateChannel->Max(), 2500);
  for (TChannel *r : Rates()) EXPECT_EQ(r->Max(), 2500) << r->Symbol();
  MinMaxForm->MinEdit->SetText("12,5");
  for (TChannel *r : Rates()) EXPECT_EQ(r->Min(), 12.5) << r->Symbol();

  for (const char *bad : {"", "-", "abc", "1e999", "2500"}) {  // the last: no width
    MinMaxForm->MinEdit->SetText(bad);
    EXPECT_EQ(Form->RateTemplateChannel->Min(), 12.5) << bad;
    for (TChannel *r : Rates()) EXPECT_EQ(r->Min(), 12.5) << bad;
  }
  MinMaxForm->MaxEdit->SetText("12.5");
  EXPECT_EQ(Form->RateTemplateChannel->Max(), 2500);
}

TEST_F(MinMaxPopup, LogScaleEditsShowPowersAndTakeLogarithms) {
  Form->RateTemplateChannel->SetLogScale(true);
  Form->RateTemplateChannel->SetMin(-1);
  Form->RateTemplateChannel->SetMax(3);
  OpenFor(Form->RateTemplateChannel);
  EXPECT_EQ(MinMaxForm->MaxEdit->Text(), "1000");
  MinMaxForm->MinEdit->SetText("0");
  EXPECT_EQ(Form->RateTemplateChannel->Min(), -1);
  MinMaxForm->MinEdit->SetText("10");
  EXPECT_NEAR(Form->RateTemplateChannel->Min(), 1, 1e-12);
}

TEST_F(MinMaxPopup, SearchFindsTheAngleRangeAndCapsTheEnergy) {
  ScanWithF9();
  TChannel *theta = Form->ThetaChannel;
  double lo = 1e100, hi = -1e100;
  for (int i = 0; i < theta->Count(); ++i)
    if (theta->Valid(i)) {
      lo = std::min(lo, theta->Values(i));
      hi = std::max(hi, theta->Values(i));
    }
  ASSERT_LT(lo, hi);
  OpenFor(theta);
  theta->SetMin(-20);
  theta->SetMax(200);
  MinMaxForm->MinMaxAutoButton->Click();
  const double d = (hi - lo) * 0.02;
  EXPECT_NEAR(theta->Min(), lo == 0 ? 0 : lo - d, 1e-9);
  EXPECT_NEAR(theta->Max(), hi + d, 1e-9);
  EXPECT_EQ(MinMaxForm->MaxEdit->Text(), RangeBoundText(theta->Max(), false));

  TChannel *energy = Form->EnergyChannel;
  energy->SetValues(0, 10);
  energy->SetValues(1, 45);
  OpenFor(energy);
  MinMaxForm->MinMaxAutoButton->Click();
  EXPECT_EQ(energy->Max(), 40);
  EXPECT_NEAR(energy->Min(), 10 - 0.7, 1e-9);
  EXPECT_EQ(MinMaxForm->MaxEdit->Text(), "40");
}

TEST_F(MinMaxPopup, SearchOnTheRateAxisRangesTheSeries) {
  ScanWithF9();
  OpenFor(Form->RateTemplateChannel);
  MinMaxForm->MaxEdit->SetText("0.5");
  ASSERT_EQ(Rates()[0]->Max(), 0.5);
  MinMaxForm->MinMaxAutoButton->Click();
  EXPECT_GT(Form->RateTemplateChannel->Max(), 10);
  EXPECT_EQ(Rates()[0]->Max(), Form->RateTemplateChannel->Max());
  EXPECT_EQ(MinMaxForm->MaxEdit->Text(), RangeBoundText(Form->RateTemplateChannel->Max(), false));
}

TEST_F(MinMaxPopup, SearchOnTheTransmissionAxisGoesBackToTheFullRange) {
  ScanWithF9();
  ScanWithF9();
  ASSERT_GE(Form->FTransmissions->Count(), 1);
  TChannel *t1 = Form->FTransmissions->Items(0);
  ASSERT_NE(t1, nullptr);
  OpenFor(Form->TransTemplateChannel);
  MinMaxForm->MinEdit->SetText("1");
  MinMaxForm->MaxEdit->SetText("5");
  ASSERT_EQ(t1->Max(), 5);
  MinMaxForm->MinMaxAutoButton->Click();
  EXPECT_EQ(Form->TransTemplateChannel->Min(), -0.0001);
  EXPECT_GE(Form->TransTemplateChannel->Max(), 100);
  EXPECT_EQ(t1->Min(), Form->TransTemplateChannel->Min());
  EXPECT_EQ(t1->Max(), Form->TransTemplateChannel->Max());
  EXPECT_EQ(t1->Symbol(), "T_1");
  EXPECT_EQ(MinMaxForm->MinEdit->Text(), "0");
}

TEST_F(MinMaxPopup, PanningTheYAxisMovesEverySeries) {
  ScanWithF9();
  ScanWithF9();
  MinMaxForm->Hide();
  Form->RateTemplateChannel->SetMin(100);
  Form->RateTemplateChannel->SetMax(900);
  ASSERT_TRUE(Form->yScale->OnDragged);
  Form->yScale->OnDragged(Form->yScale);
  for (TChannel *r : Rates()) {
    EXPECT_EQ(r->Min(), 100) << r->Symbol();
    EXPECT_EQ(r->Max(), 900) << r->Symbol();
  }
  EXPECT_FALSE(MinMaxForm->Visible());
}

}  // namespace

// The title bar shows no markup: the channel's symbol in plain characters.
TEST_F(MinMaxPopup, TheTitleShowsTheSymbolInPlainCharacters) {
  struct Case {
    TChannel *channel;
    const char *plainSymbol;  // UTF-8
  } cases[] = {{Form->LambdaChannel, "nλ"}, {Form->ThetaChannel, "β"}, {Form->RateTemplateChannel, "R"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.plainSymbol);
    OpenFor(c.channel);
    const QString title = MinMaxForm->Widget()->windowTitle();
    EXPECT_EQ(title, ToQString(c.channel->Quantity()) + " " + QString::fromUtf8(c.plainSymbol));
    EXPECT_FALSE(title.contains('&'));
  }
}

// Without desktop glass the popup keeps its dialog frame and the title shows
// the channel; sizes that a glass desktop would report enlarge it into a
// black frame with its own caption, and going back restores it exactly.
TEST_F(MinMaxPopup, TheGlassFrameComesAndGoesWithTheMainWindowsSizes) {
  OpenFor(Form->ThetaChannel);
  EXPECT_EQ(GlassCaptionHeight, 0);
  EXPECT_EQ(MinMaxForm->GlassBorder(), 0);
  EXPECT_EQ(MinMaxForm->Caption(), MinMaxForm->CaptionText());
  const int width = MinMaxForm->Width(), height = MinMaxForm->Height();

  GlassCaptionHeight = 30;
  GlassBorderWidth = 8;
  MinMaxForm->SetGlassFrame();
  EXPECT_EQ(MinMaxForm->GlassBorder(), 8);
  EXPECT_EQ(MinMaxForm->Color(), clBlack);
  EXPECT_EQ(MinMaxForm->MinMaxPanel->Align(), alNone);
  EXPECT_EQ(MinMaxForm->Width(), width + 12);
  MinMaxForm->SetGlassFrame();  // already on glass: nothing grows twice
  EXPECT_EQ(MinMaxForm->Width(), width + 12);
  MinMaxForm->FormResize(MinMaxForm);
  EXPECT_EQ(MinMaxForm->MinMaxPanel->Left(), 8);
  EXPECT_EQ(MinMaxForm->MinMaxPanel->Top(), 30);
  // Dragging the caption band moves the popup.
  const int left = MinMaxForm->Left(), top = MinMaxForm->Top();
  MinMaxForm->FormMouseDown(MinMaxForm, mbLeft, TShiftState{ssLeft}, 20, 10);
  MinMaxForm->FormMouseMove(MinMaxForm, TShiftState{ssLeft}, 45, 15);
  EXPECT_EQ(MinMaxForm->Left(), left + 25);
  EXPECT_EQ(MinMaxForm->Top(), top + 5);

  GlassCaptionHeight = 0;
  GlassBorderWidth = 0;
  Form->UpdateGlassFrame();  // what the main window finds here
  EXPECT_EQ(MinMaxForm->GlassBorder(), 0);
  EXPECT_EQ(MinMaxForm->MinMaxPanel->Align(), alClient);
  EXPECT_EQ(MinMaxForm->Width(), width);
  EXPECT_EQ(MinMaxForm->Height(), height);
  // Without glass a press and move is no drag.
  MinMaxForm->FormMouseDown(MinMaxForm, mbLeft, TShiftState{ssLeft}, 20, 10);
  MinMaxForm->FormMouseMove(MinMaxForm, TShiftState{ssLeft}, 45, 15);
  EXPECT_EQ(MinMaxForm->Left(), left + 25);
}
