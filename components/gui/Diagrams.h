// The diagram: a scrolling plot control that shows its curves against an X
// and a Y axis control, with a grid, a zoom window with scroll bars, an
// optional polar mode and a selection marker on one data point; and the
// dialog for its text marks.
#pragma once

#include "Curves.h"
#include "Forms.h"
#include "Graphics.h"
#include "Scales.h"
#include "ZoomRect.h"

#include <memory>

using TPaintEvent = TEvent<TObject *, TCanvas *>;

class TDiagram : public TScrollBox, public TCurveHost {
  RIZU_CLASS(TDiagram)
public:
  explicit TDiagram(TComponent *AOwner);
  ~TDiagram() override;
  void Loaded() override;

  // --- curves --------------------------------------------------------------
  TCurves *Curves() const { return FCurves.get(); }
  void CurvesChanged(TObject *Sender, TChangedFlag Flag);

  // --- properties ----------------------------------------------------------
  TStrings *Strings() const { return FStrings.get(); }
  void SetStrings(TStrings *S) { FStrings->Assign(S); }
  bool AllowDropValue() const { return FAllowDropValue; }
  void SetAllowDropValue(bool B) { FAllowDropValue = B; }
  TChannel *PolarChannel() const override { return FPolarChannel; }
  void SetPolarChannel(TChannel *C);
  void PolarChannelChanged(TObject *Sender, TChangedFlag Flag);
  bool PolarMathDirection() const override { return FPolarMathDirection; }
  void SetPolarMathDirection(bool B);
  bool Coordinates() const { return FCoordinates; }
  void SetCoordinates(bool B);
  bool Grid() const { return FGrid; }
  void SetGrid(bool B);
  TPen *GridPen() const { return FGridPen.get(); }
  void SetGridPen(TPen *P) { FGridPen->Assign(P); }
  void GridPenChanged(TObject *Sender);
  TCurveStyle Style() const override { return FStyle; }
  void SetStyle(TCurveStyle S);
  int StyleBits() const { return static_cast<int>(FStyle); }
  void SetStyleBits(int B) { SetStyle(static_cast<TCurveStyle>(B)); }
  int LineWidth() const override { return FLineWidth; }
  void SetLineWidth(int W);
  bool AutoBarWidth() const override { return FAutoBarWidth; }
  void SetAutoBarWidth(bool B);
  double DefaultBarWidth() const override { return FDefaultBarWidth; }
  void SetDefaultBarWidth(double W);
  bool BitmapCopy() const { return FBitmapCopy; }
  void SetBitmapCopy(bool B) { FBitmapCopy = B; }
  AnsiString StatusLine() const { return FStatusLine; }
  void SetStatusLine(const AnsiString &S);

  TScale *XScale() const { return FXScale; }
  void SetXScale(TScale *S);
  TScale *YScale() const { return FYScale; }
  void SetYScale(TScale *S);
  TScale *X2Scale() const { return FX2Scale; }
  void SetX2Scale(TScale *S);
  TScale *Y2Scale() const { return FY2Scale; }
  void SetY2Scale(TScale *S);
  void ScaleChanged(TObject *Sender, TChangedFlag Flag);

  TNotifyEvent OnStatusChange;
  TNotifyEvent OnZoom;
  TPaintEvent OnPaintCanvas;

  // --- what the curves read ------------------------------------------------
  int ScrollX() const override { return FScrollX; }
  int ScrollY() const override { return FScrollY; }
  TChannel *XScaleChannel() const override { return FXScale ? FXScale->Channel() : nullptr; }
  TChannel *YScaleChannel() const override { return FYScale ? FYScale->Channel() : nullptr; }
  bool Modified() const { return FModified; }
  void SetModified(bool B) override { FModified = B; }

  // --- scale placement -----------------------------------------------------
  void ScalesOff();
  void ScalesLeftTop();
  void ScalesLeftBottom();

  // --- mappings through the diagram's own scales ----------------------------
  // Raises Exception "Scales not valid" without both scales and channels.
  void ValueToPixel(double X, double Y, TPoint &P) const;
  bool PixelToValue(const TPoint &P, double &X, double &Y) const;
  bool PixelToValue2(const TPoint &P, double &X, double &Y) const;
  void CartesianToPolar(double &X, double &Y, double RMin) const;

  // --- layout and painting -------------------------------------------------
  void CalcTransforms(int W, int H);
  void Resize() override;
  // The whole picture (grid, curves, marker) onto a canvas of W x H pixels;
  // Full False draws only the rows appended since the last paint. Screen
  // only: the selection marker (ShowMarker).
  void DrawContent(TCanvas *Canvas, bool Full, bool ShowMarker = true);
  void DrawGrid(TCanvas *Canvas, int W, int H);

  // --- selection marker ----------------------------------------------------
  void SelectPoint(TChannel *Channel, int Index);
  void DrawSelectionMarker(TCanvas *Canvas, bool Show);
  TCurve *MarkerCurve() const { return FMarkerCurve; }
  bool MarkerShown() const { return FMarkerShown; }

  // --- zoom and scrolling ----------------------------------------------------
  void SetZoomXMin(double V) { SetZoomValue(FZoom.XMin, V); }
  void SetZoomXMax(double V) { SetZoomValue(FZoom.XMax, V); }
  void SetZoomYMin(double V) { SetZoomValue(FZoom.YMin, V); }
  void SetZoomYMax(double V) { SetZoomValue(FZoom.YMax, V); }
  void SetZoom(const TZoomRect &R);
  void GetZoom(TZoomRect &R) const { R = FZoom; }
  TZoomRect Zoom() const { return FZoom; }
  double GetZoomWidth() const;
  double GetZoomHeight() const;
  void ApplyZoom();
  int ScrollBarExtent(TScrollBarKind Kind) const;
  // R holds two corner pixels in any order.
  void ZoomToRect(const TRect &R);
  void HorzScrolled();
  void VertScrolled();
  // Fits the scroll bars to the zoom window; True when one changed.
  bool FitScrollBars();
  double VirtualWidth() const { return FVirtualWidth; }
  double VirtualHeight() const { return FVirtualHeight; }

protected:
  void Paint() override;
  void EraseBackground(TCanvas *Canvas) override;
  void Scrolled(TScrollBarKind Kind, TScrollCode Code, int Pos) override;
  // The system beep of a refused zoom.
  virtual void Beep();
  // The content onto the control's own image.
  void PaintDiagram(TCanvas *Canvas);

private:
  void SetZoomValue(double &Field, double V);
  void UnregisterScale(TScale *S);
  void IncrementalPaint();

  std::unique_ptr<TCurves> FCurves;
  std::unique_ptr<TStringList> FStrings;
  std::unique_ptr<TPen> FGridPen;
  std::unique_ptr<TBitmap> FBitmap;
  bool FAllowDropValue = true;
  TChannel *FPolarChannel = nullptr;
  bool FPolarMathDirection = true;
  bool FCoordinates = false;
  bool FGrid = false;
  TCurveStyle FStyle = cstLines;
  int FLineWidth = 1;
  bool FAutoBarWidth = false;
  double FDefaultBarWidth = 1;
  bool FBitmapCopy = false;
  AnsiString FStatusLine, FSavedStatusLine;
  TScale *FXScale = nullptr, *FYScale = nullptr, *FX2Scale = nullptr, *FY2Scale = nullptr;
  bool FModified = false;
  TZoomRect FZoom;
  int FXScaleHeight = 0, FYScaleWidth = 0;
  double FVirtualWidth = 0, FVirtualHeight = 0;
  int FScrollX = 0, FScrollY = 0;
  bool FEraseAll = false;
  int FPaintPass = 0;
  bool FFullPaint = true;
  TCurve *FMarkerCurve = nullptr;
  int FMarkerIndex = 0;
  bool FMarkerShown = false;
  TColor FMinorGridColor = clWhite;
};

// The dialog in which the user types a text mark for the diagram.
class TEditTextForm : public TForm {
  RIZU_CLASS(TEditTextForm)
public:
  explicit TEditTextForm(TComponent *owner);
  AnsiString EditTextString() const { return FEditTextString; }
  void SetEditTextString(const AnsiString &s) { FEditTextString = s; }

protected:
  void CreateDesign() override;

private:
  AnsiString FEditTextString;
};

extern TEditTextForm *EditTextForm;
