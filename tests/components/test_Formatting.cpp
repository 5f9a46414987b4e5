#include "Formatting.h"
#include "TextFile.h"

#include "OddFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// User-facing texts follow the format settings; these tests fix the
// separator and put the program's own back afterwards.
class Separator {
public:
  explicit Separator(char c) : FOld(FormatSettings().DecimalSeparator) { FormatSettings().DecimalSeparator = c; }
  ~Separator() { FormatSettings().DecimalSeparator = FOld; }

private:
  char FOld;
};

}  // namespace

TEST(DecadeFloor, PowersAtOrBelowTheMagnitude) {
  struct Case {
    double x, want;
  } cases[] = {
      {0, 0},         {1, 1},       {10, 10},     {0.1, 0.1},      {0.5, 0.1},
      {-250, 100},    {9.9999, 1},  {9.99995, 10}, // a hair below 10 counts as 10
      {0.99999, 0.1}, {0.999995, 1}, {123456, 1e5}, {-0.0042, 0.001},
      {5e-324, 0},  // its decade lies below the smallest double
  };
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(DecadeFloor(c.x), c.want) << c.x;
}

TEST(DecadeFloor, ExactNegativeExponentIsThatPower) {
  // Find X whose product with the tolerance factor is exactly 0.001, so that
  // log10 gives exactly -3: the result is 0.001, not 0.0001.
  double x = 0.001 / 1.00001;
  for (int i = 0; i < 100 && x * 1.00001 != 0.001; ++i)
    x = std::nextafter(x, x * 1.00001 < 0.001 ? 1.0 : 0.0);
  ASSERT_EQ(x * 1.00001, 0.001);
  ASSERT_EQ(std::log10(x * 1.00001), -3.0);
  EXPECT_DOUBLE_EQ(DecadeFloor(x), 0.001);
  EXPECT_DOUBLE_EQ(DecadeFloor(-x), 0.001);
}

TEST(DecadeFloor, NonFiniteIsAnInvalidOperation) {
  EXPECT_THROW(DecadeFloor(kNaN), EInvalidOp);
  EXPECT_THROW(DecadeFloor(kInf), EInvalidOp);
}

TEST(NiceStep, ShrinksThroughOneAndFive) {
  struct Case {
    double a, b, step, want;
  } cases[] = {
      {0, 100, 100, 50}, {0, 100, 25, 25}, {0, 1, 3, 0.5},  {100, 0, 100, -50},
      {2, 2, 5, -1},     {0, 10, 0, 1},    {0, 10, 100, 5}, {0, 10, 4, 4},
      {0, 100, 40, 40},  {-5, 5, 1000, 5}, {0, 2e-3, 1, 1e-3},
      {0, 100, -25, 25},  // a negative first step still gives a step signed like B - A
      {kNaN, 1, 1, -1},  // comparisons with NaN are false
      {0, kInf, 1, 1},   {0, 1, kNaN, 1},  {0, 1, kInf, 1},
      {-1e308, 1e308, 1, 1},  // the width overflows
  };
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(NiceStep(c.a, c.b, c.step), c.want) << c.a << " " << c.b << " " << c.step;
}

TEST(NiceStep, TinyRangesEndWithAFiniteStep) {
  double s = NiceStep(0, 5e-324, 1);
  EXPECT_TRUE(std::isfinite(s));
  EXPECT_GT(s, 0);
}

TEST(FormatFixed, DecimalsRoundingAndCutting) {
  Separator sep('.');
  struct Case {
    int dec;
    bool rounded;
    double x;
    const char *want;
  } cases[] = {
      {-2, true, 1234, "1200"},
      {-1, true, 25, "20"},  // halves to even
      {-1, true, 35, "40"},
      {-1, false, 39, "30"},
      {2, false, 1.239, "1.23"},
      {2, true, 1.239, "1.24"},
      {2, false, 0.29, "0.29"},  // not 0.28 from the binary 0.28999...
      {2, false, -1.239, "-1.23"},
      {1, true, 2, "2.0"},
      {0, true, 2.5, "2"},
      {0, true, 3.5, "4"},
      {0, false, 2.9, "3"},  // Dec 0 makes no cut
      {1, true, -0.04, "0.0"},
      {3, true, 1e-5, "0.000"},
      {2, true, 9999999999, "9999999999.00"},
      {2, true, 1e10, "1E10"},
      {1, true, 12345678901, "1.23456789E10"},
      {9, true, 123.456789012345, "123.456789000"},  // 10 significant digits
      {20, true, 0.5, "0.500000000000000000"},       // at most 18 decimals
      {1, true, kNaN, "NAN"},
      {1, true, kInf, "INF"},
      {-2, true, -kInf, "-INF"},
      {-500, true, 1e300, "0"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatFixed(c.dec, c.rounded, c.x), c.want) << c.dec << " " << c.x;
}

// Where the tenth significant digit, a carry into a new digit or the cut
// decides the text.
TEST(FormatFixed, TenSignificantDigitsAtTheEdges) {
  Separator sep('.');
  struct Case {
    int dec;
    bool rounded;
    double x;
    const char *want;
  } cases[] = {
      {5, true, 12345.678915, "12345.67892"},    // ten digits: rounded at the last decimal
      {6, true, 12345.678915, "12345.678920"},   // eleven: rounded at the tenth digit, then a zero
      {5, true, 99999.999996, "100000.00000"},   // the carry makes an eleventh digit
      {4, true, 99999.999996, "100000.0000"},
      {1, true, 9999999999.96, "1E10"},          // carried to ten integer digits and past them
      {0, true, 9999999999.4, "9999999999"},
      {1, true, 0.25, "0.2"},                    // exact halves go to the even digit
      {1, true, 0.35, "0.3"},                    // 0.35 is a hair below the half
      {2, true, -0.005, "-0.01"},                // 0.005 is a hair above
      {2, true, -0.004, "0.00"},                 // no sign on a zero
      {3, false, -0.0004, "0.000"},
      {3, false, 0.0009999, "0.000"},
      {4, false, 1.00009, "1.0000"},
      {3, false, 123456.7891, "123456.789"},
      {4, false, 123456.7891, "123456.7891"},     // ten digits: all kept
      {5, false, 123456.7891, "123456.78910"},    // eleven: rounded at the tenth
      {5, false, 0.000012345, "0.00001"},
      {2, false, 1e-320, "0.00"},
      {2, false, -5e-324, "0.00"},
      {1, false, 2.0, "2.0"},
      {3, true, 0.0, "0.000"},
      {3, false, -0.0, "0.000"},
      {18, false, 0.1, "0.100000000000000000"},
      {10, true, 5e-11, "0.0000000001"},         // a hair above the half
      {10, true, 1.5e-10, "0.0000000001"},       // a hair below it
      {2, true, 0.125, "0.12"},
      {2, true, 0.375, "0.38"},
      {2, true, -2.5, "-2.50"},
      {0, true, -2.5, "-2"},
      {0, true, -0.5, "0"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatFixed(c.dec, c.rounded, c.x), c.want) << c.dec << " " << c.x;
}

TEST(FormatFixed, UsesTheUserInterfaceSeparator) {
  Separator sep(',');
  EXPECT_EQ(FormatFixed(2, true, 1.5), "1,50");
  EXPECT_EQ(FormatFixed(1, true, 2e10), "2E10");
  EXPECT_EQ(FormatFixed(2, true, 1.5e10), "1,5E10");
}

TEST(FormatSignificant, DigitsAndTrailingZeros) {
  Separator sep('.');
  struct Case {
    int digits;
    double x;
    const char *want;
  } cases[] = {
      {3, 0, "0"},         {3, 2.5, "2.5"},      {3, 3.0, "3"},      {3, 1234.4, "1234"},
      {3, 0.012345, "0.012"},  // the truncated exponent gives one decimal fewer
      {3, -2.5, "-2.5"},   {4, 100, "100"},      {2, 0.5, "0.5"},
      {3, 1.5e10, "1.5E10"},  // the exponent keeps its zeros
      {3, 2e10, "2E10"},   {3, 1e20, "1E20"},     {3, kNaN, "0"},     {3, kInf, "0"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatSignificant(c.digits, true, c.x), c.want) << c.x;
  Separator comma(',');
  EXPECT_EQ(FormatSignificant(3, true, 2.5), "2,5");
  EXPECT_EQ(FormatSignificant(3, true, 3.0), "3");
}

TEST(FormatValueUnit, UnitsAndNames) {
  Separator sep('.');
  EXPECT_EQ(FormatValueUnit(1, "", 2), "2.0");
  EXPECT_EQ(FormatValueUnit(1, "1/s", 2.5), "2.5 /s");
  EXPECT_EQ(FormatValueUnit(0, "mA", 3), "3 mA");
  EXPECT_EQ(FormatValueUnit(0, "1", 3), "3 1");
  EXPECT_EQ(FormatNameValueUnit("A", 3, "1/mm", 0.123), "A = 0.123 /mm");
  EXPECT_EQ(FormatNameValueUnit("h", 2, "", 6.6), "h = 6.60");
}

TEST(Decimals, RoundLog10AndDecimalsFor) {
  struct Case {
    double x;
    int want;
  } log10cases[] = {{10, 0}, {100, 2}, {1000, 2}, {0.1, -2}, {2, 0}, {5, 0}, {50, 1}};
  for (const Case &c : log10cases) EXPECT_EQ(RoundLog10(c.x), c.want) << c.x;
  Case decimals[] = {{0.01, 2}, {0.004, 3}, {0.3, 1}, {5, 0}, {1000, 0}, {0, 6}, {1e-9, 6}, {-0.01, 2}};
  for (const Case &c : decimals) EXPECT_EQ(DecimalsFor(c.x), c.want) << c.x;
  EXPECT_THROW(RoundLog10(0), EInvalidOp);
  EXPECT_THROW(RoundLog10(-1), EInvalidOp);
}

TEST(Units, SimplifyMultiplyDivide) {
  struct Case {
    const char *in, *want;
  } simplify[] = {
      {"kg*m/s/s", "kg*m/(s*s)"}, {"1/s", "1/s"},   {"V*1/s", "V/s"},   {"1*A", "A"},
      {"1*1*A", "A"},            {"m/1*s", "m*s"}, {"m/s*kg", "m*kg/s"}, {"A", "A"},
      {"", ""},                  {"*1/s", "1/s"},  // not a well-formed unit, but nothing breaks
      {"kg/(m*1/s)", "kg/(m/s)"},  // parentheses: only the first step
      {"m//s", "m/(*s)"},
  };
  for (const Case &c : simplify) EXPECT_EQ(SimplifyUnits(c.in), c.want) << c.in;

  EXPECT_EQ(MultiplyUnits("V", "A"), "V*A");
  EXPECT_EQ(MultiplyUnits("", "A"), "A");
  EXPECT_EQ(MultiplyUnits("1/s", ""), "1/s");
  EXPECT_EQ(MultiplyUnits("m/s", "kg"), "m*kg/s");
  EXPECT_EQ(DivideUnits("m", "s"), "m/s");
  EXPECT_EQ(DivideUnits("kg", "m/s"), "kg*s/m");
  EXPECT_EQ(DivideUnits("", "s"), "1/s");
  EXPECT_EQ(DivideUnits("m", ""), "m");
  EXPECT_EQ(DivideUnits("m", "s*s"), "m/(s*s)");
  EXPECT_EQ(DivideUnits("m", "(s*s)"), "m/(s*s)");
  EXPECT_EQ(DivideUnits("m", "1/s"), "m*s");

  AnsiString u = "*kg/s", num;
  MoveUnitFactor(u, num);
  EXPECT_EQ(num, "*kg");
  EXPECT_EQ(u, "/s");
}

TEST(Units, PrefixesAndConversion) {
  struct Case {
    char c;
    double f;
  } prefixes[] = {{'G', 1e9}, {'M', 1e6}, {'k', 1e3}, {'m', 1e-3}, {'\xB5', 1e-6}, {'n', 1e-9}, {'p', 1e-12}};
  for (const Case &c : prefixes) {
    double f = 0;
    EXPECT_TRUE(PrefixFactor(c.c, f));
    EXPECT_DOUBLE_EQ(f, c.f);
  }
  for (char c : {'K', 'x', 'u', 'A', '\0'}) {
    double f = 42;
    EXPECT_FALSE(PrefixFactor(c, f));
    EXPECT_EQ(f, 42);
  }
  struct Conv {
    const char *from, *to;
    double want;
  } conv[] = {
      {"mA", "A", 0.001}, {"mA", "\xB5" "A", 1000}, {"V", "A", 1},  {"mA", "mV", 1},
      {"s", "s", 1},      {"s", "ms", 1000},          {"", "", 1},    {"kA", "mA", 1e6},
      {"xA", "A", 1},     {"A", "kA", 0.001},         {"ms", "s", 0.001}, {"mm", "m", 0.001},
      {"kV", "V*A", 1},   {"s", "", 1},
  };
  for (const Conv &c : conv) EXPECT_EQ(UnitConversionFactor(c.from, c.to), c.want) << c.from << " -> " << c.to;
}

TEST(StrToFloatDot, AcceptsOnlyPlainNumbers) {
  struct Good {
    const char *s;
    double want;
  } good[] = {
      {"3,", 3},       {"1,5", 1.5},   {"-2.5e3", -2500}, {"+7", 7},       {".5", 0.5},
      {"5.", 5},       {" 12 ", 12},   {"1E-6", 1e-6},    {"0.00001", 1e-5}, {"1e-400", 0},
      {"-0", 0},       {"9999999999", 9999999999}, {"1E10", 1e10}, {"1e+2", 100},
      {"00012.50", 12.5}, {"1.797693135E308", 1.7976931348623157e308},
      {"-1.7976931349e308", -1.7976931348623157e308},
  };
  for (const Good &g : good) {
    double x = -1;
    EXPECT_TRUE(TryStrToFloatDot(g.s, x)) << g.s;
    EXPECT_DOUBLE_EQ(x, g.want) << g.s;
    EXPECT_DOUBLE_EQ(StrToFloatDot(g.s), g.want);
  }
  const char *bad[] = {"",    "abc", "NAN",  "nan", "INF", "-INF", "infinity", "0x10", "$10",
                       "1e",  "1e+", "1.2.3", "1,5,3", "--1", ".",  "-",        "1 2",  "\t1",
                       "1e400", "1.79769314E308", "1_000", "+", "e5", "1.5e3.2"};
  for (const char *b : bad) {
    double x = 42;
    EXPECT_FALSE(TryStrToFloatDot(b, x)) << b;
    EXPECT_EQ(x, 42);
    EXPECT_THROW(StrToFloatDot(b), EConvertError) << b;
  }
}

TEST(FloatToStrDot, GeneralFormatWithTenDigits) {
  Separator sep(',');  // never used by the file format
  struct Case {
    double x;
    const char *want;
  } cases[] = {
      {0.1, "0.1"},           {1239.842, "1239.842"},       {0.00001, "0.00001"},
      {1e-6, "1E-6"},         {1.5e-5, "0.000015"},         {9999999999, "9999999999"},
      {1e10, "1E10"},         {12345678901, "1.23456789E10"}, {0, "0"},
      {-0.0, "0"},            {-1.5, "-1.5"},               {1.0 / 3, "0.3333333333"},
      {2.0 / 3, "0.6666666667"}, {123456.7, "123456.7"},    {1e15, "1E15"},
      {1.7976931348623157e308, "1.797693135E308"}, {-2.5e-7, "-2.5E-7"},
      {kNaN, "NAN"},          {kInf, "INF"},                {-kInf, "-INF"},
  };
  for (const Case &c : cases) EXPECT_EQ(FloatToStrDot(c.x), c.want) << c.want;
}

TEST(FloatToStrDot, ReadingAcceptsWhatWritingProduces) {
  const double values[] = {0.1, 1239.842, 1e-6, 9999999999, 1e10, 1.0 / 3, -2.5e-7, 6.62607015e-34,
                           1.7976931348623157e308, 5e-324, 4.2e-320, 123456789.123456789};
  for (double x : values) {
    AnsiString s = FloatToStrDot(x);
    double y = StrToFloatDot(s);
    EXPECT_EQ(FloatToStrDot(y), s);
    EXPECT_NEAR(y, x, std::fabs(x) * 1e-9) << s;
  }
}

TEST(ReadFloatToken, ReadsUpToATerminator) {
  TTextFile f("23.5\tX 7 8\r\n-1,5");
  char c = f.ReadChar();
  EXPECT_DOUBLE_EQ(ReadFloatToken(c, f), 23.5);
  EXPECT_EQ(f.ReadChar(), 'X');  // the TAB went with the token
  EXPECT_EQ(f.ReadChar(), ' ');
  EXPECT_DOUBLE_EQ(ReadFloatToken(f.ReadChar(), f), 7);
  EXPECT_DOUBLE_EQ(ReadFloatToken(f.ReadChar(), f), 8);
  EXPECT_EQ(f.ReadChar(), '\n');
  EXPECT_DOUBLE_EQ(ReadFloatToken(f.ReadChar(), f), -1.5);  // ends at the end of the file
  EXPECT_TRUE(f.Eof());
  EXPECT_THROW(ReadFloatToken(f.ReadChar(), f), EConvertError);  // Ctrl-Z at the end
  TTextFile g("NAN\t1");
  EXPECT_THROW(ReadFloatToken(g.ReadChar(), g), EConvertError);
  EXPECT_DOUBLE_EQ(ReadFloatToken(g.ReadChar(), g), 1);
}

TEST(TextHelpers, TrimAndPalette) {
  EXPECT_EQ(TrimLeadingBlanks(" \t a b "), "a b ");
  EXPECT_EQ(TrimLeadingBlanks(""), "");
  const TColor expected[8] = {0x000000, 0x0000FF, 0xFF0000, 0x800080, 0x808000, 0x800000, 0xFF00FF, 0x000080};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ChannelPalette[i], expected[i]);
    EXPECT_EQ(PaletteIndex(expected[i]), i);
  }
  EXPECT_EQ(PaletteIndex(0x008000), -1);  // green is not a series colour
  EXPECT_EQ(Max(3, -4), 3);
  EXPECT_EQ(Min(3, -4), -4);
}

TEST(TextFile, LinesAfterRepositioningAndWriting) {
  struct Case {
    const char *text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\rb\rc\nd", {"a", "b", "c", "d"}},          // lone CRs before a far LF
      {"\r\r\n\n\r", {"", "", "", ""}},
      {"no end", {"no end"}},
      {"a\n\rb", {"a", "", "b"}},                     // LF CR is two line ends
  };
  for (const Case &c : cases) {
    TTextFile f(c.text);
    std::vector<std::string> got;
    while (!f.Eof()) got.emplace_back(f.ReadLineView());
    EXPECT_EQ(got, c.lines) << c.text;
  }
  TTextFile f("one\rtwo\nthree\n");
  EXPECT_EQ(f.ReadLine(), "one");
  EXPECT_EQ(f.ReadLine(), "two");
  f.SetPosition(1);  // back before the LF that was found
  EXPECT_EQ(f.ReadLine(), "ne");
  EXPECT_EQ(f.ReadLine(), "two");
  EXPECT_EQ(f.ReadLine(), "three");
  EXPECT_TRUE(f.Eof());
  f.Write("four\rfive");  // the text grows past the end that was found
  EXPECT_EQ(f.ReadLine(), "four");
  f.WriteLine("six");
  EXPECT_EQ(f.ReadLine(), "fivesix");
  EXPECT_TRUE(f.Eof());
}

TEST(TextFile, LoadsAndSavesEveryByte) {
  TempDir dir;
  struct Case {
    const char *name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"small", std::string("a\r\n\0\x1A\xFF", 7)},
      {"large", std::string()},
  };
  for (size_t i = 0; i < (size_t{3} << 20) + 17; ++i) cases[2].content += static_cast<char>(i * 7 + (i >> 9));
  for (const Case &c : cases) {
    TTextFile w(c.content);
    w.SaveToFile(dir.File(c.name));
    TTextFile r = TTextFile::LoadFromFile(dir.File(c.name));
    EXPECT_TRUE(r.Text() == c.content) << c.name << " " << r.Text().size();
  }
  EXPECT_THROW(TTextFile::LoadFromFile(dir.File("missing")), EFOpenError);
}

TEST(TextFile, RefusesWhatIsNoFileOrTooLargeWithoutWaitingOnIt) {
  TempDir dir;
  for (const TOddFile &f : OddFiles(dir, static_cast<long long>(TTextFile::MaxFileSize) + 1)) {
    SCOPED_TRACE(f.What);
    EXPECT_THROW(TTextFile::LoadFromFile(f.Path), EFOpenError);
  }
}

TEST(TextFile, LinesEndInCrLfLfOrCr) {
  TTextFile f("a\r\nb\nc\rd");
  EXPECT_EQ(f.ReadLine(), "a");
  EXPECT_EQ(f.ReadLine(), "b");
  EXPECT_EQ(f.ReadLine(), "c");
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(f.ReadLine(), "d");
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.ReadLine(), "");
  EXPECT_EQ(f.ReadChar(), TTextFile::EofChar);
  TTextFile w;
  w.WriteLine("x");
  w.Write("y\t");
  w.WriteLine();
  EXPECT_EQ(w.Text(), "x\r\ny\t\r\n");
}
