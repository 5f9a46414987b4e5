// The axis-range popup: the user types the minimum and maximum of the
// channel shown on one of the diagram's axes, or lets the program find them.
#pragma once

#include "Channels.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "MathCtrls.h"
#include "StdCtrls.h"

// --- the range rules, free of any window ---------------------------------

// The range of the channel's valid values, widened by 2 % of their span on
// each side (a bound that is exactly 0 stays 0); with CapEnergy a maximum
// above 40 keV becomes 40. A channel without valid values keeps its range:
// the result is False and Min and Max are untouched.
bool FindRange(TChannel *channel, bool capEnergy);
// The text an edit shows for a bound: 10^value on a log scale, 5
// significant digits; the design minimum of the series templates (which
// reads "-0.0001") is shown as "0".
AnsiString RangeBoundText(double value, bool logScale);
// A typed bound (with '.' or ',' as separator): False for a text that does
// not parse, a value that is not finite, or a value <= 0 on a log scale
// (whose bound is the decimal logarithm).
bool ParseRangeBound(const AnsiString &text, bool logScale, double &value);

class TMinMaxForm : public TForm {
  RIZU_CLASS(TMinMaxForm)
public:
  explicit TMinMaxForm(TComponent *owner);

  TPanel *MinMaxPanel = nullptr;
  TLabel *MinLabel = nullptr;
  TEdit *MinEdit = nullptr;
  TMathLabel *Unit1Label = nullptr;
  TLabel *MaxLabel = nullptr;
  TEdit *MaxEdit = nullptr;
  TMathLabel *Unit2Label = nullptr;
  TButton *MinMaxAutoButton = nullptr;
  TButton *CloseButton = nullptr;

  // The channel whose range is edited; set by the main window before the
  // popup is shown.
  TChannel *Channel = nullptr;

  // Gives the series the template's range and redraws everything.
  void ApplyRange();
  // Fills the edits from the channel's range, their change events detached.
  void FillEdits();

  void FormShow(TObject *sender);
  void FormActivate(TObject *sender);
  void FormDeactivate(TObject *sender);
  void MinEditChange(TObject *sender);
  void MaxEditChange(TObject *sender);
  void MinMaxAutoButtonClick(TObject *sender);
  void CloseButtonClick(TObject *sender);
  void FormPaint(TObject *sender);
  void FormResize(TObject *sender);
  void FormMouseDown(TObject *sender, TMouseButton button, TShiftState shift, int x, int y);
  void FormMouseMove(TObject *sender, TShiftState shift, int x, int y);

  // Follows the main window's glass sizes (GlassCaptionHeight and
  // GlassBorderWidth): with a glass caption the popup draws its own
  // caption on a black frame extended into the client area; without one
  // (always here: the desktop draws no glass) it keeps its dialog frame.
  void SetGlassFrame();
  int GlassBorder() const { return FGlassBorder; }
  AnsiString CaptionText() const { return FCaptionText; }

protected:
  void CreateDesign() override;
  void DoShow() override;

private:
  void BoundChanged(TEdit *edit, bool minimum);
  bool GlassMode() const;
  int FGlassBorder = 0;
  int FDownX = 0, FDownY = 0;
  AnsiString FCaptionText;
  bool FActive = false;
};

extern TMinMaxForm *MinMaxForm;
