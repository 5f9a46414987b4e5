// The crystal page of the settings dialog: which controls the chosen crystal
// and anode enable, typed and listed spacings, the anode rows after a
// language switch, the crystal line, and the conversion of the main window's
// angle rows that every change of the page starts.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "Program.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

enum Anode { kNone = 0, kMo = 1, kCu = 2, kFe = 3, kAu = 6 };

class SettingsCrystalTest : public ::testing::Test {
protected:
  void SetUp() override {
    CreateProgramForms(FRegistry);
    S = SettingsForm;
    Doc = MainForm->Document();
  }
  void TearDown() override {
    DestroyProgramForms();
  }

  // What the user does: pick a row of a list, click the box, type.
  void ChooseCrystalRow(int row) {
    S->dComboBox->SetItemIndex(row);
    S->dComboBoxChange(S->dComboBox);
  }
  void ChooseAnodeRow(int row) {
    S->AnodeComboBox->SetItemIndex(row);
    S->AnodeComboBoxChange(S->AnodeComboBox);
  }
  // Clears the 2d field and types text into it, key by key, with the field
  // holding the focus (the page shown).
  void Type(const char *text) {
    S->Show();
    S->CalPageControl->SetActivePage(S->CristalPage);
    QApplication::setActiveWindow(S->Widget());
    S->dComboBox->SetFocus();
    QLineEdit *edit = S->dComboBox->Combo()->lineEdit();
    ASSERT_TRUE(edit->hasFocus());
    edit->selectAll();
    for (const char *p = text; *p; ++p) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(*p)));
      QCoreApplication::sendEvent(edit, &press);
    }
  }
  // Focus away from the 2d field, as when the dialog is left.
  void Leave() {
    S->CalPageControl->SetFocus();
  }

  struct Enabling {
    bool Group, Label, List, AllOrders;
    friend bool operator==(const Enabling &, const Enabling &) = default;
  };
  Enabling Enabled() const {
    return {S->EnergyGroupBox->Enabled(), S->EnergyLabel->Enabled(), S->AnodeComboBox->Enabled(),
            S->ShowAllOrdersCheckBox->Enabled()};
  }

  TempDir FRegistry;
  TSettingsForm *S = nullptr;
  TXRayDocument *Doc = nullptr;
};

TEST_F(SettingsCrystalTest, ThePageStartsWithoutCrystalAndItsListsInTheirDesign) {
  for (const char *name : {"CalPageControl", "CristalPage", "dComboBox", "EnergyGroupBox", "AnodeComboBox",
                           "ShowAllOrdersCheckBox"})
    EXPECT_NE(S->FindComponent(name), nullptr) << name;
  EXPECT_EQ(S->CristalPage->Caption(), "Kristall");
  EXPECT_EQ(S->dComboBox->Items()->GetText(), "aus\r\n564,0 pm (NaCl)\r\n402,7 pm (LiF)\r\n659,7 pm (KBr)\r\n");
  EXPECT_EQ(S->AnodeComboBox->Items()->Count(), 7);
  EXPECT_EQ(S->AnodeComboBox->Items()->Get(6), A("für Au-Anode"));
  EXPECT_EQ(S->dComboBox->ItemIndex(), 0);
  EXPECT_EQ(S->TwoD(), 0);
  EXPECT_EQ(S->GetAnode(), kNone);
  EXPECT_FALSE(S->GetAllOrders());
  EXPECT_EQ(Enabled(), (Enabling{false, false, false, false}));
}

TEST_F(SettingsCrystalTest, TheEnergyGroupFollowsTheCrystalAndTheAllOrdersBoxAlsoTheAnode) {
  struct Step {
    const char *what;
    std::function<void()> act;
    Enabling expected;
    double twoD;
    int anode;
  };
  const Step steps[] = {
      {"NaCl chosen", [&] { ChooseCrystalRow(1); }, {true, true, true, false}, 564.0, kNone},
      {"Cu chosen", [&] { ChooseAnodeRow(2); }, {true, true, true, true}, 564.0, kCu},
      {"LiF chosen", [&] { ChooseCrystalRow(2); }, {true, true, true, true}, 402.7, kCu},
      {"anode off", [&] { ChooseAnodeRow(0); }, {true, true, true, false}, 402.7, kNone},
      {"Fe chosen", [&] { ChooseAnodeRow(1); }, {true, true, true, true}, 402.7, kFe},
      {"crystal off: the anode goes too", [&] { ChooseCrystalRow(0); }, {false, false, false, false}, 0, kNone},
      {"KBr again", [&] { ChooseCrystalRow(3); }, {true, true, true, false}, 659.7, kNone},
      {"Mo from a program", [&] { S->SetAnode(kMo); }, {true, true, true, true}, 659.7, kMo},
      {"no crystal from a program", [&] { S->ClearCrystal(); }, {false, false, false, false}, 0, kMo},
      {"a crystal from a program", [&] { S->SetCrystal(400); }, {true, true, true, true}, 400, kMo},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(Enabled(), s.expected);
    EXPECT_DOUBLE_EQ(S->TwoD(), s.twoD);
    EXPECT_EQ(S->GetAnode(), s.anode);
    EXPECT_DOUBLE_EQ(Doc->CrystalTwoD(), s.twoD);
  }
}

TEST_F(SettingsCrystalTest, ATypedSpacingStaysAsTypedAndBadTextsSwitchTheConversionOff) {
  ChooseCrystalRow(1);
  ChooseAnodeRow(2);
  Type("400");
  EXPECT_EQ(S->TwoD(), 400);
  EXPECT_EQ(S->dComboBox->Text(), "400");
  EXPECT_EQ(S->GetAnode(), kCu);

  Type("402.5");  // either separator is taken
  EXPECT_EQ(S->TwoD(), 402.5);
  Type("402,5");
  EXPECT_EQ(S->TwoD(), 402.5);
  EXPECT_EQ(S->dComboBox->Text(), "402,5");

  // A negative spacing is no crystal; the text stays for the user to mend.
  Type("-5");
  EXPECT_EQ(S->TwoD(), 0);
  EXPECT_EQ(S->dComboBox->Text(), "-5");
  EXPECT_EQ(Enabled(), (Enabling{false, false, false, false}));

  // A text that is no number switches crystal and anode off, and is kept too.
  Type("400");
  ChooseAnodeRow(2);
  for (const char *bad : {"4x", "nan", "1e999"}) {
    SCOPED_TRACE(bad);
    Type(bad);
    EXPECT_EQ(S->TwoD(), 0);
    EXPECT_EQ(S->GetAnode(), kNone);
    EXPECT_EQ(S->dComboBox->Text(), bad);
    EXPECT_EQ(Enabled(), (Enabling{false, false, false, false}));
  }

  // Set while the user is not typing, 2d shows as its one-decimal text.
  Leave();
  S->SetCrystal(400);
  EXPECT_EQ(S->dComboBox->Text(), "400,0 pm");
  S->SetCrystal(564.02);
  EXPECT_EQ(S->dComboBox->ItemIndex(), 1);
  S->SetCrystal(0);
  EXPECT_EQ(S->dComboBox->ItemIndex(), 0);
}

TEST_F(SettingsCrystalTest, TheListRowIsFoundWithTheSeparatorOfTheTranslation) {
  const char saved = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = '.';
  S->dComboBox->Items()->SetText("off\r\n564.0 pm (NaCl)\r\n402.7 pm (LiF)\r\n659.7 pm (KBr)\r\n");
  S->SetCrystal(402.7);
  EXPECT_EQ(S->dComboBox->ItemIndex(), 2);
  S->SetCrystal(400);
  EXPECT_EQ(S->dComboBox->Text(), "400.0 pm");
  FormatSettings().DecimalSeparator = saved;
}

TEST_F(SettingsCrystalTest, EveryChangeOfThePageConvertsTheMainWindowsAngleRows) {
  Doc->ThetaChannel->SetValues(0, 30);
  Doc->ThetaChannel->SetValues(1, 40);
  MainForm->FZoom[0] = TZoomRect{2, 3, 4, 5};
  ChooseCrystalRow(1);
  ASSERT_TRUE(Doc->LambdaChannel->Valid(0));
  EXPECT_NEAR(Doc->LambdaChannel->Values(0), 282.0, 1e-9);
  EXPECT_EQ(MainForm->FZoom[0], TZoomRect());

  ChooseAnodeRow(2);  // Cu, first order only: 4.397 keV is under its limit
  EXPECT_FALSE(Doc->EnergyChannel->Valid(0));
  S->ShowAllOrdersCheckBox->SetChecked(true);  // as a click does
  ASSERT_TRUE(Doc->EnergyChannel->Valid(0));
  EXPECT_NEAR(Doc->EnergyChannel->Values(0), 2 * 1239.842 / 282.0, 1e-9);
  EXPECT_TRUE(Doc->AllOrders());

  // A program setting the box converts nothing by itself.
  S->SetAllOrders(false);
  EXPECT_TRUE(Doc->EnergyChannel->Valid(0));
  EXPECT_FALSE(Doc->AllOrders());

  ChooseCrystalRow(0);
  EXPECT_EQ(Doc->LambdaChannel->Count(), 0);
  EXPECT_EQ(Doc->EnergyChannel->Count(), 0);
}

TEST_F(SettingsCrystalTest, AfterALanguageSwitchTheGoldAnodeCanNoLongerBeChosen) {
  ChooseCrystalRow(1);
  S->SetAnode(kAu);
  EXPECT_EQ(S->GetAnode(), kAu);
  EXPECT_EQ(S->AnodeComboBox->ItemIndex(), 6);
  Doc->ThetaChannel->SetValues(0, 10);
  S->ConvertAngles();
  ASSERT_TRUE(Doc->EnergyChannel->Valid(0));

  S->DropGoldAnodeRow();
  EXPECT_EQ(S->AnodeComboBox->Items()->Count(), 6);
  EXPECT_EQ(S->GetAnode(), kNone);
  EXPECT_EQ(Doc->Anode(), kNone);
  EXPECT_EQ(Doc->EnergyChannel->Count(), 0);
  S->DropGoldAnodeRow();  // a switch without a restore leaves the W row
  EXPECT_EQ(S->AnodeComboBox->Items()->Count(), 6);

  // A file naming the gold anode loads with the energy conversion off.
  TTextFile in{AnsiString("564 6 1\r\n")};
  S->ReadFromFile(in);
  EXPECT_EQ(S->GetAnode(), kNone);
  EXPECT_EQ(Doc->Anode(), kNone);
  EXPECT_EQ(S->TwoD(), 564);
  EXPECT_FALSE(S->ShowAllOrdersCheckBox->Enabled());
}

TEST_F(SettingsCrystalTest, TheCrystalLineSetsThePageAndAnAnodeOutsideTheTableFailsTheLoad) {
  Doc->ThetaChannel->SetValues(0, 30);
  TTextFile in{AnsiString("564 1\r\n")};
  S->ReadFromFile(in);
  EXPECT_EQ(S->TwoD(), 564);
  EXPECT_EQ(S->dComboBox->ItemIndex(), 1);
  EXPECT_EQ(S->GetAnode(), kMo);
  EXPECT_EQ(S->AnodeComboBox->ItemIndex(), 3);
  EXPECT_FALSE(S->GetAllOrders());
  EXPECT_EQ(Enabled(), (Enabling{true, true, true, true}));
  EXPECT_NEAR(Doc->LambdaChannel->Values(0), 282.0, 1e-9);

  S->SetAllOrders(true);
  TTextFile out;
  S->WriteToFile(out);
  EXPECT_EQ(out.Text(), "564 1 1\r\n");

  TTextFile bad{AnsiString("400 7 1\r\n")};
  EXPECT_THROW(S->ReadFromFile(bad), ERangeError);
  EXPECT_EQ(S->TwoD(), 400);
  EXPECT_EQ(S->GetAnode(), kMo);
}

}  // namespace
