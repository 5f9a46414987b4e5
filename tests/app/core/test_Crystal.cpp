// The crystal and anode conversion: the energy of a row under each anode with
// and without the higher orders, the crystal list's texts, the crystal line
// of the measurement file, and the document's n·lambda and energy channels.
#include "Crystal.h"
#include "XRayDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

enum Anode { kNone = 0, kMo = 1, kCu = 2, kFe = 3, kW = 4, kAg = 5, kAu = 6 };

std::optional<double> Energy(double nLambda, int anode, bool allOrders) {
  double e = -1;
  if (RowEnergy(nLambda, anode, allOrders, e)) return e;
  return std::nullopt;
}

TEST(RowEnergyTest, OrdersAndLimitsDecideWhetherARowHasAnEnergy) {
  struct Case {
    const char *what;
    double nLambda;
    int anode;
    bool allOrders;
    std::optional<double> energy;
  } cases[] = {
      {"Cu, first order under its limit", 282.0, kCu, false, std::nullopt},
      {"Cu, all orders: order 2 above its limit", 282.0, kCu, true, 2 * 1239.842 / 282.0},
      {"Cu, first order above its limit", 200.0, kCu, false, 1239.842 / 200.0},
      {"Cu, all orders, first order already above", 200.0, kCu, true, 1239.842 / 200.0},
      {"Cu, all orders: orders 1..4 under, order 5 missing", 700.0, kCu, true, std::nullopt},
      {"Fe, all orders: orders 1..3 under, order 4 missing", 700.0, kFe, true, std::nullopt},
      {"Fe, all orders: order 3 above", 600.0, kFe, true, 3 * 1239.842 / 600.0},
      {"Mo, all orders: every order up to 5 under", 380.0, kMo, true, std::nullopt},
      {"Mo, all orders: order 5 above", 370.0, kMo, true, 5 * 1239.842 / 370.0},
      {"Mo, first order only", 370.0, kMo, false, std::nullopt},
      {"W, first order", 100.0, kW, false, 1239.842 / 100.0},
      {"Ag, all orders: order 4 above", 200.0, kAg, true, 4 * 1239.842 / 200.0},
      {"Ag, all orders: order 5 above", 250.0, kAg, true, 5 * 1239.842 / 250.0},
      {"Au keeps its limits", 150.0, kAu, false, 1239.842 / 150.0},
      {"no anode", 100.0, kNone, true, std::nullopt},
      {"n·lambda zero", 0.0, kCu, true, std::nullopt},
      {"n·lambda negative", -100.0, kCu, false, std::nullopt},
      {"n·lambda NaN", std::numeric_limits<double>::quiet_NaN(), kCu, true, std::nullopt},
      {"anode outside the table", 100.0, 7, false, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> e = Energy(c.nLambda, c.anode, c.allOrders);
    ASSERT_EQ(e.has_value(), c.energy.has_value());
    if (e) {
      EXPECT_NEAR(*e, *c.energy, 1e-9);
    }
  }
  EXPECT_NEAR(*Energy(282.0, kCu, true), 8.793, 5e-4);
}

TEST(RowEnergyTest, EachOrderOfEachAnodeStartsJustAboveItsLimit) {
  // The anode table of the energy conversion (keV per order n = 1..5; 0: the
  // anode has no such order), by anode index.
  const double limits[kAnodeCount][kMaxOrder] = {
      {0, 0, 0, 0, 0},
      {13.08, 14.824, 15.696, 16.568, 16.568},
      {5.628, 6.834, 7.638, 7.638, 0},
      {4.48, 5.12, 5.76, 0, 0},
      {6.2925, 7.9705, 7.9705, 0, 0},
      {15.4735, 17.684, 19.8945, 20.99975, 20.99975},
      {7.2825, 9.2245, 9.2245, 0, 0},
  };
  for (int anode = 1; anode < kAnodeCount; ++anode)
    for (int n = 1; n <= kMaxOrder; ++n) {
      SCOPED_TRACE(testing::Message() << "anode " << anode << " order " << n);
      EXPECT_EQ(AnodeLimits[anode][n - 1], limits[anode][n - 1]);
      if (n > 1) continue;
      // Order 1 alone: shown only above the limit.
      const double lim = limits[anode][0];
      EXPECT_TRUE(Energy(kHC / (lim * (1 + 1e-9)), anode, false).has_value());
      EXPECT_FALSE(Energy(kHC / (lim * (1 - 1e-9)), anode, false).has_value());
    }
  // Where order 1 is just under its limit, all orders take order 2 when its
  // (twice as high) energy exceeds the second limit; every anode's second
  // limit is below twice its first.
  for (int anode = 1; anode < kAnodeCount; ++anode) {
    SCOPED_TRACE(anode);
    const double nLambda = kHC / (limits[anode][0] * (1 - 1e-6));
    ASSERT_TRUE(Energy(nLambda, anode, true).has_value());
    EXPECT_NEAR(*Energy(nLambda, anode, true), 2 * kHC / nLambda, 1e-9);
  }
}

TEST(RowEnergyTest, ListRowsAndAnodeIndexesMapBothWays) {
  // Rows "aus", Fe, Cu, Mo, Ag, W, Au.
  const int anodeOfRow[kAnodeCount] = {kNone, kFe, kCu, kMo, kAg, kW, kAu};
  for (int row = 0; row < kAnodeCount; ++row) {
    EXPECT_EQ(AnodeRowOfIndex[row], anodeOfRow[row]) << row;
    EXPECT_EQ(AnodeRowOfIndex[AnodeRowOfIndex[row]], row) << row;
  }
}

const std::vector<AnsiString> kGermanRows = {"aus", "564,0 pm (NaCl)", "402,7 pm (LiF)", "659,7 pm (KBr)"};
const std::vector<AnsiString> kEnglishRows = {"off", "564.0 pm (NaCl)", "402.7 pm (LiF)", "659.7 pm (KBr)"};

TEST(CrystalListTest, ASpacingFindsTheRowOfItsOneDecimalText) {
  struct Case {
    double twoD;
    const std::vector<AnsiString> *rows;
    char sep;
    int row;
  } cases[] = {
      {564.0, &kGermanRows, ',', 1},  {564.02, &kGermanRows, ',', 1}, {402.7, &kGermanRows, ',', 2},
      {659.66, &kGermanRows, ',', 3}, {659.7, &kEnglishRows, '.', 3}, {564.0, &kEnglishRows, ',', -1},
      {564.0, &kGermanRows, '.', -1}, {400.0, &kGermanRows, ',', -1}, {56.4, &kGermanRows, ',', -1},
      {0.0, &kGermanRows, ',', -1},
  };
  for (const Case &c : cases) EXPECT_EQ(MatchCrystalRow(*c.rows, c.twoD, c.sep), c.row) << c.twoD << c.sep;

  // Row 0 never matches; of several matching rows the last wins.
  EXPECT_EQ(MatchCrystalRow({"1,0 pm", "1,0 pm (A)", "2,0 pm", "1,0 pm (B)"}, 1, ','), 3);
  EXPECT_EQ(MatchCrystalRow({"1,0 pm"}, 1, ','), -1);
  EXPECT_EQ(CrystalSpacingText(400, ','), "400,0");
  EXPECT_EQ(CrystalSpacingText(564.02, '.'), "564.0");
  EXPECT_EQ(CrystalSpacingText(402.66, ','), "402,7");
}

TEST(CrystalListTest, TypedAndListedTextsGiveTheirSpacingAndBadTextsNone) {
  struct Case {
    const char *text;
    bool ok;
    double twoD;
  } cases[] = {
      {"564,0 pm (NaCl)", true, 564.0}, {"402.7 pm (LiF)", true, 402.7}, {"400", true, 400},
      {"400,5", true, 400.5},           {"400 pm", true, 400},           {"-12", true, -12},
      {"aus", false, 0},                {"off", false, 0},               {"", false, 0},
      {"4x0", false, 0},                {"nan", false, 0},               {"inf", false, 0},
      {"1e999", false, 0},              {"4,0,0", false, 0},             {"400pm", false, 0},
  };
  for (const Case &c : cases) {
    double twoD = 0;
    EXPECT_EQ(ParseCrystalSpacing(c.text, twoD), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(twoD, c.twoD) << c.text;
    }
  }
}

TEST(CrystalLineTest, WrittenLinesReadBackWithTheNextLineUntouched) {
  const TCrystalLine lines[] = {
      {564, kMo, true}, {402.7, kNone, false}, {0, kNone, false}, {659.7, kAu, true}, {123.456789, kCu, false}};
  for (const TCrystalLine &line : lines) {
    TTextFile out;
    WriteCrystalLine(out, line);
    out.WriteLine("next");
    TTextFile in(out.Text());
    EXPECT_EQ(ReadCrystalLine(in), line) << out.Text();
    EXPECT_EQ(in.ReadLine(), "next");
  }
  TTextFile out;
  WriteCrystalLine(out, {564, kMo, true});
  EXPECT_EQ(out.Text(), "564 1 1\r\n");
}

TEST(CrystalLineTest, ShortAndDamagedLinesKeepWhatWasReadBeforeTheFault) {
  struct Case {
    const char *text;
    TCrystalLine line;
  } cases[] = {
      {"564 1\r\nnext\r\n", {564, kMo, false}},      // two fields
      {"564 1\nnext\n", {564, kMo, false}},          // LF line ends
      {"564 1 1 more\r\nnext\r\n", {564, kMo, true}},
      {"564 2 0\r\nnext\r\n", {564, kCu, false}},
      {"564 2 7\r\nnext\r\n", {564, kCu, true}},
      {"564\r\nnext\r\n", {564, 0, false}},          // the anode is not taken from the next line
      {"564 x 1\r\nnext\r\n", {564, 0, false}},
      {"564 2 y\r\nnext\r\n", {564, kCu, false}},
      {"564 2.5 1\r\nnext\r\n", {564, 0, false}},
      {"abc 1 1\r\nnext\r\n", {0, 0, false}},
      {"nan 1 1\r\nnext\r\n", {0, 0, false}},
      {"\r\nnext\r\n", {0, 0, false}},
      {"564 99999999999 1\r\nnext\r\n", {564, 0, false}},
      {"564 -3 1\r\nnext\r\n", {564, -3, true}},     // read as it stands; the document refuses it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TTextFile in{AnsiString(c.text)};
    EXPECT_EQ(ReadCrystalLine(in), c.line);
    EXPECT_EQ(in.ReadLine(), "next");
  }
  TTextFile empty;
  EXPECT_EQ(ReadCrystalLine(empty), TCrystalLine());
  EXPECT_TRUE(empty.Eof());
}

// ---------------------------------------------------------------------------
// The document's channels
// ---------------------------------------------------------------------------

class CrystalDocumentTest : public ::testing::Test {
protected:
  // Angle rows at the given angles; NaN leaves a row empty.
  void Angles(std::initializer_list<double> angles) {
    int row = 0;
    for (double a : angles) {
      if (!std::isnan(a)) Doc.ThetaChannel->SetValues(row, a);
      ++row;
    }
  }
  TXRayDocument Doc;
};

TEST_F(CrystalDocumentTest, NaClAtThirtyDegreesGivesItsWavelengthAndCuEnergies) {
  double twoD = 0;
  ASSERT_TRUE(ParseCrystalSpacing("564,0 pm (NaCl)", twoD));
  Doc.SetCrystalTwoD(twoD);
  Doc.SetAnode(kCu);
  Angles({30, std::nan(""), 15});
  Doc.ConvertAngles();
  ASSERT_TRUE(Doc.LambdaChannel->Valid(0));
  EXPECT_NEAR(Doc.LambdaChannel->Values(0), 282.0, 1e-9);
  EXPECT_FALSE(Doc.LambdaChannel->Valid(1));  // a row without an angle is skipped
  EXPECT_FALSE(Doc.EnergyChannel->Valid(0));  // 4.397 keV is under the first Cu limit
  ASSERT_TRUE(Doc.EnergyChannel->Valid(2));
  EXPECT_NEAR(Doc.EnergyChannel->Values(2), 1239.842 / (564 * std::sin(15 * M_PI / 180)), 1e-9);
  EXPECT_EQ(Doc.EnergyChannel->Min(), 5);

  Doc.SetAllOrders(true);
  Doc.ConvertAngles();
  ASSERT_TRUE(Doc.EnergyChannel->Valid(0));
  EXPECT_NEAR(Doc.EnergyChannel->Values(0), 2 * 1239.842 / 282.0, 1e-9);

  // The n·lambda range follows the angle range.
  EXPECT_NEAR(Doc.LambdaChannel->Min(), 564 * std::sin(Doc.ThetaChannel->Min() * M_PI / 180), 1e-9);
  EXPECT_NEAR(Doc.LambdaChannel->Max(), 564 * std::sin(Doc.ThetaChannel->Max() * M_PI / 180), 1e-9);
}

TEST_F(CrystalDocumentTest, AChangedAnodeOrNoCrystalClearsTheEnergiesOfEarlierChoices) {
  Doc.SetCrystalTwoD(564);
  Doc.SetAnode(kCu);
  Doc.SetAllOrders(true);
  Angles({30, 40});
  Doc.ConvertAngles();
  ASSERT_TRUE(Doc.EnergyChannel->Valid(0));

  Doc.SetAnode(kNone);
  Doc.ConvertAngles();
  EXPECT_TRUE(Doc.LambdaChannel->Valid(0));
  EXPECT_EQ(Doc.EnergyChannel->Count(), 0);

  Doc.SetAnode(kCu);
  Doc.ConvertAngles();
  ASSERT_TRUE(Doc.EnergyChannel->Valid(0));
  // A single row converted again under another anode loses its old energy.
  Doc.SetAnode(kMo);
  Doc.SetAllOrders(false);
  Doc.ConvertRow(0);
  EXPECT_FALSE(Doc.EnergyChannel->Valid(0));

  Doc.SetCrystalTwoD(0);
  Doc.ConvertAngles();
  EXPECT_EQ(Doc.LambdaChannel->Count(), 0);
  EXPECT_EQ(Doc.EnergyChannel->Count(), 0);
}

TEST_F(CrystalDocumentTest, BadSpacingsAndAnodesAreRefused) {
  for (double bad : {-564.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    Doc.SetCrystalTwoD(564);
    Doc.SetCrystalTwoD(bad);
    EXPECT_EQ(Doc.CrystalTwoD(), 0) << bad;
  }
  Doc.SetAnode(kAg);
  EXPECT_THROW(Doc.SetAnode(7), ERangeError);
  EXPECT_THROW(Doc.SetAnode(-1), ERangeError);
  EXPECT_EQ(Doc.Anode(), kAg);
}

TEST_F(CrystalDocumentTest, TheCrystalLineRoundTripsThroughTheDocumentAndConvertsTheRows) {
  Doc.SetCrystalTwoD(564);
  Doc.SetAnode(kMo);
  Doc.SetAllOrders(true);
  TTextFile out;
  Doc.WriteCrystal(out);
  EXPECT_EQ(out.Text(), "564 1 1\r\n");

  TXRayDocument other;
  other.ThetaChannel->SetValues(0, 30);
  TTextFile in(out.Text());
  other.ReadCrystal(in);
  EXPECT_EQ(other.CrystalTwoD(), 564);
  EXPECT_EQ(other.Anode(), kMo);
  EXPECT_TRUE(other.AllOrders());
  ASSERT_TRUE(other.LambdaChannel->Valid(0));
  EXPECT_NEAR(other.LambdaChannel->Values(0), 282, 1e-9);

  TTextFile twoFields{AnsiString("564 1\r\n")};
  other.ReadCrystal(twoFields);
  EXPECT_EQ(other.Anode(), kMo);
  EXPECT_FALSE(other.AllOrders());

  TTextFile negative{AnsiString("-564 2 1\r\n")};
  other.ReadCrystal(negative);
  EXPECT_EQ(other.CrystalTwoD(), 0);
  EXPECT_EQ(other.LambdaChannel->Count(), 0);
}

TEST_F(CrystalDocumentTest, AnAnodeOutsideTheTableFailsTheLineAfterItsSpacing) {
  Doc.SetAnode(kCu);
  TTextFile in{AnsiString("402.7 7 1\r\n")};
  EXPECT_THROW(Doc.ReadCrystal(in), ERangeError);
  EXPECT_EQ(Doc.CrystalTwoD(), 402.7);
  EXPECT_EQ(Doc.Anode(), kCu);
}

TEST_F(CrystalDocumentTest, ScanPointsOnNewRowsGetTheirWavelengthAndEnergy) {
  Doc.SetCrystalTwoD(564);
  Doc.SetAnode(kCu);
  Doc.SetAllOrders(true);
  Doc.BeginSeries();
  TXRayStatus s;
  s.Flags = xsScan | xsCoupled;
  s.U = 35;
  s.I = 1;
  s.BetaMin = 28;
  s.BetaMax = 32;
  s.DeltaBeta = 1;
  s.GateTime = 1;
  s.Counts = 10;
  for (double beta : {28.0, 29.0, 30.0}) {
    s.Beta = beta;
    ASSERT_TRUE(Doc.AddPoint(s));
  }
  ASSERT_EQ(Doc.ThetaChannel->Count(), 3);
  ASSERT_TRUE(Doc.EnergyChannel->Valid(2));
  EXPECT_NEAR(Doc.LambdaChannel->Values(2), 282, 1e-9);
  EXPECT_NEAR(Doc.EnergyChannel->Values(2), 2 * 1239.842 / 282, 1e-9);
}

}  // namespace
