// The settings dialog's apparatus and general pages against the software
// apparatus: what typing and clicking send (and that a refresh from the
// status sends nothing), the controls while scanning, the port choice, the
// defaults, the language; the apparatus check's firmware table; the link
// after unplugging; the message list; the splash.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "About.h"
#include "Cal.h"
#include "DeviceSetup.h"
#include "Program.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "SimXRayEnvironment.h"
#include "StringRessource.h"
#include "Utility.h"
#include "UtilityGui.h"
#include "XRMessages.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>
#include <set>

namespace {

bool EndsStr(const AnsiString &suffix, const AnsiString &s) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

constexpr int kParameters = 95;  // parameters and keys
constexpr int kSetPoint = 92;    // goniometer move

// Answers message boxes and records them.
class TRecordedBoxes : public IMessageBoxes {
public:
  int Show(const AnsiString &text, const AnsiString &, int flags) override {
    Texts.push_back(text);
    Flags.push_back(flags);
    if (WhileOpen) WhileOpen();
    return IDOK;
  }
  std::function<void()> WhileOpen;
  std::vector<AnsiString> Texts;
  std::vector<int> Flags;
};

class SettingsApparatusTest : public ::testing::Test {
protected:
  void Start(const char *kind, const std::function<void()> &beforeForms = {}) {
    setenv("RIZU_REGISTRY_DIR", FRegistry.Path().c_str(), 1);
    if (kind) {
      ASSERT_EQ(sim::InstallSimulatedApparatus(kind, 1.0), kind);
      App().Clock().SetSpeed(20);
    }
    InitializeRIzuModules();
    RegistrySubKey = "\\RIzu";
    Application->SetTitle("RIzu");
    if (beforeForms) beforeForms();
    Form = CreateRIzuForms();
    S = SettingsForm;
    FPrevBoxes = SetMessageBoxes(&Boxes);
    if (!kind) return;
    for (int i = 0; i < 10 && !StartsStr("RIzu", S->GetIDString()); ++i) S->SetIDString(Form->QueryIdentification());
    ASSERT_TRUE(StartsStr("RIzu", S->GetIDString())) << S->GetIDString();
  }
  void TearDown() override {
    SetMessageBoxes(FPrevBoxes);
    DestroyProgramForms(sim::RemoveSimulatedApparatus);
  }

  sim::TSimXRayApparatus &App() {
    if (auto usb = sim::SimulatedUsbApparatus()) return usb->Apparatus();
    return sim::SimulatedComApparatus()->Apparatus();
  }
  // What reached the apparatus with a command.
  int Sent(int command) {
    int n = 0;
    for (const auto &r : sim::SimulatedUsbApparatus()->Requests()) n += r.Command == command;
    return n;
  }
  void ClearSent() { sim::SimulatedUsbApparatus()->ClearRequests(); }

  // The dialog shown on its apparatus page with the apparatus's status.
  TXRayStatus ShowApparatusPage() {
    S->Show();
    S->CalPageControl->SetActivePage(S->RIzuPage);
    QApplication::setActiveWindow(S->Widget());
    TXRayStatus st;
    Form->FSerial->GetStatus(st);
    S->ShowStatus(st);
    return st;
  }
  // Types into an edit key by key, the edit holding the focus, after
  // selecting its whole text.
  void Type(TEdit *edit, const char *text) {
    edit->SetFocus();
    QLineEdit *line = edit->Edit();
    ASSERT_TRUE(line->hasFocus());
    line->selectAll();
    if (!*text) {
      QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QCoreApplication::sendEvent(line, &erase);
    }
    for (const char *p = text; *p; ++p) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(*p)));
      QCoreApplication::sendEvent(line, &press);
    }
  }
  // Types more at the end of the edit's text.
  void TypeMore(TEdit *edit, const char *text) {
    QLineEdit *line = edit->Edit();
    line->setCursorPosition(line->text().size());
    for (const char *p = text; *p; ++p) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(*p)));
      QCoreApplication::sendEvent(line, &press);
    }
  }
  void UserClicks(TButtonControl *b) { b->ButtonWidget()->click(); }

  TempDir FRegistry;
  TMainForm *Form = nullptr;
  TSettingsForm *S = nullptr;
  TRecordedBoxes Boxes;
  IMessageBoxes *FPrevBoxes = nullptr;
};

TEST_F(SettingsApparatusTest, TypedParametersReachTheApparatusPerKeystroke) {
  Start("usb1");
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 6));
  ShowApparatusPage();
  ClearSent();
  // "3" then "30": two commands, the apparatus ends at 30 kV.
  Type(S->UEdit, "30");
  EXPECT_EQ(Sent(kParameters), 2);
  EXPECT_DOUBLE_EQ(App().State().U, 30);
  // "3," parses as 3 (sent), the comma changes nothing (not sent).
  ClearSent();
  Type(S->UEdit, "3,");
  EXPECT_EQ(Sent(kParameters), 1);
  EXPECT_DOUBLE_EQ(App().State().U, 3);
  // A decimal comma or point alike.
  ClearSent();
  Type(S->IEdit, "0.5");
  EXPECT_DOUBLE_EQ(App().State().I, 0.5);
  EXPECT_EQ(Sent(kParameters), 1) << "\"0\" cannot be sent, \"0.\" is 0, \"0.5\" goes";
}

TEST_F(SettingsApparatusTest, AValueTheWireCannotCarryIsNotSent) {
  Start("usb1");
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 6));
  ShowApparatusPage();
  // The last keystroke makes the value one the command cannot carry
  // (the ones before it may be sent).
  struct Case {
    const char *what;
    std::function<TEdit *()> edit;
    const char *before, *last;
  };
  const Case cases[] = {
      {"no voltage", [&] { return S->UEdit; }, "", "0"},
      {"negative voltage", [&] { return S->UEdit; }, "-", "5"},
      {"voltage beyond the word", [&] { return S->UEdit; }, "500", "0"},
      {"no current", [&] { return S->IEdit; }, "", "0"},
      {"current beyond the word", [&] { return S->IEdit; }, "40", "0"},
      {"no gate time", [&] { return S->dtEdit; }, "", "0"},
      {"negative step", [&] { return S->dbEdit; }, "-", "1"},
      {"angle beyond the word", [&] { return S->b2Edit; }, "9999", "9"},
      {"not finite", [&] { return S->b1Edit; }, "1e99", "9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Type(c.edit(), c.before);
    ClearSent();
    TypeMore(c.edit(), c.last);
    EXPECT_EQ(Sent(kParameters), 0) << c.edit()->GetText();
  }
  // What reached the apparatus stayed within its range.
  ClearSent();
  Type(S->UEdit, "35");
  Type(S->IEdit, "1");
  EXPECT_DOUBLE_EQ(App().State().U, 35);
  EXPECT_DOUBLE_EQ(App().State().I, 1);
}

TEST_F(SettingsApparatusTest, RefreshingFromTheStatusSendsNothing) {
  for (const char *kind : {"usb1", "usb2"}) {
    SCOPED_TRACE(kind);
    if (Form) TearDown();
    Form = nullptr;
    Start(kind);
    ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 6));
    TXRayStatus st = ShowApparatusPage();
    ClearSent();
    // Values the edits round (12.34° shown as 12.3), each mode, the moving
    // bit, every function flag: the dialog writes them all and sends none.
    const int flags[] = {xsSensor, xsTarget | 0x4000, xsCoupled | xsHV | xsZero, xsSpeaker, 0, xsScan | xsCoupled};
    for (int f : flags) {
      st.Flags = f;
      st.Beta = 12.34;
      st.BetaMin = 4.56;
      st.U = 27.25;
      st.GateTime = 0.35;
      S->ShowStatus(st);
      st.Beta = 20.07;
      S->ShowStatus(st);
    }
    // Also with the focus in an edit (its text stays) and on another page.
    S->UEdit->SetFocus();
    st.U = 12;
    S->ShowStatus(st);
    S->CalPageControl->SetActivePage(S->MiscPage);
    S->CalPageControl->SetActivePage(S->RIzuPage);
    S->CalPageControlChange(S->CalPageControl);
    EXPECT_EQ(Sent(kParameters), 0);
    EXPECT_EQ(Sent(kSetPoint), 0);
    EXPECT_EQ(S->bEdit->GetText(), A("20,1"));
  }
}

TEST_F(SettingsApparatusTest, ClicksAndTheAngleAreSentShownStatesAreNot) {
  Start("usb1");
  ASSERT_TRUE(App().SetParameters(35, 1, 1, 0.1, 4, 6));
  TXRayStatus st = ShowApparatusPage();
  st.Flags = xsTarget;
  S->ShowStatus(st);
  ClearSent();
  UserClicks(S->HVCheckBox);  // a key: HV on
  EXPECT_EQ(Sent(kParameters), 1);
  UserClicks(S->CoupledRadioButton);  // another mode
  EXPECT_EQ(Sent(kParameters), 2);
  Type(S->bEdit, "15");  // "1", "15": two set points
  EXPECT_EQ(Sent(kSetPoint), 2);
  // The calibration dialog's time: nothing of this dialog goes out.
  ClearSent();
  CalForm->Show();
  UserClicks(S->ZeroCheckBox);
  Type(S->UEdit, "20");
  Type(S->bEdit, "7");
  CalForm->Hide();
  EXPECT_EQ(Sent(kParameters) + Sent(kSetPoint), 0);
}

TEST_F(SettingsApparatusTest, WhileScanningOnlyScanHVZeroAndSpeakerStayUsable) {
  Start("usb1");
  TXRayStatus st = ShowApparatusPage();
  st.Flags = xsScan | xsSensor;
  S->ShowStatus(st);
  for (TControl *c : std::initializer_list<TControl *>{S->UEdit, S->IEdit, S->dtEdit, S->dbEdit, S->b1Edit,
                                                        S->b2Edit, S->bEdit, S->SensorRadioButton,
                                                        S->TargetRadioButton, S->CoupledRadioButton,
                                                        S->ReplayCheckBox})
    EXPECT_FALSE(c->Enabled()) << c->Name();
  for (TControl *c : std::initializer_list<TControl *>{S->ScanCheckBox, S->HVCheckBox, S->ZeroCheckBox,
                                                        S->SpeakerCheckBox})
    EXPECT_TRUE(c->Enabled()) << c->Name();
  EXPECT_TRUE(S->ScanCheckBox->Checked());
  // The angle line sits on the selected mode's button.
  EXPECT_TRUE(S->SensorRadioButton->Checked());
  EXPECT_EQ(S->bEdit->Top(), S->SensorRadioButton->Top() - 1);
  st.Flags = 0;
  S->ShowStatus(st);
  EXPECT_TRUE(S->UEdit->Enabled());
  EXPECT_FALSE(S->bEdit->Visible());
}

// The firmware table of the check after the splash: older firmware gives
// the update message and the dialog on its general page, newer the
// download message alone, equal nothing.
TEST_F(SettingsApparatusTest, TheFirmwareVersionDecidesMessageAndDialog) {
  struct Case {
    const char *kind;
    int main, part0, part1;  // part1 -1: absent
    std::vector<int> messages;
    bool dialog;
  };
  const Case cases[] = {
      {"usb1", 302, 0, 0, {2}, true},        {"usb1", 303, 0, 0, {}, false},
      {"usb1", 304, 0, 0, {3}, false},       {"usb2", 103, 2, 1, {2}, true},
      {"usb2", 105, 2, 2, {3}, false},       {"usb2", 105, 3, 1, {2, 3}, false},
      {"usb2", 104, 2, -1, {}, false},       {"usb2", 104, 2, 2, {}, false},
      {"usb2", 104, 1, 2, {2}, true},        {"usb2", 104, 2, 3, {3}, false},
      {"usb2", 104, 3, 1, {2, 3}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.main) + "." + std::to_string(c.part0) + "." +
                 std::to_string(c.part1));
    if (Form) TearDown();
    Form = nullptr;
    Boxes = TRecordedBoxes();
    Start(c.kind);
    auto dev = sim::SimulatedUsbApparatus();
    dev->SetMainVersion(c.main);
    if (std::string(c.kind) == "usb2") {
      dev->SetAuxiliary(0, true, c.part0);
      dev->SetAuxiliary(1, c.part1 >= 0, c.part1 >= 0 ? c.part1 : 0);
    }
    Form->CheckApparatus();
    std::vector<int> shown;
    for (const AnsiString &t : Boxes.Texts) {
      int index = -1;
      for (int i = 0; i < kXRMessageCount; ++i)
        if (t == XRMessageText(Form->XRMessages, i, "")) index = i;
      shown.push_back(index);
    }
    EXPECT_EQ(shown, c.messages);
    for (int f : Boxes.Flags) EXPECT_EQ(f, MB_ICONEXCLAMATION);
    EXPECT_EQ(S->Visible(), c.dialog);
    if (c.dialog) {
      EXPECT_EQ(S->CalPageControl->ActivePage(), S->MiscPage);
    }
  }
}

// The serial apparatus's version behind "RIzu" is compared as text.
TEST_F(SettingsApparatusTest, TheSerialApparatusVersionIsComparedAsText) {
  struct Case {
    const char *version;
    std::vector<AnsiString> messages;
  };
  Start("com");
  auto *com = sim::SimulatedComApparatus();
  EXPECT_FALSE(Form->StartButton->Enabled()) << "the serial apparatus is not started from here";
  EXPECT_FALSE(S->RIzuPage->TabVisible());
  for (const auto &[version, message] : {std::pair{"1.9", 2}, {"2.0", -1}, {"2.1", 3}}) {
    SCOPED_TRACE(version);
    Boxes = TRecordedBoxes();
    com->SetVersionText(version);
    S->SetIDString("");
    for (int i = 0; i < 10 && !StartsStr(AnsiString("RIzu ") + version, S->GetIDString()); ++i)
      S->SetIDString(Form->QueryIdentification());
    Form->CheckApparatus();
    if (message < 0) {
      EXPECT_TRUE(Boxes.Texts.empty());
    } else {
      ASSERT_EQ(Boxes.Texts.size(), 1u);
      EXPECT_EQ(Boxes.Texts[0], XRMessageText(Form->XRMessages, message, ""));
    }
  }
}

TEST_F(SettingsApparatusTest, NoApparatusGivesThePortMessageAndTheGeneralPage) {
  Start(nullptr);
  EXPECT_FALSE(Form->FSerial->IsOpen());
  Form->CheckApparatus();
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], XRMessageText(Form->XRMessages, Form->FSerial->USB() ? 1 : 0, ""));
  EXPECT_EQ(Boxes.Flags[0], MB_ICONSTOP);
  EXPECT_TRUE(S->Visible());
  EXPECT_EQ(S->CalPageControl->ActivePage(), S->MiscPage);
}

TEST_F(SettingsApparatusTest, UnpluggingGivesErrorUnlessAMeasurementRuns) {
  Start("usb1");
  auto dev = sim::SimulatedUsbApparatus();
  Form->StartButton->SetDown(true);
  dev->Unplug();
  NotifyDeviceChange();
  EXPECT_TRUE(StartsStr("RIzu", S->GetIDString())) << "a running measurement changes nothing";
  Form->StartButton->SetDown(false);
  NotifyDeviceChange();
  EXPECT_EQ(S->GetIDString(), "ERROR");
  // Plugged in again: the link is chosen anew and identifies the apparatus.
  dev->Replug();
  NotifyDeviceChange();
  EXPECT_TRUE(StartsStr("RIzu", S->GetIDString())) << S->GetIDString();
  EXPECT_EQ(S->SerialComboBox->ItemIndex(), 0);
  EXPECT_TRUE(Form->StartButton->Enabled());
}

TEST_F(SettingsApparatusTest, AComPortTakesTheSecondModelBackToUsb) {
  Start("usb2");
  ASSERT_EQ(Form->FSerial, Form->RIzu2Serial);
  S->SerialComboBox->SetItemIndex(3);
  S->SerialComboBoxChange(S->SerialComboBox);
  EXPECT_EQ(Form->FSerial, Form->RIzu1Serial);
  EXPECT_EQ(Form->RIzu1Serial->CommPort(), "COM3");
  EXPECT_TRUE(Form->RIzu2Serial->USB());
  EXPECT_EQ(S->PortName(), "COM3");
  EXPECT_EQ(S->GetIDString(), "ERROR");
  EXPECT_FALSE(Form->StartButton->Enabled());
  EXPECT_FALSE(S->RIzuPage->TabVisible());
  EXPECT_FALSE(S->CalButton->Enabled());
}

TEST_F(SettingsApparatusTest, SavingTheDefaultsStoresPortLanguageAndDisplay) {
  Start("usb1");
  struct Case {
    int row;
    const char *stored;
  };
  {
    // The program's key stands, as after any earlier run.
    TNTRegistry reg;
    ASSERT_TRUE(reg.OpenKey(MakerKey + RegistrySubKey, true));
  }
  for (const Case c : {Case{0, "USB"}, Case{9, "9"}, Case{2, "2"}}) {
    S->SerialComboBox->SetItemIndex(c.row);
    S->SerialComboBoxChange(S->SerialComboBox);
    S->IntlLanguagesComboBox1->SetItemIndex(1);
    S->IntlLanguagesComboBox1Change(S->IntlLanguagesComboBox1);
    // The three values land in one replacement of the store's file: one
    // temporary file is written beside it (each under its own name).
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, RegistryRootDir().c_str(), IN_CREATE), 0);
    S->SaveDefaultButtonClick(S->SaveDefaultButton);
    const std::string hive = RegistryHiveFile(HKEY_CURRENT_USER);
    const std::string temporary = "." + hive.substr(hive.rfind('/') + 1) + ".tmp-";
    int replaced = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
      for (char *p = events; p < events + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
        if (std::string(reinterpret_cast<inotify_event *>(p)->name).starts_with(temporary)) ++replaced;
    close(watch);
    EXPECT_EQ(replaced, 1);
    AnsiString port, language;
    ReadRegString("COM", port);
    ReadRegString("Language", language);
    EXPECT_EQ(port, c.stored);
    EXPECT_EQ(language, "2");
    EXPECT_EQ(ReadRegInteger("Display"), Form->GetDisplayFlags());
  }
}

TEST_F(SettingsApparatusTest, TheStoredPortIsOpenedAtStart) {
  struct Case {
    const char *stored;
    const char *port;
  };
  for (const Case c : {Case{"7", "COM7"}, Case{nullptr, "COM2"}}) {
    SCOPED_TRACE(c.port);
    if (Form) TearDown();
    Form = nullptr;
    Start(nullptr, [&] {
      WriteRegString("COM", c.stored ? c.stored : "");
    });
    EXPECT_EQ(Form->FSerial, Form->RIzu1Serial);
    EXPECT_EQ(Form->FSerial->CommPort(), c.port);
    EXPECT_EQ(S->PortName(), c.port);
  }
}

TEST_F(SettingsApparatusTest, TheLanguageSwitchesMessagesAndHelpFile) {
  Start(nullptr);
  struct Case {
    int no;
    int shown;
    const char *help;
    const char *message8;
  };
  const Case cases[] = {{2, 2, "VORE_VI.CHM", "Do you want to save your work before clearing?"},
                        {5, 1, "VEVE_ZE.CHM", "Arbeit vor dem Löschen noch speichern?"},
                        {1, 1, "VEVE_ZE.CHM", "Arbeit vor dem Löschen noch speichern?"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.no);
    S->SetLanguage(c.no);
    EXPECT_EQ(S->GetLanguageNo(), c.shown);
    EXPECT_TRUE(EndsStr(c.help, Application->HelpFile())) << Application->HelpFile();
    Form->ShowXRMessage(8, "", MB_OK);
    EXPECT_EQ(Boxes.Texts.back(), A(c.message8));
    EXPECT_EQ(S->AnodeComboBox->Items()->Count(), 6) << "the gold anode's row is dropped again";
  }
}

TEST_F(SettingsApparatusTest, MessagesWithArgumentsAndUndefinedIndexes) {
  Start(nullptr);
  Form->ShowXRMessage(9, "a.rxd", MB_ICONSTOP);
  EXPECT_EQ(Boxes.Texts.back(), A("Datei 'a.rxd' konnte nicht geladen werden."));
  for (int index : {-1, kXRMessageCount, 100, 1000}) {
    Form->ShowXRMessage(index, "x", MB_OK);
    EXPECT_EQ(Boxes.Texts.back(), "") << index;
  }
  // The download message ends with the address, in every language.
  for (int language : {1, 2}) {
    S->SetLanguage(language);
    Form->ShowXRMessage(3, "", MB_OK);
    EXPECT_TRUE(EndsStr(" (" + SoftwareDownloadAddress() + ").", Boxes.Texts.back())) << Boxes.Texts.back();
  }
}

// The splash: it closes by its timer once the apparatus identified itself,
// the timer counting from the identification; it stays otherwise. A close
// of the main window while its loop runs is held back until the loop ends.
class TSplashMainForm : public TMainForm {
public:
  using TMainForm::TMainForm;
  AnsiString QueryIdentification() override {
    ++Requests;
    if (OnRequest) OnRequest(Requests);
    return Requests >= IdentifiesFrom ? AnsiString("RIzu 3.03") : AnsiString("ERROR");
  }
  void CheckApparatus() override { ++Checks; }
  std::function<void(int)> OnRequest;
  int IdentifiesFrom = 1000000;
  int Requests = 0;
  int Checks = 0;
};

class SplashTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = CreateProgramForms<TSplashMainForm>(FRegistry);
    FPrevBoxes = SetMessageBoxes(&Boxes);
  }
  void TearDown() override {
    SetMessageBoxes(FPrevBoxes);
    DestroyProgramForms();
  }
  TempDir FRegistry;
  TSplashMainForm *Form = nullptr;
  TRecordedBoxes Boxes;
  IMessageBoxes *FPrevBoxes = nullptr;
};

TEST_F(SplashTest, ClosesByItsTimerOnlyAfterTheIdentification) {
  Form->IdentifiesFrom = 3;
  Form->OnRequest = [&](int n) {
    if (n == 2) {
      // The timer fires before the apparatus answers: the splash stays.
      Form->AboutTimerTimer(Form->AboutTimer);
      EXPECT_TRUE(AboutBox->Visible());
    }
    if (n == 3) Form->AboutTimer->SetEnabled(false);  // to see it armed anew
    if (n == 4) {
      EXPECT_TRUE(Form->AboutTimer->Enabled()) << "the identification arms the timer afresh";
      Form->AboutTimerTimer(Form->AboutTimer);  // its time has come
    }
  };
  bool done = false;
  Form->AppIdle(Form, done);
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_EQ(Form->Requests, 4);
  EXPECT_EQ(Form->Checks, 1);
}

TEST_F(SplashTest, ACloseDuringTheIdentificationWaitsForTheLoop) {
  // Closing the main window ends the program; here the close is only
  // recorded, so that the application goes on for the other tests.
  int closes = 0;
  Form->OnClose = TCloseEvent([&](TObject *, TCloseAction &action) {
    ++closes;
    action = caNone;
  });
  Form->OnRequest = [&](int n) {
    if (n == 2) {
      Form->Close();
      EXPECT_EQ(closes, 0) << "closed inside the loop";
    }
  };
  bool done = false;
  Form->AppIdle(Form, done);
  EXPECT_EQ(Form->Requests, 2);
  EXPECT_EQ(Form->Checks, 0) << "no check of an apparatus the user is leaving";
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_EQ(closes, 1) << "the close came after the loop";
}

TEST_F(SplashTest, ASixteenColourScreenShowsTheSixteenColourPicture) {
  for (const auto &[depth, sixteen] : {std::pair{4, true}, {24, false}}) {
    SetScreenColourDepth(depth);
    AboutBox->Show();
    EXPECT_EQ(AboutBox->Image16->Visible(), sixteen) << depth;
    EXPECT_EQ(AboutBox->Image256->Visible(), !sixteen) << depth;
    AboutBox->Hide();
  }
  SetScreenColourDepth(0);
  // The reduced picture holds no colour outside the 16.
  const QImage reduced = SixteenColourPicture(ProductPicture(60));
  std::set<QRgb> colours;
  for (int y = 0; y < reduced.height(); ++y)
    for (int x = 0; x < reduced.width(); ++x) colours.insert(reduced.pixel(x, y));
  EXPECT_LE(colours.size(), 16u);
}

// A language stored as a default is the one the program starts in: the
// apparatus check speaks it.
TEST_F(SettingsApparatusTest, TheStoredLanguageIsTheOneOfTheMessages) {
  Start(nullptr, [] { WriteRegString("Language", "2"); });
  Form->Show();
  EXPECT_EQ(S->GetLanguageNo(), 2);
  Form->CheckApparatus();
  ASSERT_FALSE(Boxes.Texts.empty());
  EXPECT_EQ(Boxes.Texts[0], XRMessageTexts(2)[Form->FSerial->USB() ? 1 : 0]);
}

// A device change that arrives while the check's message box is open is
// handled after the link choice that showed it, not inside it.
TEST_F(SettingsApparatusTest, ADeviceChangeDuringTheCheckWaitsForIt) {
  Start("usb1");
  Form->Show();
  auto dev = sim::SimulatedUsbApparatus();
  dev->SetMainVersion(302);  // the check shows the update message
  int depth = 0, deepest = 0, boxes = 0;
  Boxes.WhileOpen = [&] {
    deepest = std::max(deepest, ++depth);
    if (++boxes == 1) {
      // The apparatus goes and comes back while the user reads the box.
      S->SetIDString("");
      NotifyDeviceChange();
    }
    --depth;
  };
  S->SetIDString("");
  NotifyDeviceChange();
  EXPECT_EQ(deepest, 1) << "the link was chosen again inside its own check";
  EXPECT_EQ(boxes, 2) << "the change that came meanwhile was handled afterwards";
  EXPECT_TRUE(StartsStr("RIzu", S->GetIDString()));
}

}  // namespace
