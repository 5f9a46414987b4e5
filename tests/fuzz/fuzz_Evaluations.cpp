// Feeds arbitrary bytes to the evaluation-block reader of a diagram with two
// curves over three channels. Besides crashes and hangs it checks that the
// block the list writes of whatever it read reads back to the same text, and
// that every loaded evaluation can compute its pixel points and be hit-tested.
#include "Evaluations.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Host : TEvaluationHost, TCurveHost {
  TCurves curves;
  TChannel *xScale = nullptr, *yScale = nullptr;
  AnsiString status;

  TScaleMap Map(const TChannel *c, bool vertical) const {
    TScaleMap m;
    if (c) m.Fit(400, c->Min(), c->Max(), 0, 1, vertical, false);
    return m;
  }
  TCurves *Curves() const override { return const_cast<TCurves *>(&curves); }
  TChannel *XScaleChannel() const override { return xScale; }
  TChannel *YScaleChannel() const override { return yScale; }
  int XScaleValueToPixel(double V) const override { return Map(xScale, false).Pixel(V); }
  int YScaleValueToPixel(double V) const override { return Map(yScale, true).Pixel(V); }
  double GetZoomWidth() const override { return 1; }
  double GetZoomHeight() const override { return 1; }
  void SetCoordinates(bool) override {}
  AnsiString StatusLine() const override { return status; }
  void SetStatusLine(const AnsiString &S) override { status = S; }
  void SetClipboardText(const AnsiString &) override {}
  void Invalidate() override {}
  void SetModified(bool) override {}
  void StartTextMark() override {}
  void StartVertMark() override {}
  void StartHorzMark() override {}
  int ScrollX() const override { return 0; }
  int ScrollY() const override { return 0; }
  TChannel *PolarChannel() const override { return nullptr; }
  bool PolarMathDirection() const override { return true; }
  int LineWidth() const override { return 1; }
  TCurveStyle Style() const override { return cstLines; }
  bool AutoBarWidth() const override { return false; }
  double DefaultBarWidth() const override { return 1; }
};

struct Bench {
  Host host;
  TChannels channels{true};
  TEvaluations list{&host};
  Bench(bool logY) {
    TChannel *x, *y, *z;
    channels.Add(x = new TChannel(nullptr));
    channels.Add(y = new TChannel(nullptr));
    channels.Add(z = new TChannel(nullptr));
    y->SetLogScale(logY);
    host.xScale = x;
    host.yScale = y;
    host.curves.Add(new TCurve(&host, x, y));
    host.curves.Add(new TCurve(&host, x, z));
    for (int i = 0; i < host.curves.Count(); ++i) {
      TCurve *c = host.curves.Items(i);
      TScaleMap mx = host.Map(c->XAxis(), false), my = host.Map(c->YAxis(), true);
      c->SetTransforms(mx.Offset, mx.Factor, my.Offset, my.Factor);
    }
  }
  AnsiString Block() const {
    TTextFile w;
    list.SaveToFile(w, &channels);
    return w.Text();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  AnsiString text(reinterpret_cast<const char *>(data + 1), size - 1);
  Bench first((data[0] & 1) != 0);
  TTextFile in(text);
  try {
    first.list.LoadFromFile(in, &first.channels);
  } catch (const Exception &) {
    return 0;  // an unreadable count line
  }
  for (int i = 0; i < first.list.Count(); ++i) {
    TEditEvent onEdit;
    first.list.Items(i)->HitTest(TPoint{200, 200}, onEdit);
  }
  AnsiString written = first.Block();
  Bench second((data[0] & 1) != 0);
  TTextFile back(written);
  second.list.LoadFromFile(back, &second.channels);
  Check(second.list.Count() == first.list.Count());
  Check(second.Block() == written);
  return 0;
}
