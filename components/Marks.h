// Marks: the simplest evaluations of a diagram, placed by the user rather
// than computed from a curve: a text at a data point, a vertical line at an
// X value, a horizontal line at a Y value and a distance line between two
// data points. Each keeps its data values and follows zooming, scrolling
// and range changes by recomputing its pixel points.
#pragma once

#include "Evaluations.h"

// A math text anchored with its top-left corner at (X, Y).
class TTextMark : public TEvaluation {
  RIZU_CLASS(TTextMark)
public:
  // The anchor is the data point of pixel Point; Size in points (9, 14 or
  // 20 from the dialog), Orientation 0, 1 (+90 degrees) or -1 (-90).
  TTextMark(TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit, const TPoint &Point, const AnsiString &Text,
            int Size, int Orientation);
  TTextMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);

  const AnsiString &Text() const { return FText; }
  int Size() const { return FSize; }
  int Orientation() const { return FOrientation; }
  double X() const { return FX; }
  double Y() const { return FY; }
  // The pixel extent of the text from its anchor as last painted on the
  // screen (width and height, turned with the text; 0, 0 before).
  TPoint Extent() const { return FExtent; }

  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;
  void GetShape(TEvaluationShape &S) override;
  void TextsMeasured(const std::vector<TPoint> &Extents) override;
  // A hit inside the text's box or within 5 pixels of its edges; a hit
  // with an action offers the mark's text, size and orientation to the
  // diagram's text-mark dialog, so that it can be placed again as it was.
  bool HitTest(const TPoint &P, TEditEvent &OnEdit) override;

private:
  AnsiString FText;
  int FSize = 9;
  int FOrientation = 0;
  double FX = 0, FY = 0;
  TPoint FExtent;
};

// A vertical line at X (in axis coordinates) over the whole Y range.
class TVertMark : public TEvaluation {
  RIZU_CLASS(TVertMark)
public:
  // X is the X scale's value at Point.X; its text in the channel's own
  // format goes to the clipboard.
  TVertMark(TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit, const TPoint &Point);
  TVertMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double X() const { return FX; }
  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

private:
  double FX = 0;
};

// A horizontal line at Y (in axis coordinates) over the whole X range.
class THorzMark : public TEvaluation {
  RIZU_CLASS(THorzMark)
public:
  THorzMark(TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit, const TPoint &Point);
  THorzMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double Y() const { return FY; }
  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

private:
  double FY = 0;
};

// A straight line from a reference point to a second point, both data
// points; it reports nothing and has no action after a double click.
class TDistMark : public TEvaluation {
  RIZU_CLASS(TDistMark)
public:
  TDistMark(TEvaluationHost *Diagram, TCurve *Curve, const TPoint &ReferencePoint, const TPoint &SecondPoint);
  TDistMark(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double X1() const { return FX1; }
  double Y1() const { return FY1; }
  double X2() const { return FX2; }
  double Y2() const { return FY2; }
  void UpdatePoints() override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

private:
  double FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
};

// Makes the four marks loadable (type codes 0 to 3).
void RegisterMarkKinds();
