// Feeds arbitrary bytes to the channel record reader, the value-table reader,
// the zoom-line reader and the file's number tokens. Besides crashes and hangs it checks that what
// the writers make of whatever was read reads back to the same text.
#include "ChannelLists.h"
#include "ZoomRect.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Records(const AnsiString &text) {
  TTextFile f(text);
  for (int n = 0; n < 64 && !f.Eof(); ++n) {
    TChannel ch(nullptr);
    ch.ReadFromFile(f);
    TTextFile w1;
    ch.WriteToFile(w1);
    TChannel again(nullptr);
    TTextFile in(w1.Text());
    again.ReadFromFile(in);
    Check(in.Eof());
    TTextFile w2;
    again.WriteToFile(w2);
    Check(w1.Text() == w2.Text());
  }
}

void Table(const AnsiString &text, uint8_t mode) {
  int first = mode & 1;
  bool create = (mode & 2) != 0;
  int step = (mode >> 2) & 3;        // 0..3, 0 counts as 1
  int startRow = ((mode >> 4) & 7) - 1;  // -1..6
  TChannels list(true);
  list.Add(new TChannel(nullptr));
  auto *constant = new TChannel(nullptr);
  constant->SetConstValue(true);
  constant->SetValue(2.5);
  list.Add(constant);
  TTextFile f(text);
  list.LoadValues(f, first, step, startRow, create);

  TTextFile w1;
  list.SaveValues(w1, 0, list.Count());
  TChannels back(true);
  TTextFile in(w1.Text());
  back.LoadValues(in, 0, 1, 0, true);
  Check(in.Eof());
  if (list.Count() <= 1024 || list.MaxCount() > 0) {
    TTextFile w2;
    back.SaveValues(w2, 0, back.Count());
    Check(w1.Text() == w2.Text());
  }
}

// A zoom line that reads writes back to a text that reads the same.
void ZoomLine(const AnsiString &text) {
  TTextFile f(text);
  TZoomRect r;
  try {
    ReadZoomRect(f, r);
  } catch (const Exception &) {
    return;
  }
  TTextFile w1;
  WriteZoomRect(w1, r);
  TTextFile in(w1.Text());
  TZoomRect again;
  ReadZoomRect(in, again);
  TTextFile w2;
  WriteZoomRect(w2, again);
  Check(w1.Text() == w2.Text());
}

void Tokens(const AnsiString &text) {
  ZoomLine(text);
  TTextFile f(text);
  while (!f.Eof()) {
    try {
      double x = ReadFloatToken(f.ReadChar(), f);
      Check(StrToFloatDot(FloatToStrDot(x)) == StrToFloatDot(FloatToStrDot(StrToFloatDot(FloatToStrDot(x)))));
    } catch (const EConvertError &) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  AnsiString text(reinterpret_cast<const char *>(data + 1), size - 1);
  switch (data[0] % 3) {
  case 0: Records(text); break;
  case 1: Table(text, static_cast<uint8_t>(data[0] / 3)); break;
  default: Tokens(text); break;
  }
  return 0;
}
