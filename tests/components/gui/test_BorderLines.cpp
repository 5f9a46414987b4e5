// The splitter bar: neighbours, the drag line and the chain layout.
#include "GuiTestEnv.h"

#include "BorderLines.h"

namespace {

// A | bar1 | B | bar2 | C across a 400-pixel parent.
struct Chain {
  TPanel parent{nullptr};
  TPanel *a, *b, *c;
  TBorderLine *bar1, *bar2;
  Chain() {
    parent.SetBevelOuter(bvNone);
    parent.SetBounds(0, 0, 400, 100);
    a = Make<TPanel>(alLeft, 100);
    bar1 = Make<TBorderLine>(alLeft, 8);
    b = Make<TPanel>(alLeft, 100);
    bar2 = Make<TBorderLine>(alLeft, 8);
    c = Make<TPanel>(alClient, 0);
    bar1->FindNeighbours();
    bar2->FindNeighbours();
  }
  template <class T> T *Make(TAlign al, int w) {
    auto *x = new T(&parent);
    x->SetParent(&parent);
    int left = 0;
    for (int i = 0; i < parent.ControlCount(); ++i)
      if (parent.Controls(i) != x) left = std::max(left, parent.Controls(i)->Left() + parent.Controls(i)->Width());
    x->SetBounds(left, 0, w, 100);
    x->SetAlign(al);
    return x;
  }
  std::vector<int> Lefts() const { return {a->Left(), bar1->Left(), b->Left(), bar2->Left(), c->Left()}; }
  std::vector<int> Widths() const { return {a->Width(), b->Width(), c->Width()}; }
};

TEST(BorderLine, FindsItsNeighbours) {
  Chain ch;
  EXPECT_EQ(ch.bar1->Before(), ch.a);
  EXPECT_EQ(ch.bar1->After(), ch.b);
  EXPECT_EQ(ch.bar2->Before(), ch.b);
  EXPECT_EQ(ch.bar2->After(), ch.c);
  EXPECT_EQ(ch.Lefts(), (std::vector<int>{0, 100, 108, 208, 216}));
  EXPECT_EQ(ch.bar1->Cursor(), crHSplit);
  EXPECT_EQ(ch.bar1->Width(), 8);
}

TEST(BorderLine, ChainLayout) {
  struct Case {
    int bar;  // 1 or 2
    int delta;
    int margin;
    std::vector<int> lefts;   // a, bar1, b, bar2, c
    std::vector<int> widths;  // a, b, c
  } cases[] = {
      {1, 50, 0, {0, 150, 158, 208, 216}, {150, 50, 184}},
      {1, -500, 0, {0, 0, 8, 208, 216}, {0, 200, 184}},     // stops at the margin
      {1, -500, 10, {0, 10, 18, 208, 216}, {10, 190, 184}},  // the client-aligned C fills the rest
      {1, 500, 0, {0, 384, 392, 392, 400}, {384, 0, 0}},    // pushes bar2 to the end
      {2, 1000, 0, {0, 100, 108, 392, 400}, {100, 284, 0}}, // still fits into the client width
      {2, -1000, 0, {0, 0, 8, 8, 16}, {0, 0, 384}},          // pushes bar1 back
      {2, 0, 0, {0, 100, 108, 208, 216}, {100, 100, 184}},
  };
  for (const Case &c : cases) {
    Chain ch;
    TBorderLine *bar = c.bar == 1 ? ch.bar1 : ch.bar2;
    bar->SetMargin(c.margin);
    if (c.bar == 1) ch.bar2->SetMargin(c.margin);
    bar->MoveVert(c.delta);
    EXPECT_EQ(ch.Lefts(), c.lefts) << "bar " << c.bar << " by " << c.delta << " margin " << c.margin;
    EXPECT_EQ(ch.Widths(), c.widths) << "bar " << c.bar << " by " << c.delta << " margin " << c.margin;
  }
}

TEST(BorderLine, DragShowsALineAndMovesOnRelease) {
  Chain ch;
  ch.bar1->MouseDown(mbLeft, TShiftState(), 4, 10);
  EXPECT_TRUE(ch.bar1->IsDragging());
  ch.bar1->MouseMove(TShiftState(), 34, 10);
  EXPECT_EQ(ch.bar1->DragLinePos(), 134);
  ch.bar1->MouseUp(mbLeft, TShiftState(), 34, 10);
  EXPECT_FALSE(ch.bar1->IsDragging());
  EXPECT_FALSE(ch.bar1->DragLineVisible());
  EXPECT_EQ(ch.bar1->Left(), 130);  // the bar's centre under the mouse
  EXPECT_EQ(ch.a->Width(), 130);
  // A click on the left half moves it slightly left.
  ch.bar1->MouseDown(mbLeft, TShiftState(), 1, 10);
  ch.bar1->MouseUp(mbLeft, TShiftState(), 1, 10);
  EXPECT_EQ(ch.bar1->Left(), 127);
}

TEST(BorderLine, NoDragWithoutNeighboursOrMouse) {
  TPanel parent(nullptr);
  parent.SetBounds(0, 0, 200, 50);
  auto *bar = new TBorderLine(&parent);
  bar->SetParent(&parent);
  bar->FindNeighbours();
  bar->MouseDown(mbLeft, TShiftState(), 4, 4);
  EXPECT_FALSE(bar->IsDragging());
  Chain ch;
  ch.bar1->SetMouseEnabled(false);
  EXPECT_EQ(ch.bar1->Cursor(), crDefault);
  ch.bar1->MouseDown(mbLeft, TShiftState(), 4, 4);
  EXPECT_FALSE(ch.bar1->IsDragging());
  ch.bar1->SetKind(borHorizontal);
  EXPECT_EQ(ch.bar1->Align(), alTop);
  EXPECT_EQ(ch.bar1->Height(), 8);
}

}  // namespace
