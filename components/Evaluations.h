// Evaluations: what is computed from or placed on a diagram's curves and
// drawn on top of them (marks, mean values, fits, integrals). Each one binds
// to its diagram, curve, colour and the channels of the two axes, knows the
// pixel points of its drawing, hit-tests them and reads and writes one line
// of the measurement file. TEvaluations is the diagram's owning list; it
// saves and loads the evaluation block, dispatching on the type code.
//
// This module needs no display: the numerics of every kind are plain
// functions below (tested on their own), the kinds keep their results and
// texts, and the drawing of the shapes (gui/EvaluationPaint.cpp) is the only
// part that needs a canvas.
#pragma once

#include "ChannelLists.h"
#include "Curves.h"
#include "DynaArray.h"
#include "TextFile.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class TCanvas;

// What an evaluation needs of the diagram it belongs to.
class TEvaluationHost {
public:
  virtual ~TEvaluationHost() = default;
  virtual TCurves *Curves() const = 0;
  // The channels of the X and Y scale (nil without the scale).
  virtual TChannel *XScaleChannel() const = 0;
  virtual TChannel *YScaleChannel() const = 0;
  // The pixel of a value in the scale's axis coordinates (decades on a
  // logarithmic axis), through the scale's own mapping.
  virtual int XScaleValueToPixel(double V) const = 0;
  virtual int YScaleValueToPixel(double V) const = 0;
  // The axis coordinate of a pixel column or row, the inverse of the above.
  virtual double XScalePixelToValue(int P) const = 0;
  virtual double YScalePixelToValue(int P) const = 0;
  // The pixel of a data point through both scales, logarithmic and polar
  // axes included (raises without both scales and their channels), and the
  // data point of a pixel (False without them).
  virtual void ValueToPixel(double X, double Y, TPoint &P) const = 0;
  virtual bool PixelToValue(const TPoint &P, double &X, double &Y) const = 0;
  // The channel of the angle while the diagram is polar, else nil.
  virtual TChannel *PolarChannel() const = 0;
  // The width and height of the zoom window as fractions of the range.
  virtual double GetZoomWidth() const = 0;
  virtual double GetZoomHeight() const = 0;
  // The zoom window's X ends as fractions of the X range (0 and 1 unzoomed).
  virtual void GetZoomX(double &XMin, double &XMax) const {
    XMin = 0;
    XMax = 1;
  }
  // The width of the drawing in pixels (0 when unknown).
  virtual int ClientPixelWidth() const { return 0; }
  // Switches the display of the coordinates under the cursor on or off.
  virtual void SetCoordinates(bool B) = 0;
  virtual AnsiString StatusLine() const = 0;
  virtual void SetStatusLine(const AnsiString &S) = 0;
  // Puts S on the clipboard as text.
  virtual void SetClipboardText(const AnsiString &S) = 0;
  virtual void Invalidate() = 0;
  virtual void SetModified(bool B) = 0;
  // The mouse modes that place a mark anew after a double click deleted it.
  virtual void StartTextMark() = 0;
  virtual void StartVertMark() = 0;
  virtual void StartHorzMark() = 0;
  // Offers a text mark's text, size in points and orientation to the
  // text-mark dialog that StartTextMark shows next.
  virtual void PrefillTextMark(const AnsiString &Text, int Size, int Orientation) = 0;
};

// The action that places an evaluation anew.
using TEditEvent = TEvent<>;

// A text an evaluation draws: math text from its top-left corner At, in
// Arial of Size points, turned by Orientation (0, 1 = +90 degrees, -1 = -90
// degrees).
struct TEvaluationText {
  TPoint At;
  AnsiString Text;
  int Size = 9;
  int Orientation = 0;
};

// What an evaluation draws, in pixels: polylines in its pen, areas filled
// in the pen's colour with the canvas brush's pattern (outlined by the
// pen), and texts in its colour.
struct TEvaluationShape {
  std::vector<std::vector<TPoint>> Lines;
  std::vector<std::vector<TPoint>> Areas;
  std::vector<TEvaluationText> Texts;
};

// The texts that report evaluations that cannot be computed. The two
// spellings are the ones users know from the mean value and the fits.
extern const char *const EvaluationNotValid;  // "Evaluation not valid."
extern const char *const EvalutionNotValid;   // "Evalution not valid."

// ===========================================================================
// Numerics
// ===========================================================================

// Mean and standard error of the mean of Values; False for fewer than two.
bool MeanAndError(const std::vector<double> &Values, double &Mean, double &StdError);

// One pair of a weighted mean or centroid.
struct TXYPoint {
  double X, Y;
};

struct TCentroid {
  double Mean = 0;   // the centroid (weighted mean) of X
  double Sigma = 0;  // the spread around it
  double Weight = 0; // the sum of the heights (frequencies) of the points
};

// The centroid of a peak above the straight line through the first and the
// last point (a horizontal line when they share one x): the trapezoid areas
// between neighbouring points give the centroid, each point's own height
// gives the spread. False when the area or the sum of heights is 0.
bool PeakCentroid(const std::vector<TXYPoint> &Points, TCentroid &R);
// The mean of a frequency distribution (Y the frequency of class X) and its
// sample spread. False when the frequencies sum to 0 or at most 1.
bool FrequencyMean(const std::vector<TXYPoint> &Points, TCentroid &R);

// The least-squares line v = A u + B through the pairs (u, v); with
// Intercept False the line v = A u through the origin (B = 0). Centred sums
// keep the precision where the u lie far from 0. False when the line is not
// determined: no pairs, all u equal (with intercept), all u zero (through
// the origin), or a result that is not finite.
bool FitLine(const std::vector<TXYPoint> &Points, bool Intercept, double &A, double &B);

// Squared pixel distance of P to the segment A-B; 64-bit arithmetic, so
// that pixels as far as +-32000 apart give exact results.
int64_t SegmentDistance(const TPoint &P, const TPoint &A, const TPoint &B);
// The smaller distance to A-B and B-C.
int64_t PolylineDistance(const TPoint &P, const TPoint &A, const TPoint &B, const TPoint &C);

// ===========================================================================
// TEvaluation
// ===========================================================================

class TEvaluation : public TPersistent {
  RIZU_CLASS(TEvaluation)
public:
  ~TEvaluation() override;

  TEvaluationHost *Diagram() const { return FDiagram; }
  TCurve *Curve() const { return FCurve; }
  void SetCurve(TCurve *C) { FCurve = C; }
  TColor Color() const { return FColor; }
  void SetColor(TColor C) { FColor = C; }
  TChannel *XChannel() const { return FXChannel; }
  TChannel *YChannel() const { return FYChannel; }
  void SetXChannel(TChannel *C);
  void SetYChannel(TChannel *C);
  int TypeCode() const { return FTypeCode; }
  TPoint P1() const { return FP1; }
  TPoint P2() const { return FP2; }
  const TEditEvent &OnEdit() const { return FOnEdit; }

  // What a creation reports: the status line text, the clipboard text (the
  // number alone) and that number; empty and 0 for a loaded evaluation.
  const AnsiString &ResultText() const { return FResultText; }
  const AnsiString &ClipboardText() const { return FClipboardText; }
  double ResultValue() const { return FResultValue; }

  // Recomputes P1 and P2 from the stored values and the current ranges.
  virtual void UpdatePoints() {}
  // Writes the common head (each field followed by a blank, no line end);
  // the kinds add their fields and end the line.
  virtual void Store(TTextFile &F, const TChannels *Channels) const;
  // Whether the evaluation shows: with a curve while the curve is visible
  // (and still one of the diagram's), without one while the diagram shows
  // its X and Y channels.
  bool Showing() const;
  // Whether the curve is still one of the diagram's (only the pointer is
  // compared: a curve that went away is never looked at).
  bool CurveInDiagram() const;
  // The polylines to draw (after UpdatePoints); the line P1-P2 unless a
  // kind draws more. Nothing while not showing.
  virtual void GetShape(TEvaluationShape &S);
  // Sets the curve's pen (or the colour alone) and draws the shape. Screen
  // tells a paint on the diagram's own window from one on a printer or a
  // copy: only the screen's text sizes are kept for the hit test (a text
  // mark's extent), so that a print never moves where a mark is hit.
  // WidthFactor widens the curve's pen on canvases with large text, as the
  // curves do, without touching the channel's pen.
  void Paint(TCanvas *Canvas, bool Screen = true, double WidthFactor = 1);
  // What a paint on the screen measured of the texts of the shape, in
  // order: each text's extent from its corner (width and height, turned
  // with the text). Kinds with texts keep it; nothing else changes.
  virtual void TextsMeasured(const std::vector<TPoint> &Extents) {}
  // True when P lies closer than 5 pixels to the drawing; OnEdit then
  // receives the evaluation's action.
  virtual bool HitTest(const TPoint &P, TEditEvent &OnEdit);

  // Forgets a channel that is being destroyed.
  void ChannelChanged(TObject *Sender, TChangedFlag Flag);

protected:
  // A new evaluation of Curve: the channels of the diagram's scales (the
  // diagram must have both, else EInvalidOperation) and the colour of the
  // curve's (else the Y scale channel's) pen.
  TEvaluation(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit);
  // A loaded evaluation: reads the common head after the type code.
  TEvaluation(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);

  // Whether the kind has anything to draw; the kinds that are computed from
  // a curve draw nothing without one.
  virtual bool HasGeometry() const { return true; }
  // The curve with both channels, or nil.
  TCurve *LiveCurve() const;
  // Hands a creation's result to the diagram: coordinates off, the text in
  // the status line, the number on the clipboard.
  void Report(const AnsiString &Text, const AnsiString &Clip, double Value);

  TEvaluationHost *FDiagram = nullptr;
  TCurve *FCurve = nullptr;
  TEditEvent FOnEdit;
  TColor FColor = clBlack;
  TChannel *FXChannel = nullptr;
  TChannel *FYChannel = nullptr;
  TPoint FP1, FP2;
  int FTypeCode = 0;
  AnsiString FResultText, FClipboardText;
  double FResultValue = 0;
};

// --- reading the fields of an evaluation line ------------------------------

// An integer or real field after blanks, TABs and line ends; EInOutError
// when there is none.
int32_t ReadEvaluationInteger(TTextFile &F);
double ReadEvaluationReal(TTextFile &F);
// The locale-free reals separated by single blanks, then the line end.
void WriteEvaluationReals(TTextFile &F, std::initializer_list<double> Values);

// ===========================================================================
// The kinds: mean values and peak centroid
// ===========================================================================

// A horizontal line at a mean Y value.
class TYMeanValue : public TEvaluation {
  RIZU_CLASS(TYMeanValue)
public:
  TYMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double Mean() const { return FMean; }
  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  bool HasGeometry() const override { return FCurve != nullptr; }
  double FMean = 0;
};

// A vertical line at the mean X value of an index range (an absorption
// edge as the middle of a marked stretch).
class TXMeanValue : public TEvaluation {
  RIZU_CLASS(TXMeanValue)
public:
  TXMeanValue(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TXMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double Mean() const { return FMean; }
  // The standard error of the mean (0 for a loaded one).
  double StdError() const { return FStdError; }
  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  bool HasGeometry() const override { return FCurve != nullptr; }
  double FMean = 0;
  double FStdError = 0;
};

// A vertical line at a weighted mean X value with its spread.
class TPMeanValue : public TEvaluation {
  RIZU_CLASS(TPMeanValue)
public:
  double Mean() const { return FMean; }
  double Sigma() const { return FSigma; }
  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  // Type 12 weighs each point by its Y; type 13 takes the peak above the
  // line through the end points.
  TPMeanValue(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit);
  TPMeanValue(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  bool HasGeometry() const override { return FCurve != nullptr; }
  double FMean = 0;
  double FSigma = 0;
};

// The mean of a frequency distribution.
class TPoissonMeanValue : public TPMeanValue {
  RIZU_CLASS(TPoissonMeanValue)
public:
  TPoissonMeanValue(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TPoissonMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// The centroid of a peak.
class TPeakMeanValue : public TPMeanValue {
  RIZU_CLASS(TPeakMeanValue)
public:
  TPeakMeanValue(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TPeakMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// Three stored results without a drawing of their own (the line stays at
// the diagram's top-left pixel).
class TMeanValues : public TEvaluation {
  RIZU_CLASS(TMeanValues)
public:
  double Value1() const { return FValue1; }
  double Value2() const { return FValue2; }
  double Value3() const { return FValue3; }
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  TMeanValues(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  bool HasGeometry() const override { return FCurve != nullptr; }
  double FValue1 = 0, FValue2 = 0, FValue3 = 0;
};

class TFormFaktor : public TMeanValues {
  RIZU_CLASS(TFormFaktor)
public:
  TFormFaktor(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

class TWelligkeit : public TMeanValues {
  RIZU_CLASS(TWelligkeit)
public:
  TWelligkeit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// ===========================================================================
// The kinds: line fits
// ===========================================================================

// A straight line fitted to an index range of a curve, drawn across the
// diagram. On logarithmic axes the fit works on the decades.
class TLineFits : public TEvaluation {
  RIZU_CLASS(TLineFits)
public:
  // The slope and intercept in the coordinates of the fit (for the fit of
  // X on Y those of x = A y + B).
  double A() const { return FA; }
  double B() const { return FB; }
  // The slope shown to the user: dy/dx per shown time unit.
  double ShownSlope() const { return FShownSlope; }
  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  TLineFits(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit);
  TLineFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  bool HasGeometry() const override { return FCurve != nullptr; }
  double FA = 0, FB = 0;
  double FShownSlope = 0;
};

// y = A x + B.
class TLineFit : public TLineFits {
  RIZU_CLASS(TLineFit)
public:
  TLineFit(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TLineFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// y = A x.
class TLineFitOrigin : public TLineFits {
  RIZU_CLASS(TLineFitOrigin)
public:
  TLineFitOrigin(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TLineFitOrigin(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// x = A y + B, reported as the slope dy/dx and the X axis intercept B.
class TXLineFit : public TLineFits {
  RIZU_CLASS(TXLineFit)
public:
  TXLineFit(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TXLineFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// The formula of a line fit as shown after its result; Index is
// 2 (X logarithmic) + (Y logarithmic).
AnsiString LineFitFormula(int Index, bool Intercept);

// ===========================================================================
// The type codes and the list
// ===========================================================================

// Which action a kind gets as OnEdit when it is loaded.
enum TEvaluationEdit : uint8_t { edNone, edTextMark, edVertMark, edHorzMark };

struct TEvaluationType {
  int Code;
  const char *ClassName;
  TEvaluationEdit Edit;
};
// The 28 kinds of evaluation lines, by type code.
extern const TEvaluationType EvaluationTypes[28];
// The entry of Code, nil for a code that is not one of them.
const TEvaluationType *FindEvaluationType(int Code);

// Reads an evaluation line after its type code (head, own fields, line end).
using TEvaluationLoader =
    std::function<TEvaluation *(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)>;
// The loader of kind T, which reads its line in its loading constructor.
template <class T> TEvaluationLoader EvaluationLoaderOf() {
  return [](TTextFile &F, TEvaluationHost *D, const TEditEvent &E, const TChannels *C) -> TEvaluation * {
    return new T(F, D, E, C);
  };
}
// Makes the kind of Code loadable (modules of further kinds add theirs).
// False, and nothing registered, for a code that is not in the table.
bool RegisterEvaluationLoader(int Code, TEvaluationLoader Loader);
// The loader of Code; an empty one for an unknown or unregistered code.
TEvaluationLoader FindEvaluationLoader(int Code);

class TEvaluations : public TDynaArray {
  RIZU_CLASS(TEvaluations)
public:
  explicit TEvaluations(TEvaluationHost *Diagram);
  ~TEvaluations() override;

  TEvaluationHost *Diagram() const { return FDiagram; }
  TEvaluation *Items(int Index) const { return static_cast<TEvaluation *>(TDynaArray::Items(Index)); }
  void Add(TEvaluation *E) { SetItems(Count(), E); }

  // Every evaluation through OnItemRemoved and freed; then a repaint.
  void Clear() override;
  // Deletes every evaluation of Curve (the last first); marks the diagram
  // modified and repaints. Called before a curve goes away.
  void DeleteCurveEvaluations(TCurve *Curve);
  // The evaluations without curve or with a visible curve.
  int DeletableCount() const;
  void DeleteAll();
  void DeleteLast();

  // The count line, then one line per evaluation.
  void SaveToFile(TTextFile &F, const TChannels *Channels) const;
  // Reads exactly as many lines as the count line says; a line that cannot
  // be read is skipped. OnItemAdded does not fire while loading.
  void LoadFromFile(TTextFile &F, const TChannels *Channels);

private:
  static bool Deletable(const TEvaluation *E);
  TEvaluationHost *FDiagram;
};
