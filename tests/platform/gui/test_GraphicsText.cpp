// Text placement of the canvas: alignment to the reference point and
// turned text.
#include "GuiTestEnv.h"

#include "Graphics.h"

#include <functional>

namespace {

// The box of the pixels that are not white.
TRect Ink(const QImage &img) {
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

TRect InkOf(unsigned align, int orientation, const char *text = "Bragg") {
  TBitmap b(300, 300);
  TCanvas *c = b.Canvas();
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetSize(12);
  c->Font()->SetOrientation(orientation);
  c->SetTextAlign(align);
  c->TextOut(150, 150, text);
  return Ink(b.Image());
}

TEST(CanvasText, AlignmentPlacesTheReferencePoint) {
  TRect lt = InkOf(TA_LEFT | TA_TOP, 0);
  EXPECT_GE(lt.Left, 150);
  EXPECT_GE(lt.Top, 150);
  TRect rb = InkOf(TA_RIGHT | TA_BOTTOM, 0);
  EXPECT_LE(rb.Right, 151);
  EXPECT_LE(rb.Bottom, 151);
  TRect cb = InkOf(TA_CENTER | TA_BASELINE, 0, "BRAM");  // no descenders
  EXPECT_LT(cb.Left, 150);
  EXPECT_GT(cb.Right, 150);
  EXPECT_LE(cb.Bottom, 151);
  EXPECT_GE(cb.Bottom, 148);
  EXPECT_NEAR((cb.Left + cb.Right) / 2.0, 150, 3);
}

TEST(CanvasText, TurnedText) {
  // 90 degrees: the text runs upward from the point, its top to the left.
  TRect up = InkOf(TA_LEFT | TA_TOP, 900);
  EXPECT_GT(up.Height(), up.Width());
  EXPECT_LE(up.Bottom, 151);
  EXPECT_GE(up.Left, 150);
  // -90 degrees: downward, its top to the right.
  TRect down = InkOf(TA_LEFT | TA_TOP, -900);
  EXPECT_GT(down.Height(), down.Width());
  EXPECT_GE(down.Top, 149);
  EXPECT_LE(down.Right, 151);
  // The pen moves along the text.
  TBitmap b(300, 300);
  b.Canvas()->Font()->SetOrientation(900);
  b.Canvas()->TextOut(150, 150, "Bragg");
  int w = b.Canvas()->TextWidth("Bragg");
  EXPECT_EQ(b.Canvas()->PenPos(), Point(150, 150 - w));
}

TEST(CanvasText, OrientationIsPartOfTheFont) {
  TFont a, b;
  a.SetOrientation(900);
  int changes = 0;
  struct Count : TObject {
    int *n;
    explicit Count(int *c) : n(c) {}
    void Changed(TObject *) { ++*n; }
  } count(&changes);
  b.OnChange.Bind<&Count::Changed>(&count);
  b.Assign(&a);
  EXPECT_EQ(b.Orientation(), 900);
  EXPECT_EQ(changes, 1);
}

}  // namespace

// A canvas keeps the metrics of the fonts it measured in; every change of
// its font must still measure in the new font, and going back to a font
// measures as before.
TEST(CanvasText, MeasuresInTheFontItHasNow) {
  struct Case {
    const char *name;
    std::function<void(TFont *)> change;
  } cases[] = {
      {"height", [](TFont *f) { f->SetHeight(-23); }},
      {"bold", [](TFont *f) { f->SetStyle(TFontStyles{fsBold}); }},
      {"face", [](TFont *f) { f->SetName("Courier New"); }},
      {"fixed pitch", [](TFont *f) {
         f->SetName("no such face");
         f->SetPitch(fpFixed);
       }},
      {"symbol charset", [](TFont *f) { f->SetCharset(SYMBOL_CHARSET); }},
  };
  const AnsiString text = "Bragg mmm 10";
  auto fresh = [&](const TFont &font) {
    TBitmap b(10, 10);
    b.Canvas()->SetFont(const_cast<TFont *>(&font));
    return b.Canvas()->TextExtent(text);
  };
  for (const Case &c : cases) {
    TBitmap b(300, 40);
    TCanvas *canvas = b.Canvas();
    canvas->Font()->SetName("Arial");
    canvas->Font()->SetHeight(-11);
    TFont before;
    before.Assign(canvas->Font());
    const TSize first = canvas->TextExtent(text);
    canvas->TextOut(0, 0, text);

    c.change(canvas->Font());
    const TSize changed = canvas->TextExtent(text);
    EXPECT_EQ(changed, fresh(*canvas->Font())) << c.name;
    EXPECT_NE(changed.cx, first.cx) << c.name << ": the case must change the width";
    canvas->SetTextAlign(TA_LEFT | TA_TOP);
    canvas->TextOut(0, 0, text);
    EXPECT_EQ(canvas->PenPos().X, changed.cx) << c.name << ": TextOut moves by the new width";

    canvas->SetFont(&before);
    EXPECT_EQ(canvas->TextExtent(text), first) << c.name << ": back to the first font";
  }
}
