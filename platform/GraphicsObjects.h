// The drawing objects that need no display: colours with their names,
// the type identities of colour, pen, brush, font and cursor properties,
// and pens, brushes and fonts as persistent objects with their published
// properties. The data model owns real pens; the canvas in gui/Graphics.h
// draws with them.
#pragma once

#include "Classes.h"
#include "Types.h"

#include <QChar>
#include <QString>

#include <cstdint>

class QFont;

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
  // are not on this system. Made by the widget layer (gui/Graphics.cpp),
  // which has the font database.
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
// Cursors
// ===========================================================================
// A cursor property holds the id of a standard cursor (0 and below) or of
// one registered by the program; the widget layer shows it (gui/Controls.h).
using TCursor = int;
const TTypeInfo &TypeInfoTCursor();  // integer "TCursor", -32768..32767
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9,
                  crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
                  crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17,
                  crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22, crSize = -22;
