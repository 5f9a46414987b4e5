// The main window's table commands against the software apparatus: the
// right click names the column under the mouse for the popup menu, a
// column is deleted with its partner series, the copy items fill the
// clipboard, and the table prints page by page to a PDF file.
#include "MainWindowOnBench.h"
#include "QueuedBoxes.h"

#include "Clipbrd.h"
#include "Curves.h"
#include "Experiments.h"
#include "Printers.h"
#include "Program.h"
#include "RIzuMain.h"
#include "SimXRayEnvironment.h"
#include "Tabulars.h"
#include "Utility.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>

#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace {

// The page objects of a PDF file.
int PdfPages(const std::string &path) {
  const std::string pdf = ReadAll(path);
  const std::regex page("/Type\\s*/Page(?![s])");
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

// What the popup menu showed when it opened.
struct TPopupSeen {
  bool Opened = false;
  bool Properties = false, Delete = false;
  int Series = -2, Column = -2;
};

class MainCommands : public MainWindowOnBench {
protected:
  MainCommands() : MainWindowOnBench("Anode=Mo\r\nCrystal=NaCl\r\n", 7) {}
  void SetUp() override {
    MainWindowOnBench::SetUp();
    FPrevBoxes = SetMessageBoxes(&Boxes);
  }
  void TearDown() override {
    TPopupMenu::SetPopupHook(nullptr);
    TPrintDialog::SetPrintDialogHook(nullptr);
    Printer()->SetOutputFileName("");
    SetMessageBoxes(FPrevBoxes);
    MainWindowOnBench::TearDown();
  }
  void Key(Word vk) { EXPECT_TRUE(Application->DispatchKeyMessage(WM_KEYDOWN, vk)); }
  void Scan(double kV, double first, double last) {
    ASSERT_TRUE(App().SetParameters(kV, 1, 1, 0.1, first, last));
    Key(VK_F9);
    ASSERT_TRUE(TickUntil([&] { return Form->StartButton->Down(); }));
    ASSERT_TRUE(TickUntil([&] { return !Form->StartButton->Down(); }));
  }
  void ShowTab(int tab) {
    Form->RIzuControl->SetTabIndex(tab);
    Form->RIzuControlChange(Form->RIzuControl);
  }
  // A right click into the middle of a table column's first value cell;
  // the popup menu chooses the item (nullptr: dismissed).
  TPopupSeen RightClick(int column, TMenuItem *choose = nullptr) {
    TPopupSeen seen;
    TPopupMenu::SetPopupHook([&](TPopupMenu *menu) -> TMenuItem * {
      seen.Opened = menu == Form->DiagramPopupMenu;
      seen.Properties = Form->PropertyColumn->Enabled();
      seen.Delete = Form->DeleteColumn->Enabled();
      seen.Series = Form->PopupSeries();
      seen.Column = Form->PopupTabularColumn();
      return choose;
    });
    QWidget *w = Form->Tabular->Widget();
    const TRect r = Form->Tabular->CellRect(column, 1);
    const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    TPopupMenu::SetPopupHook(nullptr);
    return seen;
  }
  static std::vector<double> Values(const TChannel *c) {
    std::vector<double> v;
    for (int i = 0; i < c->Count(); ++i) v.push_back(c->Valid(i) ? c->Values(i) : NAN);
    return v;
  }
  // Equal values, empty slots in the same places.
  static bool SameValues(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::isnan(a[i]) ? !std::isnan(b[i]) : a[i] != b[i]) return false;
    return true;
  }
  TChannel *R(int n) { return Form->FRates->Items(n); }
  TChannel *T(int n) { return Form->FTransmissions->Items(n - 1); }
  // Whether every curve of the diagram draws a channel that is still there.
  bool CurvesOverLiveChannels() {
    TCurves *curves = Form->Diagram->Curves();
    for (int i = 0; i < curves->Count(); ++i) {
      const TChannel *y = curves->Items(i)->YAxis();
      if (Form->FRates->IndexOf(y) < 0 && Form->FTransmissions->IndexOf(y) < 0 && Form->FChannels->IndexOf(y) < 0 &&
          Form->FPlanck->IndexOf(y) < 0 && Form->FMoseley->IndexOf(y) < 0)
        return false;
    }
    return true;
  }

  TempDir FFiles;
  TQueuedBoxes Boxes;
  IMessageBoxes *FPrevBoxes = nullptr;
};

TEST_F(MainCommands, TheRightClickNamesTheColumnAndTheSeriesUnderTheMouse) {
  Scan(35, 5, 6);
  // A second series that has no point yet.
  ASSERT_TRUE(Form->Document()->BeginSeries());
  ShowTab(expBragg);
  ASSERT_EQ(Form->Tabular->Channels()->Count(), 3);
  struct Case {
    int tab, column;
    bool properties, remove;
    int series, tabularColumn;
  } cases[] = {
      {expBragg, 0, false, false, -1, -1},    // the angle
      {expBragg, 1, true, true, 0, 1},        // R_0 with its parameters
      {expBragg, 2, false, true, -1, 2},      // R_1 without a point
      {expTransmission, 0, false, false, -1, -1},
      {expPlanck, 0, false, true, -1, 0},     // U: a column of its own
  };
  for (const Case &c : cases) {
    ShowTab(c.tab);
    const TPopupSeen seen = RightClick(c.column);
    EXPECT_TRUE(seen.Opened) << c.tab << "/" << c.column;
    EXPECT_EQ(seen.Properties, c.properties) << c.tab << "/" << c.column;
    EXPECT_EQ(seen.Delete, c.remove) << c.tab << "/" << c.column;
    EXPECT_EQ(seen.Series, c.series) << c.tab << "/" << c.column;
    EXPECT_EQ(seen.Column, c.tabularColumn) << c.tab << "/" << c.column;
    // Closed, the menu names nothing.
    EXPECT_EQ(Form->PopupSeries(), -1);
    EXPECT_EQ(Form->PopupTabularColumn(), -1);
  }
  // The left button opens nothing.
  bool opened = false;
  TPopupMenu::SetPopupHook([&](TPopupMenu *) -> TMenuItem * {
    opened = true;
    return nullptr;
  });
  ShowTab(expBragg);
  Form->TabularMouseDown(Form->Tabular, mbLeft, TShiftState(), 5, 5);
  EXPECT_FALSE(opened);
}

TEST_F(MainCommands, DeletingR0KeepsTheOtherRatesAndComputesTheTransmissionAnew) {
  Scan(35, 5, 6);
  Scan(30, 5, 6);
  Scan(25, 5, 6);
  ASSERT_EQ(Form->FRates->Count(), 3);
  ASSERT_EQ(Form->FTransmissions->Count(), 2);
  const std::vector<double> r1 = Values(R(1)), r2 = Values(R(2)), r0 = Values(R(0));
  ShowTab(expBragg);

  // No keeps everything.
  Boxes.Answers = {IDNO};
  RightClick(1, Form->DeleteColumn);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_NE(Boxes.Texts[0].find("'R0'"), AnsiString::npos) << Boxes.Texts[0];
  EXPECT_EQ(Boxes.Flags[0], MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(Form->FRates->Count(), 3);
  EXPECT_TRUE(SameValues(Values(R(0)), r0));

  Boxes.Answers = {IDYES};
  RightClick(1, Form->DeleteColumn);
  ASSERT_EQ(Boxes.Texts.size(), 2u);
  ASSERT_EQ(Form->FRates->Count(), 2);
  ASSERT_EQ(Form->FTransmissions->Count(), 1);
  EXPECT_EQ(R(0)->Symbol(), "R_0");
  EXPECT_EQ(R(1)->Symbol(), "R_1");
  EXPECT_EQ(T(1)->Symbol(), "T_1");
  EXPECT_TRUE(SameValues(Values(R(0)), r1));
  EXPECT_TRUE(SameValues(Values(R(1)), r2));
  int rows = 0;
  for (size_t row = 0; row < r1.size() && row < r2.size(); ++row) {
    if (std::isnan(r1[row]) || std::isnan(r2[row]) || r1[row] == 0) continue;
    ASSERT_TRUE(T(1)->Valid(static_cast<int>(row))) << row;
    EXPECT_NEAR(T(1)->Values(static_cast<int>(row)), r2[row] * 100 / r1[row], 1e-9) << row;
    ++rows;
  }
  EXPECT_GT(rows, 5);
  EXPECT_TRUE(CurvesOverLiveChannels());
  EXPECT_EQ(Form->Tabular->Channels()->Count(), 3);
  ShowTab(expTransmission);
  EXPECT_EQ(Form->Tabular->Channels()->Count(), 2);
  EXPECT_TRUE(CurvesOverLiveChannels());
}

TEST_F(MainCommands, DeletingAnEmptyColumnAsksNothing) {
  Scan(35, 5, 6);
  ASSERT_TRUE(Form->Document()->BeginSeries());
  ShowTab(expBragg);
  RightClick(2, Form->DeleteColumn);
  EXPECT_TRUE(Boxes.Texts.empty());
  EXPECT_EQ(Form->FRates->Count(), 1);
  EXPECT_TRUE(Form->FTransmissions->Count() == 0);
  EXPECT_TRUE(CurvesOverLiveChannels());

  // A table column: its values go after Yes, the column stays.
  ShowTab(expPlanck);
  RightClick(0, Form->DeleteColumn);
  EXPECT_TRUE(Boxes.Texts.empty());
  Form->UChannel->SetValues(0, 30);
  Boxes.Answers = {IDYES};
  RightClick(0, Form->DeleteColumn);
  EXPECT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Form->UChannel->Count(), 0);
  EXPECT_EQ(Form->Tabular->Channels()->Items(0), Form->UChannel);
}

TEST_F(MainCommands, TablePagesHoldAtLeastOneRow) {
  struct Case {
    int pageHeight, lineHeight, rowsPerPage;
  } layouts[] = {{3400, 100, 30}, {3499, 100, 30}, {500, 100, 1}, {50, 100, 1}, {100, 0, 96}};
  for (const Case &c : layouts)
    EXPECT_EQ(TMainForm::TabularRowsPerPage(c.pageHeight, c.lineHeight), c.rowsPerPage) << c.pageHeight;
  struct Pages {
    int rows, rowsPerPage, pages;
  } pages[] = {{100, 30, 4}, {90, 30, 3}, {91, 30, 4}, {1, 30, 1}, {0, 30, 1}, {3, 0, 3}};
  for (const Pages &p : pages) EXPECT_EQ(TMainForm::TabularPageCount(p.rows, p.rowsPerPage), p.pages) << p.rows;
}

TEST_F(MainCommands, TheTablePrintsPageByPageIntoAPdfFile) {
  // The rows one page holds in Arial on this printer.
  TPrinter *printer = Printer();
  printer->SetOutputFileName(FFiles.File("probe.pdf").c_str());
  printer->Canvas()->Font()->SetName("Arial");
  printer->BeginDoc();
  const int lineHeight = static_cast<int>(1.5 * printer->Canvas()->TextHeight("x"));
  const int rowsPerPage = TMainForm::TabularRowsPerPage(printer->PageHeight(), lineHeight);
  printer->Abort();
  ASSERT_GT(rowsPerPage, 10);

  // Three pages and one row on the fourth.
  ShowTab(expPlanck);
  const int rows = 3 * rowsPerPage + 1;
  for (int i = 0; i < rows; ++i) Form->UChannel->SetValues(i, 20 + 0.01 * i);
  int dialogs = 0;
  TPrintDialog::SetPrintDialogHook([&](TPrintDialog &) {
    ++dialogs;
    return true;
  });
  const std::string pdf = FFiles.File("table.pdf");
  printer->SetOutputFileName(pdf.c_str());
  Form->PrintTabularClick(Form->PrintTabular);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(PdfPages(pdf), 4);
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // RIZU_KEEP_PDF names a file that gets a copy of the pages to look at.
  if (const char *keep = getenv("RIZU_KEEP_PDF")) std::ofstream(keep, std::ios::binary) << ReadAll(pdf);

  // A declined dialog prints nothing.
  const std::string none = FFiles.File("none.pdf");
  printer->SetOutputFileName(none.c_str());
  TPrintDialog::SetPrintDialogHook([](TPrintDialog &) { return false; });
  Form->PrintTabularClick(Form->PrintTabular);
  EXPECT_FALSE(std::ifstream(none).good());
}

TEST_F(MainCommands, TheDiagramPrintsOnOnePageAndCopiesAsAPicture) {
  Scan(35, 5, 6);
  ShowTab(expBragg);
  TPrinter *printer = Printer();
  TPrintDialog::SetPrintDialogHook([](TPrintDialog &) { return true; });
  const std::string pdf = FFiles.File("diagram.pdf");
  printer->SetOutputFileName(pdf.c_str());
  Form->PrintDiagram->Click();
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  if (const char *keep = getenv("RIZU_KEEP_DIAGRAM_PDF")) std::ofstream(keep, std::ios::binary) << ReadAll(pdf);

  // The metafile item: a vector picture, and a bitmap of it for programs
  // that take no SVG.
  QClipboard *clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  Form->CopyDiagramMetaFile->Click();
  const QMimeData *data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/svg+xml"));
  EXPECT_NE(data->data("image/svg+xml").indexOf("width=\"180mm\""), -1);
  EXPECT_FALSE(clipboard->image().isNull());
}

TEST_F(MainCommands, AFailingPrintRestoresTheCursorAndThePrinter) {
  TPrinter *printer = Printer();
  printer->Canvas()->Font()->SetName("Courier");
  printer->SetTitle("before");
  printer->SetOutputFileName((FFiles.Path() + "/no/such/folder/table.pdf").c_str());
  TPrintDialog::SetPrintDialogHook([](TPrintDialog &) { return true; });
  EXPECT_ANY_THROW(Form->PrintTabularClick(Form->PrintTabular));
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(printer->Canvas()->Font()->Name(), "Courier");
  EXPECT_EQ(printer->Title(), "before");
}

TEST_F(MainCommands, TheCopyItemsFillTheClipboard) {
  Scan(35, 5, 6);
  ShowTab(expBragg);
  QClipboard *clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  Form->CopyTabular->Click();
  EXPECT_FALSE(Form->Tabular->ClipboardText().empty());
  EXPECT_EQ(Clipboard()->AsText(), Form->Tabular->ClipboardText());

  struct Case {
    TMenuItem *item;
    TControl *shown;
  } cases[] = {{Form->CopyDiagramBitmap, Form->DiagramPanel}, {Form->CopyWindow, Form}};
  for (const Case &c : cases) {
    clipboard->clear();
    c.item->Click();
    const QImage image = clipboard->image();
    ASSERT_FALSE(image.isNull()) << c.item->Name();
    EXPECT_EQ(image.width(), c.shown->Widget()->width()) << c.item->Name();
    EXPECT_EQ(image.height(), c.shown->Widget()->height()) << c.item->Name();
  }
  // Shown, every copy item has the help context of copying.
  Form->Show();
  for (TMenuItem *m : {Form->CopyTabular, Form->CopyDiagram, Form->CopyDiagramBitmap, Form->CopyDiagramMetaFile,
                       Form->CopyWindow})
    EXPECT_EQ(m->HelpContext(), 160) << m->Name();
  EXPECT_EQ(Form->DeleteColumn->HelpContext(), 101);
  EXPECT_EQ(Form->CopyDiagram->Count(), 2);
}

}  // namespace

namespace {

TEST_F(MainCommands, AnEditedRateRescalesTheRatesOnTheBraggTabOnly) {
  Scan(35, 5, 6);
  const double before = Form->RateTemplateChannel->Max();
  R(0)->SetValues(2, before * 50);
  ShowTab(expPlanck);
  Form->Tabular->OnEdit(Form->Tabular);
  EXPECT_DOUBLE_EQ(Form->RateTemplateChannel->Max(), before);
  ShowTab(expBragg);
  Form->Tabular->OnEdit(Form->Tabular);
  EXPECT_GE(Form->RateTemplateChannel->Max(), before * 50);
  EXPECT_GE(R(0)->Max(), before * 50);
}

}  // namespace

namespace {

TEST_F(MainCommands, TheToolButtonsCloseTheTablesEditorAndPrintOpensItsMenuAtTheMouse) {
  Scan(35, 5, 6);
  ShowTab(expBragg);
  TPopupMenu *shown = nullptr;
  TPoint at(-1, -1);
  TPopupMenu::SetPopupHook([&](TPopupMenu *menu) -> TMenuItem * {
    shown = menu;
    at = menu->PopupPoint();
    return nullptr;
  });
  Form->Tabular->SetCol(1);
  Form->Tabular->SetRow(2);
  Form->Tabular->SetEditorMode(true);
  ASSERT_TRUE(Form->Tabular->EditorMode());
  Form->PrintButtonClick(Form->PrintButton);
  EXPECT_FALSE(Form->Tabular->EditorMode());
  EXPECT_EQ(shown, Form->PrintPopupMenu);
  EXPECT_EQ(at.X, QCursor::pos().x());
  EXPECT_EQ(at.Y, QCursor::pos().y());
  ASSERT_EQ(Form->PrintPopupMenu->Items()->Count(), 2);
  EXPECT_TRUE(static_cast<bool>(Form->PrintDiagram->OnClick));
  EXPECT_TRUE(static_cast<bool>(Form->PrintTabular->OnClick));

  Form->Tabular->SetEditorMode(true);
  Form->StatusButtonClick(Form->StatusButton);
  EXPECT_FALSE(Form->Tabular->EditorMode());
}

}  // namespace
