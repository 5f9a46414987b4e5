// The axis of a diagram: a panel beside the plot bound to one channel. It
// maps values to pixels, chooses labelled and minor ticks (linear, hour,
// logarithmic and polar scales), draws axis, ticks, labels and the title in
// math text, draws the grid for the diagram, pans by dragging and lines its
// margins up with the neighbouring axes.
#pragma once

#include "Channels.h"
#include "DynaArray.h"
#include "ExtCtrls.h"
#include "ScaleMap.h"

#include <memory>

enum TScaleKind { sclTop, sclBottom, sclLeft, sclRight };
const TTypeInfo &TypeInfoTScaleKind();

// The pixels between the control's edges and the plot area; ScrollerAdjust
// is extra room at the right or bottom end. All clamped to >= 0.
class TScaleMargin : public TPersistent {
  RIZU_CLASS(TScaleMargin)
public:
  TNotifyEvent OnChange;
  int Left() const { return FLeft; }
  void SetLeft(int v) { SetValue(FLeft, v); }
  int Right() const { return FRight; }
  void SetRight(int v) { SetValue(FRight, v); }
  int Top() const { return FTop; }
  void SetTop(int v) { SetValue(FTop, v); }
  int Bottom() const { return FBottom; }
  void SetBottom(int v) { SetValue(FBottom, v); }
  int ScrollerAdjust() const { return FScrollerAdjust; }
  void SetScrollerAdjust(int v) { SetValue(FScrollerAdjust, v); }
  // Left, Right, Top and Bottom of another margin (not ScrollerAdjust).
  void Assign(TPersistent *Source) override;

protected:
  virtual void Changed();

private:
  void SetValue(int &field, int v);
  int FLeft = 0, FRight = 0, FTop = 0, FBottom = 0, FScrollerAdjust = 0;
};

class TScale : public TCustomPanel {
  RIZU_CLASS(TScale)
public:
  explicit TScale(TComponent *AOwner);
  ~TScale() override;

  // The scale's listeners (the diagram), told chgFormat when the ticks change.
  void RegisterChangedEvent(TObject *Key, const TChangedEvent &Method);

  TScaleKind Kind() const { return FKind; }
  void SetKind(TScaleKind K);
  bool Horizontal() const { return FKind == sclTop || FKind == sclBottom; }
  int TextShift() const { return FTextShift; }
  void SetTextShift(int V);
  bool DrawAxis() const { return FDrawAxis; }
  void SetDrawAxis(bool B);
  double ZoomMin() const { return FZoomMin; }
  void SetZoomMin(double X);
  double ZoomMax() const { return FZoomMax; }
  void SetZoomMax(double X);
  bool Zoomed() const { return FZoomMin > 0 || FZoomMax < 1; }
  bool SymbolUnit() const { return FSymbolUnit; }
  void SetSymbolUnit(bool B);
  TPen *Pen() const { return FPen.get(); }
  void SetPen(TPen *P) { FPen->Assign(P); }
  bool AutoMargin() const { return FAutoMargin; }
  void SetAutoMargin(bool B);
  TScaleMargin *Margin() const { return FMargin.get(); }
  void SetMargin(TScaleMargin *M) { FMargin->Assign(M); }
  TChannel *Channel() const { return FChannel; }
  void SetChannel(TChannel *C);
  int Length() const { return FLength; }
  void SetLength(int V);
  bool Polar() const { return FPolar; }
  void SetPolar(bool Value);

  // Pixel of X from the start of the plot area, within -32000..32000
  // (NaN: -32000); 0 while no mapping exists.
  int ValueToPixel(double X) const;
  double PixelToValue(int P) const;
  // A tick's value on a log scale (decades); X itself otherwise.
  double LogTickValue(double X) const;
  void DrawScale(TCanvas *Canvas, int W, int H);
  // DrawScale in the canvas's font instead of the scale's own: a printer's
  // or a picture's font, sized for that canvas as the room beside the plot.
  void PrintScale(TCanvas *Canvas, int W, int H);
  void DrawGrid(TScale *OtherScale, TCanvas *Canvas, TColor MinorColor, int W, int H);
  void CalcFactor(int W, int H);

  // The tick state (for the diagram and tests).
  double FirstTick() const { return FFirstTick; }
  double MinorStep() const { return FMinorStep; }
  int TickCount() const { return FTickCount; }
  int LabelEvery() const { return FLabelEvery; }
  int LabelPhase() const { return FLabelPhase; }
  double Factor() const { return FFactor; }
  double Offset() const { return FOffset; }
  int ZoomShift() const { return FZoomShift; }
  // The value-to-pixel mapping of the plot area, shared with the diagram.
  TScaleMap Map() const { return TScaleMap{FFactor, FOffset, static_cast<double>(FZoomShift)}; }
  bool Panning() const { return FDragging; }
  // The most ticks a scale draws; a finer division is coarsened by decades.
  static constexpr int MaxTicks = 2000;

  TNotifyEvent OnDragged;

  // Panning: StartPan is what the start of the scale's own drag does with
  // the mouse position in client coordinates.
  void StartPan(int X, int Y);
  void DoStartDrag() override;
  void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) override;
  void DragDrop(TObject *Source, int X, int Y) override;
  void DoEndDrag(TObject *Target, int X, int Y) override;
  void Resize() override;

  virtual void StyleChanged(TObject *Sender);
  virtual void ChannelChanged(TObject *Sender, TChangedFlag Flag);
  virtual void AlignMargins(TScale *Except);

protected:
  void Paint() override;
  // Draws one label; Align is the TA_ placement of (X, Y).
  virtual void DrawLabel(TCanvas *Canvas, int X, int Y, unsigned Align, const AnsiString &Text);

private:
  void Bind(TChannel *C);
  void ComputeTicks();
  AnsiString LabelText(double V) const;
  void DrawHorizontal(TCanvas *Canvas, int W, int H);
  void DrawVertical(TCanvas *Canvas, int W, int H);

  std::unique_ptr<TChangedList> FChangedList;
  TScaleKind FKind = sclTop;
  std::unique_ptr<TPen> FPen;
  bool FAutoMargin = false;
  std::unique_ptr<TScaleMargin> FMargin;
  TChannel *FChannel = nullptr;
  int FLength = 0;
  int FTextShift = 0;
  bool FPolar = false;
  bool FDrawAxis = true;
  double FZoomMin = 0, FZoomMax = 1;
  bool FSymbolUnit = false;
  double FFirstTick = 0, FMinorStep = 0;
  int FTickCount = 0, FLabelEvery = 1, FLabelPhase = 0;
  double FOffset = 0, FFactor = 0;
  int FZoomShift = 0;
  bool FDragging = false;
  int FDragStart = 0;
  double FSavedMin = 0, FSavedMax = 0;
  bool FDropped = false;
  bool FMirrored = false;
};
