// The main window frame: its design state, the application's keys, the save
// question on closing, and minimising with its owned windows.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "About.h"
#include "Cal.h"
#include "Diagrams.h"
#include "LargeDisplay.h"
#include "MathTextGui.h"
#include "MinMax.h"
#include "Program.h"
#include "Properties.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "Status.h"
#include "Utility.h"
#include "StringRessource.h"
#include "UtilityGui.h"

#include <QTimer>

#include <functional>
#include <map>

namespace {

// Records the commands that other parts of the program fill in.
class TTestMainForm : public TMainForm {
public:
  using TMainForm::TMainForm;
  std::map<std::string, int> Calls;
  void StartButtonClick(TObject *) override { ++Calls["start"]; }
  void FileNewButtonClick(TObject *) override { ++Calls["new"]; }
  void FileOpenButtonClick(TObject *) override { ++Calls["open"]; }
  void FileSaveButtonClick(TObject *) override { ++Calls["save"]; }
  void HelpButtonClick(TObject *) override { ++Calls["help"]; }
  bool SaveMeasurementAs() override {
    ++Calls["saveas"];
    return SaveSucceeds;
  }
  AnsiString QueryIdentification() override {
    ++IdentificationRequests;
    return Identification;
  }
  bool SaveSucceeds = false;
  AnsiString Identification;
  int IdentificationRequests = 0;
};

// Answers message boxes; may act while the box is "open".
class TScriptedBoxes : public IMessageBoxes {
public:
  int Show(const AnsiString &text, const AnsiString &caption, int flags) override {
    Texts.push_back(text);
    Captions.push_back(caption);
    Flags.push_back(flags);
    if (WhileOpen) WhileOpen();
    return Answer;
  }
  int Answer = IDOK;
  std::function<void()> WhileOpen;
  std::vector<AnsiString> Texts, Captions;
  std::vector<int> Flags;
};

class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = CreateProgramForms<TTestMainForm>(FRegistry);
    FPrevBoxes = SetMessageBoxes(&Boxes);
  }

  void TearDown() override {
    SetKeyStateOverride(nullptr);
    SetMessageBoxes(FPrevBoxes);
    DestroyProgramForms();
  }

  // Sends a key-down through the application's key hook.
  bool Key(Word vk, TShiftState shift = {}) {
    SetKeyStateOverride(&shift);
    bool consumed = Application->DispatchKeyMessage(WM_KEYDOWN, vk);
    SetKeyStateOverride(nullptr);
    return consumed;
  }

  TempDir FRegistry;
  TTestMainForm *Form = nullptr;
  TScriptedBoxes Boxes;
  IMessageBoxes *FPrevBoxes = nullptr;
};

TEST_F(MainFormTest, DesignStateCarriesTheNamedComponentsAndTheirProperties) {
  EXPECT_EQ(Form->Name(), "MainForm");
  EXPECT_EQ(Form->Caption(), A("Röntgengerät"));
  const char *names[] = {"SpeedPanel",   "FileNewButton", "FileOpenButton",    "FileSaveButton",
                         "PrintButton",  "StartButton",   "ToolButton",        "LargeDisplayButton",
                         "StatusButton", "HelpButton",    "AboutButton",       "RemainingTimeLabel",
                         "RIzuControl",  "StatusBar",     "OpenDialog",        "SaveDialog",
                         "PrintDialog",  "DiagramPopupMenu", "PrintPopupMenu", "AboutTimer"};
  for (const char *n : names) EXPECT_NE(Form->FindComponent(n), nullptr) << n;

  // Read back through the published properties, as the localisation engine will.
  TComponent *start = Form->FindComponent("StartButton");
  EXPECT_EQ(GetStrProp(start, *GetPropInfo(start, "Hint")), "F9 Messung starten/stoppen");
  EXPECT_EQ(GetOrdProp(start, *GetPropInfo(start, "GroupIndex")), 1);
  EXPECT_EQ(GetOrdProp(start, *GetPropInfo(start, "AllowAllUp")), 1);
  EXPECT_EQ(Form->LargeDisplayButton->GroupIndex(), 2);
  EXPECT_EQ(Form->StatusButton->GroupIndex(), 3);
  EXPECT_EQ(Form->LargeDisplayButton->Hint(), A("F6 Großanzeige Statuszeile"));
  ASSERT_EQ(Form->RIzuControl->Tabs()->Count(), 4);
  EXPECT_EQ(Form->RIzuControl->Tabs()->GetText(), "Bragg\r\nPlanck\r\nTransmission\r\nMoseley\r\n");
  EXPECT_EQ(Form->SaveDialog->Filter(), A("Röntgengerät (*.xry)|*.xry|Alle Dateien (*.*)|*.*"));
  EXPECT_EQ(Form->OpenDialog->DefaultExt(), "xry");
  EXPECT_FALSE(Form->AboutTimer->Enabled());
  EXPECT_EQ(Form->AboutTimer->Interval(), 3000u);
  EXPECT_EQ(Form->StatusBar->Panels()->Count(), 2);
  EXPECT_EQ(Form->RemainingTimeLabel->Font()->Height(), -19);

  // The nine forms exist in their order, each of its own class.
  const char *forms[] = {"MainForm",     "SettingsForm", "AboutBox",        "LargeDisplayForm", "EditTextForm",
                         "StatusForm",   "BraggProperties", "CalForm",      "MinMaxForm"};
  const char *classes[] = {"TMainForm",    "TSettingsForm",    "TAboutBox", "TLargeDisplayForm",
                           "TEditTextForm", "TStatusForm", "TBraggProperties", "TCalForm", "TMinMaxForm"};
  for (int i = 0; i < 9; ++i) {
    TComponent *f = Application->FindComponent(forms[i]);
    ASSERT_NE(f, nullptr) << forms[i];
    EXPECT_TRUE(f->ClassInfo().InheritsFrom(classes[i])) << forms[i];
  }
}

TEST_F(MainFormTest, KeysOfTheMainWindow) {
  struct Case {
    const char *what;
    Word vk;
    TShiftState shift;
    bool consumed;
    std::function<void()> before;
    std::function<void()> check;
  };
  auto calls = [&](const char *c) { return Form->Calls[c]; };
  std::vector<Case> cases = {
      {"Ctrl+Tab: next tab", VK_TAB, {ssCtrl}, true, [&] { Form->RIzuControl->SetTabIndex(0); },
       [&] { EXPECT_EQ(Form->RIzuControl->TabIndex(), 1); }},
      {"Ctrl+Tab after the last tab: the first", VK_TAB, {ssCtrl}, true,
       [&] { Form->RIzuControl->SetTabIndex(3); }, [&] { EXPECT_EQ(Form->RIzuControl->TabIndex(), 0); }},
      {"Ctrl+Shift+Tab before the first: the last", VK_TAB, {ssCtrl, ssShift}, true,
       [&] { Form->RIzuControl->SetTabIndex(0); }, [&] { EXPECT_EQ(Form->RIzuControl->TabIndex(), 3); }},
      {"Tab alone passes on", VK_TAB, {}, false, [&] { Form->RIzuControl->SetTabIndex(2); },
       [&] { EXPECT_EQ(Form->RIzuControl->TabIndex(), 2); }},
      {"F1 help", VK_F1, {}, true, nullptr, [&] { EXPECT_EQ(calls("help"), 1); }},
      {"F2 save as", VK_F2, {}, true, nullptr, [&] { EXPECT_EQ(calls("save"), 1); }},
      {"F3 load", VK_F3, {}, true, nullptr, [&] { EXPECT_EQ(calls("open"), 1); }},
      {"F4 new", VK_F4, {}, true, nullptr, [&] { EXPECT_EQ(calls("new"), 1); }},
      {"F5 shows the settings", VK_F5, {}, true, [&] { SettingsForm->Hide(); },
       [&] { EXPECT_TRUE(SettingsForm->Visible()); }},
      {"F5 again hides them", VK_F5, {}, true, [&] { SettingsForm->Show(); },
       [&] { EXPECT_FALSE(SettingsForm->Visible()); }},
      {"F6 large display", VK_F6, {}, true, nullptr, [&] {
         EXPECT_TRUE(Form->LargeDisplayButton->Down());
         EXPECT_TRUE(LargeDisplayForm->Visible());
       }},
      {"F7 status window", VK_F7, {}, true, nullptr, [&] {
         EXPECT_TRUE(Form->StatusButton->Down());
         EXPECT_TRUE(StatusForm->Visible());
       }},
      {"F9 starts", VK_F9, {}, true, [&] { Form->StartButton->SetEnabled(true); }, [&] {
         EXPECT_TRUE(Form->StartButton->Down());
         EXPECT_EQ(calls("start"), 1);
       }},
      {"F9 while the start button is disabled: consumed, nothing happens", VK_F9, {}, true,
       [&] { Form->StartButton->SetEnabled(false); }, [&] {
         EXPECT_FALSE(Form->StartButton->Down());
         EXPECT_EQ(calls("start"), 0);
       }},
      {"F8 passes on", VK_F8, {}, false, nullptr, nullptr},
      {"a letter passes on", 'A', {}, false, nullptr, nullptr},
      {"a key command hides the axis-range popup", VK_F4, {}, true, [&] { MinMaxForm->Show(); },
       [&] { EXPECT_FALSE(MinMaxForm->Visible()); }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    Form->Calls.clear();
    Form->StartButton->SetDown(false);
    Form->LargeDisplayButton->SetDown(false);
    Form->StatusButton->SetDown(false);
    LargeDisplayForm->Hide();
    StatusForm->Hide();
    if (c.before) c.before();
    EXPECT_EQ(Key(c.vk, c.shift), c.consumed);
    if (c.check) c.check();
  }
}

TEST_F(MainFormTest, NoKeyActsWhileAModalBoxIsOpen) {
  Form->Show();
  Application->OnIdle.Clear();
  Form->StartButton->SetEnabled(true);
  bool consumedInside = true;
  Boxes.WhileOpen = [&] {
    EXPECT_FALSE(Form->KeysEnabled());
    consumedInside = Key(VK_F9);
    Key(VK_F5);
  };
  Boxes.Answer = IDOK;
  Application->MessageBox("Test", "RIzu", MB_OK);
  EXPECT_FALSE(consumedInside);
  EXPECT_EQ(Form->Calls["start"], 0);
  EXPECT_FALSE(SettingsForm->Visible());
  // Afterwards the keys work again.
  EXPECT_TRUE(Form->KeysEnabled());
  EXPECT_TRUE(Key(VK_F9));
  EXPECT_EQ(Form->Calls["start"], 1);
}

TEST_F(MainFormTest, ClosingAsksToSaveUnsavedWork) {
  bool canClose = false;
  Form->SetModified(false);
  Form->FormCloseQuery(Form, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_TRUE(Boxes.Texts.empty());

  struct Case {
    int answer;
    bool saveSucceeds;
    bool canClose;
    int saves;
  } cases[] = {{IDCANCEL, false, false, 0}, {IDNO, false, true, 0}, {IDYES, true, true, 1},
               {IDYES, false, false, 1}};
  for (auto c : cases) {
    SCOPED_TRACE(c.answer);
    Form->SetModified(true);
    Form->Calls.clear();
    Boxes.Texts.clear();
    Boxes.Captions.clear();
    Boxes.Flags.clear();
    Boxes.Answer = c.answer;
    Form->SaveSucceeds = c.saveSucceeds;
    Form->FormCloseQuery(Form, canClose);
    EXPECT_EQ(canClose, c.canClose);
    EXPECT_EQ(Form->Calls["saveas"], c.saves);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], A("Arbeit vor dem Löschen noch speichern?"));
    EXPECT_EQ(Boxes.Captions[0], Application->Title());
    EXPECT_EQ(Boxes.Flags[0], MB_YESNOCANCEL | MB_ICONQUESTION);
  }
}

TEST_F(MainFormTest, ClosingStoresAnOpenCellEditBeforeTheSaveQuestion) {
  // A value typed into the table, its editor still open, is work not yet
  // saved: the question must come, and the value must be kept.
  Form->RIzuControl->SetTabIndex(1);
  Form->RIzuControlChange(Form->RIzuControl);
  ASSERT_EQ(Form->Tabular->Channels()->Items(0), Form->UChannel);
  Form->SetModified(false);
  Form->Tabular->FocusCell(0, 1);
  Form->Tabular->ShowEditor();
  ASSERT_TRUE(Form->Tabular->EditorVisible());
  Form->Tabular->SetEditorText("25");

  Boxes.Answer = IDCANCEL;
  bool canClose = true;
  Form->FormCloseQuery(Form, canClose);
  EXPECT_FALSE(Form->Tabular->EditorVisible());
  ASSERT_TRUE(Form->UChannel->Valid(0));
  EXPECT_DOUBLE_EQ(Form->UChannel->Values(0), 25);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], A("Arbeit vor dem Löschen noch speichern?"));
  EXPECT_FALSE(canClose);
}

TEST_F(MainFormTest, MessagesComeFromTheMessageListOfTheWindow) {
  auto *messages = dynamic_cast<TStringRessource *>(Form->FindComponent("XRMessages"));
  ASSERT_NE(messages, nullptr);
  EXPECT_FALSE(messages->LoadFromRessource());
  EXPECT_EQ(messages->Strings()->Get(8), A("Arbeit vor dem Löschen noch speichern?"));

  // The text shown is the list's, with '#' replaced by the argument.
  messages->Strings()->Put(8, "Save # first?");
  Form->ShowXRMessage(8, "the scan", MB_OK);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], "Save the scan first?");
  EXPECT_EQ(Boxes.Captions[0], Application->Title());
}

TEST_F(MainFormTest, TheSplashAsksForTheIdentificationAtAPaceNotBackToBack) {
  // The apparatus answers at once. A zero-interval timer counts the turns
  // of the event loop while the splash is up and closes the splash after a
  // fixed number of them, as the user may; those turns take a small part
  // of one poll interval, so a paced loop asks only a few times.
  Form->Identification = "RIzu 3.03";
  constexpr int kTurns = 400;
  int turns = 0;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    if (++turns == kTurns) AboutBox->Close();
  });
  turn.start();
  bool done = false;
  Form->AppIdle(Form, done);
  turn.stop();
  Form->FTimer->SetOnTimer(nullptr);

  EXPECT_GE(turns, kTurns);
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_TRUE(Form->Started());
  EXPECT_EQ(SettingsForm->GetIDString(), "RIzu 3.03");
  EXPECT_GE(Form->IdentificationRequests, 1);
  EXPECT_LE(Form->IdentificationRequests, kTurns / 10);
}

TEST_F(MainFormTest, MinimisingHidesTheOwnedWindowsAndRestoringShowsThem) {
  Form->Show();
  Key(VK_F7);  // status window, owned by the main window
  ASSERT_TRUE(StatusForm->Widget()->isVisible());
  Application->Minimize();
  // The window is hidden; the form still counts itself shown, so that it
  // comes back with the main window.
  EXPECT_FALSE(StatusForm->Widget()->isVisible());
  EXPECT_TRUE(StatusForm->Visible());
  Application->Restore();
  EXPECT_TRUE(StatusForm->Widget()->isVisible());
  EXPECT_TRUE(Form->StatusButton->Down());
}

TEST_F(MainFormTest, FirstShowingMakesTheTitleTheCaptionAndArmsTheIdleHandler) {
  Form->Show();
  EXPECT_EQ(Application->Title(), A("Röntgengerät"));
  EXPECT_EQ(Form->HelpContext(), 10);
  EXPECT_EQ(Form->PrintDiagram->HelpContext(), 10);
  EXPECT_TRUE(static_cast<bool>(Application->OnIdle));
  EXPECT_FALSE(Form->Started());
}

TEST_F(MainFormTest, SplashClosesOnlyOnceTheApparatusIdentifies) {
  AboutBox->Show();
  SettingsForm->SetIDString("");
  Form->AboutTimerTimer(Form->AboutTimer);
  EXPECT_TRUE(AboutBox->Visible());
  EXPECT_TRUE(Form->AboutTimer->Enabled());
  SettingsForm->SetIDString("RIzu 3.03");
  Form->AboutTimerTimer(Form->AboutTimer);
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_FALSE(Form->AboutTimer->Enabled());
}

TEST_F(MainFormTest, StatusBarShowsTheVersionAndGivesPanelZeroTheRest) {
  Form->SetBounds(0, 0, 800, 600);
  Form->FormResize(Form);
  int w0 = Form->StatusBar->Panels()->Items(0)->Width();
  int expected = 800 - Form->StatusBar->Canvas()->TextWidth(Form->VersionText()) -
                 static_cast<int>(1.5 * Form->StatusBar->Height());
  EXPECT_EQ(w0, expected);
  EXPECT_EQ(Form->VersionText(), AnsiString("Version ") + RIZU_VERSION);
}

}  // namespace

namespace {
TEST_F(MainFormTest, ANumberOfTheStatusLineCanBeDraggedFromTheStatusBar) {
  Form->SetBounds(0, 0, 800, 600);
  Form->FormResize(Form);
  Form->SetStatusText("&l_min = 51.2 pm");
  TCanvas *c = Form->StatusBar->Canvas();
  int left = Form->StatusBar->PanelRect(0).Left + 10;
  int overNumber = left + MathTextWidth(c, "&l_min = ") + 3;
  Form->StatusBarMouseMove(Form->StatusBar, {}, overNumber, 5);
  EXPECT_EQ(DraggedText, "51.2 pm");
  EXPECT_DOUBLE_EQ(DraggedValue, 51.2);
  EXPECT_EQ(Form->StatusBar->Cursor(), crValueHot);

  Form->StatusBarMouseMove(Form->StatusBar, {}, left + 1, 5);  // over the symbol
  EXPECT_TRUE(DraggedText.empty());
  EXPECT_EQ(Form->StatusBar->Cursor(), crDefault);

  bool accept = true;
  Form->StatusBarDragOver(Form->StatusBar, Form->Tabular, 0, 0, dsDragMove, accept);
  EXPECT_FALSE(accept);
  Form->StatusBarDragOver(Form->StatusBar, Form->StatusBar, 0, 0, dsDragMove, accept);
  EXPECT_TRUE(accept);
}
}  // namespace
