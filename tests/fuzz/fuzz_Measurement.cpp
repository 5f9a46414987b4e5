// Feeds arbitrary bytes to the measurement file reader, into an empty
// document (the file replaces it) and into one with a measured series (the
// file is appended; the first byte chooses). Besides crashes, hangs and
// huge allocations it checks that a file that fails leaves the document as
// it was, and that what the writer makes of a file that read well reads
// back to the same text.
#include "MeasurementFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

AnsiString Write(TXRayDocument &doc, const TMeasurementExtras &extras) {
  TTextFile f;
  WriteMeasurement(f, doc, extras);
  return f.Text();
}

// A window with a short scan on a 0.1° grid from 4°.
void Measure(TXRayDocument &doc) {
  doc.BeginSeries();
  for (int r = 0; r < 5; ++r) {
    TXRayStatus s;
    s.Flags = xsScan | xsCoupled;
    s.U = 35;
    s.I = 1;
    s.Beta = 4 + 0.1 * r;
    s.BetaMin = 4;
    s.BetaMax = 5;
    s.DeltaBeta = 0.1;
    s.GateTime = 1;
    s.Counts = 100 + r;
    doc.AddPoint(s);
  }
  doc.EndSeries();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const bool append = (data[0] & 1) != 0;
  TXRayDocument doc;
  if (append) Measure(doc);
  TMeasurementExtras extras;
  extras.StatusLine = "before";
  const AnsiString before = Write(doc, extras);
  const bool modified = doc.IsModified();

  TTextFile in(AnsiString(reinterpret_cast<const char *>(data + 1), size - 1));
  try {
    ReadMeasurement(in, doc, extras);
  } catch (const EMeasurementFileError &) {
    Check(Write(doc, extras) == before);
    Check(doc.IsModified() == modified);
    return 0;
  }

  // What was read, written and read again into an empty document, gives
  // the same text.
  const AnsiString once = Write(doc, extras);
  TXRayDocument again;
  TMeasurementExtras againExtras;
  TTextFile in2(once);
  ReadMeasurement(in2, again, againExtras);
  Check(Write(again, againExtras) == once);
  return 0;
}
