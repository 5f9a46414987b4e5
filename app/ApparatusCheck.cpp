// The main window's check of the apparatus link and firmware after the
// splash, and its choice of the link when USB devices come and go.
#include "RIzuMain.h"

#include "Cal.h"
#include "FirmwareTables.h"
#include "Settings.h"
#include "Utility.h"

void TMainForm::CheckApparatus() {
  if (!FSerial || !SettingsForm) return;
  const AnsiString id = SettingsForm->GetIDString();
  bool showSettings = false;
  auto version = [&] {
    try {
      return FSerial->GetFirmwareVersion(1);
    } catch (const std::exception &) {
      return -1;
    }
  };
  if (!FSerial->IsOpen()) {
    ShowXRMessage(FSerial->USB() ? 1 : 0, "", MB_ICONSTOP);
    showSettings = true;
  } else if (!StartsStr("RIzu", id)) {
    ShowXRMessage(1, "", MB_ICONSTOP);
  } else if (FSerial == RIzu1Serial) {
    if (FSerial->USB()) {
      const int v = version();
      const int carried = SettingsForm->GetEmbeddedVersion();
      if (v < carried) {
        ShowXRMessage(2, "", MB_ICONEXCLAMATION);
        showSettings = true;
      } else if (v > carried) {
        ShowXRMessage(3, "", MB_ICONEXCLAMATION);
      }
    } else {
      // The serial apparatus sends its version right behind "RIzu".
      const AnsiString v = id.size() > 4 ? id.substr(4, 3) : AnsiString();
      if (v < "2.0") {
        ShowXRMessage(2, "", MB_ICONEXCLAMATION);
        showSettings = true;
      } else if (v > "2.0") {
        ShowXRMessage(3, "", MB_ICONEXCLAMATION);
      }
    }
  } else if (FSerial == RIzu2Serial) {
    // 100 · main + 10 · part 0 + part 1; part 1 9: the apparatus has none.
    const int v = version();
    const int main = GetRIzu2FirmwareVersion();
    const int part0 = SettingsForm->GetATmega0Version();
    const int part1 = SettingsForm->GetATmega1Version();
    const int vMain = v / 100, v0 = (v % 100) / 10, v1 = v % 10;
    // Each part is compared on its own: one part older and another newer
    // gives both messages.
    if (vMain < main || v0 < part0 || (v1 != 9 && v1 < part1)) {
      ShowXRMessage(2, "", MB_ICONEXCLAMATION);
      showSettings = true;
    }
    if (vMain > main || v0 > part0 || (v1 != 9 && v1 > part1)) {
      ShowXRMessage(3, "", MB_ICONEXCLAMATION);
      showSettings = false;
    }
  }
  if (showSettings && !SettingsForm->Visible()) {
    SettingsForm->ShowGeneralPage();
    ToolButtonClick(this);
  }
}

void TMainForm::SerialDevNodesChanged(TObject *sender) {
  if (StartButton->Down() || !SettingsForm || !FSerial) return;
  // A download or a calibration search keeps the link it runs on; the
  // update identifies the apparatus anew at its end.
  if (FLinkHeld > 0 || (CalForm && CalForm->Searching())) return;
  if (FChoosingLink) {
    // The change came while the link is being chosen (a message box of the
    // check handles events): it is looked at once that is done.
    FDevNodesPending = true;
    return;
  }
  FChoosingLink = true;
  struct Done {
    bool &Flag;
    ~Done() { Flag = false; }
  } done{FChoosingLink};

  for (int round = 0; round < 2; ++round) {
    FDevNodesPending = false;
    // At most three passes: the first model, the second, the first again
    // with the sender cleared.
    TObject *from = sender;
    for (int pass = 0; pass < 3; ++pass) {
      if (StartsStr("RIzu", SettingsForm->GetIDString())) {
        if (!FSerial->IsOpen()) SettingsForm->SetIDString("ERROR");
        break;
      }
      const AnsiString port = FSerial->CommPort();
      try {
        FSerial->SetUSB(true);
      } catch (const std::exception &) {
      }
      if (FSerial->IsOpen()) {
        SettingsForm->SerialComboBox->SetItemIndex(0);
        SettingsForm->SerialComboBoxChange(SettingsForm);
        break;
      }
      try {
        FSerial->SetCommPort(port);
      } catch (const std::exception &) {
      }
      if (!from) break;
      if (FSerial == RIzu2Serial) {
        FSerial = RIzu1Serial;
        from = RIzu1Serial;
      } else if (FSerial == RIzu1Serial && RIzu2Serial->IsOpen()) {
        FSerial = RIzu2Serial;
        from = nullptr;
      } else {
        break;
      }
    }
    if (!FDevNodesPending || StartButton->Down()) break;
  }
}
