// The crystal calibration against the software apparatus: the searches
// find the zero error of the bench and store it, so that a Bragg scan
// afterwards puts the lines where they belong; a flat scan has no maximum;
// the deviation labels; OK stores nothing without offsets or when the
// goniometer never arrives; Cancel stores nothing. And the peak search on
// counts of its own.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "Cal.h"
#include "Clock.h"
#include "Formatting.h"
#include "MathCtrls.h"
#include "RIzuMain.h"
#include "SimXRayEnvironment.h"
#include "Utility.h"

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <string>

namespace {

constexpr unsigned kStoreKey = 0xFFFF;

class CalibrationTest : public ::testing::Test {
protected:
  // Kind "usb1" or "usb2"; bench lines of the set-up file.
  void Start(const char *kind, const std::string &bench) {
    FSetup = FRegistry.File("bench.ini");
    std::ofstream(FSetup) << "[Bench]\r\n" << bench << "Seed=7\r\n";
    ASSERT_EQ(sim::InstallSimulatedApparatus(kind, 1.0, "COM2", FSetup.c_str(), 7), kind);
    Dev()->Apparatus().Clock().SetSpeed(400);
    Form = CreateProgramForms(FRegistry);
    for (int i = 0; i < 5 && !StartsStr("RIzu", Form->QueryIdentification()); ++i) {
    }
    ASSERT_TRUE(Form->FSerial->USB());
  }
  void TearDown() override {
    if (CalForm && CalForm->Visible()) CalForm->Hide();
    TCalForm::ArrivalTimeout = 100000;
    DestroyProgramForms(sim::RemoveSimulatedApparatus);
  }
  std::shared_ptr<sim::TSimXRayUsb> Dev() { return sim::SimulatedUsbApparatus(); }
  sim::TSimXRayApparatus &App() { return Dev()->Apparatus(); }
  bool StoreKeySent() {
    for (const auto &q : Dev()->Requests())
      if (q.Command == 95 && q.Payload.size() >= 2 && ((q.Payload[0] << 8) | q.Payload[1]) == kStoreKey) return true;
    return false;
  }
  // Waits (handling messages) until the arms stand still.
  void WaitForArms() {
    for (int i = 0; i < 500 && (App().State().Flags & 0x4000); ++i) {
      QApplication::processEvents();
      Sleep(2);
    }
  }
  // The centroid of the rates above half the largest within lo..hi of
  // the last series of a scan the main window measured.
  double Centroid(double lo, double hi) {
    TChannel *theta = Form->ThetaChannel;
    TChannel *rates = Form->FRates->Items(Form->FRates->Count() - 1);
    double top = 0;
    for (int i = 0; i < theta->Count(); ++i)
      if (theta->Values(i) >= lo && theta->Values(i) <= hi && rates->Valid(i)) top = std::max(top, rates->Values(i));
    double sum = 0, moment = 0;
    for (int i = 0; i < theta->Count(); ++i)
      if (theta->Values(i) >= lo && theta->Values(i) <= hi && rates->Valid(i) && rates->Values(i) >= top / 2) {
        sum += rates->Values(i);
        moment += rates->Values(i) * theta->Values(i);
      }
    return sum > 0 ? moment / sum : -1;
  }
  // A Bragg scan of the main window from 6° to 8.5°, as the user measures it.
  void BraggScan() {
    TXRayStatus p;
    Form->FSerial->GetStatus(p);
    p.U = 35;
    p.I = 1;
    p.BetaMin = 6;
    p.BetaMax = 8.5;
    p.DeltaBeta = 0.1;
    p.GateTime = 1;
    Form->FSerial->SendKey(xsCoupled);
    Form->FSerial->SetParameters(p);
    App().Clock().SetManual(true);
    Form->StartButton->SetDown(true);
    Form->StartButtonClick(Form->StartButton);
    auto tick = [&](const std::function<bool()> &done) {
      for (int i = 0; i < 4000 && !done(); ++i) {
        App().Clock().Advance(250);
        Form->PollApparatus(Form->FTimer);
      }
      return done();
    };
    ASSERT_TRUE(tick([&] { return (App().State().Flags & xsScan) != 0; }));
    ASSERT_TRUE(tick([&] { return !Form->StartButton->Down(); }));
  }

  TempDir FRegistry;
  std::string FSetup;
  TMainForm *Form = nullptr;
};

// The crystal search on both models: the stored correction is the bench's
// zero error within one step of the results' grid, and afterwards the Kα
// line of molybdenum on NaCl lies at its Bragg angle. A zero error of
// -0.5° puts the sensor's peak (at twice that) near the edge of the grid's
// ±1.4°, where the centroid of the counts above the threshold is pulled
// towards the grid's middle: on the 0.01° model that costs a few steps.
TEST_F(CalibrationTest, CrystalSearchStoresTheZeroError) {
  struct Case {
    const char *Kind;
    double ZeroError, Step, SensorTolerance;
  };
  for (const Case c : {Case{"usb1", 0.3, 0.1, 0.2}, Case{"usb1", -0.5, 0.1, 0.2}, Case{"usb2", 0.3, 0.01, 0.02},
                       Case{"usb2", -0.5, 0.03, 0.08}}) {
    SCOPED_TRACE(c.Kind);
    Start(c.Kind, "Anode=Mo\r\nCrystal=NaCl\r\nZeroError=" + std::to_string(c.ZeroError) + "\r\n");
    CalForm->Show();
    EXPECT_EQ(CalForm->AnodeComboBox->Items()->Count(), 5);  // gold is never offered
    CalForm->KristallComboBox->SetItemIndex(0);
    CalForm->AnodeComboBox->SetItemIndex(2);
    CalForm->KristallComboBoxChange(nullptr);
    EXPECT_EQ(CalForm->ThetaLabel->Caption(), FormatFixed(1, true, 7.24) + A(" °"));

    CalForm->SearchButtonClick(CalForm->SearchButton);
    EXPECT_FALSE(CalForm->NoMaxLabel->Visible());
    ASSERT_TRUE(CalForm->OKButton->Enabled());
    EXPECT_TRUE(CalForm->ErrorTLabel->Visible());
    EXPECT_EQ(CalForm->ErrorTLabel->Caption(), CalForm->DeviationText(c.ZeroError));
    EXPECT_EQ(CalForm->Columns(), 15);
    EXPECT_FALSE(CalForm->ProgressBar->Visible());

    WaitForArms();
    CalForm->OKButtonClick(CalForm->OKButton);
    EXPECT_FALSE(CalForm->ArrivalTimedOut());
    EXPECT_TRUE(StoreKeySent());
    EXPECT_NEAR(App().CalibrationTarget(), c.ZeroError, c.Step + 1e-9);
    EXPECT_NEAR(App().CalibrationSensor(), 2 * c.ZeroError, c.SensorTolerance + 1e-9);
    EXPECT_FALSE(CalForm->Visible());

    BraggScan();
    EXPECT_NEAR(Centroid(6.9, 7.6), 7.24, 0.05);
    TearDown();
  }
}

// As in the program: the main window's 100 ms poll runs during the
// search and hands the points to the dialog while the apparatus, nearer to
// its real pace, moves its arms between the scans.
TEST_F(CalibrationTest, CrystalSearchWithThePollRunning) {
  Start("usb1", "Crystal=NaCl\r\nZeroError=0.3\r\n");
  App().Clock().SetSpeed(20);
  Form->FTimer->SetOnTimer(TNotifyEvent::Of<&TMainForm::PollApparatus>(Form));
  Form->FTimer->SetEnabled(true);
  CalForm->Show();
  CalForm->SearchButtonClick(CalForm->SearchButton);
  Form->FTimer->SetEnabled(false);
  ASSERT_TRUE(CalForm->OKButton->Enabled());
  EXPECT_EQ(CalForm->ErrorTLabel->Caption(), CalForm->DeviationText(0.3));
  EXPECT_EQ(CalForm->ErrorSLabel->Caption(), CalForm->DeviationText(0.6));
}

TEST_F(CalibrationTest, ZeroSearchFindsTheDirectBeam) {
  Start("usb1", "Crystal=None\r\nZeroError=0.4\r\n");
  CalForm->Show();
  CalForm->NullCheckBox->SetChecked(true);
  CalForm->NullCheckBoxClick(nullptr);
  EXPECT_EQ(CalForm->ThetaLabel->Caption(), A("0 °"));
  EXPECT_FALSE(CalForm->AnodeComboBox->Enabled());
  CalForm->SearchButtonClick(CalForm->SearchButton);
  ASSERT_TRUE(CalForm->OKButton->Enabled());
  EXPECT_EQ(CalForm->Correction(), 0);
  WaitForArms();
  CalForm->OKButtonClick(CalForm->OKButton);
  EXPECT_NEAR(App().CalibrationSensor(), 0.8, 0.1 + 1e-9);
  EXPECT_EQ(App().CalibrationTarget(), 0);
}

// Without a crystal the target scans see only the background: no maximum,
// and OK stays disabled.
TEST_F(CalibrationTest, FlatScanHasNoMaximum) {
  Start("usb1", "Crystal=None\r\n");
  CalForm->Show();
  CalForm->SearchButtonClick(CalForm->SearchButton);
  EXPECT_TRUE(CalForm->NoMaxLabel->Visible());
  EXPECT_FALSE(CalForm->OKButton->Enabled());
  EXPECT_FALSE(CalForm->ErrorTLabel->Visible());
  EXPECT_TRUE(CalForm->SearchButton->Enabled());
}

// Cancel during the coarse scan: the high voltage goes off, the search
// ends without a result and nothing is stored.
TEST_F(CalibrationTest, CancelDuringTheSearchStoresNothing) {
  Start("usb1", "Crystal=NaCl\r\nZeroError=0.3\r\n");
  App().Clock().SetSpeed(20);
  CalForm->Show();
  bool searchEnabled = true, modesEnabled = true, barShown = false;
  QTimer::singleShot(100, [&] {
    searchEnabled = CalForm->SearchButton->Enabled();
    modesEnabled = CalForm->ModeGroupBox->Enabled();
    barShown = CalForm->ProgressBar->Visible();
    CalForm->CancelButtonClick(CalForm->CancelButton);
  });
  CalForm->SearchButtonClick(CalForm->SearchButton);
  EXPECT_FALSE(searchEnabled);
  EXPECT_FALSE(modesEnabled);
  EXPECT_TRUE(barShown);
  EXPECT_FALSE(CalForm->ProgressBar->Visible());
  EXPECT_FALSE(CalForm->OKButton->Enabled());
  EXPECT_FALSE(CalForm->Visible());
  EXPECT_EQ(App().State().Flags & (xsHV | xsScan), 0);
  EXPECT_FALSE(StoreKeySent());
  EXPECT_EQ(App().CalibrationTarget(), 0);
}

// OK turns the goniometer's set point, less the correction, into the
// stored zero: not when that is zero, and not when the arms never arrive.
TEST_F(CalibrationTest, OkStoresOnlyAnOffsetTheArmsReached) {
  struct Case {
    double Target, Sensor, ArmSpeed;
    uint32_t Timeout;
    bool Stored;
  };
  Start("usb1", "Crystal=NaCl\r\n");
  for (const Case c : {Case{0, 0, 20, 100000, false}, Case{0.5, 1.0, 20, 100000, true},
                       Case{0.5, 1.0, 0.001, 50, false}}) {
    SCOPED_TRACE(c.Target);
    App().SetCalibration(0, 0);
    App().SetArmSpeed(20);
    Form->FSerial->SetAngles(0, 0);
    WaitForArms();
    Dev()->ClearRequests();
    // The set point the search left; the arms are on their way to it.
    App().SetArmSpeed(c.ArmSpeed);
    Form->FSerial->SetAngles(c.Target, c.Sensor);
    TCalForm::ArrivalTimeout = c.Timeout;
    CalForm->Show();
    CalForm->OKButtonClick(CalForm->OKButton);
    EXPECT_EQ(StoreKeySent(), c.Stored);
    EXPECT_EQ(CalForm->ArrivalTimedOut(), c.ArmSpeed < 1);
    EXPECT_NEAR(App().CalibrationTarget(), c.Stored ? c.Target : 0, 1e-9);
    EXPECT_NEAR(App().CalibrationSensor(), c.Stored ? c.Sensor : 0, 1e-9);
    EXPECT_FALSE(CalForm->Visible());
  }
}

TEST_F(CalibrationTest, DeviationTexts) {
  Start("usb1", "");
  const char sep = FormatSettings().DecimalSeparator;
  struct Case {
    double Value;
    const char *Sign, *Digits;
  };
  for (const Case c : {Case{0, "±", "0"}, Case{1e-12, "±", "0"}, Case{-0.3, "-", "3"}, Case{0.3, "+", "3"},
                       Case{-0.04, "±", "0"}, Case{1.26, "+", "3"}}) {
    const AnsiString whole = c.Value > 1 ? "1" : "0";
    EXPECT_EQ(CalForm->DeviationText(c.Value), A("(") + A(c.Sign) + whole + sep + c.Digits + A(" °)")) << c.Value;
  }
}

// The centroid and spread of counts at or above a threshold, in one line
// and over a grid.
TEST_F(CalibrationTest, PeakSearchOnCounts) {
  Start("usb1", "");
  // One line: 0 0 10 20 10 0 5.
  const int line[] = {0, 0, 10, 20, 10, 0, 5};
  CalForm->SetGridSize(7, 1);
  for (int r = 0; r < 7; ++r) CalForm->SetCounts(r, 0, line[r]);
  struct Case {
    int Threshold;
    double Centre, Spread;
  };
  for (const Case c : {Case{10, 3.0, 1.0}, Case{5, (2 * 10 + 3 * 20 + 4 * 10 + 6 * 5) / 45.0, 6 - 150 / 45.0},
                       Case{21, 0.0, 0.0}}) {
    EXPECT_NEAR(CalForm->FindPeak(c.Threshold), c.Spread, 1e-9) << c.Threshold;
    EXPECT_NEAR(CalForm->CentreRow(), c.Centre, 1e-9) << c.Threshold;
  }
  // A grid of 3 rows × 3 columns with the peak in the middle right.
  CalForm->SetGridSize(3, 3);
  const int grid[3][3] = {{0, 1, 2}, {0, 2, 8}, {0, 1, 2}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) CalForm->SetCounts(r, k, grid[r][k]);
  EXPECT_NEAR(CalForm->FindPeak2D(8), 0, 1e-9);
  EXPECT_NEAR(CalForm->CentreRow(), 1, 1e-9);
  EXPECT_NEAR(CalForm->CentreColumn(), 2, 1e-9);
  // Cells of 2 and more: 2 at (0,2), (1,1), (2,2) and 8 at (1,2).
  const double column = (2 * 2 + 1 * 2 + 2 * 8 + 2 * 2) / 14.0;
  EXPECT_NEAR(CalForm->FindPeak2D(2), std::sqrt(1 + (2 - column) * (2 - column)), 1e-9);
  EXPECT_NEAR(CalForm->CentreRow(), 1, 1e-9);
  EXPECT_NEAR(CalForm->CentreColumn(), column, 1e-9);
}

}  // namespace
