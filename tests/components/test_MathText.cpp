// Math-text markup and layout against fake metrics, and the number hit test.
#include "MathText.h"

#include <gtest/gtest.h>

namespace {

// Fixed metrics per font: width per character, height of "X", abs(height).
class FakeMetrics : public TMathMetrics {
public:
  int TextWidth(TMathFont f, const AnsiString &s) override {
    static const int w[4] = {10, 9, 6, 5};
    return w[f] * static_cast<int>(s.size());
  }
  int XHeight(TMathFont f) override {
    static const int h[4] = {12, 12, 8, 8};
    return h[f];
  }
  int AbsHeight(TMathFont f) override {
    static const int h[4] = {14, 16, 10, 12};
    return h[f];
  }
};

const char *FontName(TMathFont f) {
  switch (f) {
    case mfSymbol: return "S";
    case mfSmall: return "s";
    case mfSmallSymbol: return "sS";
    default: return "N";
  }
}
const char *ModeName(TMathMode m) {
  switch (m) {
    case mmSymbol: return "sym";
    case mmSuper: return "sup";
    case mmSub: return "sub";
    default: return "";
  }
}
// "piece/font/mode|..." of a text.
std::string Describe(const AnsiString &text) {
  std::string r;
  for (const TMathPiece &p : SplitMathText(text)) {
    if (!r.empty()) r += '|';
    r += p.Text + "/" + FontName(p.Font) + "/" + ModeName(p.Mode);
  }
  return r;
}

TEST(MathTextMarkup, FontsAndRunEnds) {
  struct Case {
    const char *text;
    const char *pieces;
  } cases[] = {
      {"&b=", "b/S/sym|=/N/"},
      {"^o", "o/s/sup"},
      {"K_&a = 6,40 keV", "K/N/|a/sS/sub| = 6,40 keV/N/"},
      {"(10^(A*x))", "(10/N/|(/s/sup|A/s/sup|*/s/sup|x/s/sup|)/s/sup|)/N/"},
      {"&s_K", "s/S/sym|K/s/sub"},
      {"&b_min=", "b/S/sym|m/s/sub|i/s/sub|n/s/sub|=/N/"},
      // The first character of a run is raised whatever it is.
      {"10^-34 Js", "10/N/|-/s/sup|3/s/sup|4/s/sup| Js/N/"},
      // A run ends before a blank, an apostrophe and ) * + , - / ; at depth 0.
      {"x^2+1", "x/N/|2/s/sup|+1/N/"},
      {"t_1/2", "t/N/|1/s/sub|/2/N/"},
      {"a^b'c", "a/N/|b/s/sup|'c/N/"},
      // A second "^" inside the run ends it at once; "_" switches over.
      {"a^bc^d", "a/N/|b/s/sup|c/s/sup|d/N/"},
      {"a^b_c", "a/N/|b/s/sup|c/s/sub"},
      // Unmatched marks simply end at the end of the text.
      {"^", ""},
      {"x_", "x/N/"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(Describe(c.text), c.pieces) << c.text;
}

TEST(MathTextMarkup, LatinReplacements) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"\xB5s", "&ms"},
      {"&\xB5s", "&\xB5s"},  // directly after "&" unchanged
      {"90\xB0", "90&\xB0"},
      {"m\xB2", "m^2"},
      {"\xA9", "&\xD3"},
      {"\xB1 1", "&\xB1 1"},
      {"abc", "abc"},
  };
  for (const Case &c : cases) {
    AnsiString s = c.in;
    ConvertMathChars(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
  // The micro sign draws like "&m", superscript two like "^2".
  FakeMetrics m;
  int w1 = 0, w2 = 0;
  auto a = LayoutMathText("t/\xB5s", m, true, &w1);
  auto b = LayoutMathText("t/&ms", m, true, &w2);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(w1, w2);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Text, b[i].Text);
    EXPECT_EQ(a[i].Font, b[i].Font);
  }
  EXPECT_EQ(Describe(AnsiString("m^2")), "m/N/|2/s/sup");
}

TEST(MathTextMarkup, FontHeightsFollowThePointSize) {
  // 8 points at 96 dpi: Symbol 9, small 7, small Symbol 7 points.
  TMathFontHeights h8 = MathFontHeights(-11, 96);
  EXPECT_EQ(h8.Normal, -11);
  EXPECT_EQ(h8.Symbol, -12);
  EXPECT_EQ(h8.Small, -9);
  EXPECT_EQ(h8.SmallSymbol, -9);
  // 10 points: Symbol 11, small 8, small Symbol 9 points.
  TMathFontHeights h10 = MathFontHeights(-13, 96);
  EXPECT_EQ(h10.Symbol, -15);
  EXPECT_EQ(h10.Small, -11);
  EXPECT_EQ(h10.SmallSymbol, -12);
  // An odd size keeps the canvas font's height for Symbol (9 points = -12).
  EXPECT_EQ(MathFontHeights(-12, 96).Symbol, -12);
  // Printer resolution.
  EXPECT_EQ(MathFontHeights(-83, 600).Small, -67);
}

TEST(MathTextLayout, OffsetsAndWidths) {
  FakeMetrics m;
  // A = (12 + 14) / 2 = 13; small: (8 + 10) / 2 = 9, m = 4; small Symbol
  // (8 + 12) / 2 = 10, m = 3; Symbol (12 + 16) / 2 = 14, m = -1.
  int w = 0;
  auto top = LayoutMathText("R_&a^2=&b", m, true, &w);
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0].Up, 0);
  EXPECT_EQ(top[1].Mode, mmSub);
  EXPECT_EQ(top[1].Up, -(3 + 2));
  EXPECT_EQ(top[2].Mode, mmSuper);
  EXPECT_EQ(top[2].Up, 2);
  EXPECT_EQ(top[4].Mode, mmSymbol);
  EXPECT_EQ(top[4].Up, 1);
  EXPECT_EQ(top[2].X, 10 + 5);
  EXPECT_EQ(w, 10 + 5 + 6 + 10 + 9);

  auto base = LayoutMathText("R_&a^2=&b", m, false);
  EXPECT_EQ(base[1].Up, -2);
  EXPECT_EQ(base[2].Up, 4 + 2);
  EXPECT_EQ(base[4].Up, 0);

  LayoutMathText("", m, true, &w);
  EXPECT_EQ(w, 0);
  LayoutMathText("^", m, true, &w);
  EXPECT_EQ(w, 0);
}

TEST(MathTextMarks, RemoveStopsAtOneCharacter) {
  EXPECT_EQ(RemoveSubscriptMarks("R_1"), "R1");
  EXPECT_EQ(RemoveSubscriptMarks("&l_min_x"), "&lminx");
  EXPECT_EQ(RemoveSubscriptMarks("_"), "_");
  EXPECT_EQ(RemoveSuperscriptMarks("x^2^"), "x2");
  EXPECT_EQ(RemoveSuperscriptMarks("^"), "^");
}

TEST(MathTextConversion, AnsiToWide) {
  EXPECT_EQ(AnsiToUtf8String("\xB5"), "\xC2\xB5");
  std::u16string w = AnsiToWideBuffer(1252, "a\x80");
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0], u'a');
  EXPECT_EQ(w[1], u'\u20AC');
  EXPECT_EQ(w.c_str()[2], u'\0');
}

// Every character 10 pixels wide.
int Width10(const AnsiString &s) { return 10 * static_cast<int>(s.size()); }

TEST(MathTextHitTest, FindsTheNumberUnderTheMouse) {
  struct Case {
    const char *text;
    unsigned align;
    int x;
    bool found;
    double value;
    const char *valueText;
  } cases[] = {
      {"U = 25 kV", 0, 55, true, 25, "25 kV"},       // over the 5
      {"U = 25 kV", 0, 45, true, 25, "25 kV"},       // over the 2
      {"U = 25 kV", 0, 75, false, 0, ""},            // over the k
      {"U = 25 kV", 6, 55 - 45, true, 25, "25 kV"},  // centred text
      {"U = 25 kV", 2, 55 - 90, true, 25, "25 kV"},  // right-aligned text
      {"R_1 = 5 /s", 0, 25, false, 0, ""},           // the index digit: "_" on the walk left
      {"R_1 = 5 /s", 0, 65, true, 5, "5 /s"},
      {"K_&a = 6,40 keV", 0, 105, true, 6.4, "6,40 keV"},
      {"x = -3.5", 0, 75, true, -3.5, "-3.5"},
      {"d = 12;", 0, 55, true, 12, "12"},
      {"U = 25  kV", 0, 55, true, 25, "25"},          // two blanks: no unit
      {"E = 1.5E10 J", 0, 95, true, 1.5e10, "1.5E10 J"},  // exponent read whole
      {"E = 1.5E10 J", 0, 75, true, 1.5e10, "1.5E10 J"},  // over the E
      {"E = 2e-3 s", 0, 45, true, 2e-3, "2e-3 s"},
      {"U = 25 kV", 0, -1, false, 0, ""},
      {"U = 25 kV", 0, 500, false, 0, ""},
      {"", 0, 0, false, 0, ""},
  };
  for (const Case &c : cases) {
    double v = -99;
    AnsiString t = "junk";
    bool ok = FindValueAt(Width10, c.align, c.x, c.text, v, t);
    EXPECT_EQ(ok, c.found) << c.text << " at " << c.x;
    if (c.found) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
      EXPECT_EQ(t, c.valueText) << c.text;
    } else {
      EXPECT_EQ(v, 0);
      EXPECT_EQ(t, "");
    }
  }
}

}  // namespace
