#include "GuiTestEnv.h"

#include "Graphics.h"

#include <QFile>

#include <string>

namespace {

// A bitmap with a pattern in every pixel, so that any change shows.
std::unique_ptr<TBitmap> Patterned(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->Canvas()->SetPixel(x, y, RGB(x * 7, y * 5, (x + y) * 3));
  return b;
}

}  // namespace

TEST(Colors, NamesNumbersAndSystemColours) {
  struct Case {
    const char *Text;
    TColor Color;
  } cases[] = {{"clRed", clRed}, {"clNavy", 0x800000}, {"clBtnFace", static_cast<TColor>(0x8000000F)},
               {"$00102030", 0x102030}, {"255", clRed}};
  for (const auto &c : cases) EXPECT_EQ(StringToColor(c.Text), c.Color) << c.Text;
  EXPECT_EQ(ColorToString(clTeal), "clTeal");
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
  EXPECT_EQ(ColorToString(clInfoBk), "clInfoBk");
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
  // Encoding: red in the low byte.
  EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(clNavy), QColor(0, 0, 128));
  // System colours resolve against the palette to plain RGB.
  EXPECT_EQ(ColorToRGB(clWindow) & 0xFF000000, 0);
  EXPECT_EQ(ToQColor(clWindow), QGuiApplication::palette().color(QPalette::Base));
  EXPECT_EQ(TypeInfoTColor().Name, "TColor");
}

TEST(Fonts, HeightAndSizeAndChangeEvent) {
  TFont f;
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Size(), 8);
  int changes = 0;
  f.OnChange = TNotifyEvent([&](TObject *) { ++changes; });
  f.SetSize(9);
  EXPECT_EQ(f.Height(), -12);
  f.SetHeight(-19);
  EXPECT_EQ(f.ToQFont().pixelSize(), 19);
  f.SetStyle({fsBold, fsItalic});
  EXPECT_TRUE(f.ToQFont().bold());
  EXPECT_TRUE(f.ToQFont().italic());
  f.SetStyle({fsBold, fsItalic});  // unchanged: no event
  EXPECT_EQ(changes, 3);
  // Published as a class with its own properties.
  const TPropInfo *h = GetPropInfo(&f, "Height");
  ASSERT_NE(h, nullptr);
  SetOrdProp(&f, *h, -24);
  EXPECT_EQ(f.Height(), -24);
  const TPropInfo *st = GetPropInfo(&f, "Style");
  EXPECT_EQ(st->Kind(), tkSet);
  EXPECT_EQ(GetOrdProp(&f, *st), (1 << fsBold) | (1 << fsItalic));
}

TEST(Fonts, SymbolFontDrawsItsLettersAsGreek) {
  struct Case {
    char Code;
    char16_t Unicode;
  } cases[] = {{'a', u'\u03B1'}, {'b', u'\u03B2'}, {'D', u'\u0394'}, {'l', u'\u03BB'},
               {'m', u'\u03BC'}, {'W', u'\u03A9'}, {'q', u'\u03B8'}, {'\xB0', u'\u00B0'}, {'\xB1', u'\u00B1'},
               {'\xB4', u'\u00D7'}, {'1', u'1'}, {'=', u'='}};
  for (const auto &c : cases)
    EXPECT_EQ(SymbolCharToUnicode(static_cast<unsigned char>(c.Code)), QChar(c.Unicode)) << c.Code;
  TFont sym;
  sym.SetName("Symbol");
  EXPECT_TRUE(sym.IsSymbol());
  EXPECT_EQ(sym.DisplayText("Dt"), QString::fromUtf16(u"\u0394\u03C4"));
  TFont byCharset;
  byCharset.SetCharset(SYMBOL_CHARSET);
  EXPECT_TRUE(byCharset.IsSymbol());
  TFont plain;
  EXPECT_EQ(plain.DisplayText("Dt"), "Dt");

  // The Greek letter is really drawn: it differs from the Latin one.
  TBitmap a(40, 30), b(40, 30);
  a.Canvas()->Font()->SetName("Symbol");
  a.Canvas()->Font()->SetHeight(-20);
  b.Canvas()->Font()->SetName("Arial");
  b.Canvas()->Font()->SetHeight(-20);
  a.Canvas()->TextOut(2, 2, "l");
  b.Canvas()->TextOut(2, 2, "l");
  EXPECT_GT(a.Canvas()->TextWidth("l"), 0);
  EXPECT_NE(a.Image(), b.Image());
}

TEST(PenAndBrush, QtFormsOfPensAndBrushes) {
  struct PenCase {
    TPenStyle Style;
    int Width;
    TPenMode Mode;
    Qt::PenStyle Expected;
    bool Cosmetic;
    Qt::PenCapStyle Cap;
  } pens[] = {
      {psSolid, 1, pmCopy, Qt::SolidLine, true, Qt::FlatCap},
      {psDash, 0, pmCopy, Qt::DashLine, true, Qt::FlatCap},
      {psDot, 1, pmXor, Qt::DotLine, true, Qt::FlatCap},
      {psDashDot, 1, pmCopy, Qt::DashDotLine, true, Qt::FlatCap},
      {psDashDotDot, 1, pmCopy, Qt::DashDotDotLine, true, Qt::FlatCap},
      {psInsideFrame, 1, pmCopy, Qt::SolidLine, true, Qt::FlatCap},
      {psDash, 3, pmCopy, Qt::SolidLine, false, Qt::RoundCap},  // wide pens are solid
      {psClear, 1, pmCopy, Qt::NoPen, false, Qt::FlatCap},
      {psSolid, 2, pmNop, Qt::NoPen, false, Qt::FlatCap},
  };
  for (const auto &c : pens) {
    TPen pen;
    pen.SetColor(clNavy);
    pen.SetStyle(c.Style);
    pen.SetWidth(c.Width);
    pen.SetMode(c.Mode);
    QPen q = ToQPen(pen);
    SCOPED_TRACE(testing::Message() << "style " << c.Style << " width " << c.Width << " mode " << c.Mode);
    EXPECT_EQ(q.style(), c.Expected);
    if (c.Expected == Qt::NoPen) continue;
    EXPECT_EQ(q.color(), QColor(0, 0, 128));
    EXPECT_EQ(q.isCosmetic(), c.Cosmetic);
    EXPECT_EQ(q.capStyle(), c.Cap);
    EXPECT_EQ(q.width(), c.Width < 1 ? 1 : c.Width);
  }

  struct BrushCase {
    TBrushStyle Style;
    Qt::BrushStyle Expected;
  } brushes[] = {{bsSolid, Qt::SolidPattern},     {bsClear, Qt::NoBrush},
                 {bsHorizontal, Qt::HorPattern},  {bsVertical, Qt::VerPattern},
                 {bsFDiagonal, Qt::FDiagPattern}, {bsBDiagonal, Qt::BDiagPattern},
                 {bsCross, Qt::CrossPattern},     {bsDiagCross, Qt::DiagCrossPattern}};
  for (const auto &c : brushes) {
    TBrush brush;
    brush.SetColor(clLime);
    brush.SetStyle(c.Style);
    QBrush q = ToQBrush(brush);
    EXPECT_EQ(q.style(), c.Expected) << c.Style;
    if (c.Expected != Qt::NoBrush) {
      EXPECT_EQ(q.color(), QColor(0, 255, 0)) << c.Style;
    }
  }
}

TEST(Canvas, XorAndNotXorTwiceRestoreTheImage) {
  for (TPenMode mode : {pmXor, pmNotXor, pmNot}) {
    auto bmp = Patterned(60, 40);
    QImage before = bmp->Image().copy();
    TCanvas *c = bmp->Canvas();
    c->Pen()->SetMode(mode);
    c->Pen()->SetColor(clAqua);
    c->Brush()->SetStyle(bsClear);
    for (int pass = 0; pass < 2; ++pass) {
      c->MoveTo(3, 3);
      c->LineTo(50, 30);
      c->Rectangle(10, 5, 40, 25);
      c->Ellipse(5, 5, 30, 35);
      TPoint poly[] = {Point(1, 1), Point(20, 35), Point(55, 10), Point(1, 1)};
      c->Polyline(poly, 4);
      if (pass == 0) {
        EXPECT_NE(bmp->Image(), before) << "mode " << mode;
      }
    }
    EXPECT_EQ(bmp->Image(), before) << "mode " << mode;
  }
}

TEST(Canvas, XorUsesThePenColour) {
  TBitmap bmp(10, 10);
  bmp.Canvas()->Brush()->SetColor(clWhite);
  bmp.Canvas()->FillRect(Rect(0, 0, 10, 10));
  bmp.Canvas()->Pen()->SetMode(pmXor);
  bmp.Canvas()->Pen()->SetColor(clAqua);  // 00FFFF00: white xor aqua = red
  bmp.Canvas()->MoveTo(0, 5);
  bmp.Canvas()->LineTo(10, 5);
  EXPECT_EQ(bmp.Canvas()->Pixels(4, 5), clRed);
  bmp.Canvas()->Pen()->SetMode(pmNotXor);
  bmp.Canvas()->MoveTo(0, 7);
  bmp.Canvas()->LineTo(10, 7);
  EXPECT_EQ(bmp.Canvas()->Pixels(4, 7), clAqua);  // not(white xor aqua)
}

TEST(Canvas, LinesAndBoxesCoverThePlatformsPixels) {
  TBitmap bmp(20, 20);
  TCanvas *c = bmp.Canvas();
  c->Pen()->SetColor(clBlack);
  c->MoveTo(2, 2);
  c->LineTo(10, 2);
  EXPECT_EQ(c->Pixels(2, 2), clBlack);
  EXPECT_EQ(c->Pixels(9, 2), clBlack);
  EXPECT_EQ(c->Pixels(10, 2), clWhite);  // the end point is left out
  EXPECT_EQ(c->PenPos(), Point(10, 2));

  c->Brush()->SetColor(clRed);
  c->Rectangle(4, 5, 9, 10);  // outline x 4..8, y 5..9
  EXPECT_EQ(c->Pixels(4, 5), clBlack);
  EXPECT_EQ(c->Pixels(8, 9), clBlack);
  EXPECT_EQ(c->Pixels(9, 9), clWhite);
  EXPECT_EQ(c->Pixels(6, 7), clRed);

  c->Brush()->SetColor(clBlue);
  c->FillRect(Rect(12, 12, 15, 14));
  EXPECT_EQ(c->Pixels(12, 12), clBlue);
  EXPECT_EQ(c->Pixels(14, 13), clBlue);
  EXPECT_EQ(c->Pixels(15, 13), clWhite);
  EXPECT_EQ(c->Pixels(14, 14), clWhite);
  EXPECT_EQ(c->Pixels(-1, 0), -1);
  EXPECT_EQ(c->Pixels(20, 0), -1);
}

// Every change of the pen between two lines shows in the second line, and
// a change back in a third, however often the same canvas draws.
TEST(Canvas, EachLineTakesThePenItHasNow) {
  struct Case {
    const char *name;
    void (*change)(TPen *);
    TColor onWhite;  // the second line's pixel on white
  } cases[] = {
      {"colour", [](TPen *p) { p->SetColor(clRed); }, clRed},
      {"mode", [](TPen *p) { p->SetMode(pmNot); }, clBlack},
      {"clear style", [](TPen *p) { p->SetStyle(psClear); }, clWhite},
      {"width", [](TPen *p) { p->SetWidth(5); }, clBlue},
  };
  for (const Case &c : cases) {
    TBitmap b(40, 40);
    TCanvas *cv = b.Canvas();
    cv->Brush()->SetColor(clWhite);
    cv->FillRect(Rect(0, 0, 40, 40));
    cv->Pen()->SetColor(clBlue);
    cv->MoveTo(0, 5);
    cv->LineTo(40, 5);
    TPen before;
    before.Assign(cv->Pen());
    c.change(cv->Pen());
    cv->MoveTo(0, 20);
    cv->LineTo(40, 20);
    cv->SetPen(&before);
    cv->MoveTo(0, 35);
    cv->LineTo(40, 35);
    const QImage &img = b.Image();
    EXPECT_EQ(FromQColor(img.pixelColor(10, 5)), clBlue) << c.name;
    EXPECT_EQ(FromQColor(img.pixelColor(10, 20)), c.onWhite) << c.name;
    EXPECT_EQ(FromQColor(img.pixelColor(10, 22)), std::string(c.name) == "width" ? clBlue : clWhite) << c.name;
    EXPECT_EQ(FromQColor(img.pixelColor(10, 35)), clBlue) << c.name << ": back to the first pen";
    EXPECT_EQ(FromQColor(img.pixelColor(10, 37)), clWhite) << c.name << ": back to the first width";
  }
}

TEST(Canvas, TextOutMovesThePenAndFillsItsBackground) {
  TBitmap bmp(120, 30);
  TCanvas *c = bmp.Canvas();
  c->Brush()->SetColor(clYellow);
  c->TextOut(5, 4, "Hallo");
  int w = c->TextWidth("Hallo");
  EXPECT_GT(w, 10);
  EXPECT_EQ(c->PenPos(), Point(5 + w, 4));
  EXPECT_EQ(c->Pixels(5, 4), clYellow);
  TSize e = c->TextExtent("Hallo");
  EXPECT_EQ(e.cx, w);
  EXPECT_EQ(e.cy, c->TextHeight("Hallo"));
  // A clear brush leaves the background alone.
  c->Brush()->SetStyle(bsClear);
  c->TextOut(70, 4, "Ho");
  EXPECT_EQ(c->Pixels(70, 4), clWhite);
}

TEST(Canvas, DrawTextMeasuresWithCalcRect) {
  TBitmap bmp(10, 10);
  TRect r = Rect(0, 0, 0, 0);
  int h = DrawText(bmp.Canvas(), "&Datei", r, DT_CALCRECT | DT_SINGLELINE);
  TRect plain = Rect(0, 0, 0, 0);
  DrawText(bmp.Canvas(), "Datei", plain, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(h, r.Height());
  EXPECT_EQ(r.Width(), plain.Width());  // the accelerator mark is not drawn
  TRect wrapped = Rect(0, 0, 40, 0);
  DrawText(bmp.Canvas(), "eins zwei drei vier", wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GT(wrapped.Height(), h);
  EXPECT_LE(wrapped.Width(), 40);
}

TEST(Bitmaps, ResizeKeepsContentAndFilesRoundTrip) {
  TempDir dir;
  TBitmap bmp(8, 8);
  bmp.Canvas()->SetPixel(3, 3, clGreen);
  bmp.SetSize(16, 4);
  EXPECT_EQ(bmp.Width(), 16);
  EXPECT_EQ(bmp.Canvas()->Pixels(3, 3), clGreen);
  EXPECT_EQ(bmp.Canvas()->Pixels(12, 2), clWhite);
  AnsiString file = dir.File("b.bmp");
  bmp.SaveToFile(file);
  TBitmap back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.Width(), 16);
  EXPECT_EQ(back.Canvas()->Pixels(3, 3), clGreen);
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.bmp")), EFOpenError);
  TBitmap copy;
  copy.Assign(&bmp);
  EXPECT_EQ(copy.Image(), bmp.Image());
}

TEST(Bitmaps, CanvasesOfOneImageTakeTurns) {
  // Two canvases on one image: the second ends the first one's painter.
  TBitmap bmp(10, 10);
  TCanvas other;
  other.SetImage(const_cast<QImage *>(&bmp.Image()));
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(Rect(0, 0, 5, 10));
  other.Brush()->SetColor(clBlue);
  other.FillRect(Rect(5, 0, 10, 10));
  bmp.Canvas()->Brush()->SetColor(clLime);
  bmp.Canvas()->FillRect(Rect(0, 0, 2, 2));
  other.Release();
  EXPECT_EQ(bmp.Canvas()->Pixels(1, 1), clLime);
  EXPECT_EQ(bmp.Canvas()->Pixels(3, 3), clRed);
  EXPECT_EQ(bmp.Canvas()->Pixels(7, 7), clBlue);
}

TEST(Metafiles, CanvasRecordsSvgAndDrawsBack) {
  TMetafile mf;
  mf.SetWidth(100);
  mf.SetHeight(50);
  {
    TMetafileCanvas mc(&mf);
    mc.Pen()->SetColor(clRed);
    mc.Pen()->SetWidth(3);
    mc.MoveTo(0, 25);
    mc.LineTo(100, 25);
    mc.TextOut(5, 5, "Bragg");
  }
  ASSERT_FALSE(mf.Empty());
  EXPECT_TRUE(mf.SvgData().contains("<svg"));
  EXPECT_TRUE(mf.SvgData().contains("Bragg"));
  TBitmap bmp(100, 50);
  bmp.Canvas()->Draw(0, 0, &mf);
  EXPECT_EQ(bmp.Canvas()->Pixels(50, 25), clRed);
  TempDir dir;
  mf.SaveToFile(dir.File("m.svg"));
  TMetafile back;
  back.LoadFromFile(dir.File("m.svg"));
  EXPECT_EQ(back.SvgData(), mf.SvgData());
  EXPECT_EQ(back.Width(), 100);
}

TEST(Rects, HelpersFollowThePlatform) {
  TRect r = Rect(0, 0, 10, 10);
  InflateRect(r, -2, -3);
  EXPECT_EQ(r, Rect(2, 3, 8, 7));
  EXPECT_TRUE(PtInRect(r, Point(2, 3)));
  EXPECT_FALSE(PtInRect(r, Point(8, 3)));
  TRect i;
  EXPECT_FALSE(IntersectRect(i, Rect(0, 0, 5, 5), Rect(5, 0, 9, 5)));
  EXPECT_TRUE(IntersectRect(i, Rect(0, 0, 5, 5), Rect(3, 2, 9, 9)));
  EXPECT_EQ(i, Rect(3, 2, 5, 5));
  EXPECT_EQ(MulDiv(8, 96, 72), 11);
  EXPECT_EQ(MulDiv(-8, 96, 72), -11);
  EXPECT_EQ(MulDiv(1, 2, 0), -1);
  TShiftState s{ssShift, ssCtrl};
  EXPECT_TRUE(s.Contains(ssCtrl));
  EXPECT_FALSE(s.Contains(ssAlt));
}

#include "Printers.h"

TEST(Printing, WithoutAPrinterTheDocumentBecomesAPdfFile) {
  TempDir dir;
  TPrinter p;
  p.SetOutputFileName(dir.File("out.pdf"));
  p.SetTitle("Diagramm");
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  EXPECT_THROW(p.BeginDoc(), EPrinter);
  EXPECT_GT(p.PageWidth(), 1000);  // device pixels at the printer's resolution
  EXPECT_EQ(p.Canvas()->Font()->PixelsPerInch(), p.Resolution());
  p.Canvas()->TextOut(100, 100, "Bragg");
  p.Canvas()->MoveTo(0, 0);
  p.Canvas()->LineTo(p.PageWidth(), p.PageHeight());
  p.NewPage();
  EXPECT_EQ(p.PageNumber(), 2);
  p.EndDoc();
  EXPECT_FALSE(p.Printing());
  QFile f(ToQString(dir.File("out.pdf")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(4) == "%PDF");
}
