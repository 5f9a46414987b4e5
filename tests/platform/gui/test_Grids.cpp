// The grid: cell geometry, scrolling limits, moving the current cell,
// column sizing and the in-place editor's round trip.
#include "GuiTestEnv.h"

#include "Grids.h"

#include <map>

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

}  // namespace
