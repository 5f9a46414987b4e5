// The settings dialog. It also keeps state that the rest of the program reads
// while it is hidden: the chosen port, the apparatus identification, the
// crystal's 2d and the anode of the energy conversion.
#pragma once

#include "ComCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "TextFile.h"

class TXRayDocument;

class TSettingsForm : public TForm {
  RIZU_CLASS(TSettingsForm)
public:
  explicit TSettingsForm(TComponent *owner);

  // Components of the form resource.
  TPageControl *CalPageControl = nullptr;
  TTabSheet *RIzuPage = nullptr;
  TTabSheet *CristalPage = nullptr;
  TTabSheet *MiscPage = nullptr;
  // The crystal page.
  TLabel *dLabel = nullptr;
  TComboBox *dComboBox = nullptr;  // 2d: a row of the crystal list or a typed spacing
  TGroupBox *EnergyGroupBox = nullptr;
  TLabel *EnergyLabel = nullptr;
  TComboBox *AnodeComboBox = nullptr;  // list rows: AnodeRowOfIndex
  TCheckBox *ShowAllOrdersCheckBox = nullptr;

  // Identification of the apparatus as last obtained; empty when none.
  AnsiString IDString() const { return FIDString; }
  void SetIDString(const AnsiString &id) { FIDString = id; }
  // Port of the current apparatus link: "USB" or "COM1" .. "COM9".
  AnsiString PortName() const { return FPortName; }

  // --- crystal and anode ---
  // The document whose n·lambda and energy channels the page converts: the
  // main window's unless one is set (the page's own tests).
  TXRayDocument *Document() const;
  void SetDocument(TXRayDocument *document) { FDocument = document; }
  // The crystal's 2d in pm; 0: no crystal, the x axis stays the angle.
  double TwoD() const { return FTwoD; }
  // Stores 2d (negative and non-finite values as 0) and shows it in the
  // list, unless the user is typing there.
  void SetCrystal(double twoD);
  void ClearCrystal() { SetCrystal(0); }
  // The anode index of the selected list row (0 when none is selected).
  int GetAnode() const;
  // Selects the row of the anode index; ERangeError outside the table. An
  // index whose row the list no longer has selects nothing (anode 0).
  void SetAnode(int index);
  bool GetAllOrders() const;
  void SetAllOrders(bool allOrders);
  // n·lambda and energy of one angle row, and of all of them.
  void ConvertRow(int row);
  void ConvertAngles();
  // The crystal line of the measurement file.
  virtual void WriteToFile(TTextFile &F);
  virtual void ReadFromFile(TTextFile &F);
  // At the end of every language switch: the translation restores all
  // seven rows of the anode list; the gold anode's row is dropped again.
  void DropGoldAnodeRow();

  // --- handlers (published) ---
  // A change of the 2d text; with a sender (the user) all rows are converted
  // again and the main window shows the new axes.
  void dComboBoxChange(TObject *sender);
  // A change of the anode row or of the all-orders box.
  void AnodeComboBoxChange(TObject *sender);

protected:
  void CreateDesign() override;

private:
  void CreateCristalPage();
  // The energy group follows 2d, the all-orders box also the anode.
  void UpdateEnabling();
  // Converts all rows inside the main window's update bracket and lets it
  // bind table, axes and curves anew.
  void ConvertAndShow();

  double FTwoD = 0;
  AnsiString FPortName;
  AnsiString FIDString;
  TXRayDocument *FDocument = nullptr;
  bool FSettingAllOrders = false;
};

extern TSettingsForm *SettingsForm;
