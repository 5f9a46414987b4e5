// The settings dialog. It also keeps state that the rest of the program reads
// while it is hidden: the chosen port, the apparatus identification, the
// crystal's 2d and the anode of the energy conversion.
#pragma once

#include "ComCtrls.h"
#include "Forms.h"
#include "IntlGui.h"
#include "RIzuSerial.h"
#include "StdCtrls.h"
#include "TextFile.h"

class TXRayDocument;
class TMathLabel;
class TXRaySerial;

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
  // Buttons below the pages.
  TButton *CloseButon = nullptr;
  TButton *CalButton = nullptr;
  TButton *HelpButton = nullptr;
  // The apparatus page.
  TGroupBox *ParamGroupBox = nullptr;
  TEdit *UEdit = nullptr, *IEdit = nullptr, *dtEdit = nullptr, *dbEdit = nullptr, *b1Edit = nullptr,
        *b2Edit = nullptr;
  TGroupBox *GonioGroupBox = nullptr;
  TRadioButton *SensorRadioButton = nullptr, *TargetRadioButton = nullptr, *CoupledRadioButton = nullptr;
  TMathLabel *bLabel = nullptr;
  TEdit *bEdit = nullptr;
  TMathLabel *bUnit = nullptr;
  TGroupBox *ActionGroupBox = nullptr;
  TCheckBox *ScanCheckBox = nullptr, *HVCheckBox = nullptr, *ReplayCheckBox = nullptr, *ZeroCheckBox = nullptr,
            *SpeakerCheckBox = nullptr;
  // The general page.
  TLabel *SerialLabel = nullptr;
  TComboBox *SerialComboBox = nullptr;  // "USB", "COM1" .. "COM9"
  TLabel *IDLabel = nullptr;
  TLabel *IDString = nullptr;  // shows FIDString
  TButton *FlashButton = nullptr;
  TProgressBar *FlashBar = nullptr;
  TLabel *LanguageLabel = nullptr;
  // The languages by their ids (each row's object is its language id).
  TIntlLanguagesComboBox *IntlLanguagesComboBox1 = nullptr;
  TButton *SaveDefaultButton = nullptr;

  // Identification of the apparatus as last obtained; empty when none.
  AnsiString GetIDString() const { return FIDString; }
  void SetIDString(const AnsiString &id);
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

  // --- apparatus and general pages ---
  // The last status record the poll handed over (edited in place by the
  // parameter edits).
  const TXRayStatus &Status() const { return FStatus; }
  // Stores the record and, while the apparatus page is shown, shows it.
  // Nothing that this writes into the controls is sent to the apparatus.
  void ShowStatus(const TXRayStatus &status);
  void ShowGeneralPage();
  // Switches the user interface to a language number (1 German, 2 English,
  // 3 French, 4 Italian, 6 Spanish; any other: German).
  void SetLanguage(int languageNo);
  // The language number of the language list's selection.
  int GetLanguageNo() const;
  // The carried firmware versions the apparatus check compares with, and
  // the record sources of the downloads: the main controller's image of
  // the current apparatus model (the first USB model's when the current
  // component is RIzu1Serial, else the second model's) and the images of
  // the second model's two auxiliary controllers.
  int GetEmbeddedVersion() const;
  int GetEmbeddedCount() const;
  void GetEmbeddedRecord(int index, AnsiString &rec);
  int GetATmega0Version() const;
  int GetATmega0Count() const;
  void GetATmega0Record(int index, AnsiString &rec);
  int GetATmega1Version() const;
  int GetATmega1Count() const;
  void GetATmega1Record(int index, AnsiString &rec);
  // The main window's current apparatus link (nullptr without one).
  TXRaySerial *Serial() const;

  // --- handlers (published) ---
  void FormCreate(TObject *sender);
  void FormShow(TObject *sender);
  void CalPageControlChange(TObject *sender);
  void UEditChange(TObject *sender);
  void IEditChange(TObject *sender);
  void dtEditChange(TObject *sender);
  void dbEditChange(TObject *sender);
  void b1EditChange(TObject *sender);
  void b2EditChange(TObject *sender);
  void bEditChange(TObject *sender);
  void ModeButtonClick(TObject *sender);
  void SerialComboBoxChange(TObject *sender);
  void IntlLanguagesComboBox1Change(TObject *sender);
  void SaveDefaultButtonClick(TObject *sender);
  // Remembers the shift state of a press on the firmware button (Shift 1,
  // Alt 2, Ctrl 4), which the firmware update reads.
  void FlashButtonMouseDown(TObject *sender, TMouseButton button, TShiftState shift, int x, int y);
  uint8_t FlashShift() const { return FFlashShift; }
  // The firmware update: writes the carried images into the connected
  // apparatus by the download its model takes.
  void FlashButtonClick(TObject *sender);
  void CloseButonClick(TObject *sender);
  void CalButtonClick(TObject *sender);
  void HelpButtonClick(TObject *sender);
  // A change of the 2d text; with a sender (the user) all rows are converted
  // again and the main window shows the new axes.
  void dComboBoxChange(TObject *sender);
  // A change of the anode row or of the all-orders box.
  void AnodeComboBoxChange(TObject *sender);

protected:
  void CreateDesign() override;

private:
  void CreateCristalPage();
  void CreateApparatusPage();
  void CreateMiscPage();
  void CreateButtons();
  // A parameter edit's text into its field of FStatus; sent when it changed.
  void ParameterEditChange(TEdit *edit, double TXRayStatus::*field);
  // The apparatus page's tab, the calibration button and the main window's
  // start button are there only while the link is USB and open.
  void ApplyUsbRule();
  // The steps of the firmware update for the current link; False at the
  // first that failed.
  bool RunFirmwareUpdate(bool partial);
  // Whether a stand-in image would go into an apparatus that is not the
  // software apparatus; then the user is told where real images go.
  bool RefuseStandIns(bool partial);
  // Whether the calibration dialog is up: then nothing goes to the apparatus.
  bool CalibrationShown() const;
  // The energy group follows 2d, the all-orders box also the anode.
  void UpdateEnabling();
  // Converts all rows inside the main window's update bracket and lets it
  // bind table, axes and curves anew.
  void ConvertAndShow();

  double FTwoD = 0;
  AnsiString FPortName;
  AnsiString FIDString;
  TXRayStatus FStatus;
  uint8_t FFlashShift = 0;
  TXRayDocument *FDocument = nullptr;
  bool FSettingAllOrders = false;
  // Set while ShowStatus writes the controls: their change and click
  // events then send nothing.
  int FShowingStatus = 0;
};

extern TSettingsForm *SettingsForm;
