// Deleting a table column from the document: the partner series goes with
// it, the rates are numbered again, the transmissions are computed anew
// from the rates that are left, and the Planck and Moseley columns only
// lose their values.
#include "ColumnDeletion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ColumnDeletionTest : public ::testing::Test {
protected:
  // Rate series n gets the value base[n] * (row + 1) in rows 0..rows-1;
  // from the second one on, each has its transmission series.
  void MakeSeries(const std::vector<double> &base, int rows) {
    for (double b : base) {
      ASSERT_TRUE(Doc.BeginSeries());
      TChannel *r = Doc.Rates()->Items(Doc.Rates()->Count() - 1);
      for (int row = 0; row < rows; ++row) r->SetValues(row, b * (row + 1));
      Doc.EndSeries();
    }
    RebuildTransmissions(Doc);
  }
  TChannel *R(int n) { return Doc.Rates()->Items(n); }
  TChannel *T(int n) { return Doc.Transmissions()->Items(n - 1); }
  TXRayDocument Doc;
};

TEST_F(ColumnDeletionTest, DeletingASeriesTakesItsPartnerAndRebuildsTheTransmissions) {
  // Which column goes, and the bases of the rates left.
  struct Case {
    const char *what;
    bool rate;
    int index;
    std::vector<double> left;
  } cases[] = {
      {"R_0", true, 0, {20, 40}},
      {"R_1", true, 1, {10, 40}},
      {"R_2", true, 2, {10, 20}},
      {"T_1", false, 1, {10, 40}},
      {"T_2", false, 2, {10, 20}},
  };
  for (const Case &c : cases) {
    Doc.Rates()->Clear();
    Doc.Transmissions()->Clear();
    MakeSeries({10, 20, 40}, 5);
    ASSERT_EQ(Doc.Transmissions()->Count(), 2);
    TChannel *column = c.rate ? R(c.index) : T(c.index);
    EXPECT_TRUE(IsSeriesColumn(Doc, column)) << c.what;
    EXPECT_EQ(SeriesFreedByDeleting(Doc, column).size(), 2u) << c.what;
    DeleteDocumentColumn(Doc, column);
    ASSERT_EQ(Doc.Rates()->Count(), 2) << c.what;
    ASSERT_EQ(Doc.Transmissions()->Count(), 1) << c.what;
    EXPECT_EQ(R(0)->Symbol(), "R_0") << c.what;
    EXPECT_EQ(R(1)->Symbol(), "R_1") << c.what;
    EXPECT_EQ(T(1)->Symbol(), "T_1") << c.what;
    for (int row = 0; row < 5; ++row) {
      EXPECT_DOUBLE_EQ(R(0)->Values(row), c.left[0] * (row + 1)) << c.what << " row " << row;
      EXPECT_DOUBLE_EQ(R(1)->Values(row), c.left[1] * (row + 1)) << c.what << " row " << row;
      EXPECT_DOUBLE_EQ(T(1)->Values(row), c.left[1] * 100 / c.left[0]) << c.what << " row " << row;
    }
    // The transmissions follow no common range after the filling.
    EXPECT_FALSE(T(1)->OnOutOfRange) << c.what;
  }
}

TEST_F(ColumnDeletionTest, RowsWithoutAReferenceRateGetNoTransmission) {
  MakeSeries({10, 20}, 4);
  TChannel *extra = nullptr;
  ASSERT_TRUE(Doc.BeginSeries());
  extra = R(2);
  extra->SetValues(0, 5);
  extra->SetValues(3, 7);
  Doc.EndSeries();
  R(0)->SetValues(1, 0);   // a zero reference
  R(0)->SetValid(2, false);  // no reference
  RebuildTransmissions(Doc);
  ASSERT_EQ(Doc.Transmissions()->Count(), 2);
  EXPECT_DOUBLE_EQ(T(1)->Values(0), 200);
  EXPECT_FALSE(T(1)->Valid(1));
  EXPECT_FALSE(T(1)->Valid(2));
  EXPECT_DOUBLE_EQ(T(1)->Values(3), 200);
  EXPECT_DOUBLE_EQ(T(2)->Values(0), 50);
  EXPECT_FALSE(T(2)->Valid(1));
  EXPECT_DOUBLE_EQ(T(2)->Values(3), 17.5);
  EXPECT_DOUBLE_EQ(Doc.TransTemplateChannel->Min(), -0.0001);
  // The range starts at 0 .. 100 % and follows the larger values.
  EXPECT_GE(Doc.TransTemplateChannel->Max(), 200);
}

TEST_F(ColumnDeletionTest, TheOnlyRateSeriesGoesAlone) {
  MakeSeries({10}, 3);
  DeleteDocumentColumn(Doc, R(0));
  EXPECT_EQ(Doc.Rates()->Count(), 0);
  EXPECT_EQ(Doc.Transmissions()->Count(), 0);
}

TEST_F(ColumnDeletionTest, TableColumnsLoseTheirValuesAndStay) {
  MakeSeries({10, 20}, 3);
  for (TChannel *c : {Doc.UChannel, Doc.LambdaMinChannel, Doc.ZChannel, Doc.LambdaKChannel}) {
    c->SetValues(0, 12);
    c->SetValues(1, 13);
    EXPECT_FALSE(IsSeriesColumn(Doc, c));
    EXPECT_TRUE(SeriesFreedByDeleting(Doc, c).empty());
    DeleteDocumentColumn(Doc, c);
    EXPECT_EQ(c->Count(), 0) << c->Symbol();
    EXPECT_GE(Doc.Channels()->IndexOf(c), 0) << c->Symbol();
    EXPECT_EQ(Doc.Rates()->Count(), 2);
  }
}

}  // namespace
