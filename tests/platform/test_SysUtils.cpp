#include "SysUtils.h"

#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double x;
    int64_t r;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
               {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {1e15 + 0.5, 1000000000000000}};
  for (auto c : cases) EXPECT_EQ(Round(c.x), c.r) << c.x;
  EXPECT_EQ(Trunc(-2.9), -2);
  EXPECT_EQ(Trunc(2.9), 2);
}

TEST(Rounding, NonFiniteAndHugeValuesRaise) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e19, -1e19};
  for (double x : bad) {
    EXPECT_THROW(Round(x), EInvalidOp) << x;
    EXPECT_THROW(Trunc(x), EInvalidOp) << x;
  }
  EXPECT_THROW(Round32(3e9), ERangeError);
  EXPECT_EQ(Round32(-2147483648.0), INT32_MIN);
}

TEST(Cp1252, RoundTripsEveryMappedByte) {
  for (int b = 1; b < 256; ++b) {
    AnsiString s(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(s)), s) << b;
    EXPECT_EQ(FromQString(ToQString(s)), s) << b;
  }
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");         // euro
  EXPECT_EQ(Utf8ToCp1252("R\xC3\xB6ntgenger\xC3\xA4t"), "R\xF6ntgenger\xE4t");
  EXPECT_EQ(Utf8ToCp1252("\xCE\xB2"), "?");               // Greek beta has no code
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");                 // truncated sequence
}

TEST(Text, IntegerConversionAndCase) {
  int v = 0;
  EXPECT_TRUE(TryStrToInt(" 42 ", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(TryStrToInt("$1F", v));
  EXPECT_EQ(v, 31);
  EXPECT_FALSE(TryStrToInt("4x", v));
  EXPECT_FALSE(TryStrToInt("", v));
  EXPECT_FALSE(TryStrToInt("99999999999", v));
  EXPECT_THROW(StrToInt("abc"), EConvertError);
  EXPECT_EQ(StrToIntDef("-", 7), 7);
  EXPECT_EQ(AnsiUpperCase("\xE4\xF6\xFC\xDF"), "\xC4\xD6\xDC\xDF");
  EXPECT_EQ(CompareText("rizu", "RIZU"), 0);
  EXPECT_EQ(ChangeFileExt("/a/b.txt", ".xry"), "/a/b.xry");
  EXPECT_EQ(ExtractFileName("/a/b.txt"), "b.txt");
}
