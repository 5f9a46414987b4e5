// A diagram as far as curves and evaluations need one, without a display: a
// 400 x 400 plot, X from the left, Y upwards, both scales mapping their
// channel's range; what the evaluations report to it is kept for the test.
#pragma once

#include "Evaluations.h"

#include <cmath>

struct TFakeEvaluationHost : TEvaluationHost, TCurveHost {
  TCurves curves;
  TChannel *xScale = nullptr, *yScale = nullptr;
  double zoomWidth = 1, zoomHeight = 1;
  double zoomXMin = 0, zoomXMax = 1;  // the zoom window's X ends
  int clientWidth = 400;
  bool coordinates = true;
  AnsiString status = "old status", clipboard = "old clipboard";
  bool modified = false;
  int invalidated = 0, vertMarks = 0;
  AnsiString prefill;  // what a text mark offered to the dialog
  TChannel *polar = nullptr;

  TScaleMap Map(const TChannel *c, bool vertical) const {
    TScaleMap m;
    if (c) m.Fit(400, c->Min(), c->Max(), 0, 1, vertical, false);
    return m;
  }
  // Gives a curve the mapping of the host's scales (axis coordinates to
  // pixels).
  void MapCurve(TCurve *c) const {
    TScaleMap mx = Map(c->XAxis(), false), my = Map(c->YAxis(), true);
    c->SetTransforms(mx.Offset, mx.Factor, my.Offset, my.Factor);
  }

  // TEvaluationHost
  TCurves *Curves() const override { return const_cast<TCurves *>(&curves); }
  TChannel *XScaleChannel() const override { return xScale; }
  TChannel *YScaleChannel() const override { return yScale; }
  int XScaleValueToPixel(double V) const override { return Map(xScale, false).Pixel(V); }
  int YScaleValueToPixel(double V) const override { return Map(yScale, true).Pixel(V); }
  double XScalePixelToValue(int P) const override { return Map(xScale, false).Value(P); }
  double YScalePixelToValue(int P) const override { return Map(yScale, true).Value(P); }
  void ValueToPixel(double X, double Y, TPoint &P) const override {
    if (!xScale || !yScale) throw Exception("Scales not valid");
    if (xScale->LogScale()) X = LogValue(X);
    if (yScale->LogScale()) Y = LogValue(Y);
    P = TPoint(XScaleValueToPixel(X), YScaleValueToPixel(Y));
  }
  bool PixelToValue(const TPoint &P, double &X, double &Y) const override {
    X = Y = 0;
    if (!xScale || !yScale) return false;
    X = XScalePixelToValue(P.X);
    Y = YScalePixelToValue(P.Y);
    if (xScale->LogScale()) X = std::pow(10.0, X);
    if (yScale->LogScale()) Y = std::pow(10.0, Y);
    return true;
  }
  double GetZoomWidth() const override { return zoomWidth; }
  void GetZoomX(double &XMin, double &XMax) const override {
    XMin = zoomXMin;
    XMax = zoomXMax;
  }
  int ClientPixelWidth() const override { return clientWidth; }
  double GetZoomHeight() const override { return zoomHeight; }
  void SetCoordinates(bool B) override { coordinates = B; }
  AnsiString StatusLine() const override { return status; }
  void SetStatusLine(const AnsiString &S) override { status = S; }
  void SetClipboardText(const AnsiString &S) override { clipboard = S; }
  void Invalidate() override { ++invalidated; }
  void SetModified(bool B) override { modified = B; }
  void StartTextMark() override {}
  void StartVertMark() override { ++vertMarks; }
  void StartHorzMark() override {}
  void PrefillTextMark(const AnsiString &Text, int Size, int Orientation) override {
    prefill = Text + "|" + IntToStr(Size) + "|" + IntToStr(Orientation);
  }
  // TCurveHost
  int ScrollX() const override { return 0; }
  int ScrollY() const override { return 0; }
  TChannel *PolarChannel() const override { return polar; }
  bool PolarMathDirection() const override { return true; }
  int LineWidth() const override { return 1; }
  TCurveStyle Style() const override { return cstLines; }
  bool AutoBarWidth() const override { return false; }
  double DefaultBarWidth() const override { return 1; }
};
