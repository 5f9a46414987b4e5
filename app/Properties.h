// The properties dialog of a rate series: the apparatus parameters under
// which it was measured.
#pragma once

#include "Forms.h"
#include "MathCtrls.h"
#include "StdCtrls.h"

class TBraggParams;

class TBraggProperties : public TForm {
  RIZU_CLASS(TBraggProperties)
public:
  explicit TBraggProperties(TComponent *owner);

  TLabel *Label1 = nullptr;  // "Messgröße:"
  TLabel *Label2 = nullptr;  // "Hochspannung U:"
  TLabel *Label3 = nullptr;  // "Strom I:"
  TMathLabel *Label4 = nullptr;  // "Torzeit" Δt
  TMathLabel *Label5 = nullptr;  // "Winkelschritt" Δβ
  TMathLabel *PropN = nullptr;   // the series' symbol
  TLabel *PropU = nullptr;
  TLabel *PropI = nullptr;
  TLabel *PropDT = nullptr;
  TLabel *PropDB = nullptr;
  TButton *Button1 = nullptr;

  // Fills the value labels from the series' symbol and its parameters.
  void FillParams(const AnsiString &symbol, const TBraggParams &params);
  // Fills the dialog and shows it modally.
  void ShowParams(const AnsiString &symbol, const TBraggParams *params);

protected:
  void CreateDesign() override;
};

extern TBraggProperties *BraggProperties;
