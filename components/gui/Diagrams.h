// The diagram: a scrolling plot control that shows its curves against an X
// and a Y axis control, with a grid, a zoom window with scroll bars, an
// optional polar mode and a selection marker on one data point; and the
// dialog for its text marks.
#pragma once

#include "Curves.h"
#include "Evaluations.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "Graphics.h"
#include "Scales.h"
#include "ZoomRect.h"

#include <functional>
#include <memory>

class TEditTextForm;

using TPaintEvent = TEvent<TObject *, TCanvas *>;
// A plain click on the diagram: the curve whose point lies nearest (nullptr
// when none is near) and the row of that point.
using TCurveClickEvent = TEvent<TObject *, TCurve *, int>;

// What the mouse modes hand over when they complete.
using TRangeCallback = std::function<void(TCurve *, int, int)>;
using TZoomCallback = std::function<void(const TRect &)>;
using TPointCallback = std::function<void(TCurve *, const TPoint &)>;
using TTwoPointCallback = std::function<void(TCurve *, const TPoint &, const TPoint &)>;
using TRubberDrawer = std::function<void()>;

class TDiagram : public TScrollBox, public TCurveHost, public TEvaluationHost {
  RIZU_CLASS(TDiagram)
public:
  explicit TDiagram(TComponent *AOwner);
  ~TDiagram() override;
  void Loaded() override;

  // --- curves --------------------------------------------------------------
  TCurves *Curves() const override { return FCurves.get(); }
  void CurvesChanged(TObject *Sender, TChangedFlag Flag);
  // Drops the mode curve and the selection markers whose curve is no
  // longer in the list.
  void ForgetGoneCurves();

  // --- evaluations ---------------------------------------------------------
  // The evaluations drawn over the curves, owned; their list's item events
  // are the diagram's OnEvaluationAdded and OnEvaluationRemoved.
  TEvaluations *Evaluations() const { return FEvaluations.get(); }
  TItemAddedEvent &OnEvaluationAdded() { return FEvaluations->OnItemAdded; }
  TItemRemovedEvent &OnEvaluationRemoved() { return FEvaluations->OnItemRemoved; }
  // What the evaluations ask of their diagram.
  int XScaleValueToPixel(double V) const override;
  int YScaleValueToPixel(double V) const override;
  double XScalePixelToValue(int P) const override;
  double YScalePixelToValue(int P) const override;
  void PrefillTextMark(const AnsiString &Text, int Size, int Orientation) override;
  void SetClipboardText(const AnsiString &S) override;
  void Invalidate() override { TScrollBox::Invalidate(); }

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
  void SetCoordinates(bool B) override;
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
  AnsiString StatusLine() const override { return FStatusLine; }
  void SetStatusLine(const AnsiString &S) override;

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
  TCurveClickEvent OnCurveClick;

  // --- mouse modes -----------------------------------------------------------
  // Each start cancels a mode that is running (its saved status line is
  // kept), takes the mouse, sets its state to 1 and saves the status line.
  void StartRangeMode(bool TabularEditOnly, TRangeCallback Callback);
  void StartZoomMode(TZoomCallback Callback);
  void StartPointMode(TPointCallback Callback, TRubberDrawer Drawer);
  void StartTwoPointMode(TTwoPointCallback Callback, TRubberDrawer Drawer);
  void CancelMode(bool RestoreStatus);
  bool ModeRunning() const { return FRangeState || FZoomState || FPointState || FTwoPointState; }
  int RangeState() const { return FRangeState; }
  int ZoomState() const { return FZoomState; }
  int PointState() const { return FPointState; }
  int TwoPointState() const { return FTwoPointState; }
  TCurve *ModeCurve() const { return FModeCurve; }
  int RangeStart() const { return FRangeStart; }
  int RangeEnd() const { return FRangeEnd; }
  TPoint ZoomFirst() const { return FZoomFirst; }
  TPoint ZoomSecond() const { return FZoomSecond; }
  TPoint Point1() const { return FPoint1; }
  TPoint Point2() const { return FPoint2; }
  AnsiString SavedStatusLine() const { return FSavedStatusLine; }

  // --- commands ------------------------------------------------------------
  void StartZoom();
  void StartTextMark() override;
  void StartVertMark() override;
  void StartHorzMark() override;
  void StartDistMark();
  void StartXMeanValue();
  void StartPeakMeanValue();
  void StartLineFit();
  void StartLineFitOrigin();
  void StartXLineFit();
  void StartPeakSum();
  // The text, size in points and orientation (0, 1 = 90 degrees, -1 = -90
  // degrees) of the next text mark.
  AnsiString TextMarkText() const { return FTextMarkText; }
  int TextMarkSize() const { return FTextMarkSize; }
  int TextMarkOrientation() const { return FTextMarkOrientation; }

  // --- status line -----------------------------------------------------------
  // Strings[I] with the values under P; ShowAxisValueStatus only the X
  // (IsX) or the Y value; ShowDifferenceStatus the value differences of P
  // and P1.
  void ShowPointStatus(int I, const TPoint &P);
  void ShowAxisValueStatus(int I, const TPoint &P, bool IsX);
  void ShowDifferenceStatus(int I, const TPoint &P, const TPoint &P1);
  // Clears the status line when the cursor has left the diagram (ticks
  // every 250 ms while there is such a status line to clear).
  void TimerTick();
  bool StatusTimerRunning() const;
  // Runs the mouse-move handling at the cursor when it is over the diagram.
  void RefreshMouse();
  // Scrolls when the cursor is beyond an edge of the client area.
  void DragScroll();
  bool DragScrollRunning() const;

  // --- feedback drawers (inverting, so that drawing twice takes it away) ----
  void DrawTextBox();
  void DrawVertLine();
  void DrawHorzLine();
  void DrawDistLine();

  // --- mouse -------------------------------------------------------------------
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) override;
  void DragDrop(TObject *Source, int X, int Y) override;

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
  void ValueToPixel(double X, double Y, TPoint &P) const override;
  bool PixelToValue(const TPoint &P, double &X, double &Y) const override;
  bool PixelToValue2(const TPoint &P, double &X, double &Y) const;
  void CartesianToPolar(double &X, double &Y, double RMin) const;

  // --- layout and painting -------------------------------------------------
  void CalcTransforms(int W, int H);
  void Resize() override;
  // The whole picture (grid, curves, marker) onto a canvas of W x H pixels;
  // Full False draws only the rows appended since the last paint. Screen
  // only: the selection marker (ShowMarker), and the text extents the
  // evaluations measure for their hit test (Screen).
  void DrawContent(TCanvas *Canvas, bool Full, bool ShowMarker = true, bool Screen = true);
  void DrawGrid(TCanvas *Canvas, int W, int H);

  // --- printing and copying ---------------------------------------------------
  // The diagram with its scales, grid, curves and evaluations in the
  // rectangle (0, 0)-(Width, Height) of Canvas (a printer page), under Title
  // when it is not empty; nothing without an X and a Y scale. The selection
  // marker is not drawn. An error of the drawing reaches the caller; either
  // way the scales, margins, zoom and transforms are the screen's again.
  void Print(TCanvas *Canvas, int Width, int Height, const AnsiString &Title);
  // The same picture for Width x Height screen pixels onto the clipboard.
  // AsMetafile: an SVG picture as wide as 180 mm of the screen, its size on
  // paper 180 mm wide, together with a PNG of it for programs that take no
  // vector pictures; else a Width x Height bitmap. The hourglass shows
  // meanwhile.
  void CopyToClipboard(int Width, int Height, bool AsMetafile);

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
  double GetZoomWidth() const override;
  void GetZoomX(double &XMin, double &XMax) const override {
    XMin = FZoom.XMin;
    XMax = FZoom.XMax;
  }
  int ClientPixelWidth() const override { return ClientWidth(); }
  double GetZoomHeight() const override;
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
  // The screen's width in pixels and in millimetres, for the size of a
  // copied picture; False when the screen does not tell.
  virtual bool ScreenSize(int &Pixels, int &Millimetres) const;
  void EraseBackground(TCanvas *Canvas) override;
  void Scrolled(TScrollBarKind Kind, TScrollCode Code, int Pos) override;
  // The system beep of a refused zoom.
  virtual void Beep();
  // The content onto the control's own image.
  void PaintDiagram(TCanvas *Canvas);

  // Where the evaluations the modes create go. Each gets the mode curve and
  // the picked points or rows (a range as picked: start may lie above end).
  virtual void AddTextMark(TCurve *Curve, TPoint P);
  virtual void AddVertMark(TCurve *Curve, TPoint P);
  virtual void AddHorzMark(TCurve *Curve, TPoint P);
  virtual void AddDistMark(TCurve *Curve, TPoint P1, TPoint P2);
  virtual void AddXMeanValue(TCurve *Curve, int Start, int End);
  virtual void AddPeakMeanValue(TCurve *Curve, int Start, int End);
  virtual void AddLineFit(TCurve *Curve, int Start, int End);
  virtual void AddLineFitOrigin(TCurve *Curve, int Start, int End);
  virtual void AddXLineFit(TCurve *Curve, int Start, int End);
  virtual void AddPeakSum(TCurve *Curve, int Start, int End);
  // The double click: removes the first evaluation hit at P and hands out
  // what re-edits it. True when one was hit.
  virtual bool HitTestEvaluations(const TPoint &P, TEditEvent &OnEdit);
  // The text-mark dialog, modally.
  virtual TModalResult ShowTextDialog(TEditTextForm *Form);
  // The cursor in client coordinates.
  virtual TPoint CursorPos() const;
  // Takes or releases the mouse, so that clicks outside reach a mode.
  virtual void SetMouseCapture(bool On);

private:
  bool Inside(const TPoint &P) const;
  void ModeClick(const TPoint &P);
  void ModeMove(const TPoint &P);
  void DoubleClick(const TPoint &P);
  void CurveClick(const TPoint &P);
  // Saves what a starting mode needs; cancels a running one first.
  void BeginMode();
  void DrawZoomBand();
  TCanvas *FeedbackCanvas() const;
  void FeedbackPen(TCanvas *C, TColor Color);
  void UpdateStatusTimer();
  void StatusTimerTick(TObject *);
  void DragTimerTick(TObject *);
  void StopDragScroll();
  TChannel *FirstXChannel() const;

  // Print and copy: the scales in bands around the plot, the grid in
  // MinorColor and the content on a canvas of Width x Height, the top T
  // pixels left to a title; then the screen's layout again.
  void DrawLayout(TCanvas *Canvas, int Width, int Height, int T, TColor MinorColor);
  // Gives the evaluations the pixel geometry of the screen again.
  void RemeasureEvaluations();

  void SetZoomValue(double &Field, double V);
  void UnregisterScale(TScale *S);
  void IncrementalPaint();

  std::unique_ptr<TCurves> FCurves;
  std::unique_ptr<TEvaluations> FEvaluations;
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

  // Mouse modes: 0 = off.
  int FRangeState = 0, FZoomState = 0, FPointState = 0, FTwoPointState = 0;
  TRangeCallback FRangeCallback;
  TZoomCallback FZoomCallback;
  TPointCallback FPointCallback;
  TTwoPointCallback FTwoPointCallback;
  TRubberDrawer FRubberDrawer;
  int FPointKind = 0;  // 0 text position, 1 vertical mark, 2 horizontal mark
  bool FTabularEditOnly = false;
  TCurve *FModeCurve = nullptr;
  int FRangeStart = 0, FRangeEnd = 0;
  TPoint FZoomFirst, FZoomSecond;
  TPoint FPoint1, FPoint2;
  AnsiString FTextMarkText;
  int FTextMarkSize = 9;
  int FTextMarkOrientation = 0;
  bool FLeftClickPending = false;
  TCurve *FSavedMarkerCurve = nullptr;
  int FSavedMarkerIndex = 0;
  std::unique_ptr<TTimer> FStatusTimer;
  std::unique_ptr<TTimer> FDragTimer;
};

// The dialog in which the user types a text mark for the diagram.
class TEditTextForm : public TForm {
  RIZU_CLASS(TEditTextForm)
public:
  explicit TEditTextForm(TComponent *owner);
  AnsiString EditTextString() const { return FEditTextString; }
  void SetEditTextString(const AnsiString &s) { FEditTextString = s; }
  // Shows EditTextString in the edit field, all of it selected, and puts
  // the focus there.
  void FormShow(TObject *Sender);

  TLabel *TextLabel = nullptr;
  TEdit *EditText = nullptr;
  TButton *OkButton = nullptr;
  TButton *CancelButton = nullptr;
  TRadioGroup *TextRadioGroup = nullptr;
  TRadioGroup *OrientationRadioGroup = nullptr;

protected:
  void CreateDesign() override;

private:
  AnsiString FEditTextString;
};

extern TEditTextForm *EditTextForm;
