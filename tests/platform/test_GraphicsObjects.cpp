// Colours, pens and brushes without a display: the names of the colours,
// the pens' and brushes' change notifications and their guards.
#include "GraphicsObjects.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(ColourNames, EveryNamedColourRoundTripsThroughItsName) {
  struct Case {
    TColor Color;
    const char *Name;
  } cases[] = {{clBlack, "clBlack"},     {clMaroon, "clMaroon"},   {clGreen, "clGreen"},
               {clOlive, "clOlive"},     {clNavy, "clNavy"},       {clPurple, "clPurple"},
               {clTeal, "clTeal"},       {clGray, "clGray"},       {clSilver, "clSilver"},
               {clRed, "clRed"},         {clLime, "clLime"},       {clYellow, "clYellow"},
               {clBlue, "clBlue"},       {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},
               {clWhite, "clWhite"},     {clBtnFace, "clBtnFace"}, {clWindowText, "clWindowText"},
               {clInfoBk, "clInfoBk"},   {clNone, "clNone"},       {clDefault, "clDefault"}};
  for (const auto &c : cases) {
    AnsiString name;
    ASSERT_TRUE(ColorToIdent(c.Color, name)) << c.Name;
    EXPECT_EQ(name, c.Name);
    int back = 0;
    ASSERT_TRUE(IdentToColor(UpperCase(c.Name), back)) << c.Name;
    EXPECT_EQ(back, c.Color) << c.Name;
    EXPECT_EQ(StringToColor(ColorToString(c.Color)), c.Color) << c.Name;
  }
  // Red sits in the low byte.
  EXPECT_EQ(RGB(255, 0, 0), clRed);
  EXPECT_EQ(GetBValue(clNavy), 128);
  AnsiString none;
  EXPECT_FALSE(ColorToIdent(0x123456, none));
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
  EXPECT_EQ(TypeInfoTColor().Name, "TColor");
  EXPECT_EQ(TypeInfoTCursor().Name, "TCursor");
}

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsOutsideThirtyTwoBits) {
  struct Case {
    int a, b, c, result;
  } cases[] = {{8, 96, 72, 11},  {-8, 96, 72, -11}, {3, 1, 2, 2},           {-3, 1, 2, -2},
               {5, 1, -2, -3},   {1, 1, 3, 0},      {2, 1, 3, 1},           {1, 2, 0, -1},
               {INT_MAX, 4, 1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}};
  for (const auto &c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Pens, NotifyEachChangeAndIgnoreWhatIsNoPenSetting) {
  TPen pen;
  int changes = 0;
  pen.OnChange = TNotifyEvent([&](TObject *) { ++changes; });
  pen.SetColor(clRed);
  pen.SetColor(clRed);  // unchanged: no notification
  EXPECT_EQ(changes, 1);
  pen.SetWidth(-4);  // a negative width is no width
  EXPECT_EQ(pen.Width(), 0);
  pen.SetStyle(static_cast<TPenStyle>(-1));  // an unknown name read from a file
  pen.SetMode(static_cast<TPenMode>(16));
  EXPECT_EQ(pen.Style(), psSolid);
  EXPECT_EQ(pen.Mode(), pmCopy);
  EXPECT_EQ(changes, 2);

  TPen other;
  other.SetColor(clTeal);
  other.SetWidth(3);
  other.SetStyle(psDashDotDot);
  other.SetMode(pmNotXor);
  pen.Assign(&other);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(pen.Color(), clTeal);
  EXPECT_EQ(pen.Width(), 3);
  EXPECT_EQ(pen.Style(), psDashDotDot);
  EXPECT_EQ(pen.Mode(), pmNotXor);
  TBrush notAPen;
  EXPECT_THROW(pen.Assign(&notAPen), EConvertError);
}

TEST(Brushes, AColourMakesAClearBrushSolid) {
  TBrush brush;
  std::vector<TBrushStyle> seen;
  brush.OnChange = TNotifyEvent([&](TObject *) { seen.push_back(brush.Style()); });
  brush.SetStyle(bsClear);
  brush.SetColor(clYellow);
  EXPECT_EQ(brush.Style(), bsSolid);
  EXPECT_EQ(brush.Color(), clYellow);
  EXPECT_EQ(seen, (std::vector<TBrushStyle>{bsClear, bsSolid}));
}
