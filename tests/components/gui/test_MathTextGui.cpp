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
  f.SetBounds(0, 0, 400, 200);
  PaintCaption(&f, "&D&b = 2&\xB0", "", true);
  EXPECT_EQ(f.Widget()->windowTitle(), QString::fromUtf8("\u0394\u03B2 = 2\u00B0"));
}

TEST(MathTextGui, CaptionTakesTheLongTextWhenItFits) {
  TForm f(nullptr);
  const AnsiString longText = "Range of &b from 2&\xB0 to 30&\xB0", shortText = "&b";
  TBitmap probe(1, 1);
  probe.Canvas()->SetFont(f.Font());
  const int w = MathTextWidth(probe.Canvas(), longText);
  f.SetBounds(0, 0, 400, 200);
  const int spare = f.Width() - CaptionTextWidth(&f);  // the title bar's own part
  EXPECT_GT(spare, 0);
  struct Case {
    int width;
    QString title;
  } cases[] = {
      {w + spare + 40, MathTextToPlain(longText)},
      {w + spare, MathTextToPlain(longText)},  // exactly fits
      {w + spare - 1, MathTextToPlain(shortText)},
      {w / 2, MathTextToPlain(shortText)},
  };
  for (const Case &c : cases) {
    f.SetBounds(0, 0, c.width, 200);
    ASSERT_EQ(f.Width(), c.width);
    PaintCaption(&f, longText, shortText, true);
    EXPECT_EQ(f.Widget()->windowTitle(), c.title) << c.width;
  }
}

}  // namespace

#include "MathCtrls.h"

#include <QAbstractItemView>
#include <QComboBox>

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

TEST(MathControls, ComboMeasuresItsItemsByTheReference) {
  TForm form(nullptr);
  TComboBox ref(&form);
  ref.SetParent(&form);
  ref.SetBounds(0, 0, 100, 30);
  auto *c = new TMathComboBox(&form);
  c->SetParent(&form);
  c->SetBounds(0, 40, 100, 21);
  for (const char *t : {"K_&a", "K_&b", "&l_min"}) c->Items()->Add(t);
  c->Font()->SetHeight(-12);
  static_cast<TComponent *>(c)->Loaded();  // as when its form has been read
  QAbstractItemView *view = c->Combo()->view();
  // Without a reference every item has the item height.
  c->SetItemHeight(16);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view->sizeHintForRow(i), 16) << i;
  // A reference: the items follow the font, the control the reference.
  c->SetRefComboBox(&ref);
  EXPECT_EQ(c->Height(), 28);
  EXPECT_EQ(c->ItemHeight(), 18);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view->sizeHintForRow(i), 18) << i;
  // Each item is measured as it is laid out: a larger font takes effect.
  c->Font()->SetHeight(-20);
  c->RemeasureItems();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view->sizeHintForRow(i), 26) << i;
  int h = 0;
  c->MeasureItem(-1, h);
  EXPECT_EQ(h, 24) << "the edit field: the control's height less 4";
  // A taller reference, set anew, moves the control's height.
  TComboBox taller(&form);
  taller.SetParent(&form);
  taller.SetBounds(0, 80, 100, 40);
  c->SetRefComboBox(&taller);
  EXPECT_EQ(c->Height(), 38);
}

TEST(MathControls, ComboPublishesSorted) {
  TMathComboBox c(nullptr);
  const TPropInfo *sorted = GetPropInfo(&c, "Sorted");
  ASSERT_NE(sorted, nullptr);
  EXPECT_EQ(sorted->Default, 0);
  for (const char *t : {"&l", "&a", "&b"}) c.Items()->Add(t);
  SetOrdProp(&c, *sorted, 1);
  EXPECT_TRUE(c.Sorted());
  EXPECT_EQ(c.Items()->Get(0), "&a");
  EXPECT_EQ(c.Items()->Get(2), "&l");
}

}  // namespace
