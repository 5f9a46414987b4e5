// Feeds arbitrary bytes to the evaluation-block reader of a diagram with two
// curves over three channels. Besides crashes and hangs it checks that the
// block the list writes of whatever it read reads back to the same text, and
// that every loaded evaluation can compute its pixel points and be hit-tested.
#include "Evaluations.h"
#include "FakeEvaluationHost.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

using Host = TFakeEvaluationHost;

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
    for (int i = 0; i < host.curves.Count(); ++i) host.MapCurve(host.curves.Items(i));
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
