// The channel table: rows and appends, auto-scroll, editing, dragging and
// dropping, the clipboard text and the printed page.
#include "GuiTestEnv.h"

#include "Clipbrd.h"
#include "ExtCtrls.h"
#include "Printers.h"
#include "MathTextGui.h"
#include "Tabulars.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace {

struct Table {
  TChannel theta{nullptr}, rate{nullptr};
  TTabular tab{nullptr};
  explicit Table(int n = 3, int height = 200) {
    theta.SetSymbol("&b");
    theta.SetUnits("&\xB0");
    theta.SetDec(1);
    rate.SetSymbol("R");
    rate.SetUnits("1/s");
    rate.SetDec(0);
    for (int i = 0; i < n; ++i) {
      theta.SetValues(i, 2.5 + i * 0.5);
      rate.SetValues(i, 100 + i);
    }
    tab.SetBounds(0, 0, 240, height);
    tab.Channels()->Add(&theta);
    tab.Channels()->Add(&rate);
  }
  ~Table() { tab.Channels()->Clear(); }
  TPoint Centre(int c, int r) const {
    TRect cr = tab.CellRect(c, r);
    return TPoint((cr.Left + cr.Right) / 2, (cr.Top + cr.Bottom) / 2);
  }
};

TEST(Tabular, EmptyListHasAHeaderAndTwoSpareRows) {
  TTabular tab(nullptr);
  tab.ChannelsChanged(tab.Channels(), chgFormat);
  EXPECT_EQ(tab.RowCount(), 3);
  EXPECT_EQ(tab.FixedRows(), 1);
  EXPECT_EQ(tab.FixedCols(), 0);
  EXPECT_EQ(tab.DefaultRowHeight(), std::abs(tab.Font()->Height()) * 5 / 4 + 2);
}

TEST(Tabular, AppendRepaintsOnlyTheNewCells) {
  Table t(3);
  EXPECT_EQ(t.tab.ColCount(), 2);
  EXPECT_EQ(t.tab.RowCount(), 1 + 3 + 2);
  t.tab.Repaint();
  EXPECT_GE(t.tab.LastPaintedCells().size(), 12u);  // everything in view
  t.theta.SetValues(3, 4.0);                        // an append to one channel
  EXPECT_EQ(t.tab.RowCount(), 1 + 4 + 2);
  t.tab.Repaint();
  std::set<std::pair<int, int>> painted(t.tab.LastPaintedCells().begin(), t.tab.LastPaintedCells().end());
  // The new value and the new spare row, nothing else.
  EXPECT_EQ(painted, (std::set<std::pair<int, int>>{{0, 4}, {0, 6}, {1, 6}}));
  EXPECT_EQ(t.theta.TableCount(), 4);
  // A change of a value repaints everything.
  t.rate.SetValues(0, 5);
  t.tab.Repaint();
  EXPECT_GE(t.tab.LastPaintedCells().size(), 14u);
}

TEST(Tabular, AutoScrollFollowsOnlyAViewAtTheBottom) {
  Table t(50, 120);
  t.tab.SetAutoScroll(true);
  auto target = [&](int n) { return n - t.tab.ClientHeight() / (t.tab.DefaultRowHeight() + 1) + 2; };
  t.tab.SetTopRow(target(50));
  ASSERT_EQ(t.tab.TopRow(), target(50));
  t.theta.SetValues(50, 1);
  t.rate.SetValues(50, 1);
  EXPECT_EQ(t.tab.TopRow(), target(51));
  t.tab.SetTopRow(1);
  t.theta.SetValues(51, 1);
  EXPECT_EQ(t.tab.TopRow(), 1);
}

struct EditCounter : TObject {
  int edits = 0, clicks = 0;
  TChannel *last = nullptr;
  int lastIndex = -99;
  void Edited(TObject *) { ++edits; }
  void Clicked(TChannel *c, int i) {
    ++clicks;
    last = c;
    lastIndex = i;
  }
};

TEST(Tabular, EditingStoresClearsAndRefuses) {
  Table t(3);
  EditCounter ec;
  t.tab.OnEdit.Bind<&EditCounter::Edited>(&ec);
  t.tab.OnChannelClick.Bind<&EditCounter::Clicked>(&ec);
  t.tab.FocusCell(0, 2);
  t.tab.ShowEditor();
  ASSERT_TRUE(t.tab.EditorVisible());
  EXPECT_EQ(t.tab.EditorText(), t.theta.CellText(1));
  t.tab.SetEditorText("7,5");
  t.tab.CommitEditor();
  EXPECT_FALSE(t.tab.EditorVisible());
  EXPECT_DOUBLE_EQ(t.theta.Values(1), 7.5);
  EXPECT_EQ(ec.edits, 1);
  EXPECT_EQ(ec.last, &t.theta);
  EXPECT_EQ(ec.lastIndex, 1);
  // An empty or unreadable text clears the slot.
  for (const char *text : {"", "abc"}) {
    t.tab.ShowEditor();
    t.tab.SetEditorText(text);
    t.tab.CommitEditor();
    EXPECT_FALSE(t.theta.Valid(1)) << text;
    t.theta.SetValues(1, 3);
  }
  // A spare row takes a new value.
  t.tab.FocusCell(1, 4);
  t.tab.ShowEditor();
  t.tab.SetEditorText("42");
  t.tab.CommitEditor();
  EXPECT_EQ(t.rate.Count(), 4);
  EXPECT_DOUBLE_EQ(t.rate.Values(3), 42);
  // Not editable: the editor does not stay.
  t.rate.SetTabularEdit(false);
  t.tab.FocusCell(1, 2);
  t.tab.ShowEditor();
  EXPECT_FALSE(t.tab.EditorVisible());
  EXPECT_FALSE(t.tab.EditorMode());
  t.tab.SetEditText(1, 2, "1");  // outside editor mode nothing is stored
  EXPECT_DOUBLE_EQ(t.rate.Values(1), 101);
}

TEST(Tabular, DragsValuesAndColumnsOut) {
  InitializeUtilityGui();
  Table t(3);
  TPoint p = t.Centre(1, 2);
  t.tab.MouseDown(mbLeft, TShiftState(), p.X, p.Y);
  EXPECT_EQ(t.tab.DragCursor(), crValueDrag);
  EXPECT_DOUBLE_EQ(DraggedValue, 101);
  EXPECT_EQ(DraggedText, t.rate.GetValueUnitString(101));
  t.tab.MouseUp(mbLeft, TShiftState(), p.X, p.Y);
  t.tab.EndDrag(false);
  t.tab.SetAllowDragYChannel(true);
  TPoint h = t.Centre(1, 0);
  t.tab.MouseDown(mbLeft, TShiftState(), h.X, h.Y);
  EXPECT_EQ(t.tab.DragCursor(), crColumnDrag);
  EXPECT_DOUBLE_EQ(DraggedValue, 1);
  EXPECT_EQ(DraggedText, "");
  t.tab.MouseUp(mbLeft, TShiftState(), h.X, h.Y);
  t.tab.EndDrag(false);
}

TEST(Tabular, DropsOnlyValuesIntoEditableCells) {
  Table t(3);
  TTabular other(nullptr);
  DraggedValue = 9;
  DraggedText = "9 1/s";
  struct Case {
    int row;
    bool accept;
  } cases[] = {{0, false}, {1, true}, {3, true}, {4, true}, {5, true}};
  for (const Case &c : cases) {
    TPoint p = t.Centre(1, c.row);
    bool accept = !c.accept;
    t.tab.DragOver(&other, p.X, p.Y, dsDragMove, accept);
    EXPECT_EQ(accept, c.accept) << "row " << c.row;
  }
  // Below the last row.
  bool accept = true;
  TRect last = t.tab.CellRect(1, t.tab.RowCount() - 1);
  t.tab.DragOver(&other, last.Left + 5, last.Bottom + 5, dsDragMove, accept);
  EXPECT_FALSE(accept);
  // A column being dragged is no value.
  DraggedText = "";
  TPoint v = t.Centre(1, 1);
  accept = true;
  t.tab.DragOver(&other, v.X, v.Y, dsDragMove, accept);
  EXPECT_FALSE(accept);
  t.tab.DragDrop(&other, v.X, v.Y);
  EXPECT_DOUBLE_EQ(t.rate.Values(0), 100);
  // A drop on a spare row grows the channel.
  DraggedText = "9 1/s";
  TPoint spare = t.Centre(1, 5);
  t.tab.DragDrop(&other, spare.X, spare.Y);
  EXPECT_EQ(t.rate.Count(), 5);
  EXPECT_DOUBLE_EQ(t.rate.Values(4), 9);
  // A plain panel is no value source: the default handling (its own
  // OnDragOver, none here) refuses.
  TPanel panel(nullptr);
  accept = true;
  t.tab.DragOver(&panel, v.X, v.Y, dsDragMove, accept);
  EXPECT_FALSE(accept);
  t.tab.DragDrop(&panel, spare.X, spare.Y);
  EXPECT_EQ(t.rate.Count(), 5);
  // Not editable: refused.
  t.rate.SetTabularEdit(false);
  accept = true;
  t.tab.DragOver(&other, v.X, v.Y, dsDragMove, accept);
  EXPECT_FALSE(accept);
}

// Sets the numeric locale of the environment for one scope.
class NumericLocale {
public:
  NumericLocale(const char *all, const char *numeric, const char *lang) {
    for (int i = 0; i < 3; ++i) {
      const char *v = std::getenv(kVars[i]);
      FSaved[i] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    Set(0, all);
    Set(1, numeric);
    Set(2, lang);
  }
  ~NumericLocale() {
    for (int i = 0; i < 3; ++i) Set(i, FSaved[i] ? FSaved[i]->c_str() : nullptr);
  }

private:
  static constexpr const char *kVars[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  static void Set(int i, const char *v) {
    if (v)
      setenv(kVars[i], v, 1);
    else
      unsetenv(kVars[i]);
  }
  std::optional<std::string> FSaved[3];
};

TEST(Tabular, ClipboardTextUsesTheDesktopSeparator) {
  Table t(2);
  t.rate.SetValues(2, 7);  // theta has no value 2: an empty field
  const char old = FormatSettings().DecimalSeparator;
  const AnsiString header = AnsiString("&b / &\xB0\tR / 1/s\r\n");
  const AnsiString dots = header + "2.5\t100\r\n" + "3.0\t101\r\n" + "\t7\r\n";
  const AnsiString commas = header + "2,5\t100\r\n" + "3,0\t101\r\n" + "\t7\r\n";
  struct Case {
    const char *all, *numeric, *lang;
    char ui;
    AnsiString want;
  } cases[] = {
      {nullptr, "en_US.UTF-8", "de_DE.UTF-8", ',', dots},  // numbers follow LC_NUMERIC, not the language
      {nullptr, "de_DE.UTF-8", "en_GB.UTF-8", '.', commas},
      {"de_AT.UTF-8", "en_US.UTF-8", nullptr, '.', commas},  // LC_ALL comes first
      {nullptr, nullptr, "fr_FR.UTF-8", '.', commas},        // else the language's
      {nullptr, nullptr, nullptr, ',', dots},                // nothing set: "."
      {nullptr, "C", "de_DE.UTF-8", ',', dots},
      {nullptr, "POSIX", nullptr, ',', dots},
      {nullptr, "de_DE.UTF-8", nullptr, ',', commas},  // the same separator: unchanged
  };
  for (const Case &c : cases) {
    NumericLocale locale(c.all, c.numeric, c.lang);
    FormatSettings().DecimalSeparator = c.ui;
    EXPECT_EQ(t.tab.ClipboardText(), c.want) << (c.numeric ? c.numeric : "-") << " " << c.ui;
  }
  {
    NumericLocale locale(nullptr, "de_DE.UTF-8", nullptr);
    FormatSettings().DecimalSeparator = '.';
    t.tab.CopyToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), commas);
  }
  FormatSettings().DecimalSeparator = old;
}

TEST(Tabular, PrintsAPage) {
  Table t(5);
  TBitmap page(600, 300);
  page.Canvas()->Brush()->SetColor(clWhite);
  page.Canvas()->FillRect(Rect(0, 0, 600, 300));
  t.tab.PrintPage(page.Canvas(), 1, 3, 20, "Bragg", 2, 590);
  const QImage &img = page.Image();
  auto inkIn = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
    return false;
  };
  int W = page.Canvas()->TextWidth("MMM.MMMMMMM");
  EXPECT_TRUE(inkIn(0, 0, 60, 18));        // title
  EXPECT_TRUE(inkIn(560, 0, 591, 18));     // page number, right-aligned
  EXPECT_TRUE(inkIn(W - 40, 30, W, 50));   // first header, right-aligned at the pitch
  EXPECT_TRUE(inkIn(W - 40, 60, W, 118));  // three value rows
  EXPECT_FALSE(inkIn(W - 40, 120, W, 200));
  // The same page through the printer into a PDF.
  TempDir dir;
  std::string pdf = dir.File("page.pdf");
  Printer()->SetOutputFileName(pdf);
  Printer()->BeginDoc();
  t.tab.PrintPage(Printer()->Canvas(), 0, 5, 100, "Bragg", 1, 3000);
  Printer()->EndDoc();
  QFile f(QString::fromStdString(pdf));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("%PDF"));
  if (const char *keep = std::getenv("RIZU_KEEP_TABLE_PDF")) QFile::copy(QString::fromStdString(pdf), keep);
}

// A widened column keeps the margin free on the left of its header too:
// the header stands 5 pixels from the column's right edge.
TEST(Tabular, AWidenedColumnLeavesItsHeaderAMarginOnTheLeft) {
  for (const char *symbol : {"&l_min", "R_0 (Bragg reflection)", "&b_K&a"}) {
    SCOPED_TRACE(symbol);
    Table t(3);
    t.rate.SetSymbol(symbol);
    t.tab.Canvas()->SetFont(t.tab.Font());
    const int text = MathTextWidth(t.tab.Canvas(), t.rate.SymbolUnit());
    ASSERT_GT(text + 5, t.tab.DefaultColWidth() - t.tab.DefaultColWidth() / 10) << "the column must widen";
    EXPECT_GE(t.tab.ColWidths(1) - 5 - text, t.tab.DefaultColWidth() / 10);
  }
}

TEST(Tabular, ColumnsFitTheirHeadersAndFollowTheCurrentCell) {
  Table t(3);
  t.rate.SetSymbol("R_0 (Bragg reflection)");
  t.tab.Canvas()->SetFont(t.tab.Font());
  int wanted = MathTextWidth(t.tab.Canvas(), t.rate.SymbolUnit()) + t.tab.DefaultColWidth() / 10;
  EXPECT_GE(t.tab.ColWidths(1), wanted);
  EXPECT_EQ(t.tab.ColWidths(0), t.tab.DefaultColWidth());  // never narrowed
  EditCounter ec;
  t.tab.OnChannelClick.Bind<&EditCounter::Clicked>(&ec);
  t.tab.SelectChannel(&t.rate, 1);
  EXPECT_EQ(t.tab.Col(), 1);
  EXPECT_EQ(t.tab.Row(), 2);
  t.tab.Click();
  EXPECT_EQ(ec.last, &t.rate);
  EXPECT_EQ(ec.lastIndex, 1);
  // An append into the current row tells the listener again.
  t.tab.SelectChannel(&t.rate, 3);
  int before = ec.clicks;
  t.rate.SetValues(3, 5);
  EXPECT_GT(ec.clicks, before);
  before = ec.clicks;
  t.rate.SetValues(4, 5);  // another row: no click
  EXPECT_EQ(ec.clicks, before);
}

}  // namespace
