// The main window's part in the series: the start button makes or reuses a
// series and binds it to the table, points reach the document only while a
// measurement runs, and the window's channels are the document's.
#include "ProgramForms.h"
#include "ScanPoint.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "Program.h"
#include "Utility.h"
#include "UtilityGui.h"

namespace {

class PollSeriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = CreateProgramForms(FRegistry);
  }
  void TearDown() override {
    DestroyProgramForms();
  }

  static TXRayStatus Point(double beta, int counts) { return ScanPoint(beta, counts); }
  TChannel *R(int n) { return Form->FRates->Items(n); }

  TempDir FRegistry;
  TMainForm *Form = nullptr;
};

TEST_F(PollSeriesTest, TheWindowsChannelsAreTheDocumentsFoundByName) {
  TXRayDocument *doc = Form->Document();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Form->FindComponent("ThetaChannel"), doc->ThetaChannel);
  EXPECT_EQ(Form->ThetaChannel, doc->ThetaChannel);
  EXPECT_EQ(Form->FindComponent("LambdaK1Channel"), Form->LambdaK1Channel);
  EXPECT_EQ(Form->FRates, doc->Rates());
  EXPECT_EQ(Form->FChannels, doc->Channels());
}

TEST_F(PollSeriesTest, PointsReachTheSeriesOnlyWhileMeasuring) {
  Form->ProcessStatus(Point(4.0, 10));  // no measurement yet
  EXPECT_EQ(Form->FRates->Count(), 0);
  EXPECT_EQ(Form->ThetaChannel->Count(), 0);

  Form->SetMeasuring(true);
  ASSERT_EQ(Form->FRates->Count(), 1);
  // The new series is a column of the table.
  ASSERT_EQ(Form->Tabular->Channels()->Count(), 2);
  EXPECT_EQ(Form->Tabular->Channels()->Items(1), R(0));
  Form->ProcessStatus(Point(4.0, 10));
  Form->ProcessStatus(Point(4.1, -1));  // a status record
  Form->ProcessStatus(Point(4.2, 30));
  ASSERT_EQ(R(0)->Count(), 3);
  EXPECT_EQ(R(0)->Values(0), 10);
  EXPECT_FALSE(R(0)->Valid(1));
  EXPECT_EQ(R(0)->Values(2), 30);

  Form->StopMeasurement();
  EXPECT_FALSE(Form->StartButton->Down());
  Form->ProcessStatus(Point(4.1, 99));
  EXPECT_FALSE(R(0)->Valid(1));

  // Started twice without a point between: the empty series is used again.
  Form->SetMeasuring(true);
  Form->StopMeasurement();
  Form->SetMeasuring(true);
  EXPECT_EQ(Form->FRates->Count(), 2);
  EXPECT_EQ(Form->FTransmissions->Count(), 1);
  Form->StopMeasurement();
}

TEST_F(PollSeriesTest, StartingStoresAnOpenCellEditFirst) {
  Form->ProcessStatus(Point(4.0, 10));
  Form->SetMeasuring(true);
  Form->ProcessStatus(Point(4.0, 10));
  Form->StopMeasurement();
  ASSERT_EQ(Form->Tabular->Channels()->Items(1), R(0));

  // The rate of row 0 is being retyped when the next scan starts.
  Form->Tabular->FocusCell(1, 1);
  Form->Tabular->ShowEditor();
  ASSERT_TRUE(Form->Tabular->EditorVisible());
  Form->Tabular->SetEditorText("77");
  Form->SetMeasuring(true);
  EXPECT_FALSE(Form->Tabular->EditorVisible());
  EXPECT_DOUBLE_EQ(R(0)->Values(0), 77);
  EXPECT_EQ(Form->FRates->Count(), 2);
  EXPECT_FALSE(R(1)->Valid(0));
  Form->StopMeasurement();
}

}  // namespace
