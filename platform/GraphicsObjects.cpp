#include "GraphicsObjects.h"

// ===========================================================================
// Colours
// ===========================================================================
const TTypeInfo &TypeInfoTColor() {
  static const TTypeInfo t = MakeIntegerType("TColor");
  return t;
}

namespace {
struct ColorName {
  TColor Color;
  const char *Name;
};
const ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {SystemColor(COLOR_ACTIVEBORDER), "clActiveBorder"},
    {SystemColor(COLOR_INACTIVEBORDER), "clInactiveBorder"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {SystemColor(COLOR_INACTIVECAPTIONTEXT), "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clNone, "clNone"},
    {clDefault, "clDefault"},
};

}  // namespace

bool ColorToIdent(int color, AnsiString &ident) {
  for (const auto &n : kColorNames)
    if (n.Color == color) {
      ident = n.Name;
      return true;
    }
  return false;
}

bool IdentToColor(const AnsiString &ident, int &color) {
  for (const auto &n : kColorNames)
    if (SameText(ident, n.Name)) {
      color = n.Color;
      return true;
    }
  return false;
}

AnsiString ColorToString(TColor c) {
  AnsiString s;
  if (ColorToIdent(c, s)) return s;
  return "$" + IntToHex(static_cast<uint32_t>(c), 8);
}

TColor StringToColor(const AnsiString &s) {
  int c;
  if (IdentToColor(s, c)) return c;
  int64_t v;
  if (!TryStrToInt64(Trim(s), v) || v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX))
    throw EConvertError("'" + s + "' is not a valid integer value");
  return static_cast<TColor>(static_cast<uint32_t>(v));
}

// ===========================================================================
// Type identities
// ===========================================================================
const TTypeInfo &TypeInfoTFontStyle() {
  static const TTypeInfo t = MakeEnumType("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  return t;
}
const TTypeInfo &TypeInfoTFontStyles() {
  static const TTypeInfo t = MakeSetType("TFontStyles", TypeInfoTFontStyle());
  return t;
}
const TTypeInfo &TypeInfoTFontPitch() {
  static const TTypeInfo t = MakeEnumType("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
  return t;
}
const TTypeInfo &TypeInfoTFontCharset() {
  static const TTypeInfo t = MakeIntegerType("TFontCharset", 0, 255, otUByte);
  return t;
}
const TTypeInfo &TypeInfoTFontName() {
  static const TTypeInfo t = [] {
    TTypeInfo r = TypeInfoAnsiString();
    r.Name = "TFontName";
    return r;
  }();
  return t;
}
const TTypeInfo &TypeInfoTPenStyle() {
  static const TTypeInfo t = MakeEnumType(
      "TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"});
  return t;
}
const TTypeInfo &TypeInfoTPenMode() {
  static const TTypeInfo t = MakeEnumType(
      "TPenMode", {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                   "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask",
                   "pmNotMask", "pmXor", "pmNotXor"});
  return t;
}
const TTypeInfo &TypeInfoTBrushStyle() {
  static const TTypeInfo t = MakeEnumType("TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                          "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"});
  return t;
}

// ===========================================================================
// Graphics objects
// ===========================================================================
RIZU_DEFINE_CLASS(TGraphicsObject,
                  TClassBuilder<TGraphicsObject>("TGraphicsObject", &TPersistent::StaticClassInfo()).Build())

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

struct TFontProps {
  static TClassInfo Build() {
    return TClassBuilder<TFont>("TFont", &TGraphicsObject::StaticClassInfo())
        .Prop("Charset", TypeInfoTFontCharset(), &TFont::Charset, &TFont::SetCharset, DEFAULT_CHARSET)
        .Prop("Color", TypeInfoTColor(), &TFont::Color, &TFont::SetColor, clWindowText)
        .Prop("Height", TypeInfoInteger(), &TFont::Height, &TFont::SetHeight)
        .Prop("Name", TypeInfoTFontName(), &TFont::Name, &TFont::SetName)
        .Prop("Pitch", TypeInfoTFontPitch(), &TFont::Pitch, &TFont::SetPitch, fpDefault)
        .Prop("Size", TypeInfoInteger(), &TFont::Size, &TFont::SetSize)
        .Prop("Style", TypeInfoTFontStyles(), &TFont::GetStyleBits, &TFont::SetStyleBits, 0)
        .Build();
  }
};
RIZU_DEFINE_CLASS(TFont, TFontProps::Build())

TFont::TFont() = default;

void TFont::SetName(const AnsiString &n) {
  if (n == FName || n.empty()) return;
  FName = n;
  Changed();
}
void TFont::SetHeight(int h) {
  if (h == FHeight) return;
  FHeight = h;
  Changed();
}
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, FPixelsPerInch, 72)); }
void TFont::SetStyle(TFontStyles s) {
  if (s == FStyle) return;
  FStyle = s;
  Changed();
}
void TFont::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  Changed();
}
void TFont::SetPitch(TFontPitch p) {
  if (p == FPitch) return;
  FPitch = p;
  Changed();
}
void TFont::SetCharset(TFontCharset c) {
  if (c == FCharset) return;
  FCharset = c;
  Changed();
}

void TFont::SetOrientation(int tenths) {
  if (tenths == FOrientation) return;
  FOrientation = tenths;
  Changed();
}

bool TFont::IsSymbol() const { return FCharset == SYMBOL_CHARSET || SameText(FName, "Symbol"); }

void TFont::Assign(TPersistent *source) {
  if (auto *f = dynamic_cast<TFont *>(source)) {
    if (f == this) return;
    bool changed = FName != f->FName || FHeight != f->FHeight || FStyle != f->FStyle ||
                   FColor != f->FColor || FPitch != f->FPitch || FCharset != f->FCharset ||
                   FOrientation != f->FOrientation;
    FName = f->FName;
    FOrientation = f->FOrientation;
    // The character size is kept in points across devices of other resolutions.
    FHeight = f->FPixelsPerInch == FPixelsPerInch ? f->FHeight
                                                  : MulDiv(f->FHeight, FPixelsPerInch, f->FPixelsPerInch);
    FStyle = f->FStyle;
    FColor = f->FColor;
    FPitch = f->FPitch;
    FCharset = f->FCharset;
    if (changed) Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

QString TFont::DisplayText(const AnsiString &s) const { return IsSymbol() ? SymbolToUnicode(s) : ToQString(s); }

// The Symbol encoding, 0x20..0xFF.
QChar SymbolCharToUnicode(unsigned char c) {
  static const char16_t low[] = {
      // 0x20
      0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217,
      0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
      // 0x30
      0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A,
      0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
      // 0x40
      0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1,
      0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
      // 0x50
      0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396,
      0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
      // 0x60
      0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5,
      0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
      // 0x70
      0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6,
      0x007B, 0x007C, 0x007D, 0x223C, 0x0020};
  static const char16_t high[] = {
      // 0xA0
      0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660,
      0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
      // 0xB0
      0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261,
      0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
      // 0xC0
      0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287,
      0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
      // 0xD0
      0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228,
      0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
      // 0xE0
      0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2,
      0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
      // 0xF0
      0x0020, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5,
      0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0020};
  if (c >= 0x20 && c < 0x80) return QChar(low[c - 0x20]);
  if (c >= 0xA0) return QChar(high[c - 0xA0]);
  return QChar(static_cast<char16_t>(c));
}

QString SymbolToUnicode(const AnsiString &s) {
  QString r;
  r.reserve(static_cast<qsizetype>(s.size()));
  for (char ch : s) r.append(SymbolCharToUnicode(static_cast<unsigned char>(ch)));
  return r;
}

// ===========================================================================
// Pen and brush
// ===========================================================================
RIZU_DEFINE_CLASS(TPen, TClassBuilder<TPen>("TPen", &TGraphicsObject::StaticClassInfo())
                            .Prop("Color", TypeInfoTColor(), &TPen::Color, &TPen::SetColor, clBlack)
                            .Prop("Mode", TypeInfoTPenMode(), &TPen::Mode, &TPen::SetMode, pmCopy)
                            .Prop("Style", TypeInfoTPenStyle(), &TPen::Style, &TPen::SetStyle, psSolid)
                            .Prop("Width", TypeInfoInteger(), &TPen::Width, &TPen::SetWidth, 1)
                            .Build())

void TPen::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  Changed();
}
void TPen::SetWidth(int w) {
  if (w < 0) w = 0;
  if (w == FWidth) return;
  FWidth = w;
  Changed();
}
void TPen::SetStyle(TPenStyle s) {
  // Ordinals from a stream outside the enumeration are ignored.
  if (s == FStyle || s < psSolid || s > psInsideFrame) return;
  FStyle = s;
  Changed();
}
void TPen::SetMode(TPenMode m) {
  if (m == FMode || m < pmBlack || m > pmNotXor) return;
  FMode = m;
  Changed();
}
void TPen::Assign(TPersistent *source) {
  if (auto *p = dynamic_cast<TPen *>(source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    FMode = p->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

RIZU_DEFINE_CLASS(TBrush, TClassBuilder<TBrush>("TBrush", &TGraphicsObject::StaticClassInfo())
                              .Prop("Color", TypeInfoTColor(), &TBrush::Color, &TBrush::SetColor, clWhite)
                              .Prop("Style", TypeInfoTBrushStyle(), &TBrush::Style, &TBrush::SetStyle, bsSolid)
                              .Build())

void TBrush::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  // Giving a clear brush a colour makes it solid again.
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle s) {
  if (s == FStyle) return;
  FStyle = s;
  Changed();
}
void TBrush::Assign(TPersistent *source) {
  if (auto *b = dynamic_cast<TBrush *>(source)) {
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

// ===========================================================================
// Cursors
// ===========================================================================
const TTypeInfo &TypeInfoTCursor() {
  static const TTypeInfo t = MakeIntegerType("TCursor", -32768, 32767, otSWord);
  return t;
}
