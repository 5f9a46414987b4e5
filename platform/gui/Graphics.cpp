#include "Graphics.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QScreen>
#include <QSvgGenerator>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

// ===========================================================================
// Colours
// ===========================================================================
namespace {
// Classic defaults where the palette has no counterpart.
TColor DefaultSystemColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(10, 36, 106);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(212, 208, 200);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(212, 208, 200);
    case COLOR_INACTIVEBORDER: return RGB(212, 208, 200);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(212, 208, 200);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(212, 208, 200);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: return clBlack;
  }
}
}  // namespace

TColor FromQColor(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

TColor ColorToRGB(TColor c) {
  if (c == clNone || c == clDefault) return clBlack;
  if ((static_cast<uint32_t>(c) & 0xFF000000u) == 0x80000000u) {
    int index = static_cast<int>(static_cast<uint32_t>(c) & 0xFF);
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return DefaultSystemColor(index);
    QPalette pal = QGuiApplication::palette();
    switch (index) {
      case COLOR_WINDOW: return FromQColor(pal.color(QPalette::Base));
      case COLOR_WINDOWTEXT: return FromQColor(pal.color(QPalette::Text));
      case COLOR_BTNFACE:
      case COLOR_MENU:
      case COLOR_3DLIGHT: return FromQColor(pal.color(QPalette::Button));
      case COLOR_BTNTEXT:
      case COLOR_MENUTEXT: return FromQColor(pal.color(QPalette::ButtonText));
      case COLOR_HIGHLIGHT: return FromQColor(pal.color(QPalette::Highlight));
      case COLOR_HIGHLIGHTTEXT: return FromQColor(pal.color(QPalette::HighlightedText));
      case COLOR_INFOBK: return FromQColor(pal.color(QPalette::ToolTipBase));
      case COLOR_INFOTEXT: return FromQColor(pal.color(QPalette::ToolTipText));
      case COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
      case COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Dark));
      case COLOR_BTNHIGHLIGHT: return FromQColor(pal.color(QPalette::Light));
      case COLOR_3DDKSHADOW: return FromQColor(pal.color(QPalette::Shadow));
      default: return DefaultSystemColor(index);
    }
  }
  return c & 0x00FFFFFF;
}

QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

namespace {
void RegisterFontSubstitutes() {
  static std::once_flag once;
  std::call_once(once, [] {
    const QStringList sans{"Liberation Sans", "Arial", "DejaVu Sans", "Noto Sans", "FreeSans"};
    const QStringList serif{"Liberation Serif", "Times New Roman", "DejaVu Serif", "Noto Serif", "FreeSerif"};
    const QStringList mono{"Liberation Mono", "Courier New", "DejaVu Sans Mono", "FreeMono"};
    QFont::insertSubstitutions("MS Sans Serif", sans);
    QFont::insertSubstitutions("MS Shell Dlg", sans);
    QFont::insertSubstitutions("MS Shell Dlg 2", sans);
    QFont::insertSubstitutions("Arial", sans);
    QFont::insertSubstitutions("Tahoma", sans);
    QFont::insertSubstitutions("Verdana", sans);
    QFont::insertSubstitutions("Segoe UI", sans);
    QFont::insertSubstitutions("MS Serif", serif);
    QFont::insertSubstitutions("Times New Roman", serif);
    QFont::insertSubstitutions("Courier New", mono);
    QFont::insertSubstitutions("Courier", mono);
  });
}
}  // namespace

QFont TFont::ToQFont() const {
  RegisterFontSubstitutes();
  QFont f;
  if (IsSymbol()) {
    // The Symbol face is not here: its letters are drawn as Unicode Greek
    // (DisplayText) in a serif face that has them.
    f.setFamilies({"DejaVu Serif", "Liberation Serif", "Times New Roman", "Noto Serif", "FreeSerif"});
  } else {
    f.setFamily(ToQString(FName));
  }
  if (FPitch == fpFixed) {
    f.setFixedPitch(true);
    f.setStyleHint(QFont::TypeWriter);
  }
  f.setBold(FStyle.Contains(fsBold));
  f.setItalic(FStyle.Contains(fsItalic));
  f.setUnderline(FStyle.Contains(fsUnderline));
  f.setStrikeOut(FStyle.Contains(fsStrikeOut));
  int px;
  if (FHeight < 0) {
    px = -FHeight;
  } else if (FHeight > 0) {
    // Cell height: take off the internal leading of this face.
    QFont probe = f;
    probe.setPixelSize(100);
    QFontMetrics m(probe);
    int cell = m.ascent() + m.descent();
    px = cell > 0 ? static_cast<int>(std::lround(FHeight * 100.0 / cell)) : FHeight;
  } else {
    px = 13;
  }
  f.setPixelSize(px < 1 ? 1 : px);
  return f;
}

// ===========================================================================
// Pens and brushes
// ===========================================================================
QPen ToQPen(const TPen &pen) {
  TPenStyle st = pen.Style();
  if (st == psClear || pen.Mode() == pmNop) return QPen(Qt::NoPen);
  int w = pen.Width();
  QPen q(ToQColor(pen.Color()));
  if (w <= 1) {
    q.setWidth(1);
    q.setCosmetic(true);
    // Thin lines leave out their end point, so that joined segments do not
    // paint their common pixel twice (which XOR feedback would undo).
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    switch (st) {
      case psDash: q.setStyle(Qt::DashLine); break;
      case psDot: q.setStyle(Qt::DotLine); break;
      case psDashDot: q.setStyle(Qt::DashDotLine); break;
      case psDashDotDot: q.setStyle(Qt::DashDotDotLine); break;
      default: q.setStyle(Qt::SolidLine); break;
    }
  } else {
    q.setWidth(w);
    q.setCapStyle(Qt::RoundCap);
    q.setJoinStyle(Qt::RoundJoin);
    q.setStyle(Qt::SolidLine);
  }
  return q;
}

QBrush ToQBrush(const TBrush &brush) {
  QColor c = ToQColor(brush.Color());
  switch (brush.Style()) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    default: return QBrush(c);
  }
}

// ===========================================================================
// Canvas
// ===========================================================================
RIZU_DEFINE_CLASS(TCanvas, TClassBuilder<TCanvas>("TCanvas", &TPersistent::StaticClassInfo()).Build())

// One font of a canvas: what makes its Qt font (the name, height, style,
// pitch and character set of the TFont), the device it measures on, and the
// Qt font, its metrics and the widths of texts measured so far.
struct TCanvas::TFontEntry {
  TFontEntry(const TFont &f, QPaintDevice *device)
      : Name(f.Name()), Height(f.Height()), Style(f.Style()), Pitch(f.Pitch()), Charset(f.Charset()),
        Device(device), Font(f.ToQFont()), Metrics(device ? QFontMetrics(Font, device) : QFontMetrics(Font)) {}
  bool Matches(const TFont &f, QPaintDevice *device) const {
    return Height == f.Height() && Style == f.Style() && Pitch == f.Pitch() && Charset == f.Charset() &&
           Device == device && Name == f.Name();
  }
  int Width(const TFont &f, const AnsiString &text) {
    auto it = Widths.find(text);
    if (it != Widths.end()) return it->second;
    // Texts drawn over and over (labels, cell values) stay; the map does
    // not grow without end.
    if (Widths.size() >= kMaxWidths) Widths.clear();
    const int w = Metrics.horizontalAdvance(f.DisplayText(text));
    Widths.emplace(text, w);
    return w;
  }

  static constexpr size_t kMaxWidths = 1024;
  AnsiString Name;
  int Height;
  TFontStyles Style;
  TFontPitch Pitch;
  TFontCharset Charset;
  QPaintDevice *Device;
  QFont Font;
  QFontMetrics Metrics;
  std::unordered_map<AnsiString, int> Widths;
};

TCanvas::TCanvas() : FPen(new TPen), FBrush(new TBrush), FFont(new TFont) {}

TCanvas::TFontEntry &TCanvas::CurrentFont() {
  // Text is measured on the device once it can be drawn on, else on the
  // screen.
  QPaintDevice *device = FDevice && !(FImage && FImage->isNull()) ? FDevice : nullptr;
  for (size_t i = 0; i < FFonts.size(); ++i) {
    if (!FFonts[i]->Matches(*FFont, device)) continue;
    if (i > 0) std::rotate(FFonts.begin(), FFonts.begin() + static_cast<std::ptrdiff_t>(i),
                           FFonts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return *FFonts.front();
  }
  constexpr size_t kMaxFonts = 8;
  if (FFonts.size() >= kMaxFonts) FFonts.pop_back();
  FFonts.insert(FFonts.begin(), std::make_unique<TFontEntry>(*FFont, device));
  return *FFonts.front();
}

const QFont &TCanvas::QtFont() { return CurrentFont().Font; }
const QFontMetrics &TCanvas::QtFontMetrics() { return CurrentFont().Metrics; }

TCanvas::~TCanvas() {
  if (FAttached) DetachPainter();
  Release();
}

void TCanvas::SetDevice(QPaintDevice *device) {
  if (device == FDevice && !FImage) return;
  Release();
  FFonts.clear();
  FDevice = device;
  FImage = nullptr;
  FOrigin = TPoint();
  if (device && device->devType() != QInternal::Image && device->devType() != QInternal::Pixmap) {
    int dpi = device->logicalDpiY();
    if (dpi > 0) FFont->SetPixelsPerInch(dpi);
  }
}

void TCanvas::SetImage(QImage *image) {
  Release();
  // The same image object may hold a new image of another resolution.
  FFonts.clear();
  FImage = image;
  FDevice = image;
  FOrigin = TPoint();
}

void TCanvas::AttachPainter(QPainter *painter) {
  if (FAttached) DetachPainter();
  Release();
  FAttached = painter;
  FOrigin = TPoint();
  if (FAttached) {
    FAttached->save();
    FAttachedTransform = FAttached->worldTransform();
  }
}

void TCanvas::DetachPainter() {
  if (!FAttached) return;
  FAttached->restore();
  FAttached = nullptr;
}

// One painter per device: a canvas that starts drawing on a device ends the
// painter another canvas holds on it (GUI thread only).
static std::map<QPaintDevice *, TCanvas *> &ActivePainters() {
  static std::map<QPaintDevice *, TCanvas *> m;
  return m;
}

QPainter *TCanvas::Begin() {
  if (FAttached) return FAttached;
  if (FPainter) return FPainter.get();
  if (!FDevice) return nullptr;
  if (FImage && FImage->isNull()) return nullptr;
  auto other = ActivePainters().find(FDevice);
  if (other != ActivePainters().end() && other->second != this) other->second->Release();
  auto p = std::make_unique<QPainter>();
  if (!p->begin(FDevice)) return nullptr;
  if (FClipping) p->setClipRect(QRect(FClip.Left, FClip.Top, FClip.Width(), FClip.Height()));
  // The clip is set first: it is kept in the coordinates of origin (0, 0).
  ApplyOrigin(*p);
  FPainter = std::move(p);
  ActivePainters()[FDevice] = this;
  return FPainter.get();
}

void TCanvas::Release() {
  if (FPainter) {
    if (FPainter->isActive()) FPainter->end();
    FPainter.reset();
    auto it = ActivePainters().find(FDevice);
    if (it != ActivePainters().end() && it->second == this) ActivePainters().erase(it);
  }
}

int TCanvas::PixelsPerInch() const {
  if (!FDevice || FImage) return ScreenPixelsPerInch;
  int dpi = FDevice->logicalDpiY();
  return dpi > 0 ? dpi : ScreenPixelsPerInch;
}

QPainter *TCanvas::Painter() {
  QPainter *p = Begin();
  if (!p) return nullptr;
  ApplyPen(*p, false);
  ApplyBrush(*p);
  p->setFont(QtFont());
  return p;
}

static QPainter::CompositionMode ModeOf(TPenMode m) {
  switch (m) {
    case pmBlack: return QPainter::RasterOp_ClearDestination;
    case pmWhite: return QPainter::RasterOp_SetDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmCopy:
    case pmNop:
    default: return QPainter::CompositionMode_SourceOver;
  }
}

void TCanvas::ApplyPen(QPainter &p, bool) {
  // The Qt pen is made again only when the pen changed: handing the
  // painter the same pen again costs nothing, making one for every line
  // of an axis's ticks did.
  const TPenKey key{FPen->Color(), FPen->Width(), FPen->Style(), FPen->Mode()};
  if (!(key == FQtPenKey) || !FHaveQtPen) {
    FQtPen = ToQPen(*FPen);
    FQtPenKey = key;
    FHaveQtPen = true;
  }
  p.setPen(FQtPen);
  if (p.testRenderHint(QPainter::Antialiasing)) p.setRenderHint(QPainter::Antialiasing, false);
  const QPainter::CompositionMode mode = ModeOf(FPen->Mode());
  if (p.compositionMode() != mode) p.setCompositionMode(mode);
}

void TCanvas::ApplyBrush(QPainter &p) { p.setBrush(ToQBrush(*FBrush)); }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (FDrawNotify) FDrawNotify();
  if (OnChange) OnChange(this);
}

void TCanvas::MoveTo(int x, int y) { FPenPos = TPoint(x, y); }

void TCanvas::LineTo(int x, int y) {
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, false);
    if (FPenPos.X == x && FPenPos.Y == y) {
      // nothing: a line of length 0 draws no pixel
    } else {
      p->drawLine(QPoint(FPenPos.X, FPenPos.Y), QPoint(x, y));
    }
  }
  FPenPos = TPoint(x, y);
  Changed();
}

void TCanvas::Polyline(const TPoint *points, int count) {
  if (count <= 0) return;
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, false);
    std::vector<QPoint> q;
    q.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) q.emplace_back(points[i].X, points[i].Y);
    p->drawPolyline(q.data(), count);
  }
  Changed();
}

void TCanvas::Polygon(const TPoint *points, int count) {
  if (count <= 0) return;
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, true);
    ApplyBrush(*p);
    std::vector<QPoint> q;
    q.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) q.emplace_back(points[i].X, points[i].Y);
    p->drawPolygon(q.data(), count, Qt::OddEvenFill);
  }
  Changed();
}

static QRect BoxOf(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  return QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, true);
    ApplyBrush(*p);
    if (p->pen().style() == Qt::NoPen) {
      // Without an outline the fill covers one pixel less at the right and
      // bottom edge than the outlined shape.
      if (p->brush().style() != Qt::NoBrush) {
        QRect b = BoxOf(x1, y1, x2, y2);
        p->drawRect(b);
      }
    } else {
      p->drawRect(BoxOf(x1, y1, x2, y2));
    }
  }
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, true);
    ApplyBrush(*p);
    p->drawRoundedRect(BoxOf(x1, y1, x2, y2), x3 / 2.0, y3 / 2.0);
  }
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, true);
    ApplyBrush(*p);
    p->drawEllipse(BoxOf(x1, y1, x2, y2));
  }
  Changed();
}

static int AngleOf(const QRect &box, int x, int y) {
  double cx = box.x() + box.width() / 2.0;
  double cy = box.y() + box.height() / 2.0;
  double a = std::atan2(-(y - cy), x - cx) * 180.0 / M_PI;
  return static_cast<int>(std::lround(a * 16));
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, false);
    QRect box = BoxOf(x1, y1, x2, y2);
    int a1 = AngleOf(box, x3, y3), a2 = AngleOf(box, x4, y4);
    int span = a2 - a1;
    if (span <= 0) span += 360 * 16;
    p->drawArc(box, a1, span);
  }
  Changed();
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  if (QPainter *p = Begin()) {
    ApplyPen(*p, true);
    ApplyBrush(*p);
    QRect box = BoxOf(x1, y1, x2, y2);
    int a1 = AngleOf(box, x3, y3), a2 = AngleOf(box, x4, y4);
    int span = a2 - a1;
    if (span <= 0) span += 360 * 16;
    p->drawPie(box, a1, span);
  }
  Changed();
}

void TCanvas::FillRect(const TRect &r) {
  if (r.IsEmpty()) return;
  Changing();
  if (QPainter *p = Begin()) {
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (FBrush->Style() != bsClear) {
      ApplyBrush(*p);
      p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), p->brush());
    }
  }
  Changed();
}

void TCanvas::FrameRect(const TRect &r) {
  if (r.IsEmpty()) return;
  Changing();
  if (QPainter *p = Begin()) {
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor c = ToQColor(FBrush->Color());
    p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
    p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
    p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
    p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
  }
  Changed();
}

void TCanvas::DrawFocusRect(const TRect &r) {
  if (r.IsEmpty()) return;
  Changing();
  if (QPainter *p = Begin()) {
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(QColor(255, 255, 255), 1, Qt::DotLine, Qt::FlatCap);
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  }
  Changed();
}

void TCanvas::TextOut(int x, int y, const AnsiString &text) {
  Changing();
  QPainter *p = Begin();
  TFontEntry &font = CurrentFont();
  const QFont &f = font.Font;
  const QFontMetrics &m = font.Metrics;
  const int w = font.Width(*FFont, text);
  // Offsets of the text's top-left from the reference point, in the text's
  // own (possibly rotated) frame.
  int dx = 0, dy = 0;
  switch (FTextAlign & TA_HORZMASK) {
    case TA_RIGHT: dx = -w; break;
    case TA_CENTER: dx = -(w / 2); break;
    default: break;
  }
  switch (FTextAlign & TA_VERTMASK) {
    case TA_BOTTOM: dy = -m.height(); break;
    case TA_BASELINE: dy = -m.ascent(); break;
    default: break;
  }
  int angle = FFont->Orientation();
  if (p) {
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setFont(f);
    p->translate(x, y);
    if (angle != 0) p->rotate(-angle / 10.0);
    if (FBrush->Style() != bsClear) p->fillRect(QRect(dx, dy, w, m.height()), ToQColor(FBrush->Color()));
    p->setPen(ToQColor(FFont->Color()));
    p->drawText(QPoint(dx, dy + m.ascent()), FFont->DisplayText(text));
    p->restore();
  }
  if ((FTextAlign & TA_HORZMASK) == TA_LEFT) {
    double a = angle / 10.0 * 3.14159265358979323846 / 180.0;
    FPenPos = TPoint(x + static_cast<int>(std::lround(w * std::cos(a))),
                     y - static_cast<int>(std::lround(w * std::sin(a))));
  } else {
    FPenPos = TPoint(x, y);
  }
  Changed();
}

void TCanvas::TextRect(const TRect &r, int x, int y, const AnsiString &text) {
  Changing();
  if (QPainter *p = Begin()) {
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QRect qr(r.Left, r.Top, r.Width(), r.Height());
    p->setClipRect(qr, FClipping ? Qt::IntersectClip : Qt::ReplaceClip);
    if (FBrush->Style() != bsClear) p->fillRect(qr, ToQColor(FBrush->Color()));
    p->setFont(QtFont());
    const QFontMetrics &m = QtFontMetrics();
    p->setPen(ToQColor(FFont->Color()));
    p->drawText(QPoint(x, y + m.ascent()), FFont->DisplayText(text));
    p->restore();
  }
  Changed();
}

TSize TCanvas::TextExtent(const AnsiString &text) {
  TFontEntry &font = CurrentFont();
  return TSize(font.Width(*FFont, text), font.Metrics.height());
}
int TCanvas::TextWidth(const AnsiString &text) { return TextExtent(text).cx; }
int TCanvas::TextHeight(const AnsiString &text) { return TextExtent(text).cy; }

// A picture drawn onto a canvas changes it like any other drawing: the
// control showing the canvas is told, so that the screen follows.
void TCanvas::Draw(int x, int y, TGraphic *graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect &r, TGraphic *graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  graphic->Draw(this, r);
  Changed();
}

void TCanvas::CopyRect(const TRect &dest, TCanvas *source, const TRect &src) {
  if (!source || !source->FImage) return;
  source->Release();
  QImage part = source->FImage->copy(QRect(src.Left, src.Top, src.Width(), src.Height()));
  Changing();
  if (QPainter *p = Begin()) {
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), part);
  }
  Changed();
}

TRect TCanvas::ClipRect() const {
  TRect r;
  if (FClipping) r = FClip;
  else if (FDevice) r = Rect(0, 0, FDevice->width(), FDevice->height());
  else return TRect();
  return Rect(r.Left - FOrigin.X, r.Top - FOrigin.Y, r.Right - FOrigin.X, r.Bottom - FOrigin.Y);
}

void TCanvas::SetClipRect(const TRect &r) {
  FClipping = true;
  FClip = Rect(r.Left + FOrigin.X, r.Top + FOrigin.Y, r.Right + FOrigin.X, r.Bottom + FOrigin.Y);
  // The painter takes the rectangle in the coordinates of the origin.
  if (FPainter) FPainter->setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TCanvas::SetViewportOrigin(const TPoint &p) {
  FOrigin = p;
  if (FPainter) ApplyOrigin(*FPainter);
  else if (FAttached) ApplyOrigin(*FAttached);
}

void TCanvas::ApplyOrigin(QPainter &p) {
  // An attached painter keeps the transformation it came with.
  p.setWorldTransform(&p == FAttached ? FAttachedTransform : QTransform());
  if (FOrigin.X != 0 || FOrigin.Y != 0) p.translate(FOrigin.X, FOrigin.Y);
}

void TCanvas::ResetClip() {
  FClipping = false;
  if (FPainter) FPainter->setClipping(false);
}

TColor TCanvas::Pixels(int x, int y) const {
  x += FOrigin.X;
  y += FOrigin.Y;
  if (!FImage || x < 0 || y < 0 || x >= FImage->width() || y >= FImage->height()) return -1;
  QRgb c = FImage->pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  const int dx = x + FOrigin.X, dy = y + FOrigin.Y;
  if (!FImage || dx < 0 || dy < 0 || dx >= FImage->width() || dy >= FImage->height()) return;
  Changing();
  if (QPainter *p = Begin()) {
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(x, y, 1, 1), ToQColor(c));
  }
  Changed();
}

// ===========================================================================
// Mark stamps
// ===========================================================================
struct TMarkStamps::TMark {
  int Reach = 0;
  TDrawMark Draw;
  bool Direct = true;            // drawn at each place
  std::vector<ptrdiff_t> Offsets; // of the pixels from the centre in the layer
  std::vector<uint32_t> Colors;   // premultiplied, opaque
};

namespace {
// The pending layer, kept between uses (GUI thread only) and all zero
// outside the dirty rectangle of the stamps that use it.
std::vector<uint32_t> &StampLayer() {
  static std::vector<uint32_t> layer;
  return layer;
}
}  // namespace

TMarkStamps::TMarkStamps(TCanvas *Canvas) : FCanvas(Canvas) {
  QImage *img = Canvas ? Canvas->Image() : nullptr;
  if (!img || Canvas->FAttached || img->isNull() || img->devicePixelRatio() != 1) return;
  const QImage::Format f = img->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return;
  if (Canvas->Pen()->Mode() != pmCopy) return;
  QPainter *p = Canvas->Painter();
  if (!p || !p->worldTransform().isIdentity() || !p->deviceTransform().isIdentity()) return;
  // The layer is kept for the next marks: not for images beyond a few
  // screens.
  constexpr qsizetype MaxLayerPixels = 4096 * 2160;
  if (static_cast<qsizetype>(img->width()) * img->height() > MaxLayerPixels) return;
  FWidth = img->width();
  FHeight = img->height();
  FSafe = TRect(0, 0, FWidth, FHeight);
  if (p->hasClipping()) {
    const QRegion r = p->clipRegion();
    if (r.rectCount() != 1) return;
    const QRect c = r.boundingRect();
    FSafe = TRect(std::max(0, c.left()), std::max(0, c.top()), std::min(FWidth, c.right() + 1),
                  std::min(FHeight, c.bottom() + 1));
  }
  std::vector<uint32_t> &layer = StampLayer();
  const size_t size = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
  if (layer.size() != size) layer.assign(size, 0u);
  FStamping = true;
}

TMarkStamps::~TMarkStamps() { Flush(); }

int TMarkStamps::AddMark(int Reach, TDrawMark Draw) {
  auto m = std::make_unique<TMark>();
  m->Reach = std::max(0, Reach);
  m->Draw = std::move(Draw);
  if (FStamping) {
    // The mark drawn once around the middle of a scratch image a pixel
    // wider than its reach on every side.
    const int r = m->Reach + 1, side = 2 * r + 1;
    QImage scratch(side, side, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(0u);
    {
      TCanvas c;
      c.SetImage(&scratch);
      c.SetPen(FCanvas->Pen());
      c.SetBrush(FCanvas->Brush());
      m->Draw(&c, r, r);
      c.Release();
    }
    bool ok = true;
    TColor single = clNone;
    bool singleColor = true;
    for (int y = 0; y < side && ok; ++y) {
      const auto *line = reinterpret_cast<const uint32_t *>(scratch.constScanLine(y));
      for (int x = 0; x < side; ++x) {
        const uint32_t v = line[x];
        if (v == 0) continue;
        // Blended pixels or pixels on the scratch's border: the mark is
        // drawn directly.
        if ((v >> 24) != 0xFF || x == 0 || y == 0 || x == side - 1 || y == side - 1) {
          ok = false;
          break;
        }
        m->Offsets.push_back(static_cast<ptrdiff_t>(y - r) * FWidth + (x - r));
        m->Colors.push_back(v);
        const TColor c = FromQColor(QColor::fromRgb(v));
        if (single == clNone) single = c;
        singleColor = singleColor && c == single;
      }
    }
    m->Direct = !ok;
    // The colour all marks share, if they have one.
    if (!ok || !singleColor) FMixed = true;
    else if (single != clNone && FSingleColor == clNone) FSingleColor = single;
    else if (single != clNone && single != FSingleColor) FMixed = true;
  }
  FMarks.push_back(std::move(m));
  return static_cast<int>(FMarks.size()) - 1;
}

void TMarkStamps::Put(int Mark, int X, int Y) {
  TMark &m = *FMarks[static_cast<size_t>(Mark)];
  const int r = m.Reach + 1;
  if (!FStamping || m.Direct || X - r < FSafe.Left || Y - r < FSafe.Top || X + r >= FSafe.Right ||
      Y + r >= FSafe.Bottom) {
    // Drawn now: what is pending comes first unless it is in this mark's
    // single colour.
    if (FAnyPending && (m.Direct || FMixed)) Flush();
    m.Draw(FCanvas, X, Y);
    return;
  }
  uint32_t *centre = StampLayer().data() + static_cast<ptrdiff_t>(Y) * FWidth + X;
  const size_t n = m.Offsets.size();
  for (size_t k = 0; k < n; ++k) centre[m.Offsets[k]] = m.Colors[k];
  if (!FAnyPending) {
    FDirty = TRect(X - r, Y - r, X + r + 1, Y + r + 1);
    FAnyPending = true;
  } else {
    FDirty.Left = std::min(FDirty.Left, X - r);
    FDirty.Top = std::min(FDirty.Top, Y - r);
    FDirty.Right = std::max(FDirty.Right, X + r + 1);
    FDirty.Bottom = std::max(FDirty.Bottom, Y + r + 1);
  }
}

void TMarkStamps::Flush() {
  if (!FAnyPending) return;
  FAnyPending = false;
  std::vector<uint32_t> &layer = StampLayer();
  FCanvas->Changing();
  if (QPainter *p = FCanvas->Painter()) {
    const QImage view(reinterpret_cast<const uchar *>(layer.data()), FWidth, FHeight, FWidth * 4,
                      QImage::Format_ARGB32_Premultiplied);
    p->drawImage(QPoint(FDirty.Left, FDirty.Top), view,
                 QRect(FDirty.Left, FDirty.Top, FDirty.Width(), FDirty.Height()));
  }
  for (int y = FDirty.Top; y < FDirty.Bottom; ++y)
    std::fill_n(layer.data() + static_cast<ptrdiff_t>(y) * FWidth + FDirty.Left, FDirty.Width(), 0u);
  FCanvas->Changed();
}

int DrawText(TCanvas *canvas, const AnsiString &text, TRect &r, int flags) {
  if (!canvas) return 0;
  TFont *font = canvas->Font();
  const QFont f = canvas->QtFont();
  int qf = 0;
  if (flags & DT_CENTER)
    qf |= Qt::AlignHCenter;
  else if (flags & DT_RIGHT)
    qf |= Qt::AlignRight;
  else
    qf |= Qt::AlignLeft;
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER)
      qf |= Qt::AlignVCenter;
    else if (flags & DT_BOTTOM)
      qf |= Qt::AlignBottom;
    else
      qf |= Qt::AlignTop;
  } else {
    qf |= Qt::AlignTop;
  }
  if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE)) qf |= Qt::TextWordWrap;
  if (flags & DT_EXPANDTABS) qf |= Qt::TextExpandTabs;
  if (!(flags & DT_NOPREFIX)) qf |= Qt::TextShowMnemonic;
  if (flags & DT_SINGLELINE) qf |= Qt::TextSingleLine;
  QString s = font->DisplayText(text);
  const QFontMetrics m = canvas->QtFontMetrics();
  if (flags & DT_CALCRECT) {
    int w = (flags & DT_WORDBREAK) ? std::max(r.Width(), 1) : 32767;
    QRect b = m.boundingRect(QRect(0, 0, w, 32767), qf & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
    int h = s.isEmpty() ? m.height() : b.height();
    r.Right = r.Left + ((flags & DT_WORDBREAK) ? std::min(b.width(), r.Width()) : b.width());
    r.Bottom = r.Top + h;
    return h;
  }
  QRect qr(r.Left, r.Top, r.Width(), r.Height());
  QRect used;
  if (QPainter *p = canvas->Painter()) {
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setFont(f);
    p->setPen(ToQColor(font->Color()));
    if (flags & DT_NOCLIP) {
      p->drawText(qr, qf | Qt::TextDontClip, s, &used);
    } else {
      p->save();
      p->setClipRect(qr, Qt::IntersectClip);
      p->drawText(qr, qf, s, &used);
      p->restore();
    }
  }
  return used.isValid() ? used.height() : m.height();
}

// ===========================================================================
// Graphics
// ===========================================================================
RIZU_DEFINE_CLASS(TGraphic, TClassBuilder<TGraphic>("TGraphic", &TPersistent::StaticClassInfo()).Build())

RIZU_DEFINE_CLASS(TBitmap,
                  TClassBuilder<TBitmap>("TBitmap", &TGraphic::StaticClassInfo())
                      .Prop("Width", TypeInfoInteger(), &TBitmap::Width, &TBitmap::SetWidth)
                      .Prop("Height", TypeInfoInteger(), &TBitmap::Height, &TBitmap::SetHeight)
                      .Build())

TBitmap::TBitmap() : FCanvas(new TCanvas) { FCanvas->SetImage(&FImage); }

TBitmap::TBitmap(int w, int h) : TBitmap() { SetSize(w, h); }

TBitmap::~TBitmap() { FCanvas->Release(); }

void TBitmap::SetSize(int w, int h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (w == FImage.width() && h == FImage.height()) return;
  FCanvas->Release();
  QImage img;
  if (w > 0 && h > 0) {
    img = QImage(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    if (!FImage.isNull()) {
      QPainter p(&img);
      p.drawImage(0, 0, FImage);
    }
  }
  FImage = img;
  FCanvas->SetImage(&FImage);
  Changed();
}

const QImage &TBitmap::Image() const {
  FCanvas->Release();
  return FImage;
}

void TBitmap::SetImage(const QImage &img) {
  FCanvas->Release();
  FImage = img.isNull() ? QImage() : img.convertToFormat(QImage::Format_RGB32);
  FCanvas->SetImage(&FImage);
  Changed();
}

void TBitmap::Draw(TCanvas *canvas, const TRect &r) {
  if (FImage.isNull() || !canvas) return;
  FCanvas->Release();
  if (QPainter *p = canvas->Painter()) {
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QRect target(r.Left, r.Top, r.Width(), r.Height());
    if (Transparent()) {
      // The bottom-left pixel's colour is transparent.
      QImage img = FImage.convertToFormat(QImage::Format_ARGB32);
      QRgb key = FImage.pixel(0, FImage.height() - 1);
      for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
          if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
      }
      p->drawImage(target, img);
    } else {
      p->drawImage(target, FImage);
    }
  }
}

void TBitmap::LoadFromFile(const AnsiString &fileName) {
  QImage img;
  if (!img.load(ToQString(fileName))) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  SetImage(img);
}

void TBitmap::SaveToFile(const AnsiString &fileName) {
  FCanvas->Release();
  AnsiString ext = UpperCase(ExtractFileExt(fileName));
  const char *fmt = "BMP";
  if (ext == ".PNG") fmt = "PNG";
  else if (ext == ".JPG" || ext == ".JPEG") fmt = "JPG";
  if (FImage.isNull() || !FImage.save(ToQString(fileName), fmt))
    throw EWriteError("Cannot create file \"" + fileName + "\"");
}

void TBitmap::Assign(TPersistent *source) {
  if (auto *b = dynamic_cast<TBitmap *>(source)) {
    if (b == this) return;
    SetImage(b->Image());
    SetTransparent(b->Transparent());
    return;
  }
  if (auto *m = dynamic_cast<TMetafile *>(source)) {
    SetSize(0, 0);
    SetSize(m->Width(), m->Height());
    m->Draw(FCanvas.get(), Rect(0, 0, m->Width(), m->Height()));
    FCanvas->Release();
    return;
  }
  if (!source) {
    SetSize(0, 0);
    return;
  }
  TGraphic::Assign(source);
}

// ---------------------------------------------------------------------------
RIZU_DEFINE_CLASS(TMetafile, TClassBuilder<TMetafile>("TMetafile", &TGraphic::StaticClassInfo()).Build())

int TMetafile::MMWidth() const { return FMMWidth > 0 ? FMMWidth : MulDiv(FWidth, 2540, ScreenPixelsPerInch); }
int TMetafile::MMHeight() const { return FMMHeight > 0 ? FMMHeight : MulDiv(FHeight, 2540, ScreenPixelsPerInch); }

void TMetafile::Draw(TCanvas *canvas, const TRect &r) {
  if (FSvg.isEmpty() || !canvas) return;
  QSvgRenderer renderer(FSvg);
  if (QPainter *p = canvas->Painter()) {
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    renderer.render(p, QRectF(r.Left, r.Top, r.Width(), r.Height()));
  }
}

void TMetafile::LoadFromFile(const AnsiString &fileName) {
  QFile f(ToQString(fileName));
  if (!f.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  QByteArray data = f.readAll();
  QSvgRenderer renderer(data);
  if (!renderer.isValid()) throw EReadError("Invalid picture file \"" + fileName + "\"");
  // The view box is in pixels; the document size may be in millimetres.
  QRectF vb = renderer.viewBoxF();
  QSize s = vb.isValid() && !vb.isEmpty() ? vb.size().toSize() : renderer.defaultSize();
  FWidth = s.width();
  FHeight = s.height();
  SetSvgData(data);
}

void TMetafile::SaveToFile(const AnsiString &fileName) {
  QFile f(ToQString(fileName));
  if (!f.open(QIODevice::WriteOnly) || f.write(FSvg) != FSvg.size())
    throw EWriteError("Cannot create file \"" + fileName + "\"");
}

void TMetafile::Assign(TPersistent *source) {
  if (auto *m = dynamic_cast<TMetafile *>(source)) {
    FWidth = m->FWidth;
    FHeight = m->FHeight;
    FMMWidth = m->FMMWidth;
    FMMHeight = m->FMMHeight;
    SetSvgData(m->FSvg);
    return;
  }
  if (!source) {
    FSvg.clear();
    FWidth = FHeight = 0;
    FMMWidth = FMMHeight = 0;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

RIZU_DEFINE_CLASS(TMetafileCanvas, TClassBuilder<TMetafileCanvas>("TMetafileCanvas", &TCanvas::StaticClassInfo()).Build())

TMetafileCanvas::TMetafileCanvas(TMetafile *metafile)
    : FMetafile(metafile), FGenerator(new QSvgGenerator), FBuffer(new QBuffer) {
  FBuffer->open(QIODevice::WriteOnly);
  int w = metafile && metafile->Width() > 0 ? metafile->Width() : 1;
  int h = metafile && metafile->Height() > 0 ? metafile->Height() : 1;
  FGenerator->setOutputDevice(FBuffer.get());
  FGenerator->setViewBox(QRect(0, 0, w, h));
  if (metafile && metafile->PaperSizeSet()) {
    // At 2540 dots per inch a dot is 0.01 mm: the picture's document size
    // is its size on paper exactly, while drawing stays in its w x h pixels
    // (the view box).
    FGenerator->setSize(QSize(metafile->MMWidth(), metafile->MMHeight()));
    FGenerator->setResolution(2540);
  } else {
    FGenerator->setSize(QSize(w, h));
    FGenerator->setResolution(ScreenPixelsPerInch);
  }
  SetDevice(FGenerator.get());
  Font()->SetPixelsPerInch(ScreenPixelsPerInch);
}

TMetafileCanvas::~TMetafileCanvas() {
  // An untouched canvas still gives a valid, empty picture.
  Begin();
  Release();
  SetDevice(nullptr);
  if (FMetafile) {
    if (FMetafile->Width() <= 0) FMetafile->SetWidth(1);
    if (FMetafile->Height() <= 0) FMetafile->SetHeight(1);
    FMetafile->SetSvgData(FBuffer->data());
  }
}

// ---------------------------------------------------------------------------
RIZU_DEFINE_CLASS(TPicture, TClassBuilder<TPicture>("TPicture", &TPersistent::StaticClassInfo()).Build())

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(TGraphic *g) {
  if (!g) {
    FGraphic.reset();
  } else if (dynamic_cast<TMetafile *>(g)) {
    auto m = std::make_unique<TMetafile>();
    m->Assign(g);
    FGraphic = std::move(m);
  } else {
    auto b = std::make_unique<TBitmap>();
    b->Assign(g);
    FGraphic = std::move(b);
  }
  if (FGraphic) FGraphic->OnChange.Bind<&TPicture::GraphicChanged>(this);
  GraphicChanged(this);
}

TBitmap *TPicture::Bitmap() {
  auto *b = dynamic_cast<TBitmap *>(FGraphic.get());
  if (!b) {
    FGraphic = std::make_unique<TBitmap>();
    FGraphic->OnChange.Bind<&TPicture::GraphicChanged>(this);
    b = static_cast<TBitmap *>(FGraphic.get());
  }
  return b;
}

void TPicture::GraphicChanged(TObject *) {
  if (OnChange) OnChange(this);
}

void TPicture::LoadFromFile(const AnsiString &fileName) {
  if (UpperCase(ExtractFileExt(fileName)) == ".SVG") {
    auto m = std::make_unique<TMetafile>();
    m->LoadFromFile(fileName);
    FGraphic = std::move(m);
  } else {
    auto b = std::make_unique<TBitmap>();
    b->LoadFromFile(fileName);
    FGraphic = std::move(b);
  }
  FGraphic->OnChange.Bind<&TPicture::GraphicChanged>(this);
  GraphicChanged(this);
}

void TPicture::SaveToFile(const AnsiString &fileName) {
  if (FGraphic) FGraphic->SaveToFile(fileName);
}

void TPicture::Assign(TPersistent *source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto *p = dynamic_cast<TPicture *>(source)) {
    SetGraphic(p->Graphic());
  } else if (auto *g = dynamic_cast<TGraphic *>(source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(source);
  }
}

// ---------------------------------------------------------------------------
bool ScreenHorzSize(int &Pixels, int &Millimetres) {
  Pixels = Millimetres = 0;
  QScreen *s = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  if (!s) return false;
  const double mm = s->physicalSize().width();
  Pixels = s->geometry().width();
  Millimetres = std::isfinite(mm) ? static_cast<int>(std::lround(mm)) : 0;
  return Pixels > 0 && Millimetres > 0;
}
