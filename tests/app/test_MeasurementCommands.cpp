// The main window's measurement file commands against the software
// apparatus: F2 saves the window and F3 brings it back (series, tables,
// zooms, tab, display flags, status line, evaluations, crystal), F3 over
// rate values appends on request, F4 clears, the caption names the file,
// the dialogs' folder is remembered, and files that cannot be read or
// written are reported without losing the window's work.
#include "MainWindowOnBench.h"
#include "QueuedBoxes.h"

#include "About.h"
#include "BraggParams.h"
#include "Clock.h"
#include "Evaluations.h"
#include "Program.h"
#include "MathTextGui.h"
#include "Properties.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "SimXRayEnvironment.h"
#include "Tabulars.h"
#include "Utility.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <sys/stat.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

void ExpectNearZoom(const TZoomRect &a, const TZoomRect &b, double tolerance) {
  EXPECT_NEAR(a.XMin, b.XMin, tolerance);
  EXPECT_NEAR(a.XMax, b.XMax, tolerance);
  EXPECT_NEAR(a.YMin, b.YMin, tolerance);
  EXPECT_NEAR(a.YMax, b.YMax, tolerance);
}

// The folder of a path, without the trailing separator.
std::string FolderOf(const std::string &path) { return path.substr(0, path.rfind('/')); }

// The lines of a text with CR LF ends, and back.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}
std::string Joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += l + "\r\n";
  return text;
}

AnsiString RegistryText(const AnsiString &name) {
  AnsiString s;
  try {
    ReadRegString(name, s);
  } catch (const Exception &) {
    return "<none>";
  }
  return s;
}

class MeasurementCommands : public MainWindowOnBench {
protected:
  MeasurementCommands() : MainWindowOnBench("Anode=Mo\r\nCrystal=NaCl\r\n", 7) {}
  void SetUp() override {
    MainWindowOnBench::SetUp();
    FPrevBoxes = SetMessageBoxes(&Boxes);
    TOpenDialog::SetFileDialogHook([this](TOpenDialog &d) {
      const bool save = dynamic_cast<TSaveDialog *>(&d) != nullptr;
      ++(save ? SaveDialogs : OpenDialogs);
      const AnsiString name = save ? SaveAs : OpenName;
      if (name.empty()) return false;
      d.SetFileName(name);
      return true;
    });
  }
  void TearDown() override {
    TOpenDialog::SetFileDialogHook(nullptr);
    SetMessageBoxes(FPrevBoxes);
    MainWindowOnBench::TearDown();
  }
  void Key(Word vk) { EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, vk)); }
  // One scan started with F9, 0.1 degree steps from first to last.
  void Scan(double first, double last) {
    ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, first, last));
    Key(VK_F9);
    ASSERT_TRUE(TickUntil([&] { return Form->StartButton->Down(); }));
    ASSERT_TRUE(TickUntil([&] { return !Form->StartButton->Down(); }));
  }
  void Save(const std::string &path) {
    SaveAs = path;
    Key(VK_F2);
  }
  void Open(const std::string &path) {
    OpenName = path;
    Key(VK_F3);
  }
  // The values of a series, empty slots as NaN.
  static std::vector<double> Values(const TChannel *c) {
    std::vector<double> v;
    for (int i = 0; i < c->Count(); ++i) v.push_back(c->Valid(i) ? c->Values(i) : NAN);
    return v;
  }
  static void ExpectSameValues(const std::vector<double> &a, const std::vector<double> &b, const char *what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::isnan(a[i]))
        EXPECT_TRUE(std::isnan(b[i])) << what << " row " << i;
      else
        EXPECT_NEAR(a[i], b[i], 1e-9 * std::max(1.0, std::fabs(a[i]))) << what << " row " << i;
    }
  }

  TempDir FFiles;
  TQueuedBoxes Boxes;
  IMessageBoxes *FPrevBoxes = nullptr;
  AnsiString SaveAs, OpenName;
  int SaveDialogs = 0, OpenDialogs = 0;
};

TEST_F(MeasurementCommands, SaveThenLoadBringsTheWindowBack) {
  Form->Show();
  Form->SetBounds(0, 0, 900, 600);
  // With the crystal set before the scans, the rows get their n lambda and
  // the curves are drawn over it.
  SettingsForm->SetCrystal(564.0);
  Scan(5, 9);
  Scan(6, 8);  // a second series: a transmission series follows
  QApplication::processEvents();
  ASSERT_EQ(Form->FRates->Count(), 2);
  ASSERT_EQ(Form->FTransmissions->Count(), 1);

  // A peak centroid over Mo K-alpha, as the mouse marks it.
  TDiagram *d = Form->Diagram;
  ASSERT_GE(d->Curves()->Count(), 1);
  TCurve *curve = d->Curves()->Items(0);
  auto pixelOfRow = [&](int row) {
    TPoint p;
    curve->ValueToPoint(curve->XAxis()->Values(row), curve->YAxis()->Values(row), p);
    return QPoint(p.X, p.Y);
  };
  d->StartPeakMeanValue();
  ClickAt(d->Widget(), pixelOfRow(19));
  ClickAt(d->Widget(), pixelOfRow(26));
  ASSERT_EQ(d->Evaluations()->Count(), 1) << d->StatusLine();
  auto evaluationLines = [&] {
    TTextFile f;
    d->Evaluations()->SaveToFile(f, Form->FChannels);
    return f.Text();
  };
  const AnsiString evaluations = evaluationLines();
  const AnsiString status = d->StatusLine();
  ASSERT_FALSE(status.empty());

  // Display options away from their first state, zooms on three tabs.
  Form->MediumLinesClick(Form->MediumLines);
  Form->DisplayValuesClick(Form->DisplayValues);
  Form->RulersLeftTopClick(Form->RulersLeftTop);
  Form->ShowGridClick(Form->ShowGrid);
  Form->TabularBigTextClick(Form->TabularBigText);
  const int flags = Form->GetDisplayFlags();
  const TZoomRect zoom0{0.1, 0.6, 0.0, 0.8}, zoom1{0.2, 0.5, 0.1, 0.9}, zoom3{0.3, 0.7, 0.2, 0.4};
  d->SetZoom(zoom0);
  Form->DiagramZoom(d);
  // Painting fits the axes to their values; the zoom window follows them.
  Form->Repaint();
  QApplication::processEvents();
  TZoomRect shown0;
  d->GetZoom(shown0);
  ASSERT_NEAR(shown0.XMin, zoom0.XMin, 0.01);
  Form->FZoom[1] = zoom1;
  Form->FZoom[3] = zoom3;
  const TZoomRect zoom2 = Form->FZoom[2];

  const std::vector<double> theta = Values(Form->ThetaChannel), r0 = Values(Form->FRates->Items(0)),
                            r1 = Values(Form->FRates->Items(1)), t1 = Values(Form->FTransmissions->Items(0));
  const double u0 = dynamic_cast<TBraggParams *>(Form->FRates->Items(0)->Data())->U;

  const std::string file = FFiles.File("Messung1.xry");
  Save(file);
  ASSERT_EQ(SaveDialogs, 1);
  EXPECT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
  EXPECT_FALSE(Form->IsModified());
  EXPECT_EQ(Form->Caption(), A("Röntgengerät - Messung1"));

  // F4 clears the measurement, a second F4 the crystal too.
  Key(VK_F4);
  EXPECT_EQ(Form->FRates->Count(), 0);
  EXPECT_EQ(Form->FTransmissions->Count(), 0);
  EXPECT_EQ(d->Evaluations()->Count(), 0);
  EXPECT_EQ(d->StatusLine(), "");
  EXPECT_EQ(Form->Caption(), A("Röntgengerät"));
  EXPECT_DOUBLE_EQ(SettingsForm->TwoD(), 564.0);
  Key(VK_F4);
  EXPECT_DOUBLE_EQ(SettingsForm->TwoD(), 0);
  // Back to the first display state before loading.
  Form->SetDisplayFlags(0x4000 | 0x400 | 0x40 | 0x2000 | 0x10000);
  ASSERT_NE(Form->GetDisplayFlags(), flags);
  Form->SetModified(false);

  Open(file);
  ASSERT_EQ(OpenDialogs, 1);
  EXPECT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
  ASSERT_EQ(Form->FRates->Count(), 2);
  ASSERT_EQ(Form->FTransmissions->Count(), 1);
  ExpectSameValues(theta, Values(Form->ThetaChannel), "theta");
  ExpectSameValues(r0, Values(Form->FRates->Items(0)), "R_0");
  ExpectSameValues(r1, Values(Form->FRates->Items(1)), "R_1");
  ExpectSameValues(t1, Values(Form->FTransmissions->Items(0)), "T_1");
  // The n lambda column is computed again from the loaded crystal.
  ASSERT_EQ(Form->LambdaChannel->Count(), Form->ThetaChannel->Count());
  for (int r = 0; r < Form->LambdaChannel->Count(); ++r)
    EXPECT_NEAR(Form->LambdaChannel->Values(r), 564.0 * std::sin(Form->ThetaChannel->Values(r) * M_PI / 180), 1e-6)
        << r;
  auto *params = dynamic_cast<TBraggParams *>(Form->FRates->Items(0)->Data());
  ASSERT_NE(params, nullptr);
  EXPECT_DOUBLE_EQ(params->U, u0);
  EXPECT_DOUBLE_EQ(SettingsForm->TwoD(), 564.0);
  EXPECT_EQ(Form->GetDisplayFlags(), flags);
  EXPECT_EQ(d->LineWidth(), 2);
  EXPECT_FALSE(d->Grid());
  EXPECT_NE(d->Style() & cstAutoMarks, 0u);
  EXPECT_EQ(Form->xScale->Kind(), sclTop);
  EXPECT_EQ(Form->RIzuControl->TabIndex(), 0);
  Form->Repaint();
  QApplication::processEvents();
  TZoomRect shown;
  d->GetZoom(shown);
  ExpectNearZoom(shown, shown0, 1e-9);  // ten digits in the file
  EXPECT_EQ(Form->FZoom[1], zoom1);
  EXPECT_EQ(Form->FZoom[2], zoom2);
  EXPECT_EQ(Form->FZoom[3], zoom3);
  EXPECT_EQ(d->StatusLine(), status);
  ASSERT_EQ(d->Evaluations()->Count(), 1);
  EXPECT_EQ(evaluationLines(), evaluations);
  EXPECT_FALSE(Form->IsModified());
  EXPECT_EQ(Form->Caption(), A("Röntgengerät - Messung1"));

  // Another tab with its zoom: saved and loaded as the selected one.
  Form->RIzuControl->SetTabIndex(3);
  Form->RIzuControlChange(Form->RIzuControl);
  Form->Repaint();
  QApplication::processEvents();
  TZoomRect shown3;
  d->GetZoom(shown3);
  ASSERT_NEAR(shown3.YMax, zoom3.YMax, 0.01);
  const std::string second = FFiles.File("Moseley.xry");
  Save(second);
  Key(VK_F4);
  Open(second);
  EXPECT_EQ(Form->RIzuControl->TabIndex(), 3);
  Form->Repaint();
  QApplication::processEvents();
  d->GetZoom(shown);
  // The Moseley axes fit their values again when painted: near, not equal.
  ExpectNearZoom(shown, shown3, 0.01);
  EXPECT_EQ(Form->Caption(), A("Röntgengerät - Moseley"));
  EXPECT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
  Form->Hide();
}

// F3 over rate values asks whether to append: Yes adds the file's series to
// the window's, No replaces them.
TEST_F(MeasurementCommands, F3OverRateValuesAppendsOnYesAndReplacesOnNo) {
  Scan(5, 7);
  const std::string file = FFiles.File("a.xry");
  Save(file);
  ASSERT_TRUE(Boxes.Texts.empty());
  const std::vector<double> r0 = Values(Form->FRates->Items(0));

  struct Case {
    int answer;
    int rates, transmissions;
    bool modified;
  };
  for (const Case c : {Case{IDYES, 2, 1, true}, Case{IDNO, 1, 0, false}}) {
    SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
    // Back to one saved series.
    Key(VK_F4);
    OpenName = file;
    Open(file);
    ASSERT_EQ(Form->FRates->Count(), 1);
    Boxes.Texts.clear();
    Boxes.Answers = {c.answer};
    Open(file);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], A("Soll die neue Messreihe zusätzlich zur vorhandenen Messreihe geladen werden?"));
    EXPECT_EQ(Boxes.Flags[0] & MB_YESNO, MB_YESNO);
    EXPECT_EQ(Form->FRates->Count(), c.rates);
    EXPECT_EQ(Form->FTransmissions->Count(), c.transmissions);
    EXPECT_EQ(Form->IsModified(), c.modified);
    for (int i = 0; i < Form->FRates->Count(); ++i) ExpectSameValues(r0, Values(Form->FRates->Items(i)), "series");
    if (c.transmissions) {
      // R_1 / R_0 of the same scan: 100 % wherever R_0 is not 0.
      TChannel *t = Form->FTransmissions->Items(0);
      for (int i = 0; i < t->Count(); ++i)
        if (t->Valid(i)) {
          EXPECT_NEAR(t->Values(i), 100, 1e-9);
        }
    }
  }
}

// Appended rows past the window's old end get their n·lambda and energy
// from the crystal set in the window, like every row the poll adds.
TEST_F(MeasurementCommands, AppendedRowsGetTheirWavelengthAndEnergy) {
  Scan(5, 7);
  const std::string file = FFiles.File("wide.xry");
  Save(file);
  Key(VK_F4);
  Scan(5, 5.5);
  TXRayDocument *doc = Form->Document();
  doc->SetCrystalTwoD(564.02);
  doc->SetAnode(2);
  doc->ConvertAngles();
  const int before = Form->ThetaChannel->Count();
  Boxes.Answers = {IDYES};
  Open(file);
  ASSERT_EQ(Form->FRates->Count(), 2);
  ASSERT_GT(Form->ThetaChannel->Count(), before + 10);
  for (int row = 0; row < Form->ThetaChannel->Count(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_TRUE(Form->LambdaChannel->Valid(row));
    EXPECT_NEAR(Form->LambdaChannel->Values(row), 564.02 * std::sin(Form->ThetaChannel->Values(row) * M_PI / 180),
                1e-6);
    EXPECT_TRUE(Form->EnergyChannel->Valid(row));
  }
}

// F4 over values clears them and keeps the settings; F4 on an empty window
// switches the crystal off and goes to the first tab.
TEST_F(MeasurementCommands, F4ClearsValuesFirstAndTheCrystalOnAnEmptyWindow) {
  Scan(5, 6);
  SettingsForm->SetCrystal(564.0);
  Form->RIzuControl->SetTabIndex(2);
  Form->RIzuControlChange(Form->RIzuControl);
  Boxes.Answers = {IDNO};  // the save question: do not save
  Key(VK_F4);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], A("Arbeit vor dem Löschen noch speichern?"));
  EXPECT_EQ(Form->FRates->Count(), 0);
  EXPECT_EQ(Form->FChannels->MaxCount(), 0);
  EXPECT_DOUBLE_EQ(SettingsForm->TwoD(), 564.0);
  EXPECT_EQ(Form->RIzuControl->TabIndex(), 2);
  EXPECT_FALSE(Form->IsModified());

  Key(VK_F4);
  EXPECT_EQ(Boxes.Texts.size(), 1u);  // nothing to save: no question
  EXPECT_DOUBLE_EQ(SettingsForm->TwoD(), 0);
  EXPECT_EQ(Form->RIzuControl->TabIndex(), 0);
  EXPECT_FALSE(Form->IsModified());
}

TEST_F(MeasurementCommands, F4CancelledKeepsEverything) {
  Scan(5, 6);
  Boxes.Answers = {IDCANCEL};
  Key(VK_F4);
  EXPECT_EQ(Form->FRates->Count(), 1);
  EXPECT_TRUE(Form->IsModified());
}

TEST_F(MeasurementCommands, TheCaptionNamesTheSaveDialogsFile) {
  struct Case {
    const char *file;
    const char *caption;
  };
  const Case cases[] = {
      {"C:\\Daten\\Messung1.xry", "Röntgengerät - Messung1"},
      {"/home/lab/Messung2.xry", "Röntgengerät - Messung2"},
      {"/home/lab.v2/ohne", "Röntgengerät - ohne"},  // a dot in a folder is no extension
      {"D:Messung.alt.xry", "Röntgengerät - Messung.alt"},
      {"", "Röntgengerät"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Form->SaveDialog->SetFileName(c.file);
    Form->UpdateCaption();
    EXPECT_EQ(Form->Caption(), A(c.caption));
    Form->UpdateCaption();  // the earlier name is replaced, not added to
    EXPECT_EQ(Form->Caption(), A(c.caption));
  }
}

// "Directory" follows every save and every load the user chose; a load by
// DDE leaves it and forgets the name for the next save.
TEST_F(MeasurementCommands, TheDirectoryFollowsSavesAndLoadsButNotDDELoads) {
  Scan(5, 6);
  const std::string folder = FFiles.File("saved");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string file = folder + "/one.xry";
  Save(file);
  EXPECT_EQ(RegistryText("Directory"), folder);
  EXPECT_EQ(Form->OpenDialog->InitialDir(), folder);
  EXPECT_EQ(Form->SaveDialog->InitialDir(), folder);

  const std::string other = FFiles.File("other.xry");
  ASSERT_EQ(rename(file.c_str(), other.c_str()), 0);
  Boxes.Answers = {IDNO};  // not appended: replaced (saved, so no save question)
  Open(other);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  Boxes.Texts.clear();
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(RegistryText("Directory"), FolderOf(other));
  EXPECT_EQ(Form->OpenDialog->InitialDir(), FolderOf(other));

  WriteRegString("Directory", "/elsewhere");
  Key(VK_F4);
  Form->SetOpenFileName(other);
  bool done = false;
  Form->AppIdle(nullptr, done);
  EXPECT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->OpenFileName(), "");
  EXPECT_EQ(RegistryText("Directory"), "/elsewhere");
  EXPECT_EQ(Form->SaveDialog->FileName(), "");
  EXPECT_EQ(Form->Caption(), A("Röntgengerät - other"));
  EXPECT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
}

// A file that cannot be read gives message 9: into an empty window the
// window stays empty; appended to work, the work stays and is still to be
// saved.
TEST_F(MeasurementCommands, AFileThatCannotBeReadIsReportedAndLosesNothing) {
  Scan(5, 7);
  const std::string good = FFiles.File("good.xry");
  Save(good);
  const std::string text = ReadAll(good);
  // The display flags line comes last but the evaluations' count line.
  std::vector<std::string> noFlags = Lines(text);
  ASSERT_GE(noFlags.size(), 3u);
  ASSERT_EQ(noFlags.back(), "0");
  noFlags[noFlags.size() - 2] = "Peak";
  struct Case {
    const char *name;
    std::string content;
    bool appendFails;  // an append reads no further than the series
  };
  const Case cases[] = {
      {"signature", "XR02" + text.substr(4), true},
      {"cut in the rate table", text.substr(0, text.size() / 3), true},
      {"no display flags", Joined(noFlags), false},
      {"missing", "", true},
  };
  const std::vector<double> r0 = Values(Form->FRates->Items(0));
  const AnsiString cannotLoad = "' konnte nicht geladen werden.";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = FFiles.File(std::string(c.name) + ".xry");
    if (!c.content.empty()) std::ofstream(bad, std::ios::binary) << c.content;
    // The good file in the window, unmodified.
    Boxes.Answers = {IDNO, IDNO};
    Key(VK_F4);
    Open(good);
    ASSERT_EQ(Form->FRates->Count(), 1);

    // Into an empty window.
    Key(VK_F4);
    Boxes.Texts.clear();
    Boxes.Flags.clear();
    Boxes.Answers.clear();
    Open(bad);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Datei '" + bad + cannotLoad);
    EXPECT_NE(Boxes.Flags[0] & MB_ICONERROR, 0);
    EXPECT_EQ(Form->FRates->Count(), 0);
    EXPECT_EQ(Form->FChannels->MaxCount(), 0);
    EXPECT_FALSE(Form->IsModified());
    EXPECT_EQ(Form->Caption(), A("Röntgengerät"));

    // Appended to the window's series.
    Open(good);
    ASSERT_EQ(Form->FRates->Count(), 1);
    Boxes.Texts.clear();
    Boxes.Flags.clear();
    Boxes.Answers = {IDYES};
    Open(bad);
    if (!c.appendFails) {
      EXPECT_EQ(Boxes.Texts.size(), 1u);
      EXPECT_EQ(Form->FRates->Count(), 2);
      continue;
    }
    ASSERT_EQ(Boxes.Texts.size(), 2u);
    EXPECT_EQ(Boxes.Texts[1], "Datei '" + bad + cannotLoad);
    EXPECT_NE(Boxes.Flags[1] & MB_ICONERROR, 0);
    ASSERT_EQ(Form->FRates->Count(), 1);
    EXPECT_EQ(Form->FTransmissions->Count(), 0);
    ExpectSameValues(r0, Values(Form->FRates->Items(0)), "R_0");
    EXPECT_TRUE(Form->IsModified());
    EXPECT_EQ(Form->Caption(), A("Röntgengerät - good"));
  }
}

TEST_F(MeasurementCommands, AFileThatCannotBeWrittenGivesMessage10AndKeepsTheWork) {
  Scan(5, 6);
  Form->SaveDialog->SetFileName("");
  const std::string file = FFiles.File("no such folder/x.xry");
  SaveAs = file;
  EXPECT_FALSE(Form->SaveMeasurementAs());
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], A("Datei '") + file + A("' konnte nicht gespeichert werden."));
  EXPECT_NE(Boxes.Flags[0] & MB_ICONERROR, 0);
  EXPECT_TRUE(Form->IsModified());
  EXPECT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(RegistryText("Directory"), "<none>");

  // A cancelled dialog writes nothing and says nothing.
  SaveAs = "";
  EXPECT_FALSE(Form->SaveMeasurementAs());
  EXPECT_EQ(Boxes.Texts.size(), 1u);
}

// --- display options ----------------------------------------------------------

TEST_F(MeasurementCommands, DisplayFlagsSetTheOptionsAndReadBackTheSame) {
  struct Case {
    int flags;
    int lineWidth;
    bool values, lines, grid, coordinates;
    TScaleKind xKind;
    bool xShown;
    int fontSize;  // 0: the size the table starts with
  };
  const int startSize = Form->Tabular->Font()->Size();
  const Case cases[] = {
      {0x20 | 0x40 | 0x400 | 0x2000 | 0x4000 | 0x10000, 1, false, true, true, true, sclBottom, true, 0},
      {0x80 | 0x200 | 0x1000 | 0x20000, 2, true, false, false, false, sclTop, true, 24},
      {0x100 | 0x200 | 0x400 | 0x800 | 0x4000 | 0x40000, 4, true, true, true, false, sclTop, false, 48},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    Form->SetDisplayFlags(c.flags);
    EXPECT_EQ(Form->GetDisplayFlags(), c.flags);
    TDiagram *d = Form->Diagram;
    EXPECT_EQ(d->LineWidth(), c.lineWidth);
    EXPECT_EQ((d->Style() & cstAutoMarks) != 0, c.values);
    EXPECT_EQ((d->Style() & cstLines) != 0, c.lines);
    EXPECT_EQ(d->Grid(), c.grid);
    EXPECT_EQ(d->Coordinates(), c.coordinates);
    if (c.xShown) {
      EXPECT_EQ(Form->xScale->Kind(), c.xKind);
    }
    EXPECT_EQ(Form->xScale->Height() > 0, c.xShown);
    EXPECT_EQ(Form->Tabular->Font()->Size(), c.fontSize ? c.fontSize : startSize);
    // Setting what was read changes nothing.
    Form->SetDisplayFlags(Form->GetDisplayFlags());
    EXPECT_EQ(Form->GetDisplayFlags(), c.flags);
  }
}

// The small table font is the one the table starts with: choosing it, or
// loading a file that has it, leaves the table as the user first saw it.
TEST_F(MeasurementCommands, TheSmallTableFontIsTheStartUpFont) {
  TTabular *t = Form->Tabular;
  const AnsiString name = t->Font()->Name();
  const int size = t->Font()->Size(), height = t->Font()->Height(), colWidth = t->DefaultColWidth();
  const QFont shown = t->Widget()->font();
  ASSERT_TRUE(Form->TabularSmallText->Checked());
  struct Step {
    const char *what;
    std::function<void()> run;
  } steps[] = {
      {"Kleine Schrift", [&] { Form->TabularSmallTextClick(Form->TabularSmallText); }},
      {"after Grosse Schrift", [&] {
         Form->TabularBigTextClick(Form->TabularBigText);
         Form->TabularSmallTextClick(Form->TabularSmallText);
       }},
      {"a file's display flags", [&] { Form->SetDisplayFlags(Form->GetDisplayFlags()); }},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    EXPECT_TRUE(Form->TabularSmallText->Checked());
    EXPECT_EQ(t->Font()->Name(), name);
    EXPECT_EQ(t->Font()->Size(), size);
    EXPECT_EQ(t->Font()->Height(), height);
    EXPECT_EQ(t->DefaultColWidth(), colWidth);
    EXPECT_EQ(t->Widget()->font().pointSizeF(), shown.pointSizeF());
    EXPECT_EQ(t->Widget()->font().family(), shown.family());
  }
}

TEST_F(MeasurementCommands, ValuesOrLinesAlwaysStayShown) {
  Form->SetDisplayFlags(0x40 | 0x400 | 0x2000 | 0x4000 | 0x10000);  // lines only
  Form->DisplayLinesClick(Form->DisplayLines);  // lines off: values come on
  EXPECT_FALSE(Form->DisplayLines->Checked());
  EXPECT_TRUE(Form->DisplayValues->Checked());
  Form->DisplayValuesClick(Form->DisplayValues);  // values off: lines come on
  EXPECT_FALSE(Form->DisplayValues->Checked());
  EXPECT_TRUE(Form->DisplayLines->Checked());
  EXPECT_EQ(Form->Diagram->Style() & (cstAutoMarks | cstLines), cstLines);
}

TEST_F(MeasurementCommands, TheFirstIdleMomentAppliesTheStoredDisplayFlags) {
  WriteRegInteger("Display", 0x100 | 0x400 | 0x800 | 0x40000);
  Form->AboutTimer->SetEnabled(false);
  AboutBox->Hide();
  Form->SetOpenFileName("");
  // The splash loop ends at once when the about box is not shown.
  Application->OnIdle.Clear();
  bool done = false;
  QTimer::singleShot(0, [] {
    if (AboutBox->Visible()) AboutBox->Close();
  });
  Form->AppIdle(nullptr, done);
  EXPECT_EQ(Form->GetDisplayFlags(), 0x100 | 0x400 | 0x800 | 0x40000);
  EXPECT_EQ(Form->Diagram->LineWidth(), 4);
  EXPECT_FALSE(Form->Diagram->Grid());
}

TEST_F(MeasurementCommands, LogDisplayPutsTheRatesOnALogScale) {
  Scan(5, 6);
  Form->RIzuControlChange(Form->RIzuControl);
  Form->Diagram->SetZoom(TZoomRect{0.1, 0.5, 0.3, 0.6});
  Form->DiagramZoom(Form->Diagram);
  Form->LogDisplayClick(Form->LogDisplay);
  EXPECT_TRUE(Form->LogDisplay->Checked());
  EXPECT_TRUE(Form->RateTemplateChannel->LogScale());
  EXPECT_TRUE(Form->FRates->Items(0)->LogScale());
  // From the menu the y part of the Bragg tab's zoom starts over.
  TZoomRect z;
  Form->Diagram->GetZoom(z);
  EXPECT_EQ(z, (TZoomRect{0.1, 0.5, 0, 1}));
  Form->SetDisplayFlags(Form->GetDisplayFlags() & ~0x8000);
  EXPECT_FALSE(Form->RateTemplateChannel->LogScale());
  EXPECT_FALSE(Form->FRates->Items(0)->LogScale());
}

TEST_F(MeasurementCommands, ThePopupMenuHoldsTheDisplayOptionsInOrder) {
  std::vector<AnsiString> names;
  TMenuItem *items = Form->DiagramPopupMenu->Items();
  for (int i = 0; i < items->Count(); ++i) names.push_back(items->Items(i)->IsLine() ? "-" : items->Items(i)->Name());
  const std::vector<AnsiString> expected = {
      "PropertyColumn", "DeleteColumn", "TabularText", "-", "ShowCoordinates", "SelectLineWidth", "DisplayValues", "DisplayLines",
      "SelectRulers", "ShowGrid", "LogDisplay", "Zoom", "ZoomOff", "-", "SetMark", "pMeanValue", "xMeanValue", "LineFit",
      "LineFitOrigin", "pIntegral", "-", "DeleteLastEvaluation", "DeleteAllEvaluations",
      "-", "CopyTabular", "CopyDiagram", "CopyWindow"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Form->TabularText->Count(), 3);
  EXPECT_EQ(Form->SelectLineWidth->Count(), 3);
  EXPECT_EQ(Form->SelectRulers->Count(), 3);
  // The first state: thin lines, connecting lines, scales left and bottom,
  // grid, small table font.
  EXPECT_EQ(Form->GetDisplayFlags(), 0x40 | 0x400 | 0x2000 | 0x4000 | 0x10000);
  EXPECT_TRUE(Form->Diagram->Grid());

  // The log display is a Bragg tab option; no series is under the mouse.
  for (int tab = 0; tab < 4; ++tab) {
    Form->RIzuControl->SetTabIndex(tab);
    Form->RIzuControlChange(Form->RIzuControl);
    Form->DiagramPopupMenuPopup(Form->DiagramPopupMenu);
    EXPECT_EQ(Form->LogDisplay->Enabled(), tab == 0) << tab;
    EXPECT_FALSE(Form->PropertyColumn->Enabled()) << tab;
  }
}

TEST_F(MeasurementCommands, ThePropertiesDialogShowsTheSeriesParameters) {
  struct Case {
    TBraggParams params;
    const char *u, *i, *dt, *db;
  };
  Case cases[] = {
      {TBraggParams(35, 1, 0.5, 0.1), "35,0 kV", "1,00 mA", "0,5 s", "0,1 °"},
      {TBraggParams(27.5, 0.126, 3, 0.2), "27,5 kV", "0,13 mA", "3 s", "0,2 °"},
  };
  for (const Case &c : cases) {
    BraggProperties->FillParams("R_0", c.params);
    EXPECT_EQ(BraggProperties->PropN->Caption(), "R_0");
    EXPECT_EQ(BraggProperties->PropU->Caption(), c.u);
    EXPECT_EQ(BraggProperties->PropI->Caption(), c.i);
    EXPECT_EQ(BraggProperties->PropDT->Caption(), c.dt);
    EXPECT_EQ(BraggProperties->PropDB->Caption(), A(c.db));
  }
  // The Greek letters and the index read as the user sees them.
  EXPECT_EQ(MathTextToPlain(BraggProperties->Label4->Caption()), QString::fromUtf8("Torzeit Δt:"));
  EXPECT_EQ(MathTextToPlain(BraggProperties->Label5->Caption()), QString::fromUtf8("Winkelschritt Δβ:"));
  EXPECT_EQ(MathTextToPlain(BraggProperties->PropN->Caption()), "R0");
}

}  // namespace

TEST_F(MeasurementCommands, AFileWithEveryFittedCurveLoadsDrawsAndSavesUnchanged) {
  Form->Show();
  Form->SetBounds(0, 0, 900, 600);
  Scan(5, 9);
  const std::string plain = FFiles.File("plain.xry");
  Save(plain);
  std::vector<std::string> lines = Lines(ReadAll(plain));
  ASSERT_EQ(lines.back(), "0");
  // Fits of every kind on the first curve, over the channels of the scales.
  TDiagram *d = Form->Diagram;
  ASSERT_GE(d->Curves()->Count(), 1);
  const std::string head = " 0 C1 " + std::to_string(Form->FChannels->IndexOf(d->XScaleChannel())) + " " +
                           std::to_string(Form->FChannels->IndexOf(d->YScaleChannel())) + " ";
  const std::vector<std::string> fits = {
      "30" + head + "-50 700 -1500", "31" + head + "0.5 0 0",     "40" + head + "2000 10",
      "41" + head + "5000 3",        "42" + head + "800 4 100",   "43" + head + "1000 7 0",
      "44" + head + "900 7 0.5",     "45" + head + "1500 2.5 20",
      "46" + head + "1000 2 0 0 A*exp(-x/B)+C",
  };
  lines.back() = std::to_string(fits.size());
  lines.insert(lines.end(), fits.begin(), fits.end());
  const std::string withFits = FFiles.File("fits.xry");
  std::ofstream(withFits, std::ios::binary) << Joined(lines);

  Key(VK_F4);
  Open(withFits);
  EXPECT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
  Form->Repaint();
  QApplication::processEvents();
  ASSERT_EQ(d->Evaluations()->Count(), static_cast<int>(fits.size())) << head;
  for (int i = 0; i < d->Evaluations()->Count(); ++i) {
    TEvaluationShape s;
    d->Evaluations()->Items(i)->GetShape(s);
    EXPECT_FALSE(s.Lines.empty()) << fits[i];
  }
  const std::string again = FFiles.File("again.xry");
  Save(again);
  EXPECT_EQ(ReadAll(again), Joined(lines));
}
