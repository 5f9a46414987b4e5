// Printing and copying the diagram: the scales in bands around the plot
// with the title above, the scales switched off, the size of the copied
// picture, the screen's layout, zoom, cursor and evaluation geometry after
// a print or copy that succeeds or fails, the selection marker kept out of
// every print and copy, a page printed to PDF, and the copy read back from
// the clipboard of an X server by a second process.
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "Channels.h"
#include "Clipbrd.h"
#include "Diagrams.h"
#include "Printers.h"
#include "Scales.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <QClipboard>
#include <QMimeData>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

class TestDiagram : public TDiagram {
public:
  using TDiagram::TDiagram;
  // The screen as the copy of a picture sees it; RealScreen asks the screen.
  int ScreenPixels = 1024, ScreenMM = 320;
  bool ScreenKnown = true, RealScreen = false;
  void Settle() {
    for (int i = 0; i < 6; ++i) SurfaceImage();
  }
  TCanvas *ScreenCanvas() const { return SurfaceCanvas(); }

protected:
  bool ScreenSize(int &Pixels, int &Millimetres) const override {
    if (RealScreen) return TDiagram::ScreenSize(Pixels, Millimetres);
    Pixels = ScreenPixels;
    Millimetres = ScreenMM;
    return ScreenKnown;
  }
};

// The diagram as the main window holds it: a panel with the Y scale on the
// left, the X scale at the bottom, both lining their margins up, and the
// diagram in the rest; one red curve rising from (0, 0) to (100, 10).
struct Window {
  TChannel x{nullptr}, y{nullptr};
  TPanel panel{nullptr};
  TScale *xs = nullptr, *ys = nullptr;
  TestDiagram *d = nullptr;
  TCurve *curve = nullptr;
  int zooms = 0;

  Window() {
    x.SetMin(0);
    x.SetMax(100);
    x.SetSymbol("x");
    x.SetUnits("mm");
    y.SetMin(0);
    y.SetMax(10);
    y.SetSymbol("R");
    y.SetUnits("1/s");
    y.Pen()->SetColor(clRed);
    panel.SetBounds(0, 0, 464, 344);
    ys = new TScale(&panel);
    ys->SetParent(&panel);
    ys->SetKind(sclLeft);
    ys->SetAlign(alLeft);
    ys->SetWidth(64);
    ys->SetAutoMargin(true);
    ys->SetSymbolUnit(true);
    ys->SetChannel(&y);
    xs = new TScale(&panel);
    xs->SetParent(&panel);
    xs->SetKind(sclBottom);
    xs->SetAlign(alBottom);
    xs->SetHeight(44);
    xs->SetAutoMargin(true);
    xs->SetSymbolUnit(true);
    xs->SetChannel(&x);
    d = new TestDiagram(&panel);
    d->SetParent(&panel);
    d->SetAlign(alClient);
    d->SetXScale(xs);
    d->SetYScale(ys);
    for (int i = 0; i <= 10; ++i) {
      x.SetValues(i, i * 10);
      y.SetValues(i, i);
    }
    curve = new TCurve(d, &x, &y);
    d->Curves()->Add(curve);
    d->OnZoom = TNotifyEvent([this](TObject *) { ++zooms; });
    d->Settle();
    zooms = 0;
  }
};

// What a print or copy must leave as the screen had it.
struct ScreenState {
  struct Scale {
    bool autoMargin;
    int left, right, top, bottom, adjust, shift;
    double factor, offset;
    bool operator==(const Scale &) const = default;
  };
  Scale xs, ys;
  double cxf, cxo, cyf, cyo;
  int scrollX, scrollY;
  TZoomRect zoom;
  static Scale Of(TScale *s) {
    TScaleMargin *m = s->Margin();
    return {s->AutoMargin(), m->Left(),   m->Right(),   m->Top(), m->Bottom(), m->ScrollerAdjust(),
            s->ZoomShift(),  s->Factor(), s->Offset()};
  }
  explicit ScreenState(Window &w)
      : xs(Of(w.xs)), ys(Of(w.ys)), cxf(w.curve->XFactor()), cxo(w.curve->XOffset()), cyf(w.curve->YFactor()),
        cyo(w.curve->YOffset()), scrollX(w.d->ScrollX()), scrollY(w.d->ScrollY()), zoom(w.d->Zoom()) {}
  bool operator==(const ScreenState &o) const {
    return xs == o.xs && ys == o.ys && cxf == o.cxf && cxo == o.cxo && cyf == o.cyf && cyo == o.cyo &&
           scrollX == o.scrollX && scrollY == o.scrollY && zoom.XMin == o.zoom.XMin && zoom.XMax == o.zoom.XMax &&
           zoom.YMin == o.zoom.YMin && zoom.YMax == o.zoom.YMax;
  }
};

bool Dark(const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) < 96; }
bool Red(const QImage &img, int x, int y) {
  const QRgb c = img.pixel(x, y);
  return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}
bool Aqua(QRgb c) { return qRed(c) < 60 && qGreen(c) > 200 && qBlue(c) > 200; }
bool AnyInk(const QImage &img, int x1, int y1, int x2, int y2) {
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (qGray(img.pixel(x, y)) < 160) return true;
  return false;
}
// A red pixel within one of (x, y): the curve's line has some width.
bool RedNear(const QImage &img, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Red(img, x + dx, y + dy)) return true;
  return false;
}

// A canvas like a printer's: far more pixels, and text to match.
constexpr int PageW = 1400, PageH = 1000;
void PrinterFont(TCanvas *c) {
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-42);
}

}  // namespace

TEST(DiagramPrint, ScalesInBandsAroundThePlotAndTheTitleAbove) {
  for (const char *title : {"", "Bragg"}) {
    Window w;
    TBitmap page(PageW, PageH);
    TCanvas *c = page.Canvas();
    PrinterFont(c);
    const int L = 7 * c->TextWidth("W"), B = 4 * c->TextHeight("W");
    const int T = *title ? 2 * c->TextHeight("W") : 0;
    const int Wp = PageW - L, Hp = PageH - B - T;
    const int digit = c->TextHeight("0");
    w.d->Print(c, PageW, PageH, title);
    const QImage &img = page.Image();
    // The Y axis at the right edge of its band from the top of the plot
    // down, the X axis along the top of its band below the plot.
    EXPECT_TRUE(Dark(img, L - 1, T + Hp / 2)) << title;
    EXPECT_TRUE(Dark(img, L - 1, T + 1)) << title;
    EXPECT_TRUE(Dark(img, L + Wp / 2, T + Hp)) << title;
    EXPECT_TRUE(Dark(img, PageW - 2, T + Hp)) << title;
    // Labels in both bands, in the page's large letters (for which the
    // bands are made): the label of 0 beside the lowest row of the plot is
    // as tall as a digit of the page's font.
    EXPECT_TRUE(AnyInk(img, 0, T, L - 2, T + Hp)) << title;
    EXPECT_TRUE(AnyInk(img, L, T + Hp + 2, PageW, PageH)) << title;
    int inkRows = 0;
    for (int y = T + Hp - 2 * digit; y < T + Hp; ++y) inkRows += AnyInk(img, 0, y, L - 1 - digit, y + 1);
    EXPECT_GE(inkRows, digit / 2) << title;
    // The curve spans the plot: its start in the bottom-left corner, its
    // middle in the middle, its end in the top-right corner.
    EXPECT_TRUE(RedNear(img, L + 1, T + Hp - 2)) << title;
    EXPECT_TRUE(RedNear(img, L + (Wp - 1) / 2, T + (Hp - 1) / 2)) << title;
    EXPECT_TRUE(RedNear(img, PageW - 2, T + 1)) << title;
    // With a title the plot starts two letter heights lower and the title
    // stands alone above it.
    if (*title) {
      EXPECT_TRUE(AnyInk(img, 0, 0, PageW, T / 2));
      EXPECT_FALSE(AnyInk(img, 0, T / 2, PageW, T));
      EXPECT_TRUE(Dark(img, L - 1, T));
    } else {
      EXPECT_TRUE(Dark(img, L - 1, 0));
    }
    // A large-text canvas widens the curve, not the channel's pen.
    EXPECT_EQ(w.y.Pen()->Width(), 1);
  }
}

// The bands follow the sides the scales take on the screen; a second Y
// scale on the other side gets a band of its own.
TEST(DiagramPrint, BandsOnTheSidesOfTheScales) {
  struct Case {
    TAlign yAlign, xAlign;
    bool secondY;
  } cases[] = {{alLeft, alBottom, false}, {alLeft, alTop, false}, {alRight, alBottom, false},
               {alRight, alTop, false},   {alLeft, alBottom, true}};
  for (const Case &k : cases) {
    const std::string what = std::to_string(k.yAlign) + "/" + std::to_string(k.xAlign) + (k.secondY ? " +Y2" : "");
    Window w;
    w.ys->SetAlign(k.yAlign);
    w.ys->SetKind(k.yAlign == alLeft ? sclLeft : sclRight);
    w.xs->SetAlign(k.xAlign);
    w.xs->SetKind(k.xAlign == alBottom ? sclBottom : sclTop);
    TScale *y2 = nullptr;
    if (k.secondY) {
      y2 = new TScale(&w.panel);
      y2->SetParent(&w.panel);
      y2->SetKind(sclRight);
      y2->SetAlign(alRight);
      y2->SetWidth(64);
      y2->SetAutoMargin(true);
      y2->SetChannel(&w.y);
      w.d->SetY2Scale(y2);
    }
    TBitmap page(PageW, PageH);
    TCanvas *c = page.Canvas();
    PrinterFont(c);
    const int L = 7 * c->TextWidth("W"), B = 4 * c->TextHeight("W"), R2 = k.secondY ? L : 0;
    const int Wp = PageW - L - R2, Hp = PageH - B;
    const bool left = k.yAlign == alLeft, bottom = k.xAlign == alBottom;
    const int px = left ? L : R2, py = bottom ? 0 : B;
    w.d->Print(c, PageW, PageH, "");
    const QImage &img = page.Image();
    EXPECT_TRUE(Dark(img, left ? L - 1 : R2 + Wp, py + Hp / 2)) << what;  // the Y axis
    EXPECT_TRUE(Dark(img, px + Wp / 2, bottom ? Hp : B - 1)) << what;      // the X axis
    if (k.secondY) {
      EXPECT_TRUE(Dark(img, L + Wp, py + Hp / 2)) << what;
    }
    EXPECT_TRUE(RedNear(img, px + 1, py + Hp - 2)) << what;
    EXPECT_TRUE(RedNear(img, px + Wp - 2, py + 1)) << what;
    if (y2) {
      EXPECT_TRUE(y2->AutoMargin()) << what;
      w.d->SetY2Scale(nullptr);
    }
  }
}

// A caller's origin and clip rectangle are the canvas's again afterwards,
// and the picture keeps inside the clip.
TEST(DiagramPrint, TheCanvasOriginAndClipComeBack) {
  Window w;
  TBitmap page(PageW + 100, PageH + 100);
  TCanvas *c = page.Canvas();
  PrinterFont(c);
  c->SetViewportOrigin(TPoint(100, 100));
  c->SetClipRect(Rect(0, 0, PageW / 2, PageH));
  w.d->Print(c, PageW, PageH, "Bragg");
  EXPECT_EQ(c->ViewportOrigin(), TPoint(100, 100));
  EXPECT_TRUE(c->Clipping());
  EXPECT_EQ(c->ClipRect(), Rect(0, 0, PageW / 2, PageH));
  const QImage &img = page.Image();
  EXPECT_FALSE(AnyInk(img, 0, 0, PageW + 100, 100));
  EXPECT_FALSE(AnyInk(img, 100 + PageW / 2, 0, PageW + 100, PageH + 100));
  EXPECT_TRUE(AnyInk(img, 100, 100, 100 + PageW / 2, PageH + 100));
}

TEST(DiagramPrint, TheGridOnPaperIsMidGreyAndBlack) {
  Window w;
  w.d->SetGrid(true);
  TBitmap page(PageW, PageH);
  PrinterFont(page.Canvas());
  const int L = 7 * page.Canvas()->TextWidth("W"), B = 4 * page.Canvas()->TextHeight("W");
  const int Wp = PageW - L, Hp = PageH - B;
  w.d->Print(page.Canvas(), PageW, PageH, "");
  const QImage &img = page.Image();
  // A labelled X tick and the minor tick after it (the ticks do not depend
  // on the page), with the share of the plot's height their line covers in
  // each colour: the labelled one in the scales' black, the minor one in
  // mid grey (the Y grid and the curve cross them here and there).
  const TScale &xs = *w.xs;
  int major = 0;
  while ((xs.LabelPhase() + major) % xs.LabelEvery() != 0) ++major;
  ASSERT_GE(xs.LabelEvery(), 2);
  auto column = [&](int tick) {
    const double v = xs.FirstTick() + tick * xs.MinorStep();
    return L + static_cast<int>(Round((Wp - 1) * (v - w.x.Min()) / (w.x.Max() - w.x.Min())));
  };
  auto share = [&](int x, QRgb colour) {
    int n = 0;
    for (int y = 0; y < Hp; ++y) n += (img.pixel(x, y) & 0xffffff) == colour;
    return n * 100 / Hp;
  };
  EXPECT_GE(share(column(major), 0x000000), 80);
  EXPECT_GE(share(column(major + 1), 0x808080), 80);
  EXPECT_EQ(share(column(major) + 3, 0x808080), 0);
}

TEST(DiagramCopy, ScalesOffLeaveThePlotTheWholePicture) {
  for (bool off : {false, true}) {
    Window w;
    if (off) w.d->ScalesOff();
    w.d->CopyToClipboard(300, 200, false);
    TBitmap got;
    ASSERT_TRUE(Clipboard()->GetBitmap(&got));
    const QImage img = got.Image();
    ASSERT_EQ(img.size(), QSize(300, 200));
    TBitmap probe(1, 1);
    const int L = off ? 0 : 7 * probe.Canvas()->TextWidth("W");
    const int B = off ? 0 : 4 * probe.Canvas()->TextHeight("W");
    EXPECT_TRUE(RedNear(img, L + 1, 200 - B - 2)) << off;
    EXPECT_TRUE(RedNear(img, 298, 1)) << off;
    // Without scales there is no ink beside the plot: only the curve.
    if (off) EXPECT_FALSE(AnyInk(img, 0, 0, 60, 60));
    else EXPECT_TRUE(AnyInk(img, 0, 0, L - 2, 200 - B));
  }
}

TEST(DiagramCopy, ThePictureIsAsWideAs180mmOfTheScreen) {
  struct Case {
    const char *what;
    int pixels, mm;
    bool known;
    int width, height;  // of the panel
    int picW, picH, fontHeight;
  } cases[] = {
      {"1024 pixels over 320 mm", 1024, 320, true, 600, 400, 576, 384, 12},
      {"the screen does not tell", 0, 0, false, 600, 400, 500, 333, 11},
      {"a small window", 1024, 320, true, 288, 192, 576, 384, 26},
  };
  for (const Case &c : cases) {
    Window w;
    w.d->ScreenPixels = c.pixels;
    w.d->ScreenMM = c.mm;
    w.d->ScreenKnown = c.known;
    AnsiString font;
    int fontHeight = 0;
    w.d->OnPaintCanvas = TPaintEvent([&](TObject *, TCanvas *cv) {
      font = cv->Font()->Name();
      fontHeight = cv->Font()->Height();
    });
    w.d->CopyToClipboard(c.width, c.height, true);
    const QByteArray svg = Clipboard()->Svg();
    ASSERT_FALSE(svg.isEmpty()) << c.what;
    EXPECT_TRUE(svg.contains(QString("viewBox=\"0 0 %1 %2\"").arg(c.picW).arg(c.picH).toUtf8())) << c.what << svg.left(300).toStdString();
    EXPECT_TRUE(svg.contains("width=\"180mm\"")) << c.what;
    const QString height = QString("height=\"%1mm\"").arg(180.0 * c.picH / c.picW, 0, 'g', 5);
    EXPECT_TRUE(svg.contains(height.toUtf8())) << c.what << " " << height.toStdString();
    EXPECT_EQ(font, "Arial") << c.what;
    EXPECT_EQ(fontHeight, c.fontHeight) << c.what;
    // Programs that take no vector pictures get the same picture as PNG.
    TBitmap png;
    ASSERT_TRUE(Clipboard()->GetBitmap(&png)) << c.what;
    EXPECT_EQ(png.Width(), c.picW) << c.what;
    EXPECT_EQ(png.Height(), c.picH) << c.what;
  }
}

TEST(DiagramPrint, NothingWithoutBothScales) {
  Window w;
  w.d->SetYScale(nullptr);
  Clipboard()->SetAsText("kept");
  TBitmap page(200, 100);
  w.d->Print(page.Canvas(), 200, 100, "Title");
  EXPECT_FALSE(AnyInk(page.Image(), 0, 0, 200, 100));
  w.d->CopyToClipboard(200, 100, true);
  w.d->CopyToClipboard(200, 100, false);
  EXPECT_EQ(Clipboard()->AsText(), "kept");
  EXPECT_EQ(w.zooms, 0);
}

// Print, bitmap copy and picture copy, each ending normally or with an
// error of the drawing: the screen's layout, zoom and cursor come back, and
// OnZoom fires once, when the layout is given back.
TEST(DiagramPrint, TheScreenLayoutComesBackAlsoAfterAFailure) {
  enum Kind { Print, Bitmap, Picture };
  for (Kind kind : {Print, Bitmap, Picture})
    for (bool fail : {false, true}) {
      const std::string what = std::to_string(kind) + (fail ? " failing" : " ok");
      Window w;
      // Zoomed in: scroll bars, their room in the scales' margins, scroll
      // offsets.
      w.d->SetZoom(TZoomRect{0.25, 0.75, 0.2, 0.6});
      w.d->Settle();
      w.zooms = 0;
      const ScreenState before(w);
      ASSERT_GT(before.xs.right, 0) << "no scroll bar in the X scale's margin";
      ASSERT_GT(before.xs.left, 0) << "X scale not lined up with the Y scale";
      Screen->SetCursor(crHandPoint);
      TCursor during = crDefault;
      TPoint marginDuring;
      w.d->OnPaintCanvas = TPaintEvent([&](TObject *, TCanvas *) {
        during = Screen->Cursor();
        marginDuring = TPoint(w.xs->Margin()->Left(), w.xs->Margin()->Right());
        if (fail) throw Exception("disk on fire");
      });
      Clipboard()->SetAsText("before");
      auto run = [&] {
        TBitmap page(PageW, PageH);
        switch (kind) {
          case Print: w.d->Print(page.Canvas(), PageW, PageH, "T"); break;
          case Bitmap: w.d->CopyToClipboard(400, 300, false); break;
          case Picture: w.d->CopyToClipboard(400, 300, true); break;
        }
      };
      if (fail)
        EXPECT_THROW(run(), Exception) << what;
      else
        run();
      // The page had a layout of its own ...
      EXPECT_EQ(marginDuring, TPoint(0, 0)) << what;
      // ... and the screen has its own again.
      EXPECT_TRUE(ScreenState(w) == before) << what;
      EXPECT_EQ(w.zooms, 1) << what;
      EXPECT_EQ(during, kind == Print ? crHandPoint : crHourGlass) << what;
      EXPECT_EQ(Screen->Cursor(), crHandPoint) << what;
      // A failed copy leaves the clipboard as it was, and open for the next.
      if (fail || kind == Print) {
        EXPECT_EQ(Clipboard()->AsText(), "before") << what;
      }
      Clipboard()->SetAsText("after");
      EXPECT_EQ(Clipboard()->AsText(), "after") << what;
      Screen->SetCursor(crDefault);
    }
}

TEST(DiagramPrint, TheSelectionMarkerStaysOnTheScreen) {
  for (bool shown : {true, false}) {
    Window w;
    w.d->SelectPoint(&w.y, 5);
    ASSERT_TRUE(w.d->MarkerShown());
    TCanvas *screen = w.d->ScreenCanvas();
    if (!shown) w.d->DrawSelectionMarker(screen, false);
    TBitmap page(PageW, PageH);
    PrinterFont(page.Canvas());
    w.d->Print(page.Canvas(), PageW, PageH, "");
    w.d->CopyToClipboard(400, 300, false);
    TBitmap copy;
    ASSERT_TRUE(Clipboard()->GetBitmap(&copy));
    w.d->CopyToClipboard(400, 300, true);
    const QByteArray svg = Clipboard()->Svg();
    for (const QImage &img : {page.Image(), copy.Image()})
      for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx) ASSERT_FALSE(Aqua(img.pixel(xx, yy))) << shown << " " << xx << "," << yy;
    EXPECT_FALSE(svg.contains("#00ffff")) << shown;
    // The screen's marker is as it was: a hidden one appears at the next
    // drawing, a shown one is still there to be taken away.
    EXPECT_EQ(w.d->MarkerShown(), shown);
    w.d->DrawSelectionMarker(screen, true);
    EXPECT_TRUE(w.d->MarkerShown());
    screen->Release();
    TPoint p;
    w.curve->ValueToPoint(50, 5, p);
    const QImage &img = w.d->SurfaceImage();
    EXPECT_TRUE(Aqua(img.pixel(p.X + 6, p.Y + 1)) || Aqua(img.pixel(p.X - 4, p.Y + 1))) << shown;
  }
}

TEST(DiagramPrint, EvaluationsKeepTheScreensGeometry) {
  Window w;
  auto *mean = new TXMeanValue(w.d, w.curve, 2, 6);
  w.d->Evaluations()->Add(mean);
  w.d->Invalidate();
  w.d->Settle();
  const TPoint p1 = mean->P1(), p2 = mean->P2();
  ASSERT_NE(p1, p2);
  TPoint printed;
  w.d->OnPaintCanvas = TPaintEvent([&](TObject *, TCanvas *) { printed = mean->P1(); });
  TBitmap page(PageW, PageH);
  PrinterFont(page.Canvas());
  w.d->Print(page.Canvas(), PageW, PageH, "");
  EXPECT_NE(printed, p1);  // the page had its own pixels
  EXPECT_EQ(mean->P1(), p1);
  EXPECT_EQ(mean->P2(), p2);
  // The mean value's line is drawn on paper as wide as the curve's.
  const int L = 7 * page.Canvas()->TextWidth("W");
  int wide = 0;
  for (int x = printed.X - 6; x <= printed.X + 6; ++x) wide += Red(page.Image(), L + x, PageH / 3);
  EXPECT_GE(wide, 2);
  EXPECT_EQ(w.y.Pen()->Width(), 1);
}

TEST(DiagramPrint, APageGoesToAPdfFile) {
  TempDir dir;
  const char *keep = std::getenv("RIZU_PRINT_PDF");
  const std::string file = keep && *keep ? std::string(keep) : dir.File("page.pdf");
  Window w;
  w.d->SetGrid(true);
  w.d->Evaluations()->Add(new TXMeanValue(w.d, w.curve, 3, 7));
  TPrinter printer;
  printer.SetOutputFileName(file);
  printer.SetTitle("Bragg");
  printer.BeginDoc();
  printer.Canvas()->Font()->SetName("Arial");
  const int pw = printer.PageWidth();
  const int ph = std::min(pw * 10 / 14, printer.PageHeight());
  w.d->Print(printer.Canvas(), pw, ph, "Bragg LiF (RIzu)");
  printer.EndDoc();
  std::ifstream in(file, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_EQ(w.zooms, 1);
}

// The copy on the clipboard of a real X server, read by another program:
// run with QT_QPA_PLATFORM=xcb and DISPLAY set; skipped elsewhere. The
// reader is this program again, started with RIZU_CLIPBOARD_READ naming a
// folder, into which it writes each format it finds.
TEST(DiagramClipboardReader, WritesWhatTheClipboardHolds) {
  const char *dir = std::getenv("RIZU_CLIPBOARD_READ");
  if (!dir) GTEST_SKIP() << "only as the reader of the X clipboard test";
  const QMimeData *m = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(m, nullptr);
  std::ofstream(std::string(dir) + "/formats") << m->formats().join('\n').toStdString();
  for (const char *f : {"image/png", "image/svg+xml"}) {
    QFile out(QString(dir) + "/" + QString(f).replace('/', '_'));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(m->data(f));
  }
}

TEST(DiagramClipboardOnX, AnotherProgramReadsPngAndSvg) {
  if (QGuiApplication::platformName() != "xcb" || std::getenv("RIZU_CLIPBOARD_READ"))
    GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
  int pixels = 0, mm = 0;
  ASSERT_TRUE(ScreenHorzSize(pixels, mm));
  const int picW = static_cast<int>(Round(pixels * 180.0 / mm));
  for (bool metafile : {true, false}) {
    Window w;
    w.d->RealScreen = true;
    w.d->CopyToClipboard(600, 400, metafile);
    TempDir dir;
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RIZU_CLIPBOARD_READ", QString::fromStdString(dir.Path()));
    reader.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    reader.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DiagramClipboardReader.*"});
    // This program owns the clipboard: it answers the reader while it waits.
    loop.exec();
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardOutput().toStdString();
    QFile formats(QString::fromStdString(dir.File("formats")));
    ASSERT_TRUE(formats.open(QIODevice::ReadOnly));
    const QString list = QString::fromUtf8(formats.readAll());
    std::cout << (metafile ? "picture" : "bitmap") << " copy, formats offered:\n" << list.toStdString() << "\n";
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(dir.File("image_png")), "PNG")) << metafile;
    QFile svgFile(QString::fromStdString(dir.File("image_svg+xml")));
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svg = svgFile.readAll();
    // RIZU_CLIPBOARD_KEEP names a folder that keeps what the reader got.
    if (const char *keep = std::getenv("RIZU_CLIPBOARD_KEEP")) {
      const QString prefix = QString(keep) + (metafile ? "/picture" : "/bitmap");
      png.save(prefix + ".png");
      if (metafile) QFile::copy(svgFile.fileName(), prefix + ".svg");
    }
    if (metafile) {
      EXPECT_EQ(png.width(), picW);
      EXPECT_TRUE(svg.contains("width=\"180mm\"")) << svg.left(300).toStdString();
      EXPECT_TRUE(svg.contains(QString("viewBox=\"0 0 %1 ").arg(picW).toUtf8())) << svg.left(300).toStdString();
      std::cout << "screen " << pixels << " px over " << mm << " mm: picture " << picW << " px, 180 mm wide\n"
                << svg.left(svg.indexOf("xmlns")).toStdString() << "\n";
    } else {
      EXPECT_EQ(png.size(), QSize(600, 400));
      EXPECT_TRUE(svg.isEmpty());
    }
  }
}
