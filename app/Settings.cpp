#include "Settings.h"

#include "Crystal.h"
#include "RIzuMain.h"
#include "XRayDocument.h"

#include <QComboBox>
#include <QLineEdit>

#include <cmath>

TSettingsForm *SettingsForm = nullptr;

RIZU_DEFINE_CLASS(TSettingsForm,
                  TClassBuilder<TSettingsForm>("TSettingsForm", &TForm::StaticClassInfo())
                      .Method<&TSettingsForm::dComboBoxChange, TObject *>("dComboBoxChange")
                      .Method<&TSettingsForm::AnodeComboBoxChange, TObject *>("AnodeComboBoxChange")
                      .Method<&TSettingsForm::FormCreate, TObject *>("FormCreate")
                      .Method<&TSettingsForm::FormShow, TObject *>("FormShow")
                      .Method<&TSettingsForm::CalPageControlChange, TObject *>("CalPageControlChange")
                      .Method<&TSettingsForm::UEditChange, TObject *>("UEditChange")
                      .Method<&TSettingsForm::IEditChange, TObject *>("IEditChange")
                      .Method<&TSettingsForm::dtEditChange, TObject *>("dtEditChange")
                      .Method<&TSettingsForm::dbEditChange, TObject *>("dbEditChange")
                      .Method<&TSettingsForm::b1EditChange, TObject *>("b1EditChange")
                      .Method<&TSettingsForm::b2EditChange, TObject *>("b2EditChange")
                      .Method<&TSettingsForm::bEditChange, TObject *>("bEditChange")
                      .Method<&TSettingsForm::ModeButtonClick, TObject *>("ModeButtonClick")
                      .Method<&TSettingsForm::SerialComboBoxChange, TObject *>("SerialComboBoxChange")
                      .Method<&TSettingsForm::IntlLanguagesComboBox1Change, TObject *>(
                          "IntlLanguagesComboBox1Change")
                      .Method<&TSettingsForm::SaveDefaultButtonClick, TObject *>("SaveDefaultButtonClick")
                      .Method<&TSettingsForm::FlashButtonMouseDown, TObject *, TMouseButton, TShiftState, int,
                              int>("FlashButtonMouseDown")
                      .Method<&TSettingsForm::FlashButtonClick, TObject *>("FlashButtonClick")
                      .Method<&TSettingsForm::CloseButonClick, TObject *>("CloseButonClick")
                      .Method<&TSettingsForm::CalButtonClick, TObject *>("CalButtonClick")
                      .Method<&TSettingsForm::HelpButtonClick, TObject *>("HelpButtonClick")
                      .Build())

TSettingsForm::TSettingsForm(TComponent *owner) : TForm(owner) {}

void TSettingsForm::CreateDesign() {
  SetName("SettingsForm");
  SetCaption("Einstellungen");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  Font()->SetName("MS Sans Serif");
  SetClientWidth(426);
  SetClientHeight(330);

  CalPageControl = new TPageControl(this);
  CalPageControl->SetName("CalPageControl");
  CalPageControl->SetParent(this);
  CalPageControl->SetBounds(8, 8, 410, 280);
  auto page = [&](TTabSheet *&p, const char *name, const char *caption) {
    p = new TTabSheet(this);
    p->SetName(name);
    p->SetPageControl(CalPageControl);
    p->SetCaption(A(caption));
  };
  page(RIzuPage, "RIzuPage", "Röntgengerät");
  page(CristalPage, "CristalPage", "Kristall");
  page(MiscPage, "MiscPage", "Allgemein");
  CalPageControl->SetActivePage(RIzuPage);
  CalPageControl->OnChange.Bind<&TSettingsForm::CalPageControlChange>(this);
  CreateApparatusPage();
  CreateCristalPage();
  CreateMiscPage();
  CreateButtons();
  ClearCrystal();
  OnCreate.Bind<&TSettingsForm::FormCreate>(this);
  OnShow.Bind<&TSettingsForm::FormShow>(this);
}

void TSettingsForm::CreateCristalPage() {
  dLabel = new TLabel(this);
  dLabel->SetName("dLabel");
  dLabel->SetParent(CristalPage);
  dLabel->SetBounds(12, 16, 130, 13);
  dLabel->SetCaption("Gitterebenenabstand 2d:");

  dComboBox = new TComboBox(this);
  dComboBox->SetName("dComboBox");
  dComboBox->SetParent(CristalPage);
  dComboBox->SetBounds(150, 12, 140, 21);
  dComboBox->SetStyle(csDropDown);
  dComboBox->Items()->SetText("aus\r\n564,0 pm (NaCl)\r\n402,7 pm (LiF)\r\n659,7 pm (KBr)\r\n");
  dComboBox->OnChange.Bind<&TSettingsForm::dComboBoxChange>(this);

  EnergyGroupBox = new TGroupBox(this);
  EnergyGroupBox->SetName("EnergyGroupBox");
  EnergyGroupBox->SetParent(CristalPage);
  EnergyGroupBox->SetBounds(12, 48, 280, 100);
  EnergyGroupBox->SetCaption("Darstellung");

  EnergyLabel = new TLabel(this);
  EnergyLabel->SetName("EnergyLabel");
  EnergyLabel->SetParent(EnergyGroupBox);
  EnergyLabel->SetBounds(12, 28, 110, 13);
  EnergyLabel->SetCaption("Energieumrechnung");

  AnodeComboBox = new TComboBox(this);
  AnodeComboBox->SetName("AnodeComboBox");
  AnodeComboBox->SetParent(EnergyGroupBox);
  AnodeComboBox->SetBounds(130, 24, 136, 21);
  AnodeComboBox->SetStyle(csDropDownList);
  AnodeComboBox->Items()->SetText(A("aus\r\nfür Fe-Anode\r\nfür Cu-Anode\r\nfür Mo-Anode\r\nfür Ag-Anode\r\n"
                                    "für W-Anode\r\nfür Au-Anode\r\n"));
  AnodeComboBox->SetItemIndex(0);
  AnodeComboBox->OnChange.Bind<&TSettingsForm::AnodeComboBoxChange>(this);

  ShowAllOrdersCheckBox = new TCheckBox(this);
  ShowAllOrdersCheckBox->SetName("ShowAllOrdersCheckBox");
  ShowAllOrdersCheckBox->SetParent(EnergyGroupBox);
  ShowAllOrdersCheckBox->SetBounds(12, 60, 250, 17);
  ShowAllOrdersCheckBox->SetCaption("Alle Ordnungen zeigen");
  ShowAllOrdersCheckBox->OnClick.Bind<&TSettingsForm::AnodeComboBoxChange>(this);
}

// ---------------------------------------------------------------------------
// Crystal and anode
// ---------------------------------------------------------------------------

TXRayDocument *TSettingsForm::Document() const {
  if (FDocument) return FDocument;
  return MainForm ? MainForm->Document() : nullptr;
}

void TSettingsForm::SetCrystal(double twoD) {
  FTwoD = std::isfinite(twoD) && twoD > 0 ? twoD : 0;
  if (TXRayDocument *doc = Document()) doc->SetCrystalTwoD(FTwoD);
  // A spacing the user is typing is never overwritten: while the edit field
  // holds the focus with its caret past the start, its text stays.
  QLineEdit *edit = dComboBox->Combo() ? dComboBox->Combo()->lineEdit() : nullptr;
  const bool typing = edit && edit->hasFocus() && edit->cursorPosition() > 0;
  if (!typing) {
    if (FTwoD > 0) {
      const char sep = FormatSettings().DecimalSeparator;
      std::vector<AnsiString> rows;
      for (int i = 0; i < dComboBox->Items()->Count(); ++i) rows.push_back(dComboBox->Items()->Get(i));
      const int row = MatchCrystalRow(rows, FTwoD, sep);
      if (row >= 0)
        dComboBox->SetItemIndex(row);
      else
        dComboBox->SetText(CrystalSpacingText(FTwoD, sep) + " pm");
    } else {
      dComboBox->SetItemIndex(0);
    }
    if (edit) edit->setCursorPosition(0);
  }
  UpdateEnabling();
}

int TSettingsForm::GetAnode() const {
  const int row = AnodeComboBox->ItemIndex();
  return row >= 0 && row < kAnodeCount ? AnodeRowOfIndex[row] : 0;
}

void TSettingsForm::SetAnode(int index) {
  if (index < 0 || index >= kAnodeCount) throw ERangeError("Range check error");
  AnodeComboBox->SetItemIndex(AnodeRowOfIndex[index]);
  if (TXRayDocument *doc = Document()) doc->SetAnode(GetAnode());
  UpdateEnabling();
}

bool TSettingsForm::GetAllOrders() const { return ShowAllOrdersCheckBox->Checked(); }

void TSettingsForm::SetAllOrders(bool allOrders) {
  // The box reports the change as a click; one made here converts nothing.
  FSettingAllOrders = true;
  try {
    ShowAllOrdersCheckBox->SetChecked(allOrders);
  } catch (...) {
    FSettingAllOrders = false;
    throw;
  }
  FSettingAllOrders = false;
  if (TXRayDocument *doc = Document()) doc->SetAllOrders(allOrders);
}

void TSettingsForm::UpdateEnabling() {
  const bool crystal = FTwoD > 0;
  EnergyGroupBox->SetEnabled(crystal);
  EnergyLabel->SetEnabled(crystal);
  AnodeComboBox->SetEnabled(crystal);
  ShowAllOrdersCheckBox->SetEnabled(crystal && GetAnode() >= 1);
}

void TSettingsForm::ConvertRow(int row) {
  if (TXRayDocument *doc = Document()) doc->ConvertRow(row);
}

void TSettingsForm::ConvertAngles() {
  SetAnode(GetAnode());
  TXRayDocument *doc = Document();
  if (!doc) return;
  doc->SetCrystalTwoD(FTwoD);
  doc->SetAllOrders(GetAllOrders());
  // The Bragg tab's x axis changes its quantity: its stored zoom starts anew.
  if (MainForm && doc == MainForm->Document()) MainForm->FZoom[0] = TZoomRect();
  doc->ConvertAngles();
}

void TSettingsForm::ConvertAndShow() {
  TMainForm *main = MainForm && Document() == MainForm->Document() ? MainForm : nullptr;
  TXRayDocument *doc = Document();
  if (main)
    main->BeginUpdateChannels();
  else if (doc)
    doc->BeginUpdateChannels();
  auto end = [&] {
    if (main)
      main->EndUpdateChannels(chgFormat);
    else if (doc)
      doc->EndUpdateChannels(chgFormat);
  };
  try {
    const TCursor saved = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    try {
      ConvertAngles();
    } catch (...) {
      Screen->SetCursor(saved);
      throw;
    }
    Screen->SetCursor(saved);
    if (main) main->RIzuControlChange(this);
  } catch (...) {
    end();
    throw;
  }
  end();
}

void TSettingsForm::dComboBoxChange(TObject *sender) {
  double twoD = 0;
  if (!ParseCrystalSpacing(dComboBox->Text(), twoD)) {
    // No number ("aus", or a text that does not parse): no crystal, no anode.
    twoD = 0;
    SetAnode(0);
  }
  SetCrystal(twoD);
  if (sender) ConvertAndShow();
}

void TSettingsForm::AnodeComboBoxChange(TObject *sender) {
  if (!sender || FSettingAllOrders) return;
  ConvertAndShow();
}

void TSettingsForm::WriteToFile(TTextFile &F) { WriteCrystalLine(F, {FTwoD, GetAnode(), GetAllOrders()}); }

void TSettingsForm::ReadFromFile(TTextFile &F) {
  const TCrystalLine line = ReadCrystalLine(F);
  SetCrystal(line.TwoD);
  SetAnode(line.Anode);
  SetAllOrders(line.AllOrders);
  ConvertAngles();
}

void TSettingsForm::DropGoldAnodeRow() {
  TStrings *rows = AnodeComboBox->Items();
  if (rows->Count() < kAnodeCount) return;  // already dropped
  const int anode = GetAnode();
  rows->Delete(kAnodeCount - 1);
  // With the gold row gone, its anode can no longer be the chosen one.
  if (anode == kAnodeCount - 1) {
    AnodeComboBox->SetItemIndex(-1);
    if (TXRayDocument *doc = Document()) {
      doc->SetAnode(0);
      doc->ConvertAngles();
    }
    UpdateEnabling();
  }
}
