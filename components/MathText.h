// Math text: the small markup of every caption that shows a physical symbol
// ("&b" beta in the Symbol font, "^" raised, "_" lowered runs), laid out here
// without any display so that the rules can be checked against any text
// metrics; the drawing routines (DrawMathText, MathTextWidth, HitTestValue)
// live in the widget layer (components/gui/MathText.h).
#pragma once

#include "SysUtils.h"

#include <functional>
#include <string>
#include <vector>

// The four fonts a math text is drawn with.
enum TMathFont { mfNormal, mfSymbol, mfSmall, mfSmallSymbol };

// How a piece is placed: on the line, raised, lowered, or a Symbol
// character on the line.
enum TMathMode { mmNormal, mmSymbol, mmSuper, mmSub };

struct TMathPiece {
  AnsiString Text;
  TMathFont Font = mfNormal;
  TMathMode Mode = mmNormal;
  int X = 0;   // advance from the start point
  int Up = 0;  // offset along the glyphs' up direction
  int Width = 0;
};

// Measures for the layout: the text width of s in font f, the height of
// "X" (its text extent) in f, and abs(height) of f.
class TMathMetrics {
public:
  virtual ~TMathMetrics() = default;
  virtual int TextWidth(TMathFont f, const AnsiString &s) = 0;
  virtual int XHeight(TMathFont f) = 0;
  virtual int AbsHeight(TMathFont f) = 0;
};

// The font heights (negative: character height in pixels) of the four
// fonts for a canvas font of Height at PixelsPerInch.
struct TMathFontHeights {
  int Normal = 0, Symbol = 0, Small = 0, SmallSymbol = 0;
  int operator[](TMathFont f) const {
    switch (f) {
      case mfSymbol: return Symbol;
      case mfSmall: return Small;
      case mfSmallSymbol: return SmallSymbol;
      default: return Normal;
    }
  }
};
TMathFontHeights MathFontHeights(int Height, int PixelsPerInch);

// The Latin-1 replacements (micro, degree, superscript two, A9 and
// plus-minus), not directly after an "&".
void ConvertMathChars(AnsiString &S);

// Splits a (converted) text into its drawn pieces with fonts and modes,
// without measures.
std::vector<TMathPiece> SplitMathText(const AnsiString &Text);

// The pieces of Text (converted first) with their advance and offset.
// AlignTop: the canvas's vertical alignment is top (else bottom or
// baseline). Width receives the whole advance.
std::vector<TMathPiece> LayoutMathText(const AnsiString &Text, TMathMetrics &M, bool AlignTop, int *Width = nullptr);

// S without its "_" (or "^") characters; the removal stops when one
// character is left.
AnsiString RemoveSubscriptMarks(const AnsiString &S);
AnsiString RemoveSuperscriptMarks(const AnsiString &S);

// The text in UTF-8 (S in cp1252).
std::string AnsiToUtf8String(const AnsiString &S);
// S read in CodePage (1252 or 65001 for UTF-8) as UTF-16, zero-terminated:
// Length(S) + 1 code units, zero-filled beyond the text.
std::u16string AnsiToWideBuffer(int CodePage, const AnsiString &S);

// The number under pixel X of a text of the form symbol, "=", value and
// unit drawn with TextAlign (TA_ flags; only the horizontal part counts),
// found with Width (the width of a prefix of Text). True with Value and
// ValueText (the number, and a blank and the unit when one follows) when
// a number is there. A number in exponent form ("1.5E10") is read whole.
bool FindValueAt(const std::function<int(const AnsiString &)> &Width, unsigned TextAlign, int X,
                 const AnsiString &Text, double &Value, AnsiString &ValueText);
