// The settings dialog's frame, its apparatus page (parameters, goniometer
// mode and angle, the apparatus's functions) and its general page (port,
// identification, language, defaults). The crystal page is in Settings.cpp.
#include "Settings.h"

#include "Cal.h"
#include "Formatting.h"
#include "FirmwareTables.h"
#include "MathCtrls.h"
#include "RIzuMain.h"
#include "Utility.h"
#include "UtilityGui.h"
#include "XRMessages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int LanguageIdOfNo(int no) {
  switch (no) {
    case 2: return 20037;
    case 3: return 21062;
    case 4: return 21577;
    case 6: return 20563;
    default: return 10;
  }
}

int LanguageNoOfId(int id) {
  switch (id) {
    case 20037: return 2;
    case 21062: return 3;
    case 21577: return 4;
    case 20563: return 6;
    case 21584: return 8;
    default: return 1;
  }
}

const char *HelpFileOfNo(int no) {
  switch (no) {
    case 1: return "VEVE_ZE.CHM";
    case 3: return "ZEVO_DE.CHM";
    case 4: return "VUDU_ZU.CHM";
    case 6: return "REZO_ZE.CHM";
    default: return "VORE_VI.CHM";
  }
}

// A value in fixed notation with the user's decimal separator.
AnsiString FixedText(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  AnsiString s = buffer;
  const size_t dot = s.find('.');
  if (dot != AnsiString::npos) s[dot] = FormatSettings().DecimalSeparator;
  return s;
}

// Whether the parameters can be written into the apparatus's command: every
// value finite, voltage, current, gate time and step positive, and each
// word within its range. A value the wire cannot carry is not sent at all.
bool ParametersEncodable(const TXRayStatus &s, int resolution) {
  for (double v : {s.U, s.I, s.GateTime, s.DeltaBeta, s.BetaMin, s.BetaMax})
    if (!std::isfinite(v)) return false;
  if (s.U <= 0 || s.I <= 0 || s.GateTime <= 0 || s.DeltaBeta <= 0) return false;
  try {
    const AnsiString fail = "invalid";
    RIzu::SignedWord(s.U, 10, fail);
    RIzu::SignedWord(s.I, 100, fail);
    RIzu::GateTimeCode(s.GateTime, fail);
    RIzu::SignedWord(s.DeltaBeta, resolution, fail);
    RIzu::SignedWord(s.BetaMin, resolution, fail);
    RIzu::SignedWord(s.BetaMax, resolution, fail);
  } catch (const Exception &) {
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Design state
// ---------------------------------------------------------------------------

void TSettingsForm::CreateButtons() {
  auto button = [&](TButton *&b, const char *name, const char *caption, int left, int width) {
    b = new TButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetBounds(left, 296, width, 25);
    b->SetCaption(A(caption));
  };
  button(CalButton, "CalButton", "Kristall einmessen", 8, 130);
  button(HelpButton, "HelpButton", "Hilfe", 250, 80);
  button(CloseButon, "CloseButon", "Schließen", 338, 80);
  CloseButon->OnClick.Bind<&TSettingsForm::CloseButonClick>(this);
  CalButton->OnClick.Bind<&TSettingsForm::CalButtonClick>(this);
  HelpButton->OnClick.Bind<&TSettingsForm::HelpButtonClick>(this);
}

void TSettingsForm::CreateApparatusPage() {
  ParamGroupBox = new TGroupBox(this);
  ParamGroupBox->SetName("ParamGroupBox");
  ParamGroupBox->SetParent(RIzuPage);
  ParamGroupBox->SetBounds(8, 6, 190, 236);
  ParamGroupBox->SetCaption("Parameter");

  struct Row {
    TEdit *&Edit;
    const char *Name, *Label, *Unit;

  };
  Row rows[] = {{UEdit, "UEdit", "U=", "kV"},
                {IEdit, "IEdit", "I=", "mA"},
                {dtEdit, "dtEdit", "&Dt=", "s"},
                {dbEdit, "dbEdit", "&D&b=", "^o"},
                {b1Edit, "b1Edit", "&b_min=", "^o"},
                {b2Edit, "b2Edit", "&b_max=", "^o"}};
  int y = 24;
  for (Row &r : rows) {
    auto *label = new TMathLabel(this);
    label->SetName(AnsiString(r.Name, 0, std::strlen(r.Name) - 4) + "Label");
    label->SetParent(ParamGroupBox);
    label->SetBounds(12, y + 3, 56, 16);
    label->SetCaption(r.Label);
    r.Edit = new TEdit(this);
    r.Edit->SetName(r.Name);
    r.Edit->SetParent(ParamGroupBox);
    r.Edit->SetBounds(72, y, 70, 22);
    r.Edit->SetText("");
    
    auto *unit = new TMathLabel(this);
    unit->SetName(AnsiString(r.Name, 0, std::strlen(r.Name) - 4) + "Unit");
    unit->SetParent(ParamGroupBox);
    unit->SetBounds(148, y + 3, 30, 16);
    unit->SetCaption(r.Unit);
    y += 34;
  }
  UEdit->OnChange.Bind<&TSettingsForm::UEditChange>(this);
  IEdit->OnChange.Bind<&TSettingsForm::IEditChange>(this);
  dtEdit->OnChange.Bind<&TSettingsForm::dtEditChange>(this);
  dbEdit->OnChange.Bind<&TSettingsForm::dbEditChange>(this);
  b1Edit->OnChange.Bind<&TSettingsForm::b1EditChange>(this);
  b2Edit->OnChange.Bind<&TSettingsForm::b2EditChange>(this);

  GonioGroupBox = new TGroupBox(this);
  GonioGroupBox->SetName("GonioGroupBox");
  GonioGroupBox->SetParent(RIzuPage);
  GonioGroupBox->SetBounds(206, 6, 190, 112);
  GonioGroupBox->SetCaption("Goniometer");
  auto radio = [&](TRadioButton *&b, const char *name, const char *caption, int tag, int top) {
    b = new TRadioButton(this);
    b->SetName(name);
    b->SetParent(GonioGroupBox);
    b->SetBounds(12, top, 80, 20);
    b->SetCaption(caption);
    b->SetTag(tag);
    b->OnClick.Bind<&TSettingsForm::ModeButtonClick>(this);
  };
  radio(SensorRadioButton, "SensorRadioButton", "Sensor", xsSensor, 22);
  radio(TargetRadioButton, "TargetRadioButton", "Target", xsTarget, 50);
  radio(CoupledRadioButton, "CoupledRadioButton", "Coupled", xsCoupled, 78);
  bLabel = new TMathLabel(this);
  bLabel->SetName("bLabel");
  bLabel->SetParent(GonioGroupBox);
  bLabel->SetBounds(96, 23, 24, 16);
  bLabel->SetCaption("&b=");
  bEdit = new TEdit(this);
  bEdit->SetName("bEdit");
  bEdit->SetParent(GonioGroupBox);
  bEdit->SetBounds(122, 21, 44, 22);
  bEdit->SetText("");
  bEdit->OnChange.Bind<&TSettingsForm::bEditChange>(this);
  bUnit = new TMathLabel(this);
  bUnit->SetName("bUnit");
  bUnit->SetParent(GonioGroupBox);
  bUnit->SetBounds(170, 23, 14, 16);
  bUnit->SetCaption("^o");

  ActionGroupBox = new TGroupBox(this);
  ActionGroupBox->SetName("ActionGroupBox");
  ActionGroupBox->SetParent(RIzuPage);
  ActionGroupBox->SetBounds(206, 126, 190, 116);
  ActionGroupBox->SetCaption("Aktuelle Aktionen");
  auto check = [&](TCheckBox *&b, const char *name, const char *caption, int tag, int left, int top) {
    b = new TCheckBox(this);
    b->SetName(name);
    b->SetParent(ActionGroupBox);
    b->SetBounds(left, top, left < 50 ? 74 : 96, 20);
    b->SetCaption(caption);
    b->SetTag(tag);
    b->OnClick.Bind<&TSettingsForm::ModeButtonClick>(this);
  };
  check(ScanCheckBox, "ScanCheckBox", "Scan", xsScan, 12, 22);
  check(HVCheckBox, "HVCheckBox", "HV", xsHV, 12, 50);
  check(ReplayCheckBox, "ReplayCheckBox", "Replay", xsReplay, 12, 78);
  check(ZeroCheckBox, "ZeroCheckBox", "Zero", xsZero, 88, 22);
  check(SpeakerCheckBox, "SpeakerCheckBox", "Lautsprecher", xsSpeaker, 88, 50);
}

void TSettingsForm::CreateMiscPage() {
  auto label = [&](TLabel *&l, const char *name, const char *caption, int top) {
    l = new TLabel(this);
    l->SetName(name);
    l->SetParent(MiscPage);
    l->SetBounds(12, top + 4, 140, 16);
    l->SetCaption(A(caption));
  };
  label(SerialLabel, "SerialLabel", "Serielle Schnittstelle:", 16);
  SerialComboBox = new TComboBox(this);
  SerialComboBox->SetName("SerialComboBox");
  SerialComboBox->SetParent(MiscPage);
  SerialComboBox->SetBounds(160, 16, 110, 22);
  SerialComboBox->SetStyle(csDropDownList);
  SerialComboBox->Items()->SetText("USB\r\nCOM1\r\nCOM2\r\nCOM3\r\nCOM4\r\nCOM5\r\nCOM6\r\nCOM7\r\nCOM8\r\nCOM9\r\n");
  SerialComboBox->OnChange.Bind<&TSettingsForm::SerialComboBoxChange>(this);

  label(IDLabel, "IDLabel", "Identifikation:", 50);
  IDString = new TLabel(this);
  IDString->SetName("IDString");
  IDString->SetParent(MiscPage);
  IDString->SetBounds(160, 54, 220, 16);
  IDString->SetCaption("------------");

  FlashButton = new TButton(this);
  FlashButton->SetName("FlashButton");
  FlashButton->SetParent(MiscPage);
  FlashButton->SetBounds(12, 84, 200, 25);
  FlashButton->SetCaption(A("Röntgengerät aktualisieren"));
  FlashButton->OnMouseDown.Bind<&TSettingsForm::FlashButtonMouseDown>(this);
  FlashButton->OnClick.Bind<&TSettingsForm::FlashButtonClick>(this);
  FlashBar = new TProgressBar(this);
  FlashBar->SetName("FlashBar");
  FlashBar->SetParent(MiscPage);
  FlashBar->SetBounds(220, 88, 170, 17);
  FlashBar->SetMin(0);
  FlashBar->SetMax(100);
  FlashBar->SetVisible(false);

  label(LanguageLabel, "LanguageLabel", "Sprache:", 128);
  IntlLanguagesComboBox1 = new TIntlLanguagesComboBox(this);
  IntlLanguagesComboBox1->SetName("IntlLanguagesComboBox1");
  IntlLanguagesComboBox1->SetParent(MiscPage);
  IntlLanguagesComboBox1->SetBounds(160, 128, 150, 22);
  IntlLanguagesComboBox1->OnChange.Bind<&TSettingsForm::IntlLanguagesComboBox1Change>(this);

  SaveDefaultButton = new TButton(this);
  SaveDefaultButton->SetName("SaveDefaultButton");
  SaveDefaultButton->SetParent(MiscPage);
  SaveDefaultButton->SetBounds(12, 200, 200, 25);
  SaveDefaultButton->SetCaption("Neue Vorgaben abspeichern");
  SaveDefaultButton->OnClick.Bind<&TSettingsForm::SaveDefaultButtonClick>(this);
}

// ---------------------------------------------------------------------------
// State read by the rest of the program
// ---------------------------------------------------------------------------

TXRaySerial *TSettingsForm::Serial() const { return MainForm ? MainForm->FSerial : nullptr; }

void TSettingsForm::SetIDString(const AnsiString &id) {
  FIDString = id;
  if (IDString) IDString->SetCaption(id);
}

void TSettingsForm::ShowGeneralPage() { CalPageControl->SetActivePage(MiscPage); }


bool TSettingsForm::CalibrationShown() const { return CalForm && CalForm->Visible(); }

void TSettingsForm::ApplyUsbRule() {
  TXRaySerial *serial = Serial();
  const bool usb = serial && serial->USB() && serial->IsOpen();
  if (MainForm) MainForm->StartButton->SetEnabled(usb);
  RIzuPage->SetTabVisible(usb);
  CalButton->SetEnabled(usb);
}

// ---------------------------------------------------------------------------
// Creation, showing, page change
// ---------------------------------------------------------------------------

void TSettingsForm::FormCreate(TObject *) {
  ClearCrystal();
  if (!MainForm) return;
  // Owned by the main window: the dialog stays above it.
  SetPopupParent(MainForm);
  MainForm->FSerial = MainForm->RIzu1Serial;
  TXRaySerial *serial = Serial();
  try {
    AnsiString port;
    ReadRegString("COM", port);
    serial->SetCommPort(port == "USB" ? port : "COM" + port);
  } catch (const std::exception &) {
    // No stored port (or it does not open): the component keeps its own.
  }
  FPortName = serial->CommPort();
  FIDString.clear();
  MainForm->RemainingTimeLabel->SetVisible(false);
  ApplyUsbRule();
  MainForm->SerialDevNodesChanged(this);
}

void TSettingsForm::FormShow(TObject *) {
  CalPageControlChange(this);
  if (!RIzuPage->TabVisible() && CalPageControl->ActivePage() == RIzuPage)
    CalPageControl->SetActivePage(CristalPage);
  SetCrystal(FTwoD);
  SetAnode(GetAnode());
  SetAllOrders(GetAllOrders());
  if (TXRaySerial *serial = Serial()) FPortName = serial->CommPort();
  int row = 0;
  if (FPortName != "USB" && FPortName.size() >= 4 && FPortName[3] >= '1' && FPortName[3] <= '9')
    row = FPortName[3] - '0';
  {
    // Showing the port is no port change.
    ++FShowingStatus;
    SerialComboBox->SetItemIndex(row);
    --FShowingStatus;
  }
  IDString->SetCaption(FIDString);
}

void TSettingsForm::CalPageControlChange(TObject *) {
  const int page = CalPageControl->ActivePageIndex();
  SetHelpContext(page == 1 ? 15 : page == 2 ? 30 : 12);
  ShowStatus(FStatus);
  SetCrystal(FTwoD);
  SetAnode(GetAnode());
}

// ---------------------------------------------------------------------------
// The apparatus page
// ---------------------------------------------------------------------------

void TSettingsForm::ShowStatus(const TXRayStatus &status) {
  FStatus = status;
  if (!Visible() || CalPageControl->ActivePage() != RIzuPage) return;
  // What is written here comes from the apparatus: nothing of it goes back.
  ++FShowingStatus;
  struct Done {
    int &Count;
    ~Done() { --Count; }
  } done{FShowingStatus};

  const bool scanning = (status.Flags & xsScan) != 0;
  for (TControl *c : std::initializer_list<TControl *>{UEdit, IEdit, dtEdit, dbEdit, b1Edit, b2Edit, bEdit,
                                                        SensorRadioButton, TargetRadioButton, CoupledRadioButton,
                                                        ReplayCheckBox})
    c->SetEnabled(!scanning);

  auto show = [](TEdit *edit, double value, int decimals) {
    if (!edit->Focused()) edit->SetText(FixedText(value, decimals));
  };
  show(UEdit, status.U, 1);
  show(IEdit, status.I, 2);
  show(dtEdit, status.GateTime, status.GateTime < 0.51 ? 1 : 0);
  show(dbEdit, status.DeltaBeta, 1);
  show(b1Edit, status.BetaMin, 1);
  show(b2Edit, status.BetaMax, 1);
  show(bEdit, status.Beta, 1);

  TRadioButton *mode = (status.Flags & xsSensor)    ? SensorRadioButton
                       : (status.Flags & xsTarget)  ? TargetRadioButton
                       : (status.Flags & xsCoupled) ? CoupledRadioButton
                                                    : nullptr;
  if (mode) {
    mode->SetChecked(true);
    bLabel->SetTop(mode->Top() + 1);
    bUnit->SetTop(mode->Top() + 1);
    bEdit->SetTop(mode->Top() - 1);
  } else {
    for (TRadioButton *b : {SensorRadioButton, TargetRadioButton, CoupledRadioButton}) b->SetChecked(false);
  }
  bLabel->SetVisible(mode != nullptr);
  bEdit->SetVisible(mode != nullptr);
  bUnit->SetVisible(mode != nullptr);

  for (TCheckBox *b : {ScanCheckBox, HVCheckBox, ReplayCheckBox, ZeroCheckBox, SpeakerCheckBox})
    b->SetChecked((status.Flags & b->Tag()) != 0);
}

void TSettingsForm::ParameterEditChange(TEdit *edit, double TXRayStatus::*field) {
  if (FShowingStatus) return;
  double value = 0;
  if (!TryStrToFloatDot(edit->GetText(), value)) return;
  if (value == FStatus.*field) return;
  TXRayStatus wanted = FStatus;
  wanted.*field = value;
  TXRaySerial *serial = Serial();
  const int resolution = serial ? serial->AngleResolution() : 10;
  // A value the apparatus's command cannot carry is neither kept nor sent.
  if (!ParametersEncodable(wanted, resolution)) return;
  FStatus = wanted;
  if (CalibrationShown() || !serial) return;
  try {
    serial->SetParameters(FStatus);
  } catch (const std::exception &) {
    // The next status record shows what the apparatus really holds.
  }
}

void TSettingsForm::UEditChange(TObject *) { ParameterEditChange(UEdit, &TXRayStatus::U); }
void TSettingsForm::IEditChange(TObject *) { ParameterEditChange(IEdit, &TXRayStatus::I); }
void TSettingsForm::dtEditChange(TObject *) { ParameterEditChange(dtEdit, &TXRayStatus::GateTime); }
void TSettingsForm::dbEditChange(TObject *) { ParameterEditChange(dbEdit, &TXRayStatus::DeltaBeta); }
void TSettingsForm::b1EditChange(TObject *) { ParameterEditChange(b1Edit, &TXRayStatus::BetaMin); }
void TSettingsForm::b2EditChange(TObject *) { ParameterEditChange(b2Edit, &TXRayStatus::BetaMax); }

void TSettingsForm::bEditChange(TObject *) {
  if (FShowingStatus) return;
  double beta = 0;
  if (!TryStrToFloatDot(bEdit->GetText(), beta) || !std::isfinite(beta)) return;
  if (beta == FStatus.Beta) return;
  double target = FStatus.TargetAngle, sensor = FStatus.SensorAngle;
  if (FStatus.Flags & xsSensor) sensor = beta;
  if (FStatus.Flags & xsTarget) target = beta;
  if (FStatus.Flags & xsCoupled) {
    sensor = sensor + 2 * (beta - target);
    target = beta;
  }
  FStatus.Beta = beta;
  if (CalibrationShown()) return;
  if (!bEdit->Focused() && (FStatus.Flags & 0x4000) != 0) return;
  TXRaySerial *serial = Serial();
  if (!serial) return;
  try {
    // The link refuses an angle its words cannot carry before sending.
    serial->SetAngles(target, sensor);
  } catch (const std::exception &) {
  }
}

void TSettingsForm::ModeButtonClick(TObject *sender) {
  if (FShowingStatus) return;
  auto *control = dynamic_cast<TButtonControl *>(sender);
  if (!control) return;
  const int tag = control->Tag();
  bool state;
  if (auto *box = dynamic_cast<TCheckBox *>(sender)) {
    state = box->Checked();
  } else if (auto *radio = dynamic_cast<TRadioButton *>(sender)) {
    // Only the button that became selected asks for its mode; the one that
    // lost the selection says nothing.
    if (!radio->Checked()) return;
    state = true;
  } else {
    return;
  }
  if (state == ((FStatus.Flags & tag) != 0) || CalibrationShown()) return;
  TXRaySerial *serial = Serial();
  if (!serial) return;
  try {
    serial->SendKey(tag);
  } catch (const std::exception &) {
  }
}

// ---------------------------------------------------------------------------
// The general page
// ---------------------------------------------------------------------------

void TSettingsForm::SerialComboBoxChange(TObject *) {
  if (FShowingStatus || !MainForm) return;
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  struct RestoreCursor {
    TCursor Saved;
    ~RestoreCursor() { Screen->SetCursor(Saved); }
  } restore{saved};

  MainForm->StopMeasurement();
  SetIDString("");
  const AnsiString port = SerialComboBox->Text();
  TXRaySerial *serial = Serial();
  try {
    serial->SetCommPort(port);
  } catch (const std::exception &) {
  }
  if (serial == MainForm->RIzu2Serial && !serial->USB()) {
    // The second USB model never runs on a COM port.
    try {
      MainForm->RIzu2Serial->SetUSB(true);
    } catch (const std::exception &) {
    }
    MainForm->FSerial = MainForm->RIzu1Serial;
    serial = MainForm->FSerial;
    try {
      serial->SetCommPort(port);
    } catch (const std::exception &) {
    }
  }
  MainForm->RemainingTimeLabel->SetVisible(false);
  ApplyUsbRule();
  if (!RIzuPage->TabVisible() && CalPageControl->ActivePage() == RIzuPage)
    CalPageControl->SetActivePage(CristalPage);
  MainForm->Update();
  FPortName = serial->CommPort();
  AnsiString id;
  try {
    id = serial->GetIdentification();
  } catch (const std::exception &) {
    id = "ERROR";
  }
  SetIDString(id);
  Screen->SetCursor(saved);
  if (MainForm->Visible()) MainForm->CheckApparatus();
}

int TSettingsForm::GetLanguageNo() const { return LanguageNoOfId(IntlLanguagesComboBox1->GetLanguageId()); }

void TSettingsForm::SetLanguage(int languageNo) {
  const AnsiString folder = ExtractFilePath(Application->ExeName());
  ResetFormScaling();
  // Every form takes the texts of the language; an unknown number gives
  // the forms' own German texts.
  if (IntlLanguages) IntlLanguages->SetCurrentId(LanguageIdOfNo(languageNo));
  ++FShowingStatus;
  IntlLanguagesComboBox1->SetLanguageId(IntlLanguages ? IntlLanguages->GetCurrentId() : 10);
  --FShowingStatus;
  RescaleForms();
  RemeasureLabels();
  // The parameter edits show their numbers with the new decimal separator.
  ShowStatus(FStatus);
  if (MainForm) Application->SetTitle(MainForm->Caption());
  Application->SetHelpFile(folder + HelpFileOfNo(GetLanguageNo()));
  if (MainForm) {
    if (MainForm->Tabular) MainForm->Tabular->Invalidate();
    if (MainForm->Diagram) MainForm->Diagram->Invalidate();
    // The help shown so far is in the old language: the launcher closes it.
    if (MainForm->ROdaVidi && MainForm->ROdaVidi->Connected()) MainForm->ROdaVidi->ExecuteMacro("Exit", false);
  }
  DropGoldAnodeRow();
}

void TSettingsForm::IntlLanguagesComboBox1Change(TObject *) {
  if (FShowingStatus) return;
  SetLanguage(GetLanguageNo());
  if (MainForm) Application->SetTitle(MainForm->Caption());
}

void TSettingsForm::SaveDefaultButtonClick(TObject *) {
  // "USB", or the port's number ("COM2" stores "2").
  const AnsiString port = FPortName == "USB" || FPortName.empty() ? FPortName : FPortName.substr(FPortName.size() - 1);
  // One change of the store, so that a crash never leaves part of the set.
  std::vector<TRegistryValue> values{TRegistryValue::String("COM", port),
                                     TRegistryValue::String("Language", IntToStr(GetLanguageNo()))};
  if (MainForm) values.push_back(TRegistryValue::Integer("Display", MainForm->GetDisplayFlags()));
  WriteRegValues(values);
}

void TSettingsForm::FlashButtonMouseDown(TObject *, TMouseButton, TShiftState shift, int, int) {
  FFlashShift = static_cast<uint8_t>(shift.ToInt() & 0xFF);
}

void TSettingsForm::CloseButonClick(TObject *) { Hide(); }

void TSettingsForm::CalButtonClick(TObject *) {
  if (CalForm) CalForm->ShowModal();
}

void TSettingsForm::HelpButtonClick(TObject *) { Application->HelpContext(HelpContext()); }
