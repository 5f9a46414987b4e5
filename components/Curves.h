// Curves: one plotted series of a diagram each, the pairs (X[i], Y[i]) of
// two channels drawn with the Y channel's pen in a combination of styles.
// A curve owns the mapping from its values to the pixels of its diagram,
// finds the data point nearest to a pixel and knows the colour of each run
// of points. The drawing itself (gui/CurvePaint.cpp) needs a canvas; all
// else here needs no display.
#pragma once

#include "Channels.h"
#include "DynaArray.h"
#include "GraphicsObjects.h"
#include "ScaleMap.h"

#include <cstdint>

class TCanvas;

// The curve styles, a 32-bit set: member n is bit n.
using TCurveStyle = uint32_t;
constexpr TCurveStyle cstDots = 1u << 0;         // a one-pixel dot at each point
constexpr TCurveStyle cstBars = 1u << 1;         // a bar from 0 to each point (not polar); no lines then
constexpr TCurveStyle cstSquares = 1u << 2;      // square marker
constexpr TCurveStyle cstTriangles = 1u << 3;    // triangle marker
constexpr TCurveStyle cstCircles = 1u << 4;      // circle marker
constexpr TCurveStyle cstDiamonds = 1u << 5;     // diamond marker
constexpr TCurveStyle cstAutoMarks = 1u << 6;    // marker chosen by the series colour
constexpr TCurveStyle cstLines = 1u << 7;        // connecting lines
constexpr TCurveStyle cstNGaps = 1u << 8;        // no line where X decreases
constexpr TCurveStyle cstPGaps = 1u << 9;        // no line where X increases
constexpr TCurveStyle cstBezier = 1u << 10;      // counts as smoothing; drawn as plain lines
constexpr TCurveStyle cstAkima = 1u << 11;       // Akima interpolation between points
constexpr TCurveStyle cstSinc = 1u << 12;        // sinc interpolation between points
constexpr TCurveStyle cstMeasurement = 1u << 13; // a measurement runs: no smoothing, incremental paints
constexpr TCurveStyle cstAxes = 1u << 14;        // the lines X = 0 and Y = 0 with the curve
constexpr TCurveStyle cstGrayed = 1u << 15;      // drawn in silver before the other curves
constexpr TCurveStyle cstRainbow = 1u << 16;     // spectral colours under a curve over nanometres
constexpr TCurveStyle cstMarkers = cstSquares | cstTriangles | cstCircles | cstDiamonds | cstAutoMarks;
constexpr TCurveStyle cstSmoothing = cstBezier | cstAkima | cstSinc;
const TTypeInfo &TypeInfoTCurveStyle();

// The spectral colour of a wavelength of 400..800 nm: blue rising from
// black to 475, through cyan to green at 530, yellow, red at 650, and
// fading to black at 800. Outside that range clNone.
TColor WavelengthColor(double Nm);

// What a curve needs of the diagram that shows it.
class TCurveHost {
public:
  virtual ~TCurveHost() = default;
  // Pixels scrolled off at the left and top by the zoom window.
  virtual int ScrollX() const = 0;
  virtual int ScrollY() const = 0;
  // Set in a polar diagram (X angles in degrees, Y radii).
  virtual TChannel *PolarChannel() const = 0;
  virtual bool PolarMathDirection() const = 0;
  // The channels the diagram's X and Y scale show (nil without them).
  virtual TChannel *XScaleChannel() const = 0;
  virtual TChannel *YScaleChannel() const = 0;
  // Marks a change the user would save.
  virtual void SetModified(bool B) = 0;
  // What every new curve takes from the diagram.
  virtual int LineWidth() const = 0;
  virtual TCurveStyle Style() const = 0;
  virtual bool AutoBarWidth() const = 0;
  virtual double DefaultBarWidth() const = 0;
};

class TCurve : public TPersistent {
  RIZU_CLASS(TCurve)
public:
  // The painted index after a layout change: an incremental paint draws
  // nothing until the next full paint.
  static constexpr int NothingPainted = 2000000000;

  TCurve(TCurveHost *Diagram, TChannel *XAxis, TChannel *YAxis);
  ~TCurve() override;
  // A curve gives XAxis, YAxis and Style; anything else is inherited.
  void Assign(TPersistent *Source) override;

  TChangedEvent OnChange;

  TCurveHost *Diagram() const { return FDiagram; }
  TChannel *XAxis() const { return FXAxis; }
  void SetXAxis(TChannel *C);
  TChannel *YAxis() const { return FYAxis; }
  void SetYAxis(TChannel *C);
  // The width of the Y channel's pen; 0 without Y channel.
  int LineWidth() const;
  void SetLineWidth(int W);
  TCurveStyle Style() const { return FStyle; }
  // Only starting or ending a measurement on an unsmoothed curve is stored
  // silently; other changes mark the diagram modified and notify.
  void SetStyle(TCurveStyle S);
  int StyleBits() const { return static_cast<int>(FStyle); }
  void SetStyleBits(int B) { SetStyle(static_cast<TCurveStyle>(B)); }
  bool AutoBarWidth() const { return FAutoBarWidth; }
  void SetAutoBarWidth(bool B);
  double DefaultBarWidth() const { return FDefaultBarWidth; }
  void SetDefaultBarWidth(double W);
  bool Visible() const { return FVisible; }
  void SetVisible(bool B);

  // OnChange(Self, chgFormat).
  void Changed();
  // The listener on both channels.
  void ChannelChanged(TObject *Sender, TChangedFlag Flag);

  // --- mapping -------------------------------------------------------------
  // Set by the diagram; the painted index goes back to NothingPainted.
  void SetTransforms(double XOffset, double XFactor, double YOffset, double YFactor);
  double XFactor() const { return FXFactor; }
  double XOffset() const { return FXOffset; }
  double YFactor() const { return FYFactor; }
  double YOffset() const { return FYOffset; }
  // Pixel of a value already transformed (logarithm and polar mapping
  // applied), within +-32000; 0 while the factor is 0.
  int XToPixel(double X) const { return XMap().Pixel(X); }
  int YToPixel(double Y) const { return YMap().Pixel(Y); }
  // X value of a pixel column (10 to that power on a log channel).
  double PixelToX(int P) const;
  // Pixel point of a data pair.
  void ValueToPoint(double X, double Y, TPoint &P) const;
  // The data pair transformed for plotting (logarithms, polar mapping).
  void TransformValues(double &X, double &Y) const;

  // Lowers Best (a squared pixel distance) to the nearest point of this
  // curve to Pt and sets Index to it; True when this curve gave a better
  // point. With StartIndex >= 0 only the run of rows that holds StartIndex
  // counts.
  bool NearestPoint(const TPoint &Pt, int StartIndex, int &Index, int64_t &Best) const;
  // The series colour of row Index: Color advanced through the palette by
  // every gap in X before it; Color itself when it is no palette colour.
  TColor SeriesColor(int Index, TColor Color) const;
  // The smallest X step between neighbouring valid points of a run;
  // DefaultBarWidth when there is none.
  double SmallestXStep() const;

  // --- painting (gui/CurvePaint.cpp) ---------------------------------------
  // Draws rows First..Last with the canvas pen; Color is the series colour
  // at row First; with Store the painted index and colour follow.
  void PaintPoints(TCanvas *Canvas, int First, int Last, TColor Color, bool Store);
  // Shows rows A..B in aqua after drawing the old highlight normally; a
  // negative index only takes the old highlight away.
  void HighlightRange(TCanvas *Canvas, int A, int B);
  // The whole curve, or the rows from the painted index on. WidthFactor
  // widens the pen on canvases with large text (printers, pictures)
  // without touching the channel's pen.
  void Paint(TCanvas *Canvas, bool Incremental, double WidthFactor = 1);

  // --- paint state ---------------------------------------------------------
  int PaintedIndex() const { return FPaintedIndex; }
  TColor PaintedColor() const { return FPaintedColor; }
  double BarWidth() const { return FBarWidth; }
  bool HighlightShown() const { return FHighlightShown; }
  // The bar width a paint would use now.
  double WantedBarWidth() const { return FAutoBarWidth ? SmallestXStep() : FDefaultBarWidth; }
  // Whether drawing with the wanted bar width would change the bars
  // already drawn (so an appended point needs a full repaint).
  bool BarWidthChanges() const;

private:
  TScaleMap XMap() const;
  TScaleMap YMap() const;
  void SetAxis(TChannel *&Field, TChannel *Other, TChannel *C);
  void DiagramModified() {
    if (FDiagram) FDiagram->SetModified(true);
  }
  void ResetStepCache() const { FStepRows = 0; }

  TCurveHost *FDiagram = nullptr;
  TChannel *FXAxis = nullptr;
  TChannel *FYAxis = nullptr;
  TCurveStyle FStyle = cstLines;
  bool FVisible = true;
  double FXOffset = 0, FXFactor = 0, FYOffset = 0, FYFactor = 0;
  int FPaintedIndex = NothingPainted;
  TColor FPaintedColor = clBlack;
  bool FHighlightShown = false;
  int FHighlightFirst = 0, FHighlightLast = 0;
  bool FAutoBarWidth = false;
  double FDefaultBarWidth = 1;
  double FBarWidth = 0;

  // The smallest X step of the rows before FStepRows, so that appending a
  // point costs the same at any length. Any change of the stored values
  // starts it again; the last row (perhaps still being written) is always
  // looked at afresh.
  mutable int FStepRows = 0;
  mutable double FStepMin = 0;
  mutable bool FStepAny = false;
  mutable bool FStepChain = false;
  mutable double FStepPrevX = 0;
};

// The diagram's owning list of curves; it forwards every curve change.
class TCurves : public TDynaArray {
  RIZU_CLASS(TCurves)
public:
  explicit TCurves(bool AOwnsItems = true);
  explicit TCurves(const void *) = delete;
  ~TCurves() override;
  TCurve *Items(int Index) const { return static_cast<TCurve *>(TDynaArray::Items(Index)); }
  // Replaces, appends or (nil) deletes; the new curve reports to the list.
  void SetItems(int Index, TPersistent *Item) override;
  void Add(TCurve *C) { SetItems(Count(), C); }
  void CurveChanged(TObject *Sender, TChangedFlag Flag);
  void Changed(TObject *Sender);
  // Frees every curve without letting it notify, then Changed.
  void Clear() override;

  TChangedEvent OnChange;
};
