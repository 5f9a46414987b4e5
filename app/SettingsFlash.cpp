// The settings dialog's firmware update: the record sources and versions of
// the carried images, and the update command that writes them into the
// connected apparatus by the download its model takes.
#include "Settings.h"

#include "DeviceSetup.h"
#include "FirmwareTables.h"
#include "RIzu2Serial.h"
#include "RIzuMain.h"
#include "SerialFlash.h"
#include "Utility.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <vector>

namespace {

// The dialog's progress bar as the downloads move it. The GUI thread is
// busy for the whole download: each move repaints the bar and its parents
// at once, and the window's other paint requests are handled, while input
// waits until the download is over, so that nothing starts another command.
class TFormFlashBar : public TFlashProgress {
public:
  explicit TFormFlashBar(TProgressBar *bar) : FBar(bar) {}
  void SetMin(int value) override { FBar->SetMin(value); }
  void SetMax(int value) override { FBar->SetMax(value); }
  void SetPosition(int value) override { FBar->SetPosition(value); }
  int Position() const override { return FBar->Position(); }
  void SetVisible(bool on) override {
    FBar->SetVisible(on);
    Repaint();
  }
  void Repaint() override {
    for (TControl *c = FBar; c; c = c->Parent()) c->Repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
  }

private:
  TProgressBar *FBar;
};

// Holds the main window's poll off the link while it lives.
struct THoldLink {
  THoldLink() {
    if (MainForm) ++MainForm->FLinkHeld;
  }
  ~THoldLink() {
    if (MainForm) --MainForm->FLinkHeld;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Record sources and versions
// ---------------------------------------------------------------------------

namespace {
bool FirstModel() { return !MainForm || MainForm->FSerial == MainForm->RIzu1Serial; }
}  // namespace

int TSettingsForm::GetEmbeddedVersion() const {
  return FirstModel() ? GetUSBFirmwareVersion() : GetRIzu2FirmwareVersion();
}
int TSettingsForm::GetEmbeddedCount() const { return FirstModel() ? GetUSBFirmwareCount() : GetRIzu2FirmwareCount(); }
void TSettingsForm::GetEmbeddedRecord(int index, AnsiString &rec) {
  if (FirstModel())
    GetUSBFirmwareRecord(index, rec);
  else
    GetRIzu2FirmwareRecord(index, rec);
}
int TSettingsForm::GetATmega0Version() const { return GetATmegaFirmware0Version(); }
int TSettingsForm::GetATmega0Count() const { return GetATmegaFirmware0Count(); }
void TSettingsForm::GetATmega0Record(int index, AnsiString &rec) { GetATmegaFirmware0Record(index, rec); }
int TSettingsForm::GetATmega1Version() const { return GetATmegaFirmware1Version(); }
int TSettingsForm::GetATmega1Count() const { return GetATmegaFirmware1Count(); }
void TSettingsForm::GetATmega1Record(int index, AnsiString &rec) { GetATmegaFirmware1Record(index, rec); }

// ---------------------------------------------------------------------------
// The update
// ---------------------------------------------------------------------------

bool TSettingsForm::RefuseStandIns(bool partial) {
  TXRaySerial *serial = Serial();
  if (!serial || IsSoftwareApparatus(serial)) return false;
  std::vector<TFirmwareTable> tables;
  if (!serial->USB())
    tables = {TFirmwareTable::SerialBootStage1, TFirmwareTable::SerialBootStage2, TFirmwareTable::SerialFirmware};
  else if (serial == MainForm->RIzu1Serial)
    tables = partial ? std::vector<TFirmwareTable>{} : std::vector<TFirmwareTable>{TFirmwareTable::USBFirmware};
  else if (partial)
    tables = {TFirmwareTable::ATmegaFirmware1};
  else
    tables = {TFirmwareTable::RIzu2Firmware, TFirmwareTable::ATmegaFirmware0, TFirmwareTable::ATmegaFirmware1};
  bool standIn = false;
  for (TFirmwareTable t : tables) standIn = standIn || FirmwareIsStandIn(t);
  if (!standIn) return false;
  // The makers' images are not shipped: what the program carries in their
  // place is no program for the apparatus and must never reach one.
  MainForm->ShowXRMessage(13, FirmwareDirectory(), MB_OK | MB_ICONSTOP);
  return true;
}

bool TSettingsForm::RunFirmwareUpdate(bool partial) {
  TXRaySerial *serial = Serial();
  if (!serial) return false;
  TFormFlashBar bar(FlashBar);
  if (!serial->USB()) {
    return FlashSerialApparatus(serial, GetSerialBootStage1Count(), GetSerialBootStage1Record,
                                GetSerialBootStage2Count(), GetSerialBootStage2Record, GetSerialFirmwareCount(),
                                GetSerialFirmwareRecord, &bar, [](int index, int flags) {
                                  return MainForm->ShowXRMessage(index, MainForm->Caption(), flags);
                                });
  }
  TGetRecordEvent embedded, part0, part1;
  embedded.Bind<&TSettingsForm::GetEmbeddedRecord>(this);
  part0.Bind<&TSettingsForm::GetATmega0Record>(this);
  part1.Bind<&TSettingsForm::GetATmega1Record>(this);
  if (serial == MainForm->RIzu1Serial) return partial || serial->Flash(1, 0, GetEmbeddedCount(), embedded, &bar);
  auto *second = MainForm->RIzu2Serial;
  if (!partial) {
    if (!second->Flash(1, 0, GetEmbeddedCount(), embedded, &bar)) return false;
    if (!second->FlashATmega(1, 0, GetATmega0Count(), part0, &bar)) return false;
  }
  // A version that cannot be read says nothing about part 1: no blind
  // download then.
  const int v = second->GetFirmwareVersion(1);
  if (v < 0) return false;
  if (v % 10 == 9) return true;  // the apparatus has no part 1
  return second->FlashATmega(1, 1, GetATmega1Count(), part1, &bar);
}

void TSettingsForm::FlashButtonClick(TObject *) {
  if (!MainForm) return;
  const bool partial = (FFlashShift & (1 | 4)) != 0;
  if (MainForm->ShowXRMessage(4, "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (RefuseStandIns(partial)) return;
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  SetIDString("UPDATING");
  FlashButton->SetEnabled(false);
  bool ok = false;
  {
    THoldLink hold;
    IDString->Repaint();
    try {
      ok = RunFirmwareUpdate(partial);
    } catch (const std::exception &) {
      ok = false;
    }
    FlashBar->SetVisible(false);
  }
  FlashButton->SetEnabled(true);
  if (!ok) MainForm->ShowXRMessage(7, "", MB_ICONSTOP);
  Screen->SetCursor(crHourGlass);
  SerialComboBoxChange(this);
  Screen->SetCursor(saved == crHourGlass ? crDefault : saved);
}
