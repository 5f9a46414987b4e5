// The settings dialog's firmware update against the software apparatus:
// the decision table of the three models (Shift, the version word's last
// digit, a version that cannot be read), the progress bar shown and moved,
// message 7 for a failed download and the apparatus taking the next one,
// and the stand-in images refused by an apparatus that is not the software
// apparatus.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "QueuedBoxes.h"
#include "TempDir.h"

#include "FirmwareTables.h"
#include "RIzu2Serial.h"
#include "RIzuMain.h"
#include "SerialFlash.h"
#include "SerialPort.h"
#include "Settings.h"
#include "SimXRayEnvironment.h"
#include "Utility.h"
#include "XRMessages.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

class FirmwareUpdateTest : public ::testing::Test {
protected:
  void Start(const char *kind) {
    ASSERT_EQ(sim::InstallSimulatedApparatus(kind, 1.0), kind);
    if (auto usb = sim::SimulatedUsbApparatus()) {
      usb->SetReportInterval(0);
      usb->Apparatus().Clock().SetSpeed(50);
      usb->SetLoaderTimes(1, 0, 10);
    }
    Started();
  }
  void Started() {
    TXRay2Serial::ATmegaSettleTime = 0;
    SerialLoaderTimeout = 300;
    Form = CreateProgramForms(FRegistry);
    SetMessageBoxes(&Boxes);
    SettingsForm->Show();
    SettingsForm->ShowGeneralPage();
    QObject::connect(SettingsForm->FlashBar->Bar(), &QProgressBar::valueChanged, [this](int v) {
      if (SettingsForm->FlashBar->Visible()) ++BarMoves;
      BarTop = std::max(BarTop, v);
    });
  }
  void TearDown() override {
    SetMessageBoxes(nullptr);
    TXRay2Serial::ATmegaSettleTime = 1000;
    SerialLoaderTimeout = 10000;
    DestroyProgramForms(sim::RemoveSimulatedApparatus);
    if (Other) {
      SetComPortDevice("COM2", "");
      Other.reset();
    }
  }
  // A click on the button, with Shift held or not, answered Yes.
  void Click(bool shift) {
    Boxes.Texts.clear();
    Boxes.Answers = {IDYES};
    TShiftState state;
    if (shift) state << ssShift;
    SettingsForm->FlashButtonMouseDown(SettingsForm->FlashButton, mbLeft, state, 0, 0);
    BarMoves = BarTop = 0;
    SettingsForm->FlashButtonClick(SettingsForm->FlashButton);
  }
  bool Failed() const {
    for (const AnsiString &t : Boxes.Texts)
      if (t == XRMessageText(Form->XRMessages, 7, "")) return true;
    return false;
  }
  std::shared_ptr<sim::TSimXRayUsb> Dev() { return sim::SimulatedUsbApparatus(); }

  TempDir FRegistry;
  TMainForm *Form = nullptr;
  TQueuedBoxes Boxes;
  // A serial apparatus of its own, not the one the environment installs.
  std::unique_ptr<sim::TSimXRayCom> Other;
  int BarMoves = 0, BarTop = 0;
};

// The first model gets its main controller's image, not with Shift held;
// either way the apparatus is identified anew.
TEST_F(FirmwareUpdateTest, FirstModel) {
  Start("usb1");
  ASSERT_EQ(Form->FSerial, Form->RIzu1Serial);
  EXPECT_EQ(SettingsForm->GetEmbeddedVersion(), 303);
  for (bool shift : {true, false}) {
    SCOPED_TRACE(shift);
    const int lines = Dev()->HexLinesReceived();
    Click(shift);
    EXPECT_FALSE(Failed());
    EXPECT_EQ(Dev()->HexLinesReceived() > lines, !shift);
    EXPECT_EQ(BarMoves > 10, !shift) << "the bar moves during the download";
    EXPECT_FALSE(SettingsForm->FlashBar->Visible());
    EXPECT_EQ(SettingsForm->GetIDString(), "RIzu 3.03.A");
  }
}

// The second model: main controller and part 0, then part 1 unless the
// version word's last digit is 9; with Shift part 1 only. A version that
// cannot be read fails the update instead of writing part 1 blindly.
TEST_F(FirmwareUpdateTest, SecondModel) {
  Start("usb2");
  ASSERT_EQ(Form->FSerial, Form->RIzu2Serial);
  EXPECT_EQ(SettingsForm->GetEmbeddedVersion(), 104);
  struct Case {
    bool Shift, Part1Present, DropVersion;
    bool Main, Part0, Part1, Fails;
  };
  for (const Case c : {Case{false, true, false, true, true, true, false}, Case{false, false, false, true, true, false, false},
                       Case{true, true, false, false, false, true, false}, Case{true, true, true, false, false, false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.Shift << c.Part1Present << c.DropVersion);
    Dev()->SetAuxiliary(0, true, 1);
    Dev()->SetAuxiliary(1, c.Part1Present, 1);
    Dev()->ClearRequests();
    const int lines = Dev()->HexLinesReceived();
    if (c.DropVersion) Dev()->InjectFault(sim::TXRayFault::Drop);
    // Ticks of the poll while the download runs send nothing.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { Form->PollApparatus(Form->FTimer); });
    ticks.start(20);
    Click(c.Shift);
    ticks.stop();
    Dev()->ClearFaults();
    for (const auto &q : Dev()->Requests()) EXPECT_NE(q.Command, 94) << "a status request during the update";
    EXPECT_EQ(Failed(), c.Fails);
    EXPECT_EQ(Dev()->HexLinesReceived() > lines, c.Main);
    EXPECT_EQ(Dev()->AuxiliaryVersion(0), c.Part0 ? 2 : 1);
    if (c.Part1Present) {
      EXPECT_EQ(Dev()->AuxiliaryVersion(1), c.Part1 ? 2 : 1);
    }
    EXPECT_GT(BarMoves, c.Part0 || c.Part1 ? 10 : -1);
    EXPECT_FALSE(SettingsForm->FlashBar->Visible());
    EXPECT_TRUE(StartsStr("RIzu 1.04.A-", SettingsForm->GetIDString())) << SettingsForm->GetIDString();
  }
}

// A failed download gives message 7 within its time-out, and the apparatus
// takes the next attempt; No to message 4 changes nothing.
TEST_F(FirmwareUpdateTest, AFailedDownloadIsReportedAndTheNextOneWorks) {
  Start("usb2");
  Boxes.Answers = {IDNO};
  const AnsiString id = SettingsForm->GetIDString();
  SettingsForm->FlashButtonClick(SettingsForm->FlashButton);
  EXPECT_EQ(SettingsForm->GetIDString(), id);
  EXPECT_EQ(Boxes.Texts.size(), 1u);

  Dev()->SetAuxiliary(1, true, 1);
  Dev()->SetAuxiliaryPageSize(1, 48);
  const auto start = std::chrono::steady_clock::now();
  Click(true);
  EXPECT_TRUE(Failed());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Dev()->AuxiliaryWrites(1), 0);
  Dev()->SetAuxiliaryPageSize(1, 64);
  Click(true);
  EXPECT_FALSE(Failed());
  EXPECT_EQ(Dev()->AuxiliaryVersion(1), 2);
}

// The serial apparatus: the bootstrap download with its two prompts, Shift
// or not; the program holds its poll off meanwhile.
TEST_F(FirmwareUpdateTest, SerialApparatus) {
  Start("com");
  ASSERT_FALSE(Form->FSerial->USB());
  sim::SimulatedComApparatus()->SetVersionText("1.9");
  int heldDuring = -1;
  QTimer::singleShot(100, [&] { heldDuring = Form->FLinkHeld; });
  Click(true);
  EXPECT_EQ(heldDuring, 1);
  EXPECT_FALSE(Failed());
  ASSERT_EQ(Boxes.Texts.size(), 3u);
  EXPECT_EQ(Boxes.Texts[1], XRMessageText(Form->XRMessages, 5, ""));
  EXPECT_EQ(Boxes.Texts[2], XRMessageText(Form->XRMessages, 6, ""));
  EXPECT_EQ(BarTop, 18 + 45 + 1147);
  EXPECT_TRUE(sim::SimulatedComApparatus()->LastError().empty()) << sim::SimulatedComApparatus()->LastError();
  EXPECT_EQ(Form->FSerial->Baudrate(), 9600);
  EXPECT_EQ(Form->FLinkHeld, 0);
}

// An apparatus that is not the software apparatus never gets a stand-in:
// the message names the folder for real images, nothing is sent, the
// identification stays.
TEST_F(FirmwareUpdateTest, StandInsNeverReachARealApparatus) {
  Other = std::make_unique<sim::TSimXRayCom>(5);
  sim::TSimXRayCom &other = *Other;
  ASSERT_TRUE(other.Start());
  SetComPortDevice("COM2", other.PortPath());
  Started();
  ASSERT_FALSE(Form->FSerial->USB());
  ASSERT_TRUE(Form->FSerial->IsOpen());
  ASSERT_TRUE(FirmwareIsStandIn(TFirmwareTable::SerialFirmware));
  const AnsiString id = SettingsForm->GetIDString();
  Click(false);
  ASSERT_EQ(Boxes.Texts.size(), 2u);
  EXPECT_NE(Boxes.Texts[1].find(FirmwareDirectory()), AnsiString::npos) << Boxes.Texts[1];
  EXPECT_EQ(Boxes.Flags[1] & MB_ICONMASK, MB_ICONSTOP);
  EXPECT_EQ(BarMoves, 0);
  EXPECT_EQ(SettingsForm->GetIDString(), id);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(other.Mode(), sim::TSimComMode::Running);
  EXPECT_TRUE(other.BootBlock().empty());
}

// The refusal speaks the user's language, naming the folder in each.
TEST_F(FirmwareUpdateTest, TheStandInRefusalSpeaksEveryLanguage) {
  Other = std::make_unique<sim::TSimXRayCom>(5);
  ASSERT_TRUE(Other->Start());
  SetComPortDevice("COM2", Other->PortPath());
  Started();
  ASSERT_TRUE(Form->FSerial->IsOpen());
  struct Case {
    int language;
    const char *before, *after;  // the text around the folder
  };
  const Case cases[] = {
      {1, "Legen Sie die Firmware-Dateien des Herstellers in den Ordner '", "' und starten Sie die Aktualisierung "
                                                                            "erneut. Es wurde nichts übertragen."},
      {2, "Put the maker's firmware files into the folder '", "' and start the update again. Nothing was transmitted."},
      {3, "Placez les fichiers du micrologiciel du fabricant dans le dossier '", "' et relancez la mise à jour. Rien "
                                                                                 "n'a été transféré."},
      {4, "Copiare i file del firmware del produttore nella cartella '", "' e riavviare l'aggiornamento. Non è stato "
                                                                         "trasmesso nulla."},
      {6, "Copie los archivos de firmware del fabricante en la carpeta '", "' e inicie de nuevo la actualización. No "
                                                                           "se ha transmitido nada."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    SettingsForm->SetLanguage(c.language);
    Click(false);
    ASSERT_EQ(Boxes.Texts.size(), 2u);
    EXPECT_NE(Boxes.Texts[1].find(A(c.before) + FirmwareDirectory() + A(c.after)), AnsiString::npos) << Boxes.Texts[1];
    EXPECT_EQ(Boxes.Flags.back() & MB_ICONMASK, MB_ICONSTOP);
  }
  SettingsForm->SetLanguage(1);
}

}  // namespace
