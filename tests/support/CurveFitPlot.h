// A plot for fitted curves without a display: channels 0 (X) and 1 (Y) on
// the scales of a fake diagram, one curve over them, and the fits of
// evaluation lines loaded onto it.
#pragma once

#include "CurveFits.h"
#include "FakeEvaluationHost.h"

struct TCurveFitPlot {
  TFakeEvaluationHost host;
  TChannels channels{true};
  TChannel *x, *y;
  TCurve *curve;
  TEvaluations loaded{&host};
  explicit TCurveFitPlot(double x0 = 0, double x1 = 10, double y0 = 0, double y1 = 10) {
    channels.Add(x = new TChannel(nullptr));
    channels.Add(y = new TChannel(nullptr));
    host.xScale = x;
    host.yScale = y;
    host.curves.Add(curve = new TCurve(&host, x, y));
    Range(x0, x1, y0, y1);
  }
  void Range(double x0, double x1, double y0, double y1) {
    x->SetMin(x0);
    x->SetMax(x1);
    y->SetMin(y0);
    y->SetMax(y1);
    host.MapCurve(curve);
  }
  // The fit of one evaluation line (without the count line), kept with
  // the plot; nil when the line is skipped.
  TCurveFit *Load(const AnsiString &Line) {
    const int before = loaded.Count();
    TTextFile in("1\r\n" + Line + "\r\n");
    loaded.LoadFromFile(in, &channels);
    if (loaded.Count() == before) return nullptr;
    return dynamic_cast<TCurveFit *>(loaded.Items(before));
  }
  TPoint Pixel(double X, double Y) const {
    TPoint p;
    curve->ValueToPoint(X, Y, p);
    return p;
  }
};
