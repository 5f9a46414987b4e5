// A meter for the current values of a list of channels: an analogue scale
// with a pointer per channel (or a lamp) above a digital panel that shows
// the active channel's symbol, value and unit, a bar between them that
// shares the height, and up-down buttons beside the scale that step the
// active channel's range ends on a grid of five steps per decade. The mouse
// sets values on the scale; values are dragged out of the digital part and
// dropped onto either part.
#pragma once

#include "BorderLines.h"
#include "ChannelLists.h"
#include "ComCtrls.h"
#include "Scales.h"

#include <functional>
#include <memory>

class TInstrument;

// The analogue part: an axis of the active channel with the pointers below.
class TPaintScale : public TScale {
  RIZU_CLASS(TPaintScale)
public:
  explicit TPaintScale(TComponent *AOwner);
  bool Pressed() const { return FPressed; }

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) override;
  void DragDrop(TObject *Source, int X, int Y) override;

protected:
  void Paint() override;

private:
  TInstrument *Meter() const;
  // The active channel's value at pixel column X, within its range.
  double ValueAt(int X) const;
  void SetValueAt(int X);
  bool FPressed = false;
};

// The digital part.
class TPaintPanel : public TPanel {
  RIZU_CLASS(TPaintPanel)
public:
  explicit TPaintPanel(TComponent *AOwner);

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) override;
  void DragDrop(TObject *Source, int X, int Y) override;

protected:
  void Paint() override;

private:
  TInstrument *Meter() const;
};

class TInstrument : public TCustomPanel {
  RIZU_CLASS(TInstrument)
public:
  explicit TInstrument(TComponent *AOwner);
  ~TInstrument() override;

  TNotifyEvent OnChange;
  // After an up-down button changed the range.
  TNotifyEvent OnUpDown;

  // The channels shown (not owned by the list).
  TChannels *Channels() const { return FChannels.get(); }
  TChannel *ActiveChannel() const { return FActiveChannel; }
  void SetActiveChannel(TChannel *C);
  bool ChannelColor() const { return FChannelColor; }
  void SetChannelColor(bool B);
  // The share of the height above the bar, 0..1.
  double Ratio() const { return FRatio; }
  void SetRatio(double R);
  TPen *Pen() const { return FPen.get(); }
  void SetPen(TPen *P) { FPen->Assign(P); }
  TColor DisplayColor() const { return FDisplayColor; }
  void SetDisplayColor(TColor C);
  bool LeftButton() const { return FLeftButton; }
  void SetLeftButton(bool B);
  bool RightButton() const { return FRightButton; }
  void SetRightButton(bool B);
  bool ShowSymbols() const { return FShowSymbols; }
  void SetShowSymbols(bool B);
  // A lamp instead of pointers.
  bool Binary() const { return FBinary; }
  void SetBinary(bool B);
  TColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor C);
  AnsiString StatusText() const { return FStatusText; }
  void SetStatusText(const AnsiString &S);
  AnsiString ValueText() const { return FValueText; }
  void SetValueText(const AnsiString &S);
  bool AllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool B) { FAllowDrag = B; }
  bool AllowDragValue() const { return FAllowDragValue; }
  void SetAllowDragValue(bool B) { FAllowDragValue = B; }

  TPaintScale *Scale() const { return FScale; }
  TBorderLine *Bar() const { return FBar; }
  TPaintPanel *Panel() const { return FPanel; }
  TUpDown *LeftUpDown() const { return FLeftUpDown; }
  TUpDown *RightUpDown() const { return FRightUpDown; }

  // --- range stepping -----------------------------------------------------
  // Range ends lie on the grid 0.001 * 10^(n / 5), n >= 0.
  static int RangeIndex(double X);
  static double RangeValue(int N);
  // What a click on an up-down button does (the left one steps Min, the
  // right one Max, when its side is enabled).
  void UpDownClick(TObject *Sender, TUDBtnType Button);

  // --- displays -----------------------------------------------------------
  // Whether an overloaded value is shown at a time of day (in days): about
  // 0.72 s on and off.
  static bool BlinkOn(double DayTime);
  // The time of day the blinking follows (local time unless a test sets
  // its own).
  std::function<double()> DayTime;
  // The lamp colour for a value: each colour channel of ActiveColor times
  // the value limited to 0..1 (NaN as 0), rounded.
  static TColor LampColor(TColor Active, double Value);
  // The pointer polygon and its shadow at pixel T in a strip W wide and D
  // high.
  static std::vector<TPoint> PointerShape(int T, int W, int D);
  static std::vector<TPoint> ShadowLine(int T, int W, int D);
  void DrawScaleDisplay();
  void DrawValueDisplay();
  // The off-screen images of the pointer strip and of the digital part.
  TBitmap *PointerBitmap() const { return FPointerBitmap.get(); }
  TBitmap *ValueBitmap() const { return FValueBitmap.get(); }
  // The text the digital part shows now.
  AnsiString ShownText() const;

  virtual void Changed();
  virtual void FontOrPenChanged(TObject *Sender);
  virtual void ChannelsChanged(TObject *Sender, TChangedFlag Flag);
  void Resize() override;

protected:
  void Loaded() override;
  void Paint() override;
  void FontChanged() override;

private:
  friend class TPaintScale;
  friend class TPaintPanel;
  void ScaleResized(TObject *Sender);
  void PanelResized(TObject *Sender);
  void PenChanged(TObject *Sender) { FontOrPenChanged(Sender); }
  void UpdateButtons();
  // Whether the active channel's value is shown now: valid and, when
  // overloaded, in the blink phase.
  bool ValueShown(const TChannel *C) const;
  // The current value in the scale's axis coordinates.
  double AxisValue(const TChannel *C) const;

  std::unique_ptr<TChannels> FChannels;
  TChannel *FActiveChannel = nullptr;
  TUpDown *FLeftUpDown = nullptr;
  TUpDown *FRightUpDown = nullptr;
  TPaintScale *FScale = nullptr;
  TBorderLine *FBar = nullptr;
  TPaintPanel *FPanel = nullptr;
  double FRatio = 0.7;
  std::unique_ptr<TPen> FPen;
  TColor FDisplayColor = clWhite;
  bool FChannelColor = true;
  bool FLeftButton = false, FRightButton = false;
  bool FShowSymbols = true;
  bool FBinary = false;
  std::unique_ptr<TBitmap> FPointerBitmap, FValueBitmap;
  TColor FActiveColor = clRed;
  AnsiString FStatusText, FValueText;
  bool FAllowDrag = true;
  bool FAllowDragValue = false;
  bool FResizing = false;
};
