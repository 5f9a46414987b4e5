#include "MeasurementFile.h"

#include "AtomicFile.h"
#include "BraggParams.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

namespace {

const char kSignature[] = "XR01";

[[noreturn]] void Fail(const AnsiString &why) { throw EMeasurementFileError(why); }

// The fields of a line, split at blanks and TABs.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > s) out.push_back(line.substr(s, i - s));
  }
  return out;
}

// A decimal integer that fills its field.
bool ParseInt(std::string_view s, int64_t &v) {
  if (s.empty()) return false;
  const char *b = s.data(), *e = b + s.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e;
}

// True when at least n lines (the last one may lack its line end) stand
// from the position on.
bool HasLines(const TTextFile &F, int n) {
  const AnsiString &t = F.Text();
  size_t p = F.Position();
  for (int i = 0; i < n; ++i) {
    if (p >= t.size()) return false;
    while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
    if (p < t.size() && t[p] == '\r') {
      ++p;
      if (p < t.size() && t[p] == '\n') ++p;
    } else if (p < t.size()) {
      ++p;
    }
  }
  return true;
}

// The number of lines from the position on, at most (a bound for what a
// table can fill, whichever line ends the file uses).
int64_t LinesLeft(const TTextFile &F) {
  const AnsiString &t = F.Text();
  auto from = t.begin() + static_cast<std::ptrdiff_t>(F.Position());
  return std::max(std::count(from, t.end(), '\n'), std::count(from, t.end(), '\r')) + 1;
}

std::string_view NextLine(TTextFile &F, const char *what) {
  if (F.Eof()) Fail(AnsiString("The file ends before ") + what + ".");
  return F.ReadLineView();
}


// A channel text record. Its four lines must be there and its range, tick
// step and row step must be finite numbers: the record reader would take
// defaults for them, and a window would then show a range the file never
// held.
void ReadRecord(TTextFile &F, TChannel *ch, const char *what) {
  if (!HasLines(F, 4)) Fail(AnsiString("The file ends inside the ") + what + ".");
  const size_t start = F.Position();
  F.SkipLine();
  F.SkipLine();
  F.SkipLine();
  std::vector<std::string_view> numbers = Fields(F.ReadLineView());
  if (numbers.size() < 7) Fail(AnsiString("The ") + what + " lacks numbers.");
  for (size_t i = 0; i < 4; ++i) {
    double x;
    if (!TryStrToFloatDot(numbers[i], x) || !std::isfinite(x))
      Fail(AnsiString("The ") + what + " holds a bad range or step.");
  }
  F.SetPosition(start);
  ch->ReadFromFile(F);
  if (!std::isfinite(ch->Min()) || !std::isfinite(ch->Max()) || !std::isfinite(ch->dt()))
    Fail(AnsiString("The ") + what + " holds a bad range or step.");
}

// The header "channels rows" of a value table, without consuming it.
void PeekTableHeader(TTextFile &F, const char *what, int64_t &n, int64_t &m) {
  const size_t start = F.Position();
  std::vector<std::string_view> header = Fields(NextLine(F, what));
  F.SetPosition(start);
  if (header.size() < 2 || !ParseInt(header[0], n) || !ParseInt(header[1], m) || n < 0 || m < 0)
    Fail(AnsiString("The header of the ") + what + " is not \"channels rows\".");
}

void ReadSmallTable(TTextFile &F, TChannels *list, const char *what) {
  int64_t n, m;
  PeekTableHeader(F, what, n, m);
  list->LoadValues(F, 0, 1, 0, false);
}

// Everything a failed read may have changed in the document, to be put
// back: the fixed channels whole, the series that were there before with
// their values and ranges, the lengths of the series lists, the modified
// marks. The values are copied once per read; a read into an empty window
// copies next to nothing.
class TDocumentSnapshot {
public:
  explicit TDocumentSnapshot(TXRayDocument &doc) : FDoc(doc) {
    for (int i = 0; i < doc.Channels()->Count(); ++i) SaveFixed(doc.Channels()->Items(i));
    SaveFixed(doc.DummyChannel);
    FRateCount = doc.Rates()->Count();
    FTransCount = doc.Transmissions()->Count();
    for (TChannels *list : {doc.Rates(), doc.Transmissions()})
      for (int i = 0; i < list->Count(); ++i)
        if (TChannel *ch = list->Items(i)) {
          TSeries s;
          s.Channel = ch;
          s.Min = ch->Min();
          s.Max = ch->Max();
          s.Modified = ch->Modified();
          SaveValues(ch, s.Values);
          FSeries.push_back(std::move(s));
        }
  }

  void Restore() {
    const bool sync = FDoc.RangeSync();
    FDoc.SetRangeSync(false);
    try {
      for (TChannels *list : {FDoc.Rates(), FDoc.Transmissions()}) {
        const int keep = list == FDoc.Rates() ? FRateCount : FTransCount;
        while (list->Count() > keep) list->SetItems(list->Count() - 1, nullptr);
      }
      for (TSeries &s : FSeries) {
        RestoreValues(s.Channel, s.Values);
        s.Channel->SetMin(s.Min);
        s.Channel->SetMax(s.Max);
        s.Channel->SetModified(s.Modified);
      }
      for (TFixed &f : FFixed) {
        TChannel *ch = f.Channel;
        ch->Clear();  // the unit may change: no values to convert
        ch->SetAutoUnitFactor(false);
        ch->Assign(f.Properties.get());
        ch->Setdt(f.dt);
        ch->SetAutoUnitFactor(f.AutoUnitFactor);
        ch->SetConstValue(f.ConstValue);
        ch->SetRounded(f.Rounded);
        RestoreValues(ch, f.Values);
        ch->SetModified(f.Modified);
      }
    } catch (...) {
      FDoc.SetRangeSync(sync);
      throw;
    }
    FDoc.SetRangeSync(sync);
  }

  // The modified marks alone (the end of an update bracket sets them).
  void RestoreModified() {
    for (TSeries &s : FSeries) s.Channel->SetModified(s.Modified);
    for (TFixed &f : FFixed) f.Channel->SetModified(f.Modified);
  }

private:
  struct TFixed {
    TChannel *Channel;
    std::unique_ptr<TChannel> Properties;
    double dt;
    bool AutoUnitFactor, ConstValue, Rounded, Modified;
    std::vector<TValueEntry> Values;
  };
  struct TSeries {
    TChannel *Channel;
    double Min, Max;
    bool Modified;
    std::vector<TValueEntry> Values;
  };

  static void SaveValues(const TChannel *ch, std::vector<TValueEntry> &values) {
    values.resize(static_cast<size_t>(ch->Count()));
    for (int i = 0; i < ch->Count(); ++i) values[static_cast<size_t>(i)].Valid = ch->TryValue(i, values[static_cast<size_t>(i)].Value);
  }
  static void RestoreValues(TChannel *ch, const std::vector<TValueEntry> &values) {
    const double dt = ch->dt();  // clearing the values clears the step too
    ch->Clear();
    ch->Setdt(dt);
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i].Valid) ch->SetValues(static_cast<int>(i), values[i].Value);
    // The table keeps its length even where it ends in empty slots.
    if (!values.empty() && !values.back().Valid) {
      const int last = static_cast<int>(values.size() - 1);
      ch->SetValues(last, 0);
      ch->SetValid(last, false);
    }
  }
  void SaveFixed(TChannel *ch) {
    TFixed f;
    f.Channel = ch;
    f.Properties = std::make_unique<TChannel>(nullptr);
    f.Properties->Assign(ch);
    f.dt = ch->dt();
    f.AutoUnitFactor = ch->AutoUnitFactor();
    f.ConstValue = ch->ConstValue();
    f.Rounded = ch->Rounded();
    f.Modified = ch->Modified();
    SaveValues(ch, f.Values);
    FFixed.push_back(std::move(f));
  }

  TXRayDocument &FDoc;
  std::vector<TFixed> FFixed;
  std::vector<TSeries> FSeries;
  int FRateCount = 0, FTransCount = 0;
};

// What a replacing read takes for the window, handed over only when the
// whole file has read well.
struct TPending {
  TZoomRect Zoom[4];
  int TabIndex = 0;
  int DisplayFlags = 0;
  AnsiString StatusLine;
};

// The series parameters line of each new series: its dt (the tube voltage),
// and when that is above 0 the apparatus parameters. The decimals follow
// the gate time.
void ReadSeriesParameters(TTextFile &F, TChannel *ch) {
  if (F.Eof()) Fail("The file ends before the series parameters.");
  std::string_view first = F.ReadFieldView();
  double u;
  if (first.empty() || !TryStrToFloatDot(first, u) || !(u > 0)) {
    F.SkipLine();
    return;
  }
  ch->Setdt(u);
  auto *params = TBraggParams::CreateFromFile(F);
  ch->SetData(params);
  const double g = params->GateTime;
  ch->SetDec(g < 3 ? 0 : g < 30 ? 1 : g < 300 ? 2 : 3);
}

// The transmission of every rate series after the first that has none yet:
// its rate against the first series, in percent, where that is valid and
// not 0. The new series share one range while they are filled.
void RebuildTransmissions(TXRayDocument &doc) {
  TChannels *rates = doc.Rates(), *trans = doc.Transmissions();
  if (rates->Count() < 2) return;
  TChannel *r0 = rates->Items(0);
  for (int j = trans->Count() + 1; j < rates->Count(); ++j) {
    TChannel *rj = rates->Items(j);
    TChannel *t = doc.MakeSeries(doc.TransTemplateChannel, "T_", j, false);
    trans->Add(t);
    const int n = std::min(r0->Count(), rj->Count());
    for (int row = 0; row < n; ++row) {
      double a, b;
      if (!r0->TryValue(row, a) || a == 0 || !rj->TryValue(row, b)) continue;
      const double v = b * 100 / a;
      if (!std::isfinite(v)) continue;
      t->SetValues(row, v);
    }
    // The range test reports the series' range to the others when its
    // values leave the common range. Once after the filling gives the same
    // common range as once after every value: the values only widen it.
    t->SetAutoRange(false);
    t->OnOutOfRange.Clear();
  }
}

// The body of a read, inside the document's update bracket. Fills pending
// and gives True when the file's series were appended.
bool ReadBody(TTextFile &F, TXRayDocument &doc, TMeasurementExtras &extras, TPending &pending) {
  if (F.Eof() || F.ReadLineView() != kSignature) Fail("Invalid File Format.");

  TChannels *rates = doc.Rates();
  const int e = rates->Count();
  TChannel *theta = doc.ThetaChannel, *templ = doc.RateTemplateChannel;
  int64_t k = 1, c = 0;

  if (e == 0) {
    // Angle rows without a series are left-overs: the file's grid replaces them.
    theta->Clear();
    doc.LambdaChannel->Clear();
    doc.EnergyChannel->Clear();
    ReadRecord(F, theta, "angle record");
    const double step = theta->dt() == 0 ? 0.1 : theta->dt();
    if (!doc.AdjustThetaChannel(step, theta->Max(), theta->Min()))
      Fail("The angle grid of the file is too fine or too wide.");
    ReadRecord(F, doc.LambdaChannel, "wavelength record");
    ReadRecord(F, doc.EnergyChannel, "energy record");
    ReadRecord(F, templ, "rate record");
  } else {
    TChannel *dummy = doc.DummyChannel;
    ReadRecord(F, dummy, "angle record");
    const double step = dummy->dt() == 0 ? 0.1 : dummy->dt();
    const double first = dummy->Min();
    if (!doc.AdjustThetaChannel(step, dummy->Max(), first))
      Fail("The angle grid of the file does not fit the window's.");
    const double s = theta->dt();
    const int64_t a = Round(step * 100), b = Round(s * 100);
    if (a < 1 || b < 1) Fail("The angle step of the file is too fine.");
    if (a != b) k = a / TXRayDocument::Gcd(static_cast<int>(a), static_cast<int>(b));
    const double v0 = theta->Values(0);
    if (v0 < first) c = Round((first - v0) / s);
    ReadRecord(F, dummy, "wavelength record");
    ReadRecord(F, dummy, "energy record");
    ReadRecord(F, dummy, "rate record");
    // The file's rate range in the scale of the window's.
    double lo = dummy->Min(), hi = dummy->Max();
    if (dummy->LogScale() && !templ->LogScale()) {
      lo = std::pow(10.0, lo);
      hi = std::pow(10.0, hi);
    } else if (!dummy->LogScale() && templ->LogScale()) {
      lo = lo <= 0.1 ? -1 : std::log10(lo);
      hi = hi > 10 ? std::log10(hi) : 1;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) Fail("The rate range of the file is out of bounds.");
    if (lo < templ->Min()) templ->SetMin(lo);
    if (hi > templ->Max()) templ->SetMax(hi);
  }

  // The rate table: its counts are bounded by what the window holds and by
  // the lines the file has left.
  int64_t n, m;
  PeekTableHeader(F, "rate table", n, m);
  if (e + n > TChannels::MaxTableChannels) Fail("The file holds more rate series than a window takes.");
  // Only a header that claims more rows than the grid holds needs the
  // lines counted: the table fills no more rows than the file has lines.
  if (m > 0 && c + k * (m - 1) >= TXRayDocument::MaxRows) {
    const int64_t rows = std::min(m, LinesLeft(F) - 1);
    if (rows > 0 && c + k * (rows - 1) >= TXRayDocument::MaxRows)
      Fail("The rate table of the file does not fit the angle grid.");
  }
  rates->LoadValues(F, e, static_cast<int>(k), static_cast<int>(c), true);

  for (int i = e; i < rates->Count(); ++i) {
    TChannel *ch = rates->Items(i);
    ch->AssignProperties(templ);
    ch->SetSymbol("R_" + IntToStr(i));
    ReadSeriesParameters(F, ch);
  }
  doc.RateOutOfRange(&doc, templ->Min(), templ->Max());
  RebuildTransmissions(doc);

  // The angle of every row a series reaches.
  {
    const int len = rates->MaxCount();
    const double v0 = theta->Values(0), s = theta->dt();
    for (int r = 1; r < len; ++r) theta->SetValues(r, v0 + r * s);
  }

  if (e > 0) return true;  // the window keeps its own settings

  if (extras.Crystal.Read) {
    if (F.Eof()) Fail("The file ends before the crystal line.");
    extras.Crystal.Read(F);
  } else {
    NextLine(F, "the crystal line");
  }
  ReadSmallTable(F, doc.Planck(), "Planck table");
  ReadSmallTable(F, doc.Moseley(), "Moseley table");
  for (TZoomRect &z : pending.Zoom) {
    // One line each: a short line never takes numbers from the next.
    TTextFile line{AnsiString(NextLine(F, "the zoom lines"))};
    try {
      ReadZoomRect(line, z);
    } catch (const EInOutError &) {
      Fail("A zoom line holds no four numbers.");
    }
    if (!std::isfinite(z.XMin) || !std::isfinite(z.XMax) || !std::isfinite(z.YMin) || !std::isfinite(z.YMax))
      Fail("A zoom line holds a bad number.");
  }
  {
    std::vector<std::string_view> f = Fields(NextLine(F, "the tab index"));
    int64_t tab;
    if (f.size() != 1 || !ParseInt(f[0], tab) || tab < 0 || tab > 3) Fail("The tab index is not 0 to 3.");
    pending.TabIndex = static_cast<int>(tab);
  }
  {
    std::string_view line = NextLine(F, "the display flags");
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    int64_t flags;
    if (!ParseInt(line.substr(s, i - s), flags) || flags < INT32_MIN || flags > INT32_MAX)
      Fail("The display flags are missing.");
    pending.DisplayFlags = static_cast<int>(flags);
    while (i < line.size() && line[i] == ' ') ++i;
    pending.StatusLine = AnsiString(line.substr(i));
  }
  if (extras.Evaluations.Read) extras.Evaluations.Read(F);
  return false;
}

// The parts outside the document become the window's.
void Commit(TXRayDocument &doc, TMeasurementExtras &extras, const TPending &pending, bool appended) {
  if (!appended) {
    if (extras.Crystal.Apply) extras.Crystal.Apply();
    std::copy(std::begin(pending.Zoom), std::end(pending.Zoom), std::begin(extras.Zoom));
    extras.TabIndex = pending.TabIndex;
    extras.DisplayFlags = pending.DisplayFlags;
    extras.StatusLine = pending.StatusLine;
  }
  if (extras.ConvertRow)
    for (int r = 0, len = doc.Rates()->MaxCount(); r < len; ++r) extras.ConvertRow(r);
  if (!appended && extras.Evaluations.Apply) extras.Evaluations.Apply();
}

// Any failure of a read or a write as the file's failure.
template <typename Body>
void AsFileError(Body &&body) {
  try {
    body();
  } catch (const EMeasurementFileError &) {
    throw;
  } catch (const Exception &e) {
    throw EMeasurementFileError(e.Message());
  } catch (const std::exception &e) {
    throw EMeasurementFileError(e.what());
  }
}

}  // namespace

TMeasurementLoad ReadMeasurement(TTextFile &F, TXRayDocument &doc, TMeasurementExtras &extras) {
  const size_t start = F.Position();
  const int rateCount = doc.Rates()->Count();
  TDocumentSnapshot snapshot(doc);
  TPending pending;
  bool appended = false;
  doc.BeginUpdateChannels();
  try {
    AsFileError([&] {
      appended = ReadBody(F, doc, extras, pending);
      Commit(doc, extras, pending, appended);
    });
  } catch (...) {
    try {
      snapshot.Restore();
    } catch (...) {
      // Restoring writes back what was read before: it takes no more than
      // the document held then. Should it fail all the same, the reader's
      // failure is the one to report.
    }
    doc.EndUpdateChannels(chgFormat);
    snapshot.RestoreModified();
    F.SetPosition(start);
    throw;
  }
  doc.EndUpdateChannels(chgFormat);
  // Set after the end of the bracket, which marks what it reports. A file
  // appended without a series adds nothing: the marks stay as they were.
  if (!appended)
    doc.SetModified(false);
  else if (doc.Rates()->Count() > rateCount)
    doc.SetModified(true);
  else
    snapshot.RestoreModified();
  return appended ? TMeasurementLoad::Appended : TMeasurementLoad::Replaced;
}

TMeasurementLoad LoadMeasurement(const AnsiString &fileName, TXRayDocument &doc, TMeasurementExtras &extras) {
  TTextFile f;
  AsFileError([&] { f = TTextFile::LoadFromFile(fileName); });
  return ReadMeasurement(f, doc, extras);
}

void WriteMeasurement(TTextFile &F, TXRayDocument &doc, const TMeasurementExtras &extras) {
  F.WriteLine(kSignature);
  {
    // With rows, the record's minimum is the angle of row 0 (its dt is the
    // row step); the display minimum comes back afterwards, and so do the
    // tick step and decimals a new minimum may change and the channel's
    // modified mark.
    TChannel *theta = doc.ThetaChannel;
    double v0;
    if (theta->TryValue(0, v0) && v0 != theta->Min()) {
      const double min = theta->Min(), scale = theta->Scale();
      const int dec = theta->Dec();
      const bool modified = theta->Modified();
      auto restore = [&] {
        theta->SetMin(min);
        theta->SetScale(scale);
        theta->SetDec(dec);
        theta->EndUpdate(chgNone);
        theta->SetModified(modified);
      };
      theta->BeginUpdate();
      try {
        theta->SetMin(v0);
        theta->WriteToFile(F);
      } catch (...) {
        restore();
        throw;
      }
      restore();
    } else {
      theta->WriteToFile(F);
    }
  }
  doc.LambdaChannel->WriteToFile(F);
  doc.EnergyChannel->WriteToFile(F);
  doc.RateTemplateChannel->WriteToFile(F);
  TChannels *rates = doc.Rates();
  rates->SaveValues(F, 0, rates->Count());
  for (int i = 0; i < rates->Count(); ++i) {
    TChannel *ch = rates->Items(i);
    AnsiString s;
    AppendFloatDot(s, ch->dt());
    s += ' ';
    F.Write(s);
    if (auto *params = dynamic_cast<TBraggParams *>(ch->Data()))
      params->WriteToFile(F);
    else
      F.WriteLine();
  }
  if (extras.Crystal.Write)
    extras.Crystal.Write(F);
  else
    F.WriteLine();
  doc.Planck()->SaveValues(F, 0, 2);
  doc.Moseley()->SaveValues(F, 0, 2);
  for (const TZoomRect &z : extras.Zoom) {
    WriteZoomRect(F, z);
    F.WriteLine();
  }
  F.WriteLine(IntToStr(extras.TabIndex));
  // The status line is one line of the file whatever it holds.
  AnsiString status = extras.StatusLine;
  std::replace_if(status.begin(), status.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
  F.WriteLine(IntToStr(extras.DisplayFlags) + " " + status);
  if (extras.Evaluations.Write) extras.Evaluations.Write(F);
}

void SaveMeasurement(const AnsiString &fileName, TXRayDocument &doc, const TMeasurementExtras &extras) {
  AsFileError([&] {
    TTextFile f;
    WriteMeasurement(f, doc, extras);
    const std::string path = Cp1252ToUtf8(fileName);
    // A file written again keeps its permissions; a new one is readable by
    // everybody, as files of a user's work are.
    mode_t mode = 0644;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    if (!WriteFileAtomic(path, f.Text(), mode)) Fail("Cannot write file \"" + fileName + "\"");
    // Saves that a crash broke off left their temporary files behind.
    const size_t slash = path.rfind('/');
    RemoveDeadWritersTempFiles(slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash));
  });
}

AnsiString CaptionWithFileName(const AnsiString &caption, const AnsiString &fileName) {
  AnsiString s = caption.substr(0, caption.find(" - "));
  if (fileName.empty()) return s;
  const size_t folder = fileName.find_last_of("/\\:");
  AnsiString name = folder == AnsiString::npos ? fileName : fileName.substr(folder + 1);
  const size_t dot = name.rfind('.');
  if (dot != AnsiString::npos) name.erase(dot);
  return s + " - " + name;
}
