// The main window's poll on a serial apparatus that is written here line by
// line on a pseudo-terminal: the line that starts a scan brings the first
// point of the new series, every line that arrived between two ticks lands
// at the next tick, and a port that hangs up is let go and found again.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "Pty.h"
#include "TempDir.h"

#include "Channels.h"
#include "ChannelLists.h"
#include "Program.h"
#include "RIzuMain.h"
#include "SerialPort.h"
#include "Settings.h"
#include "Utility.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kBetaMin = 4.0, kStep = 0.1;
constexpr int kPoints = 41;  // 4.0° .. 8.0°

// A status line of the serial apparatus in coupled mode; state '1' with
// counts is a scan line carrying its point at the target angle beta.
AnsiString ComLine(char state, double beta, int counts = -1) {
  char text[200];
  std::snprintf(text, sizeof text,
                "RIzu2.0 %c M=C U=35.0kV I=1.00mA ß1=%.1f° ß2=%.1f° dß=%.1f° dt=1s ßT=%.1f° ßS=%.1f° R=%d/s",
                state, kBetaMin, kBetaMin + (kPoints - 1) * kStep, kStep, beta, 2 * beta, counts < 0 ? 0 : counts);
  AnsiString line = A(text);
  if (counts >= 0) line += " | N(dt)=" + IntToStr(counts);
  return line + "\r\n";
}

int CountsOf(int point) { return 100 + 7 * point; }

class PollComLines : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FPty->Ok());
    // The program reaches the port through a path of its own, so that a
    // new terminal can later stand behind the same name.
    FPortPath = FDir.Path() + "/ttyRIzu";
    ASSERT_EQ(::symlink(FPty->Slave().c_str(), FPortPath.c_str()), 0);
    SetComPortDevice("COM2", FPortPath);
    Form = CreateProgramForms(FRegistry);
    ASSERT_FALSE(Form->FSerial->USB());
    ASSERT_TRUE(Form->FSerial->IsOpen());
  }
  void TearDown() override {
    DestroyProgramForms();
    ClearComPortDevices();
  }

  // The lines reach the program's end of the terminal, then one tick runs.
  void SendThenTick(const AnsiString &lines) {
    if (!lines.empty()) FPty->SendText(lines);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    Tick();
  }
  void Tick() {
    Form->PollApparatus(Form->FTimer);
    // What the link posted (a device change) is handled as the event loop would.
    QCoreApplication::processEvents();
  }
  bool Down() const { return Form->StartButton->Down(); }
  AnsiString Identification() const { return SettingsForm->GetIDString(); }

  // Rows 0..points-1 of the series hold the counts at their angles, and
  // nothing else is filled.
  void ExpectPoints(TChannel *series, int points) {
    int filled = 0;
    for (int row = 0; row < series->Count(); ++row) filled += series->Valid(row);
    EXPECT_EQ(filled, points);
    for (int i = 0; i < points; ++i) {
      ASSERT_LT(i, series->Count()) << "point " << i;
      ASSERT_TRUE(series->Valid(i)) << "point " << i;
      EXPECT_DOUBLE_EQ(series->Values(i), CountsOf(i)) << "point " << i;
      EXPECT_NEAR(Form->ThetaChannel->Values(i), kBetaMin + i * kStep, 1e-9) << "point " << i;
    }
  }

  TempDir FRegistry, FDir;
  std::unique_ptr<Pty> FPty = std::make_unique<Pty>();
  AnsiString FPortPath;
  TMainForm *Form = nullptr;
};

TEST_F(PollComLines, AScanOf41PointsLandsWholeAndEachBatchAtTheNextTick) {
  SendThenTick(ComLine('0', kBetaMin));
  EXPECT_FALSE(Down());
  // The lines arrive in batches of different sizes between two ticks, the
  // first batch starting the scan; after each tick every point sent so far
  // is in its row.
  const int batches[] = {1, 3, 12, 2, 7, 16};
  int sent = 0;
  for (int size : batches) {
    AnsiString lines;
    for (int i = 0; i < size; ++i, ++sent) lines += ComLine('1', kBetaMin + sent * kStep, CountsOf(sent));
    SendThenTick(lines);
    SCOPED_TRACE("after " + std::to_string(sent) + " points");
    ASSERT_TRUE(Down());
    ASSERT_EQ(Form->FRates->Count(), 1);
    ExpectPoints(Form->FRates->Items(0), sent);
  }
  ASSERT_EQ(sent, kPoints);
  // The scan's end and the idle line behind it come in one tick: the last
  // line is the status, and the button lets go.
  SendThenTick(ComLine('0', kBetaMin + (kPoints - 1) * kStep) + ComLine('0', kBetaMin));
  EXPECT_FALSE(Down());
  EXPECT_EQ(Form->FStatus.Flags & xsScan, 0);
  EXPECT_NEAR(Form->FStatus.TargetAngle, kBetaMin, 1e-9);
  ASSERT_EQ(Form->FRates->Count(), 1);
  ExpectPoints(Form->FRates->Items(0), kPoints);
}

TEST_F(PollComLines, AHungUpPortIsLetGoAndFoundAgainBehindTheSamePath) {
  // Identified as the splash does it.
  FPty->SendText(ComLine('0', kBetaMin));
  SettingsForm->SetIDString(Form->QueryIdentification());
  ASSERT_EQ(Identification(), "RIzu2.0");
  SendThenTick(ComLine('0', kBetaMin));

  // The far end hangs up: the link closes and the apparatus is reported
  // gone, as an unplugged USB apparatus is.
  FPty.reset();
  Tick();
  Tick();
  EXPECT_FALSE(Form->FSerial->IsOpen());
  EXPECT_EQ(Identification(), "ERROR");

  // A new terminal answers behind the same path: the link opens again and
  // the apparatus is known again by its lines, whose points land as before.
  FPty = std::make_unique<Pty>();
  ASSERT_TRUE(FPty->Ok());
  ASSERT_EQ(::unlink(FPortPath.c_str()), 0);
  ASSERT_EQ(::symlink(FPty->Slave().c_str(), FPortPath.c_str()), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Form->FSerial->IsOpen() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Tick();
  }
  ASSERT_TRUE(Form->FSerial->IsOpen()) << "the port was not found again";
  EXPECT_FALSE(Form->FSerial->USB());
  SendThenTick(ComLine('0', kBetaMin));
  EXPECT_EQ(Identification(), "RIzu2.0");
  AnsiString lines;
  for (int i = 0; i < 5; ++i) lines += ComLine('1', kBetaMin + i * kStep, CountsOf(i));
  SendThenTick(lines);
  ASSERT_TRUE(Down());
  ExpectPoints(Form->FRates->Items(Form->FRates->Count() - 1), 5);
}

}  // namespace
