// The canvas over QPainter, bitmaps and metafiles (SVG), and the Qt forms
// of the display-free drawing objects of GraphicsObjects.h (colours, pens,
// brushes, fonts).
#pragma once

#include "Classes.h"
#include "GraphicsObjects.h"
#include "Types.h"

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class QFontMetrics;
class QPainter;
class QPaintDevice;
class QPrinter;
class QSvgGenerator;

// ===========================================================================
// Colours, pens and brushes for QPainter
// ===========================================================================
// A system colour resolved against the application palette; others unchanged
// (clNone and clDefault give black).
TColor ColorToRGB(TColor c);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor &c);
// The pen as QPainter draws it: width 0 and 1 are thin cosmetic lines that
// leave out their end point, in any dash style; wider pens are solid with
// round ends. A clear pen, or one in mode pmNop, draws nothing (Qt::NoPen).
QPen ToQPen(const TPen &pen);
// The brush in its colour and hatch; a clear brush fills nothing.
QBrush ToQBrush(const TBrush &brush);

// ===========================================================================
// Canvas
// ===========================================================================
class TGraphic;

// Text alignment of TextOut: the reference point (x, y) is the left, right
// or centre of the text and its top, bottom or baseline (in the text's own
// direction when the font is rotated).
constexpr unsigned TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
                   TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr unsigned TA_HORZMASK = TA_LEFT | TA_RIGHT | TA_CENTER;
constexpr unsigned TA_VERTMASK = TA_TOP | TA_BOTTOM | TA_BASELINE;

// Drawing through a QPainter onto a device: an image (bitmap, control
// surface), a printer or an SVG generator. The painter is opened on the
// first drawing and kept until Release (or the device is changed).
class TCanvas : public TPersistent {
  RIZU_CLASS(TCanvas)
public:
  TCanvas();
  ~TCanvas() override;

  TPen *Pen() const { return FPen.get(); }
  TBrush *Brush() const { return FBrush.get(); }
  TFont *Font() const { return FFont.get(); }
  void SetPen(TPen *p) { FPen->Assign(p); }
  void SetBrush(TBrush *b) { FBrush->Assign(b); }
  void SetFont(TFont *f) { FFont->Assign(f); }

  // TA_ flags of TextOut; TA_LEFT | TA_TOP by default.
  unsigned TextAlign() const { return FTextAlign; }
  void SetTextAlign(unsigned flags) { FTextAlign = flags; }

  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(const TPoint &p) { FPenPos = p; }
  void MoveTo(int x, int y);
  // A line from PenPos to (x, y), the end point itself left out.
  void LineTo(int x, int y);
  void Polyline(const TPoint *points, int count);
  void Polyline(const std::vector<TPoint> &points) { Polyline(points.data(), static_cast<int>(points.size())); }
  void Polygon(const TPoint *points, int count);
  void Polygon(const std::vector<TPoint> &points) { Polygon(points.data(), static_cast<int>(points.size())); }
  // Outline with the pen and fill with the brush of the box x1..x2-1, y1..y2-1.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect &r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect &r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Counter-clockwise arc of the ellipse in the box from the ray to
  // (x3, y3) to the ray to (x4, y4).
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void FillRect(const TRect &r);  // with the brush, no outline
  void FrameRect(const TRect &r); // 1-pixel frame in the brush colour
  void DrawFocusRect(const TRect &r);  // XOR dotted frame; twice removes it
  // Text at (x, y) placed by TextAlign and turned by the font's
  // Orientation; the background is filled with the brush unless its style
  // is bsClear. PenPos moves to the end of the text (left-aligned text).
  void TextOut(int x, int y, const AnsiString &text);
  // Text at (x, y) clipped to r; r is filled unless the brush is clear.
  void TextRect(const TRect &r, int x, int y, const AnsiString &text);
  int TextWidth(const AnsiString &text);
  int TextHeight(const AnsiString &text);
  TSize TextExtent(const AnsiString &text);
  // The canvas font as a Qt font and its metrics on the device. Both are
  // built once per font and device and kept while the canvas draws (see
  // FFonts): building them and shaping a text to measure it cost more than
  // drawing the text.
  const QFont &QtFont();
  const QFontMetrics &QtFontMetrics();
  void Draw(int x, int y, TGraphic *graphic);
  void StretchDraw(const TRect &r, TGraphic *graphic);
  // Copies pixels of another canvas (image devices only).
  void CopyRect(const TRect &dest, TCanvas *source, const TRect &src);

  // The clip rectangle (the device when nothing clips), in the
  // coordinates of the present viewport origin; it stays where it is on the
  // device when the origin moves.
  TRect ClipRect() const;
  void SetClipRect(const TRect &r);
  void ResetClip();
  bool Clipping() const { return FClipping; }
  // The device point that drawing addresses as (0, 0): a picture laid out
  // in parts draws each part in its own coordinates. (0, 0) until set, and
  // again on a new device.
  TPoint ViewportOrigin() const { return FOrigin; }
  void SetViewportOrigin(const TPoint &p);
  // Image devices only; outside the image or on other devices -1 (no
  // valid colour).
  TColor Pixels(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

  void Lock() { ++FLockCount; }
  void Unlock() { if (FLockCount > 0) --FLockCount; }
  int LockCount() const { return FLockCount; }

  // The device drawn on; nullptr when none.
  QPaintDevice *Device() const { return FDevice; }
  void SetDevice(QPaintDevice *device);
  QImage *Image() const { return FImage; }
  void SetImage(QImage *image);
  // Draws through a painter owned by someone else (a paint event, a
  // delegate) until DetachPainter; the painter's state is saved and restored.
  void AttachPainter(QPainter *painter);
  void DetachPainter();
  // The painter set up with pen, brush and font state; opened on demand.
  QPainter *Painter();
  // Ends the painter (before the device is resized, copied or freed).
  void Release();
  // Pixels per inch of the device (96 for images).
  int PixelsPerInch() const;

  TNotifyEvent OnChange;   // after each drawing
  TNotifyEvent OnChanging; // before each drawing
  // Internal hook of the owner of the device (a control's surface shows
  // the image again after each drawing).
  void SetDrawNotify(std::function<void()> notify) { FDrawNotify = std::move(notify); }

protected:
  friend class TMarkStamps;
  void Changing();
  void Changed();
  // The painter without applying the canvas state; nullptr without a device.
  QPainter *Begin();

private:
  struct TFontEntry;
  void ApplyPen(QPainter &p, bool forFill);
  void ApplyBrush(QPainter &p);
  void ApplyOrigin(QPainter &p);
  // The entry of the canvas font on the present device, made when missing.
  TFontEntry &CurrentFont();
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TFont> FFont;
  TPoint FPenPos;
  QPaintDevice *FDevice = nullptr;
  QImage *FImage = nullptr;
  std::unique_ptr<QPainter> FPainter;
  QPainter *FAttached = nullptr;
  QTransform FAttachedTransform;
  std::function<void()> FDrawNotify;
  bool FClipping = false;
  TRect FClip;  // with the origin at (0, 0)
  TPoint FOrigin;
  int FLockCount = 0;
  unsigned FTextAlign = TA_LEFT | TA_TOP;
  // The fonts used last on this device, the latest first, each with the
  // widths of the texts measured in it. A canvas changes between a few fonts
  // all the time (the parts of a math text), so a few are kept; a change of
  // device drops them.
  std::vector<std::unique_ptr<TFontEntry>> FFonts;
  // The Qt form of the pen, and the pen it was made from.
  struct TPenKey {
    TColor Color;
    int Width;
    TPenStyle Style;
    TPenMode Mode;
    bool operator==(const TPenKey &) const = default;
  };
  TPenKey FQtPenKey{};
  QPen FQtPen;
  bool FHaveQtPen = false;
};

// Many copies of a few small marks (shapes drawn in a canvas's pen and
// brush) placed one after another, with the pixels of drawing each mark at
// each place in turn. On an image drawn without transformation in the pen
// mode pmCopy every mark is drawn once onto a scratch image and its pixels
// are then copied to the places into a pending layer, which Flush puts onto
// the canvas in one drawing; elsewhere (other devices and modes, and a mark
// reaching out of the clip or the image) each mark is drawn directly.
// Drawing something else on the canvas between places needs a Flush first,
// unless it is in the colour of marks that have a single colour.
class TMarkStamps {
public:
  // Draws a mark centred on (X, Y).
  using TDrawMark = std::function<void(TCanvas *Canvas, int X, int Y)>;
  explicit TMarkStamps(TCanvas *Canvas);
  ~TMarkStamps();
  TMarkStamps(const TMarkStamps &) = delete;
  TMarkStamps &operator=(const TMarkStamps &) = delete;
  // A mark that stays within Reach pixels of its centre (pen width
  // included); returns its number for Put.
  int AddMark(int Reach, TDrawMark Draw);
  // Mark number Mark centred on (X, Y).
  void Put(int Mark, int X, int Y);
  // Draws what is pending.
  void Flush();
  // Whether marks are copied (otherwise every Put draws directly).
  bool Stamping() const { return FStamping; }

private:
  struct TMark;
  TCanvas *FCanvas;
  std::vector<std::unique_ptr<TMark>> FMarks;
  bool FStamping = false;
  TRect FSafe;               // where a whole mark may be copied
  int FWidth = 0, FHeight = 0;
  TRect FDirty;              // pending pixels lie within
  bool FAnyPending = false;
  TColor FSingleColor = clNone;  // the one colour of the marks so far
  bool FMixed = false;           // marks of several colours, or drawn directly
};

// Text layout flags of DrawText.
constexpr int DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
              DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
              DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
              DT_END_ELLIPSIS = 0x8000;
// Draws text in r with the canvas font (a '&' underlines the next letter,
// "&&" is one '&', unless DT_NOPREFIX). With DT_CALCRECT nothing is drawn and
// r gets the text's size (its width kept with DT_WORDBREAK). Returns the
// height of the text.
int DrawText(TCanvas *canvas, const AnsiString &text, TRect &r, int flags);

// ===========================================================================
// Graphics: bitmap and metafile
// ===========================================================================
class TGraphic : public TPersistent {
  RIZU_CLASS(TGraphic)
public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int w) = 0;
  virtual void SetHeight(int h) = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual void Draw(TCanvas *canvas, const TRect &r) = 0;
  // Raise EFOpenError / EWriteError.
  virtual void LoadFromFile(const AnsiString &fileName) = 0;
  virtual void SaveToFile(const AnsiString &fileName) = 0;
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool t) { FTransparent = t; }
  TNotifyEvent OnChange;

protected:
  void Changed() { if (OnChange) OnChange(this); }

private:
  bool FTransparent = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TBitmap : public TGraphic {
  RIZU_CLASS(TBitmap)
public:
  TBitmap();
  TBitmap(int w, int h);
  ~TBitmap() override;

  int Width() const override { return FImage.width(); }
  int Height() const override { return FImage.height(); }
  void SetWidth(int w) override { SetSize(w, Height()); }
  void SetHeight(int h) override { SetSize(Width(), h); }
  // The content is kept where it fits; new pixels are white.
  void SetSize(int w, int h);
  TCanvas *Canvas() const { return FCanvas.get(); }
  TPixelFormat PixelFormat() const { return pf32bit; }
  void SetPixelFormat(TPixelFormat) {}
  void Draw(TCanvas *canvas, const TRect &r) override;
  // BMP by default, else by the extension (".png" ...).
  void LoadFromFile(const AnsiString &fileName) override;
  void SaveToFile(const AnsiString &fileName) override;
  void Assign(TPersistent *source) override;
  // The image; drawing through the canvas is finished first.
  const QImage &Image() const;
  void SetImage(const QImage &img);

private:
  QImage FImage;
  std::unique_ptr<TCanvas> FCanvas;
};

// A vector picture held as SVG. Draw into it through a TMetafileCanvas.
class TMetafile : public TGraphic {
  RIZU_CLASS(TMetafile)
public:
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int w) override { FWidth = w; }
  void SetHeight(int h) override { FHeight = h; }
  // The size on paper in 0.01 mm; unless set, that of the pixels on a
  // screen of ScreenPixelsPerInch. A metafile canvas writes it as the
  // picture's size.
  int MMWidth() const;
  int MMHeight() const;
  void SetMMWidth(int v) { FMMWidth = v > 0 ? v : 0; }
  void SetMMHeight(int v) { FMMHeight = v > 0 ? v : 0; }
  bool PaperSizeSet() const { return FMMWidth > 0 && FMMHeight > 0; }
  bool Empty() const override { return FSvg.isEmpty(); }
  void Draw(TCanvas *canvas, const TRect &r) override;
  void LoadFromFile(const AnsiString &fileName) override;
  void SaveToFile(const AnsiString &fileName) override;
  void Assign(TPersistent *source) override;
  const QByteArray &SvgData() const { return FSvg; }
  void SetSvgData(const QByteArray &svg) { FSvg = svg; Changed(); }
  void Clear() { FSvg.clear(); }

private:
  int FWidth = 0;
  int FHeight = 0;
  int FMMWidth = 0, FMMHeight = 0;  // 0: from the pixels
  QByteArray FSvg;
};

// The screen's width in pixels and in millimetres, as its device reports
// them; False when there is no screen or it reports no size.
bool ScreenHorzSize(int &Pixels, int &Millimetres);

// A canvas that records into a metafile; the picture is stored in the
// metafile when the canvas is freed.
class TMetafileCanvas : public TCanvas {
  RIZU_CLASS(TMetafileCanvas)
public:
  explicit TMetafileCanvas(TMetafile *metafile);
  ~TMetafileCanvas() override;

private:
  TMetafile *FMetafile;
  std::unique_ptr<QSvgGenerator> FGenerator;
  std::unique_ptr<class QBuffer> FBuffer;
};

// A picture holder (TImage's Picture): a bitmap, or a metafile.
class TPicture : public TPersistent {
  RIZU_CLASS(TPicture)
public:
  TPicture();
  ~TPicture() override;
  TGraphic *Graphic() const { return FGraphic.get(); }
  void SetGraphic(TGraphic *g);  // copies it
  TBitmap *Bitmap();             // the graphic as a bitmap (made when needed)
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  void LoadFromFile(const AnsiString &fileName);
  void SaveToFile(const AnsiString &fileName);
  void Assign(TPersistent *source) override;
  TNotifyEvent OnChange;

private:
  void GraphicChanged(TObject *);
  std::unique_ptr<TGraphic> FGraphic;
};
