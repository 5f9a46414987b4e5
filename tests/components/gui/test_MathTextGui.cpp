// Math text on a real canvas: Greek letters drawn, alignment, rotation,
// the canvas state restored, the hit test's cursor.
#include "GuiTestEnv.h"

#include "ExtCtrls.h"
#include "MathTextGui.h"
#include "Utility.h"
#include "UtilityGui.h"

namespace {

// The bounding box of the non-white pixels of a bitmap.
TRect InkBox(TBitmap &b) {
  const QImage &img = b.Image();
  TRect r(img.width(), img.height(), -1, -1);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

struct Sheet {
  TBitmap b{200, 200};
  TCanvas *c = b.Canvas();
  Sheet() {
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 200, 200));
    c->Font()->SetName("Arial");
    c->Font()->SetSize(10);
    c->Font()->SetColor(clBlack);
  }
};

TEST(MathTextGui, MeasuresLikeItsPieces) {
  Sheet s;
  EXPECT_EQ(MathTextWidth(s.c, ""), 0);
  EXPECT_EQ(MathTextWidth(s.c, "^"), 0);
  int plain = s.c->TextWidth("ab");
  EXPECT_EQ(MathTextWidth(s.c, "ab"), plain);
  // A raised character is narrower than the same character on the line.
  EXPECT_LT(MathTextWidth(s.c, "^2"), s.c->TextWidth("2"));
  EXPECT_EQ(MathTextWidth(s.c, "t/\xB5s"), MathTextWidth(s.c, "t/&ms"));
  // The canvas font is the same afterwards.
  EXPECT_EQ(s.c->Font()->Name(), "Arial");
  EXPECT_EQ(s.c->Font()->Size(), 10);
}

TEST(MathTextGui, DrawsGreekAndRestoresTheCanvas) {
  Sheet greek, latin;
  greek.c->SetTextAlign(TA_LEFT | TA_TOP);
  greek.c->Brush()->SetStyle(bsSolid);
  DrawMathText(greek.c, 10, 10, 0, "&l");
  DrawMathText(latin.c, 10, 10, 0, "l");
  EXPECT_NE(greek.b.Image(), latin.b.Image());  // lambda is not an l
  EXPECT_EQ(greek.c->TextAlign(), TA_LEFT | TA_TOP);
  EXPECT_EQ(greek.c->Brush()->Style(), bsSolid);
  EXPECT_EQ(greek.c->Font()->Name(), "Arial");
  EXPECT_EQ(greek.c->Font()->Orientation(), 0);
}

TEST(MathTextGui, AlignmentAndRotationPlaceTheInk) {
  Sheet left, right, up;
  DrawMathText(left.c, 100, 50, 0, "Bragg");
  right.c->SetTextAlign(TA_RIGHT | TA_TOP);
  DrawMathText(right.c, 100, 50, 0, "Bragg");
  TRect l = InkBox(left.b), r = InkBox(right.b);
  EXPECT_GE(l.Left, 100);
  EXPECT_LE(r.Right, 101);
  EXPECT_GT(r.Right, 90);
  // Running upward: a tall, narrow box above the start point.
  DrawMathText(up.c, 100, 150, 1, "Bragg angle");
  TRect u = InkBox(up.b);
  EXPECT_GT(u.Height(), 2 * u.Width());
  EXPECT_LE(u.Bottom, 152);
}

TEST(MathTextGui, HitTestSetsTheDraggedValueAndCursor) {
  InitializeUtilityGui();
  Sheet s;
  TPanel panel(nullptr);
  const AnsiString text = "U = 25 kV";
  int x5 = MathTextWidth(s.c, "U = 2") + 1;
  HitTestValue(&panel, s.c, TA_LEFT, x5, text);
  EXPECT_EQ(DraggedValue, 25);
  EXPECT_EQ(DraggedText, "25 kV");
  EXPECT_EQ(panel.Cursor(), crValueHot);
  int xk = MathTextWidth(s.c, "U = 25 k");
  HitTestValue(&panel, s.c, TA_LEFT, xk, text);
  EXPECT_EQ(DraggedValue, 0);
  EXPECT_EQ(DraggedText, "");
  EXPECT_EQ(panel.Cursor(), crDefault);
}

TEST(MathTextGui, PlainFormForTitles) {
  EXPECT_EQ(MathTextToPlain("&b_min = 5 &mA"), QString::fromUtf8("\u03B2min = 5 \u03BCA"));
  TForm f(nullptr);
  PaintCaption(&f, "&D&b = 2&\xB0", "", true);
  EXPECT_EQ(f.Widget()->windowTitle(), QString::fromUtf8("\u0394\u03B2 = 2\u00B0"));
}

}  // namespace

#include "MathCtrls.h"

namespace {

TEST(MathTextGui, KeepsTheFontOfAHighResolutionCanvas) {
  TBitmap b(10, 10);
  TFont f;
  f.SetPixelsPerInch(600);
  f.SetHeight(-83);
  b.Canvas()->Font()->SetPixelsPerInch(600);
  b.Canvas()->Font()->Assign(&f);
  MathTextWidth(b.Canvas(), "&b_min");
  DrawMathText(b.Canvas(), 0, 0, 0, "&b_min");
  EXPECT_EQ(b.Canvas()->Font()->Height(), -83);
}

TEST(MathControls, LabelSizesToItsMathText) {
  TMathLabel l(nullptr);
  l.SetBounds(5, 6, 10, 20);
  l.SetCaption("&l_min");
  TBitmap probe(1, 1);
  probe.Canvas()->SetFont(l.Font());
  EXPECT_EQ(l.Width(), MathTextWidth(probe.Canvas(), "&l_min"));
  EXPECT_EQ(l.Left(), 5);
  EXPECT_EQ(l.Height(), 20);
  l.Repaint();
  EXPECT_FALSE(l.SurfaceImage().isNull());
}

TEST(MathControls, ComboShowsHalfTheScreen) {
  TMathComboBox c(nullptr);
  for (int i = 0; i < 40; ++i) c.Items()->Add("K_&a");
  c.SetItemHeight(16);
  TMathComboBox::ScreenHeightOverride = 768;
  c.DropDown();
  EXPECT_EQ(c.DropDownCount(), 23);
  c.Items()->Clear();
  for (int i = 0; i < 5; ++i) c.Items()->Add("x");
  c.DropDown();
  EXPECT_EQ(c.DropDownCount(), 5);
  TMathComboBox::ScreenHeightOverride = 0;
  int h = 0;
  c.MeasureItem(-1, h);
  EXPECT_EQ(h, c.Height() - 4);
  c.MeasureItem(2, h);
  EXPECT_EQ(h, 16);
}

}  // namespace
