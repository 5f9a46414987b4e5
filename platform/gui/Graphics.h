// Colours, fonts, pens, brushes, the canvas over QPainter, bitmaps and
// metafiles (SVG).
#pragma once

#include "Classes.h"
#include "Types.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;
class QSvgGenerator;

// ===========================================================================
// Colours: 0x00BBGGRR; system colours are 0x80000000 | index.
// ===========================================================================
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colour indices (COLOR_xxx).
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
              COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
              COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
              COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21,
              COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index)); }
constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);

constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

// The type identity of colour properties ("TColor").
const TTypeInfo &TypeInfoTColor();
// A system colour resolved against the application palette; others unchanged
// (clNone and clDefault give black).
TColor ColorToRGB(TColor c);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor &c);
// "clRed" for the named colours, else "$00BBGGRR".
AnsiString ColorToString(TColor c);
// Accepts the names and numbers ("$FF", "255"); raises EConvertError.
TColor StringToColor(const AnsiString &s);
bool ColorToIdent(int color, AnsiString &ident);
bool IdentToColor(const AnsiString &ident, int &color);

// ===========================================================================
// Fonts
// ===========================================================================
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset GREEK_CHARSET = 161;

const TTypeInfo &TypeInfoTFontStyle();
const TTypeInfo &TypeInfoTFontStyles();
const TTypeInfo &TypeInfoTFontPitch();
const TTypeInfo &TypeInfoTFontCharset();
const TTypeInfo &TypeInfoTFontName();

// Screen resolution assumed for point sizes.
constexpr int ScreenPixelsPerInch = 96;

class TGraphicsObject : public TPersistent {
  RIZU_CLASS(TGraphicsObject)
public:
  TNotifyEvent OnChange;

protected:
  virtual void Changed();
};

class TFont : public TGraphicsObject {
  RIZU_CLASS(TFont)
public:
  TFont();

  AnsiString Name() const { return FName; }
  void SetName(const AnsiString &n);
  // Negative: character height in pixels; positive: cell height.
  int Height() const { return FHeight; }
  void SetHeight(int h);
  // Points, derived from Height and PixelsPerInch.
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles s);
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch p);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset c);
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int ppi) { FPixelsPerInch = ppi > 0 ? ppi : ScreenPixelsPerInch; }
  // Escapement of the text in tenths of a degree, counter-clockwise (900:
  // the text runs upward). Not published; copied by Assign.
  int Orientation() const { return FOrientation; }
  void SetOrientation(int tenths);

  // A font whose letters stand for the Greek letters and signs of the
  // Symbol encoding (named "Symbol" or with the symbol charset).
  bool IsSymbol() const;
  // The Qt font: pixel size from Height, a substitute family for faces that
  // are not on this system.
  QFont ToQFont() const;
  // Text as it is drawn in this font (Symbol letters mapped to Unicode).
  QString DisplayText(const AnsiString &s) const;

  void Assign(TPersistent *source) override;

private:
  int GetStyleBits() const { return static_cast<int>(FStyle.ToInt()); }
  void SetStyleBits(int b) { SetStyle(TFontStyles::FromInt(static_cast<uint32_t>(b))); }
  friend struct TFontProps;
  AnsiString FName = "MS Sans Serif";
  int FHeight = -11;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  TFontCharset FCharset = DEFAULT_CHARSET;
  int FPixelsPerInch = ScreenPixelsPerInch;
  int FOrientation = 0;
};

// The Symbol font's codes as Unicode (a -> alpha, D -> Delta, 0xB0 -> degree ...).
QString SymbolToUnicode(const AnsiString &s);
QChar SymbolCharToUnicode(unsigned char c);

// ===========================================================================
// Pens and brushes
// ===========================================================================
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

const TTypeInfo &TypeInfoTPenStyle();
const TTypeInfo &TypeInfoTPenMode();
const TTypeInfo &TypeInfoTBrushStyle();

class TPen : public TGraphicsObject {
  RIZU_CLASS(TPen)
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  int Width() const { return FWidth; }
  void SetWidth(int w);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle s);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode m);
  void Assign(TPersistent *source) override;

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
  RIZU_CLASS(TBrush)
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle s);
  void Assign(TPersistent *source) override;

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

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
  void Draw(int x, int y, TGraphic *graphic);
  void StretchDraw(const TRect &r, TGraphic *graphic);
  // Copies pixels of another canvas (image devices only).
  void CopyRect(const TRect &dest, TCanvas *source, const TRect &src);

  // The clip rectangle (the device when nothing clips).
  TRect ClipRect() const;
  void SetClipRect(const TRect &r);
  void ResetClip();
  // Image devices only; outside the image or on other devices -1
  // (the platform's invalid colour).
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
  void Changing();
  void Changed();
  // The painter without applying the canvas state; nullptr without a device.
  QPainter *Begin();

private:
  void ApplyPen(QPainter &p, bool forFill);
  void ApplyBrush(QPainter &p);
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TFont> FFont;
  TPoint FPenPos;
  QPaintDevice *FDevice = nullptr;
  QImage *FImage = nullptr;
  std::unique_ptr<QPainter> FPainter;
  QPainter *FAttached = nullptr;
  std::function<void()> FDrawNotify;
  bool FClipping = false;
  TRect FClip;
  int FLockCount = 0;
  unsigned FTextAlign = TA_LEFT | TA_TOP;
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
  // Sizes in 0.01 mm.
  int MMWidth() const;
  int MMHeight() const;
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
  QByteArray FSvg;
};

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
