// The measurement file: the writer's text read back byte for byte, a file
// written by hand from the record layout, appending onto a window's grid,
// the rate range in the other scale, the malformed files that must change
// nothing, the atomic save and the caption.
#include "BraggParams.h"
#include "MeasurementFile.h"
#include "ScanPoint.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The window's parts as the main window keeps them: a crystal line
// "2d anode all-orders" (an anode outside 0..6 is refused) and evaluation
// lines up to the end of the file, each read into something pending first.
struct TWindowParts {
  double TwoD = 0;
  int Anode = 0, AllOrders = 0;
  std::vector<std::string> EvalLines;
  int CrystalReads = 0, EvaluationReads = 0;
  std::vector<int> Converted;

  double PendingTwoD = 0;
  int PendingAnode = 0, PendingAllOrders = 0;
  std::vector<std::string> PendingEval;

  TMeasurementExtras Extras;

  explicit TWindowParts(TXRayDocument *doc = nullptr) {
    Extras.Crystal.Write = [this](TTextFile &F) {
      F.WriteLine(FloatToStrDot(TwoD) + " " + IntToStr(Anode) + " " + IntToStr(AllOrders));
    };
    Extras.Crystal.Read = [this](TTextFile &F) {
      ++CrystalReads;
      std::istringstream in(F.ReadLine());
      double d;
      int a, o;
      if (!(in >> d >> a >> o)) throw EInOutError("bad crystal line");
      if (a < 0 || a > 6) throw ERangeError("Range check error");
      PendingTwoD = d;
      PendingAnode = a;
      PendingAllOrders = o;
    };
    Extras.Crystal.Apply = [this, doc] {
      TwoD = PendingTwoD;
      Anode = PendingAnode;
      AllOrders = PendingAllOrders;
      if (doc) doc->SetCrystalTwoD(TwoD);
    };
    Extras.Evaluations.Write = [this](TTextFile &F) {
      for (const std::string &l : EvalLines) F.WriteLine(l);
    };
    Extras.Evaluations.Read = [this](TTextFile &F) {
      ++EvaluationReads;
      PendingEval.clear();
      while (!F.Eof()) PendingEval.push_back(F.ReadLine());
    };
    Extras.Evaluations.Apply = [this] { EvalLines = PendingEval; };
    Extras.ConvertRow = [this](int row) { Converted.push_back(row); };
  }
};


// One scan from betaMin to betaMax; counts(row) gives each point's counts.
void Scan(TXRayDocument &doc, double betaMin, double step, double betaMax, const std::function<int(int)> &counts,
          double gate = 1, double u = 35) {
  doc.BeginSeries();
  const int n = static_cast<int>(std::lround((betaMax - betaMin) / step));
  for (int r = 0; r <= n; ++r) doc.AddPoint(ScanPoint(betaMin + r * step, counts(r), betaMin, step, betaMax, gate, u));
  doc.EndSeries();
}

std::string Write(TXRayDocument &doc, const TMeasurementExtras &extras) {
  TTextFile f;
  WriteMeasurement(f, doc, extras);
  return f.Text();
}

// Everything of a document a read may touch, as one text: the file it
// writes, the transmission values and ranges, the modified mark.
std::string State(TXRayDocument &doc) {
  TWindowParts parts;
  std::string s = Write(doc, parts.Extras);
  for (int j = 0; j < doc.Transmissions()->Count(); ++j) {
    TChannel *t = doc.Transmissions()->Items(j);
    s += t->Symbol() + " " + FloatToStrDot(t->Min()) + " " + FloatToStrDot(t->Max()) + ":";
    for (int r = 0; r < t->Count(); ++r) s += t->Valid(r) ? FloatToStrDot(t->Values(r)) + "," : "-,";
    s += "\n";
  }
  for (int j = 0; j < doc.Rates()->Count(); ++j) {
    TChannel *r = doc.Rates()->Items(j);
    s += r->Symbol() + " " + FloatToStrDot(r->Min()) + " " + FloatToStrDot(r->Max()) + " " + IntToStr(r->Dec()) + "\n";
  }
  s += doc.IsModified() ? "modified" : "saved";
  return s;
}

// The (row, value) pairs of a channel's valid slots.
std::vector<std::pair<int, double>> Values(TChannel *c) {
  std::vector<std::pair<int, double>> v;
  for (int i = 0; i < c->Count(); ++i)
    if (c->Valid(i)) v.push_back({i, c->Values(i)});
  return v;
}

// A window with a piece of everything: two scans, a third series typed in
// by hand (no apparatus parameters), Planck and Moseley rows, a crystal,
// zooms, a tab, display flags with a status line and evaluations.
void FillWindow(TXRayDocument &doc, TWindowParts &parts) {
  Scan(doc, 4, 0.1, 5, [](int r) { return 100 + 10 * r; }, 2, 35);
  Scan(doc, 4, 0.1, 4.6, [](int r) { return 50 + r; }, 40, 25);
  TChannel *typed = doc.MakeSeries(doc.RateTemplateChannel, "R_", 2, true);
  doc.Rates()->Add(typed);
  doc.Transmissions()->Add(doc.MakeSeries(doc.TransTemplateChannel, "T_", 2, false));
  typed->SetValues(1, 12.5);
  typed->SetValues(3, 7);
  doc.UChannel->SetValues(0, 20);
  doc.UChannel->SetValues(1, 25);
  doc.LambdaMinChannel->SetValues(0, 62);
  doc.LambdaMinChannel->SetValues(1, 49.6);
  doc.ZChannel->SetValues(0, 29);
  doc.LambdaKChannel->SetValues(0, 139.2);
  parts.TwoD = 564;
  parts.Anode = 3;
  parts.AllOrders = 1;
  parts.Extras.Zoom[1] = {0.25, 0.75, 0, 0.5};
  parts.Extras.Zoom[3] = {-0.125, 1.5, 0.1, 0.9};
  parts.Extras.TabIndex = 3;
  parts.Extras.DisplayFlags = 13;
  parts.Extras.StatusLine = "\xDF = 4.5\xB0  R = 120 1/s";
  parts.EvalLines = {"2", "Peak 4.5 120", "Line 1 2 3 4"};
}

std::string Crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Writing and reading whole files
// ---------------------------------------------------------------------------

TEST(MeasurementFileTest, WhatTheWriterWritesReadsBackToTheSameBytes) {
  TXRayDocument doc;
  TWindowParts parts(&doc);
  FillWindow(doc, parts);
  const std::string text = Write(doc, parts.Extras);

  // Every line ends in CR LF; the cp1252 bytes of the status line stand as they are.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  EXPECT_NE(text.find("13 \xDF = 4.5\xB0  R = 120 1/s\r\n"), std::string::npos);
  // The series parameters lines: two measured series, one typed in.
  EXPECT_NE(text.find("\r\n35 35 1 2 0.1\r\n25 25 1 40 0.1\r\n0 \r\n564 3 1\r\n"), std::string::npos);

  TXRayDocument back;
  TWindowParts backParts(&back);
  TTextFile in(text);
  EXPECT_EQ(ReadMeasurement(in, back, backParts.Extras), TMeasurementLoad::Replaced);
  EXPECT_EQ(Write(back, backParts.Extras), text);
  EXPECT_FALSE(back.IsModified());

  // What the file says, read back.
  ASSERT_EQ(back.Rates()->Count(), 3);
  EXPECT_EQ(back.Rates()->Items(2)->Symbol(), "R_2");
  EXPECT_EQ(back.Rates()->Items(2)->Data(), nullptr);
  EXPECT_EQ(back.Rates()->Items(2)->Dec(), back.RateTemplateChannel->Dec());
  EXPECT_EQ(back.Rates()->Items(1)->Dec(), 2);  // 40 s gate time
  EXPECT_EQ(Values(back.Rates()->Items(2)), (std::vector<std::pair<int, double>>{{1, 12.5}, {3, 7}}));
  ASSERT_EQ(back.Transmissions()->Count(), 2);
  EXPECT_EQ(back.Transmissions()->Items(1)->Symbol(), "T_2");
  EXPECT_NEAR(back.Transmissions()->Items(0)->Values(6), 56.0 / 40 * 100 / 80, 1e-9);
  EXPECT_NEAR(back.ThetaChannel->Values(10), 5.0, 1e-9);
  EXPECT_EQ(back.ThetaChannel->Min(), 0);
  EXPECT_EQ(backParts.TwoD, 564);
  EXPECT_EQ(back.CrystalTwoD(), 564);
  EXPECT_EQ(backParts.EvalLines, parts.EvalLines);
  EXPECT_EQ(backParts.Extras.Zoom[3], parts.Extras.Zoom[3]);
  EXPECT_EQ(backParts.Extras.StatusLine, parts.Extras.StatusLine);
  EXPECT_EQ(backParts.Converted.size(), 11u);  // every row the series reach
}

// The layout of the file as a table of its parts, lines ending in LF here
// (Crlf turns them into the written form).
struct THandFile {
  std::string Signature = "XR01\n";
  std::string Theta = "Winkel\n&b\n\xB0\n4 6 1 0.1 1 0 0 1 0 0 0 0 0 0 0 1\n";
  std::string Lambda = "Wellenl\xE4nge\nn&l\npm\n20 100 10 0 1 0 0 1 0 0 0 0 0 0 0 1\n";
  std::string Energy = "Energie\nE\nkeV\n5 40 10 0 1 0 0 0 0 0 0 0 0 0 0 1\n";
  std::string Rate = "Z\xE4hlrate\nR\n1/s\n-0.0001 30 5 0 0 0 0 1 0 0 1 0 0 0 0 1\n";
  std::string Table = "2 3\n10\t20\t\n11\tNAN\t\n12\t22\t\n";
  std::string Params = "35 35 1 5 0.1\n0 \n";
  std::string Crystal = "564 1 0\n";
  std::string Planck = "2 1\n25\t50\t\n";
  std::string Moseley = "2 0\n";
  std::string Zoom = "0 1 0 1\n0.5 1 0 0.25\n0 1 0 1\n0 1 0 1\n";
  std::string Tab = "1\n";
  std::string Flags = "5   Status line\n";
  std::string Evaluations = "EVAL A\nEVAL B\n";
  std::string Lf() const {
    return Signature + Theta + Lambda + Energy + Rate + Table + Params + Crystal + Planck + Moseley + Zoom + Tab +
           Flags + Evaluations;
  }
  std::string Text() const { return Crlf(Lf()); }
};

TEST(MeasurementFileTest, AFileWrittenFromTheLayoutGivesWhatItSays) {
  // The written form and the LF-only form read alike.
  for (bool lfOnly : {false, true}) {
    SCOPED_TRACE(lfOnly ? "LF" : "CR LF");
    THandFile file;
    TXRayDocument doc;
    TWindowParts parts(&doc);
    TTextFile in(lfOnly ? file.Lf() : file.Text());
    ASSERT_EQ(ReadMeasurement(in, doc, parts.Extras), TMeasurementLoad::Replaced);

    TChannel *theta = doc.ThetaChannel;
    ASSERT_EQ(theta->Count(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(theta->Values(r), 4 + 0.1 * r, 1e-12);
    EXPECT_EQ(theta->Min(), 0);  // row 0's angle rounded down to 10
    EXPECT_EQ(theta->Max(), 6);
    EXPECT_DOUBLE_EQ(theta->dt(), 0.1);
    EXPECT_EQ(doc.LambdaChannel->Quantity(), "Wellenl\xE4nge");

    ASSERT_EQ(doc.Rates()->Count(), 2);
    TChannel *r0 = doc.Rates()->Items(0), *r1 = doc.Rates()->Items(1);
    EXPECT_EQ(Values(r0), (std::vector<std::pair<int, double>>{{0, 10}, {1, 11}, {2, 12}}));
    EXPECT_EQ(Values(r1), (std::vector<std::pair<int, double>>{{0, 20}, {2, 22}}));
    EXPECT_EQ(r1->Symbol(), "R_1");
    EXPECT_EQ(r0->Units(), "1/s");
    EXPECT_EQ(r0->Max(), 30);  // the common range is the template's
    EXPECT_EQ(r0->dt(), 35);
    auto *p = dynamic_cast<TBraggParams *>(r0->Data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->U, 35);
    EXPECT_EQ(p->I, 1);
    EXPECT_EQ(p->GateTime, 5);
    EXPECT_DOUBLE_EQ(p->DeltaBeta, 0.1);
    EXPECT_EQ(r0->Dec(), 1);  // 5 s: one decimal
    EXPECT_EQ(r1->Data(), nullptr);
    EXPECT_EQ(r1->dt(), 0);

    ASSERT_EQ(doc.Transmissions()->Count(), 1);
    EXPECT_EQ(doc.Transmissions()->Items(0)->Symbol(), "T_1");
    EXPECT_FALSE(static_cast<bool>(doc.Transmissions()->Items(0)->OnOutOfRange));
    EXPECT_EQ(Values(doc.Transmissions()->Items(0)),
              (std::vector<std::pair<int, double>>{{0, 200}, {2, 22.0 * 100 / 12}}));

    EXPECT_EQ(doc.UChannel->Values(0), 25);
    EXPECT_EQ(doc.LambdaMinChannel->Values(0), 50);
    EXPECT_EQ(doc.ZChannel->Count(), 0);
    EXPECT_EQ(parts.TwoD, 564);
    EXPECT_EQ(parts.Anode, 1);
    EXPECT_EQ(parts.Extras.Zoom[1], (TZoomRect{0.5, 1, 0, 0.25}));
    EXPECT_EQ(parts.Extras.TabIndex, 1);
    EXPECT_EQ(parts.Extras.DisplayFlags, 5);
    EXPECT_EQ(parts.Extras.StatusLine, "Status line");
    EXPECT_EQ(parts.EvalLines, (std::vector<std::string>{"EVAL A", "EVAL B"}));
    EXPECT_FALSE(doc.IsModified());
  }
}

TEST(MeasurementFileTest, StepZeroAndGateTimeZeroAreReadWithoutDividingByThem) {
  THandFile file;
  file.Theta = "Winkel\n&b\n\xB0\n4 6 1 0 1 0 0 1 0 0 0 0 0 0 0 1\n";  // step 0: taken as 0.1
  file.Params = "35 35 1 0 0.1\n0 \n";                              // gate time 0
  TXRayDocument doc;
  TWindowParts parts(&doc);
  TTextFile in(file.Text());
  ReadMeasurement(in, doc, parts.Extras);
  EXPECT_DOUBLE_EQ(doc.ThetaChannel->dt(), 0.1);
  EXPECT_NEAR(doc.ThetaChannel->Values(2), 4.2, 1e-12);
  EXPECT_EQ(doc.Rates()->Items(0)->Dec(), 0);
  EXPECT_EQ(dynamic_cast<TBraggParams *>(doc.Rates()->Items(0)->Data())->GateTime, 0);
}

TEST(MeasurementFileTest, SeriesParametersThatCannotBeReadAreZero) {
  for (const char *line : {"35 35 x 5 0.1", "35 35 1", "35"}) {
    SCOPED_TRACE(line);
    TTextFile f(std::string(line) + "\r\nnext\r\n");
    f.SetPosition(3);
    std::unique_ptr<TBraggParams> p(TBraggParams::CreateFromFile(f));
    EXPECT_EQ(p->U, 0);
    EXPECT_EQ(p->I, 0);
    EXPECT_EQ(p->GateTime, 0);
    EXPECT_EQ(p->DeltaBeta, 0);
    EXPECT_EQ(f.ReadLine(), "next");
  }
}

TEST(MeasurementFileTest, AnEmptyWindowIsWrittenWithItsAngleRangeAsItStands) {
  TXRayDocument doc;
  TWindowParts parts;
  TTextFile f(Write(doc, parts.Extras));
  f.ReadLine();
  for (int i = 0; i < 3; ++i) f.ReadLine();
  EXPECT_EQ(f.ReadLine().substr(0, 9), "0 60 10 0");
  EXPECT_EQ(doc.ThetaChannel->Min(), 0);
}

// ---------------------------------------------------------------------------
// Appending
// ---------------------------------------------------------------------------

class AppendTest : public ::testing::Test {
protected:
  // A window with a 0.1° grid from 4° to 11°, rate 100 in every row.
  AppendTest() : Parts(&Doc) {
    Scan(Doc, 4, 0.1, 11, [](int) { return 100; });
    Parts.Extras.Zoom[0] = {0.1, 0.2, 0.3, 0.4};
    Parts.Extras.TabIndex = 2;
  }
  // The text of a file with one scan.
  static std::string FileOf(double betaMin, double step, double betaMax, int counts) {
    TXRayDocument file;
    Scan(file, betaMin, step, betaMax, [counts](int) { return counts; });
    TWindowParts parts;
    parts.TwoD = 282;
    parts.Extras.TabIndex = 1;
    parts.Extras.Zoom[0] = {0.5, 0.6, 0.7, 0.8};
    return Write(file, parts.Extras);
  }
  TXRayDocument Doc;
  TWindowParts Parts;
};

TEST_F(AppendTest, ACoarserLaterFileLandsOnEveryOtherRowFromItsAngle) {
  TTextFile in(FileOf(10, 0.2, 10.8, 50));
  ASSERT_EQ(ReadMeasurement(in, Doc, Parts.Extras), TMeasurementLoad::Appended);

  ASSERT_EQ(Doc.Rates()->Count(), 2);
  TChannel *r1 = Doc.Rates()->Items(1);
  EXPECT_EQ(Values(r1), (std::vector<std::pair<int, double>>{{60, 50}, {62, 50}, {64, 50}, {66, 50}, {68, 50}}));
  EXPECT_EQ(r1->Symbol(), "R_1");
  EXPECT_DOUBLE_EQ(Doc.ThetaChannel->dt(), 0.1);
  EXPECT_NEAR(Doc.ThetaChannel->Values(64), 10.4, 1e-9);
  EXPECT_EQ(Doc.Rates()->Items(0)->Count(), 71);  // the window's series as it was
  EXPECT_EQ(Values(Doc.Transmissions()->Items(0)),
            (std::vector<std::pair<int, double>>{{60, 50}, {62, 50}, {64, 50}, {66, 50}, {68, 50}}));

  // The file's crystal, zoom, tab and the rest are not read.
  EXPECT_EQ(Parts.CrystalReads, 0);
  EXPECT_EQ(Parts.EvaluationReads, 0);
  EXPECT_EQ(Parts.TwoD, 0);
  EXPECT_EQ(Parts.Extras.Zoom[0], (TZoomRect{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(Parts.Extras.TabIndex, 2);
  // The window now holds what no file holds.
  EXPECT_TRUE(Doc.IsModified());
}

TEST_F(AppendTest, AFinerEarlierFileRegridsTheWindow) {
  TTextFile in(FileOf(3, 0.05, 3.2, 40));
  ASSERT_EQ(ReadMeasurement(in, Doc, Parts.Extras), TMeasurementLoad::Appended);
  // Grid: 0.05° from 3°; the window's 4° is row 20, its 11° row 160.
  EXPECT_DOUBLE_EQ(Doc.ThetaChannel->dt(), 0.05);
  EXPECT_NEAR(Doc.ThetaChannel->Values(0), 3, 1e-12);
  TChannel *r0 = Doc.Rates()->Items(0), *r1 = Doc.Rates()->Items(1);
  EXPECT_TRUE(r0->Valid(20));
  EXPECT_FALSE(r0->Valid(21));
  EXPECT_TRUE(r0->Valid(160));
  EXPECT_EQ(Values(r1), (std::vector<std::pair<int, double>>{{0, 40}, {1, 40}, {2, 40}, {3, 40}, {4, 40}}));
  for (int r = 0; r <= 160; r += 7) EXPECT_NEAR(Doc.ThetaChannel->Values(r), 3 + 0.05 * r, 1e-9);
}

TEST_F(AppendTest, AFileWithoutSeriesAddsNothingAndLeavesTheMark) {
  Doc.SetModified(false);
  TXRayDocument empty;
  TWindowParts emptyParts;
  TTextFile in(Write(empty, emptyParts.Extras));
  ASSERT_EQ(ReadMeasurement(in, Doc, Parts.Extras), TMeasurementLoad::Appended);
  EXPECT_EQ(Doc.Rates()->Count(), 1);
  EXPECT_FALSE(Doc.IsModified());
}

// The file's rate range taken into the window's scale and widened into the
// window's template.
TEST(MeasurementAppendRangeTest, TheFileRateRangeIsTurnedIntoTheWindowScale) {
  struct Case {
    bool fileLog, windowLog;
    double fileMin, fileMax;
    double wantMin, wantMax;
  } cases[] = {
      {true, false, -1, 3, -0.0001, 1000},         // 10^-1 .. 10^3 into -0.0001 .. 10
      {false, true, 0, 500, -1, std::log10(500)},  // Min 0.1 or less: -1
      {false, true, 5, 8, -1, 1},                  // Max 10 or less: 1
      {false, true, 0.5, 20000, -1, std::log10(20000)},
      {true, true, -2, 4, -2, 4},
      {false, false, -3, 40, -3, 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileLog << c.windowLog << " " << c.fileMin << ".." << c.fileMax);
    TXRayDocument file;
    Scan(file, 4, 0.1, 4.3, [](int) { return 5; });
    file.RateTemplateChannel->SetLogScale(c.fileLog);
    file.RateTemplateChannel->SetMin(c.fileMin);
    file.RateTemplateChannel->SetMax(c.fileMax);
    TWindowParts fileParts;
    const std::string text = Write(file, fileParts.Extras);

    TXRayDocument doc;
    doc.RateTemplateChannel->SetLogScale(c.windowLog);
    doc.RateTemplateChannel->SetMin(c.windowLog ? -1 : -0.0001);
    doc.RateTemplateChannel->SetMax(c.windowLog ? 1 : 10);
    Scan(doc, 4, 0.1, 4.3, [](int) { return 5; });
    TWindowParts parts(&doc);
    TTextFile in(text);
    ReadMeasurement(in, doc, parts.Extras);
    EXPECT_NEAR(doc.RateTemplateChannel->Min(), c.wantMin, 1e-9);
    EXPECT_NEAR(doc.RateTemplateChannel->Max(), c.wantMax, 1e-9);
    EXPECT_NEAR(doc.Rates()->Items(1)->Max(), c.wantMax, 1e-9);
    EXPECT_EQ(doc.Rates()->Items(1)->LogScale(), c.windowLog);
  }
}

// ---------------------------------------------------------------------------
// Malformed files
// ---------------------------------------------------------------------------

struct TMalformed {
  const char *Name;
  std::function<void(THandFile &)> Spoil;
  // A part after the series parameters, which an appending read never reaches.
  bool OnlyReplacing = false;
};

const std::vector<TMalformed> &MalformedFiles() {
  static const std::vector<TMalformed> cases = {
      {"other signature", [](THandFile &f) { f.Signature = "XR02\n"; }},
      {"no signature line", [](THandFile &f) { f.Signature = ""; }},
      {"empty file", [](THandFile &f) { f = THandFile{"", "", "", "", "", "", "", "", "", "", "", "", "", ""}; }},
      {"ends after the signature", [](THandFile &f) { f = THandFile{"XR01\n", "", "", "", "", "", "", "", "", "", "", "", "", ""}; }},
      {"ends inside a record", [](THandFile &f) { f.Lambda = "Wellenl\xE4nge\nn&l\n"; f.Energy = f.Rate = f.Table = ""; f.Params = f.Crystal = f.Planck = f.Moseley = f.Zoom = f.Tab = f.Flags = f.Evaluations = ""; }},
      {"record number line short", [](THandFile &f) { f.Rate = "R\nR\n1/s\n-0.0001 30 5\n"; }},
      {"angle range NAN", [](THandFile &f) { f.Theta = "W\n&b\n\xB0\nNAN 6 1 0.1 1 0 0 1 0 0 0 0 0 0 0 1\n"; }},
      {"angle range INF", [](THandFile &f) { f.Theta = "W\n&b\n\xB0\n4 INF 1 0.1 1 0 0 1 0 0 0 0 0 0 0 1\n"; }},
      {"angle step NAN", [](THandFile &f) { f.Theta = "W\n&b\n\xB0\n4 6 1 NAN 1 0 0 1 0 0 0 0 0 0 0 1\n"; }},
      {"angle step overflowing", [](THandFile &f) { f.Theta = "W\n&b\n\xB0\n4 6 1 1e999 1 0 0 1 0 0 0 0 0 0 0 1\n"; }},
      {"angle step too fine to grid", [](THandFile &f) { f.Theta = "W\n&b\n\xB0\n4 6 1 0.004 1 0 0 1 0 0 0 0 0 0 0 1\n"; }},
      {"negative angle step", [](THandFile &f) { f.Theta = "W\n&b\n\xB0\n4 6 1 -0.1 1 0 0 1 0 0 0 0 0 0 0 1\n"; }},
      {"first angle out of bounds", [](THandFile &f) { f.Theta = "W\n&b\n\xB0\n1e9 6 1 0.1 1 0 0 1 0 0 0 0 0 0 0 1\n"; }},
      {"rate range NAN", [](THandFile &f) { f.Rate = "R\nR\n1/s\n-0.0001 NAN 5 0 0 0 0 1 0 0 1 0 0 0 0 1\n"; }},
      {"table header missing", [](THandFile &f) { f.Table = "\n10\t20\t\n"; }},
      {"table header not numbers", [](THandFile &f) { f.Table = "two three\n"; }},
      {"negative series count", [](THandFile &f) { f.Table = "-1 3\n"; }},
      {"absurd series count", [](THandFile &f) { f.Table = "99999999999 3\n10\t20\t\n"; }},
      {"more series than a window takes", [](THandFile &f) { f.Table = "300 1\n1\t\n"; }},
      {"absurd row count", [](THandFile &f) { f.Table = "2 2000000000\n10\t20\t\n"; }},
      {"table rows past the grid", [](THandFile &f) {
         f.Table = "2 100001\n";
         for (int i = 0; i < 100001; ++i) f.Table += "1\t\n";
       }},
      {"ends before the series parameters", [](THandFile &f) { f.Params = "35 35 1 5 0.1\n"; f.Crystal = f.Planck = f.Moseley = f.Zoom = f.Tab = f.Flags = f.Evaluations = ""; }},
      {"anode outside 0..6", [](THandFile &f) { f.Crystal = "564 7 0\n"; }, true},
      {"ends before the Planck table", [](THandFile &f) { f.Planck = f.Moseley = f.Zoom = f.Tab = f.Flags = f.Evaluations = ""; }, true},
      {"Planck header not numbers", [](THandFile &f) { f.Planck = "x\n"; }, true},
      {"zoom value NAN", [](THandFile &f) { f.Zoom = "0 1 0 1\nNAN 1 0 1\n0 1 0 1\n0 1 0 1\n"; }, true},
      {"zoom value INF", [](THandFile &f) { f.Zoom = "0 1 0 1\n0 1 0 1\n0 1 -INF 1\n0 1 0 1\n"; }, true},
      {"zoom line short", [](THandFile &f) { f.Zoom = "0 1 0\n1\n0 1 0 1\n0 1 0 1\n"; }, true},
      {"three zoom lines", [](THandFile &f) { f.Zoom = "0 1 0 1\n0 1 0 1\n0 1 0 1\n"; f.Flags = f.Evaluations = ""; }, true},
      {"tab index 4", [](THandFile &f) { f.Tab = "4\n"; }, true},
      {"tab index -1", [](THandFile &f) { f.Tab = "-1\n"; }, true},
      {"tab index not a number", [](THandFile &f) { f.Tab = "Bragg\n"; }, true},
      {"display flags missing", [](THandFile &f) { f.Flags = " Status line\n"; }, true},
      {"ends before the display flags", [](THandFile &f) { f.Flags = f.Evaluations = ""; }, true},
  };
  return cases;
}

TEST(MeasurementMalformedTest, TheUnspoiledFileReadsInBothWays) {
  // The cases below fail for what they spoil, not for the rest.
  for (bool append : {false, true}) {
    TXRayDocument doc;
    if (append) Scan(doc, 4, 0.1, 5, [](int) { return 100; });
    TWindowParts parts(&doc);
    TTextFile in(THandFile().Text());
    EXPECT_NO_THROW(ReadMeasurement(in, doc, parts.Extras));
  }
}

TEST(MeasurementMalformedTest, AMalformedFileFailsAndChangesNothing) {
  for (const TMalformed &c : MalformedFiles()) {
    // Into an empty window that holds Planck rows and settings, and into a
    // window with unsaved work (where the read re-grids before it fails,
    // as far as it gets).
    for (bool append : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (append ? " (append)" : " (replace)"));
      THandFile file;
      if (append) {
        // A finer grid from an earlier angle: the window's series are spread
        // and shifted before the rest of the file is met.
        file.Theta = "W\n&b\n\xB0\n3 6 1 0.05 1 0 0 1 0 0 0 0 0 0 0 1\n";
      }
      c.Spoil(file);
      if (append && c.OnlyReplacing) continue;
      TXRayDocument doc;
      TWindowParts parts(&doc);
      doc.UChannel->SetValues(0, 30);
      parts.Extras.Zoom[2] = {0.1, 0.2, 0.3, 0.4};
      parts.Extras.TabIndex = 2;
      parts.Extras.StatusLine = "before";
      if (append) Scan(doc, 4, 0.1, 5, [](int r) { return 100 + r; });
      const std::string before = State(doc);
      ASSERT_EQ(doc.IsModified(), true);

      TTextFile in(file.Text());
      EXPECT_THROW(ReadMeasurement(in, doc, parts.Extras), EMeasurementFileError);
      EXPECT_EQ(State(doc), before);
      EXPECT_EQ(parts.Extras.Zoom[2], (TZoomRect{0.1, 0.2, 0.3, 0.4}));
      EXPECT_EQ(parts.Extras.TabIndex, 2);
      EXPECT_EQ(parts.Extras.StatusLine, "before");
      EXPECT_EQ(parts.TwoD, 0);
      EXPECT_TRUE(parts.EvalLines.empty());
      EXPECT_EQ(doc.CrystalTwoD(), 0);
    }
  }
}

TEST(MeasurementMalformedTest, ACrystalReaderFailureIsTheFileFailure) {
  THandFile file;
  file.Crystal = "564 7 0\n";
  TXRayDocument doc;
  TWindowParts parts(&doc);
  TTextFile in(file.Text());
  try {
    ReadMeasurement(in, doc, parts.Extras);
    FAIL() << "no failure";
  } catch (const EMeasurementFileError &e) {
    EXPECT_EQ(e.Message(), "Range check error");
  }
  TTextFile other(THandFile().Text().replace(0, 4, "XR02"));
  try {
    ReadMeasurement(other, doc, parts.Extras);
    FAIL() << "no failure";
  } catch (const EMeasurementFileError &e) {
    EXPECT_EQ(e.Message(), "Invalid File Format.");
  }
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FolderEntries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(MeasurementSaveTest, ASavedFileLoadsBackAndAFailedSaveLeavesTheOldOne) {
  TempDir dir;
  const std::string path = dir.File("Messung1.xry");
  TXRayDocument doc;
  TWindowParts parts(&doc);
  FillWindow(doc, parts);
  SaveMeasurement(path, doc, parts.Extras);
  const std::string saved = ReadAll(path);
  EXPECT_EQ(saved, Write(doc, parts.Extras));

  TXRayDocument back;
  TWindowParts backParts(&back);
  EXPECT_EQ(LoadMeasurement(path, back, backParts.Extras), TMeasurementLoad::Replaced);
  EXPECT_EQ(Write(back, backParts.Extras), saved);

  // A part that fails half-way through the writing: the old file stays
  // whole, and no temporary file is left beside it.
  doc.Rates()->Items(0)->SetValues(0, 999);
  parts.Extras.Evaluations.Write = [](TTextFile &F) {
    F.WriteLine("half");
    throw EWriteError("disk full");
  };
  EXPECT_THROW(SaveMeasurement(path, doc, parts.Extras), EMeasurementFileError);
  EXPECT_EQ(ReadAll(path), saved);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Messung1.xry"});

  EXPECT_THROW(SaveMeasurement(dir.File("no/such/folder.xry"), doc, parts.Extras), EMeasurementFileError);
  EXPECT_THROW(LoadMeasurement(dir.File("missing.xry"), back, backParts.Extras), EMeasurementFileError);
}

TEST(MeasurementSaveTest, ASaveRemovesTheTemporaryFilesOfSavesACrashBrokeOff) {
  TempDir dir;
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead), live = std::to_string(getpid());
  struct {
    std::string Name;
    bool Removed;
  } files[] = {
      {".Messung1.xry.tmp-" + d + "-a1B2c3", true},  // of the file saved
      {".Alt.xry.tmp-" + d + "-Zz9Yy8", true},       // of another file of the folder
      {".Alt.xry.tmp-" + live + "-a1B2c3", false},   // a save still at work
      {".Alt.xry.tmp-" + d + "-a1B2", false},        // not a name a save gives
      {"Alt.xry.tmp-" + d + "-a1B2c3", false},
      {"Notizen.txt", false},
  };
  for (const auto &f : files) std::ofstream(dir.File(f.Name)) << "x";
  TXRayDocument doc;
  TWindowParts parts(&doc);
  FillWindow(doc, parts);
  SaveMeasurement(dir.File("Messung1.xry"), doc, parts.Extras);
  for (const auto &f : files) EXPECT_EQ(access(dir.File(f.Name).c_str(), F_OK) != 0, f.Removed) << f.Name;
}

TEST(MeasurementSaveTest, WritingLeavesTheAngleDisplayRangeAndTheModifiedMark) {
  TXRayDocument doc;
  Scan(doc, 14, 0.1, 15, [](int) { return 1; });
  TChannel *theta = doc.ThetaChannel;
  theta->SetScale(0.25);
  theta->SetDec(3);
  doc.SetModified(false);
  const double scale = theta->Scale();
  TWindowParts parts;
  const std::string text = Write(doc, parts.Extras);
  EXPECT_NE(text.find("\r\n14 15 "), std::string::npos);
  EXPECT_EQ(theta->Min(), 10);
  EXPECT_EQ(theta->Scale(), scale);
  EXPECT_EQ(theta->Dec(), 3);
  EXPECT_FALSE(doc.IsModified());
}

// ---------------------------------------------------------------------------
// Caption
// ---------------------------------------------------------------------------

TEST(MeasurementCaptionTest, TheCaptionNamesTheFileWithoutFolderAndExtension) {
  struct Case {
    const char *caption, *file, *want;
  } cases[] = {
      {"R\xF6ntgenger\xE4t", "C:\\Daten\\Messung1.xry", "R\xF6ntgenger\xE4t - Messung1"},
      {"R\xF6ntgenger\xE4t - Alt", "/home/u/Daten/Neu.xry", "R\xF6ntgenger\xE4t - Neu"},
      {"R\xF6ntgenger\xE4t - Alt", "", "R\xF6ntgenger\xE4t"},
      {"X", "/home/u/Daten.v2/Messung", "X - Messung"},  // a dot in a folder is no extension
      {"X", "D:a.b.xry", "X - a.b"},
      {"X - a - b", "f.xry", "X - f"},
  };
  for (const Case &c : cases) EXPECT_EQ(CaptionWithFileName(c.caption, c.file), c.want) << c.file;
}

}  // namespace
