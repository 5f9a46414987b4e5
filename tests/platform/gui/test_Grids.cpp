// The grid: cell geometry, scrolling limits, moving the current cell,
// column sizing and the in-place editor's round trip.
#include "GuiTestEnv.h"

#include "Forms.h"
#include "Grids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollBar>

#include <functional>
#include <map>
#include <set>

namespace {

class TestGrid : public TCustomGrid {
public:
  explicit TestGrid(TComponent *o) : TCustomGrid(o) {}
  std::map<std::pair<int, int>, AnsiString> Cells;
  bool Editable = true;
  AnsiString GetEditText(int C, int R) override {
    if (!Editable) SetEditorMode(false);
    return Cells[{C, R}];
  }
  void SetEditText(int C, int R, const AnsiString &V) override { Cells[{C, R}] = V; }
};

struct Fixture {
  TestGrid g{nullptr};
  Fixture() {
    g.SetScrollBars(ssNone);
    g.SetBounds(0, 0, 200, 100);
    g.SetColCount(6);
    g.SetRowCount(20);
    g.SetDefaultColWidth(50);
    g.SetDefaultRowHeight(19);  // 20 pixels with the grid line
  }
};

TEST(Grid, CellGeometry) {
  Fixture f;
  EXPECT_EQ(f.g.CellRect(0, 0), TRect(0, 0, 50, 19));
  EXPECT_EQ(f.g.CellRect(1, 1), TRect(51, 20, 101, 39));
  EXPECT_EQ(f.g.ColAtX(0), 0);
  EXPECT_EQ(f.g.ColAtX(50), 0);  // the grid line belongs to the cell before
  EXPECT_EQ(f.g.ColAtX(51), 1);
  EXPECT_EQ(f.g.RowAtY(19), 0);
  EXPECT_EQ(f.g.RowAtY(20), 1);
  EXPECT_EQ(f.g.RowAtY(-1), -1);
  EXPECT_EQ(f.g.RowAtY(100), -1);
  EXPECT_EQ(f.g.VisibleRowCount(), 4);
  // Scrolled: the fixed row stays, the rows below move.
  f.g.SetTopRow(5);
  EXPECT_EQ(f.g.TopRow(), 5);
  EXPECT_EQ(f.g.RowAtY(25), 5);
  EXPECT_TRUE(f.g.CellRect(1, 2).IsEmpty());
  EXPECT_EQ(f.g.CellRect(0, 0), TRect(0, 0, 50, 19));
  // Not beyond the rows that fill the view from the bottom.
  f.g.SetTopRow(100);
  EXPECT_EQ(f.g.TopRow(), 20 - 4);
  EXPECT_THROW(f.g.SetFixedRows(20), Exception);
}

TEST(Grid, KeysMoveTheCurrentCellIntoView) {
  Fixture f;
  f.g.FocusCell(1, 1);
  Word k = VK_DOWN;
  for (int i = 0; i < 6; ++i) {
    k = VK_DOWN;
    f.g.KeyDown(k, TShiftState());
  }
  EXPECT_EQ(f.g.Row(), 7);
  EXPECT_GE(f.g.Row(), f.g.TopRow());
  EXPECT_LT(f.g.Row(), f.g.TopRow() + f.g.VisibleRowCount());
  k = VK_LEFT;
  f.g.KeyDown(k, TShiftState());
  k = VK_LEFT;
  f.g.KeyDown(k, TShiftState());
  EXPECT_EQ(f.g.Col(), 1);  // not into the fixed column
  k = VK_END;
  f.g.KeyDown(k, TShiftState{ssCtrl});
  EXPECT_EQ(f.g.Row(), 19);
}

TEST(Grid, ColumnSizingWithTheMouse) {
  Fixture f;
  f.g.SetOptions(f.g.Options() + TGridOptions{goColSizing});
  f.g.MouseDown(mbLeft, TShiftState(), 50, 5);
  EXPECT_EQ(f.g.GridState(), gsColSizing);
  f.g.MouseMove(TShiftState(), 70, 5);
  f.g.MouseUp(mbLeft, TShiftState(), 70, 5);
  EXPECT_EQ(f.g.ColWidths(0), 70);
  EXPECT_EQ(f.g.GridState(), gsNormal);
}

TEST(Grid, EditorRoundTrip) {
  Fixture f;
  f.g.Cells[{2, 3}] = "1,5";
  f.g.FocusCell(2, 3);
  f.g.ShowEditor();  // no goEditing: nothing
  EXPECT_FALSE(f.g.EditorVisible());
  f.g.SetOptions(f.g.Options() + TGridOptions{goEditing});
  f.g.ShowEditor();
  ASSERT_TRUE(f.g.EditorVisible());
  EXPECT_EQ(f.g.EditorText(), "1,5");
  f.g.SetEditorText("2,5");
  f.g.FocusCell(3, 3);  // leaving the cell stores the text
  EXPECT_FALSE(f.g.EditorVisible());
  EXPECT_EQ(f.g.Cells[std::make_pair(2, 3)], "2,5");
  // A typed character opens the editor with that character.
  char ch = '7';
  f.g.KeyPress(ch);
  ASSERT_TRUE(f.g.EditorVisible());
  EXPECT_EQ(f.g.EditorText(), "7");
  f.g.HideEditor();
  EXPECT_EQ(f.g.Cells[std::make_pair(3, 3)], "");
  f.g.Editable = false;
  f.g.ShowEditor();
  EXPECT_FALSE(f.g.EditorVisible());
}

// In a grid that takes tabs, Tab moves to the next cell, from the last
// column into the next row, and Shift+Tab back; typed into the editor it
// first stores the text. Without tabs the key is left to the focus chain.
TEST(Grid, TabMovesToTheNextCellAlsoFromTheEditor) {
  Fixture f;
  f.g.SetOptions(f.g.Options() + TGridOptions{goEditing, goTabs});
  const struct {
    int col, row;
    bool shift, fromEditor;
    int toCol, toRow;
  } cases[] = {
      {2, 3, false, false, 3, 3}, {5, 3, false, false, 1, 4}, {1, 4, true, false, 5, 3},
      {2, 3, false, true, 3, 3},  {5, 3, false, true, 1, 4},  {1, 4, true, true, 5, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row << (c.shift ? " shift" : "")
                                    << (c.fromEditor ? " editor" : ""));
    f.g.FocusCell(c.col, c.row);
    if (c.fromEditor) {
      f.g.ShowEditor();
      ASSERT_TRUE(f.g.EditorVisible());
      f.g.SetEditorText("4,2");
      QLineEdit *editor = f.g.Widget()->findChild<QLineEdit *>();
      ASSERT_NE(editor, nullptr);
      QKeyEvent tab(QEvent::KeyPress, c.shift ? Qt::Key_Backtab : Qt::Key_Tab,
                    c.shift ? Qt::ShiftModifier : Qt::NoModifier);
      QApplication::sendEvent(editor, &tab);
      EXPECT_FALSE(f.g.EditorVisible());
      EXPECT_EQ(f.g.Cells[std::make_pair(c.col, c.row)], "4,2");
    } else {
      Word k = VK_TAB;
      f.g.KeyDown(k, c.shift ? TShiftState{ssShift} : TShiftState());
      EXPECT_EQ(k, 0);
    }
    EXPECT_EQ(f.g.Col(), c.toCol);
    EXPECT_EQ(f.g.Row(), c.toRow);
  }
  f.g.SetOptions(f.g.Options() - TGridOptions{goTabs});
  Word k = VK_TAB;
  f.g.KeyDown(k, TShiftState());
  EXPECT_EQ(k, VK_TAB);
  EXPECT_EQ(f.g.Col(), 5);
}

// The parts of a shown grid that are painted after a change: the grid's
// own widget (the union of its paint events) and its scroll bars.
struct TPaintWatch : QObject {
  QRegion Grid;
  int VBarPaints = 0, HBarPaints = 0;
  QWidget *GridWidget = nullptr, *VBar = nullptr, *HBar = nullptr;
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() != QEvent::Paint) return false;
    if (o == GridWidget) Grid += static_cast<QPaintEvent *>(e)->region();
    if (o == VBar) ++VBarPaints;
    if (o == HBar) ++HBarPaints;
    return false;
  }
};

TEST(Grid, PaintsOnlyWhatChanged) {
  struct Case {
    const char *name;
    std::function<void(TestGrid &)> change;
    std::function<QRegion(TestGrid &)> region;  // of the grid, after the change
    std::set<std::pair<int, int>> cells;        // empty: every cell in view
    bool vbar, hbar;                            // scroll bars painted
  } cases[] = {
      {"one cell",
       [](TestGrid &g) { g.InvalidateCell(2, 3); },
       [](TestGrid &g) {
         TRect r = g.CellRect(2, 3);
         return QRegion(r.Left, r.Top, r.Width() + 1, r.Height() + 1);  // with its grid lines
       },
       {{2, 3}}, false, false},
      {"a cell out of view", [](TestGrid &g) { g.InvalidateCell(2, 15); }, [](TestGrid &) { return QRegion(); },
       {}, false, false},
      {"one row down",
       [](TestGrid &g) { g.SetTopRow(g.TopRow() + 1); },
       [](TestGrid &g) { return QRegion(0, 0, g.ClientWidth(), g.ClientHeight()); },
       {}, true, false},
  };
  for (const Case &c : cases) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto *g = new TestGrid(&form);
    g->SetParent(&form);
    g->SetBounds(0, 0, 200, 100);
    g->SetColCount(6);
    g->SetRowCount(20);
    g->SetDefaultColWidth(50);
    g->SetDefaultRowHeight(19);
    form.Show();
    QScrollBar *vbar = nullptr, *hbar = nullptr;
    for (QScrollBar *bar : g->Widget()->findChildren<QScrollBar *>())
      (bar->orientation() == Qt::Vertical ? vbar : hbar) = bar;
    ASSERT_TRUE(vbar && hbar && vbar->isVisible() && hbar->isVisible());
    for (int i = 0; i < 100 && !g->LastPaintedCells().size(); ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(g->LastPaintedCells().empty()) << "the grid was never shown";
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // every first paint

    TPaintWatch watch;
    watch.GridWidget = g->Widget();
    watch.VBar = vbar;
    watch.HBar = hbar;
    qApp->installEventFilter(&watch);
    c.change(*g);
    form.Update();
    qApp->removeEventFilter(&watch);

    const QRegion expected = c.region(*g);
    // The area of a scroll bar is painted only for the bar on top of it.
    const QRegion cells = watch.Grid.intersected(QRect(0, 0, g->ClientWidth(), g->ClientHeight()));
    EXPECT_EQ(cells, expected) << c.name;
    if (!c.cells.empty()) {
      std::set<std::pair<int, int>> painted(g->LastPaintedCells().begin(), g->LastPaintedCells().end());
      EXPECT_EQ(painted, c.cells) << c.name;
    }
    EXPECT_EQ(watch.VBarPaints > 0, c.vbar) << c.name;
    EXPECT_EQ(watch.HBarPaints > 0, c.hbar) << c.name;
    form.Hide();
  }
}

}  // namespace
