// The installer's run from its command line to its exit code, with every
// dialog and message answered by the test.
#include "FileVersion.h"
#include "Registry.h"
#include "SetupRegistry.h"
#include "SetupRun.h"
#include "SetupScript.h"
#include "SetupTestRoot.h"
#include "SetupTexts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <deque>
#include <filesystem>
#include <map>

namespace {

class TFakeUi : public ISetupUi {
public:
  // What the dialogs answer.
  bool LanguageOk = true;
  int LanguagePick = 0;  // 0: keep the one the dialog selected
  std::deque<std::string> Directories;  // typed one after the other; empty: OK as shown
  bool DirectoryOk = true;
  std::deque<int> Answers;  // message answers; empty: Yes for questions, OK otherwise

  // What the run showed.
  std::vector<std::string> Log;
  std::vector<std::string> Messages;
  std::vector<std::string> Files;
  std::vector<std::vector<std::string>> Started;
  bool LanguageExists[9] = {};
  int LanguageSelected = 0;
  std::string DirectoryShown;
  std::string Title;
  std::vector<int> LanguagesTold;

  void ShowBackground() override { Log.push_back("background"); }
  void SetTitle(const std::string &t) override {
    Title = t;
    Log.push_back("title");
  }
  void BringToFront() override {}
  void LanguageChosen(int Language) override { LanguagesTold.push_back(Language); }
  int ShowMessage(const std::string &Text, const std::string &Caption, int Flags) override {
    Messages.push_back(Caption + ": " + Text);
    Log.push_back("message");
    if (!Answers.empty()) {
      int a = Answers.front();
      Answers.pop_front();
      return a;
    }
    return (Flags & SetupMbYesNo) ? SetupIdYes : SetupIdOk;
  }
  bool ChooseLanguage(const bool (&Exists)[9], int &Selected) override {
    Log.push_back("language");
    std::copy(std::begin(Exists), std::end(Exists), LanguageExists);
    for (int i = 0; i < SetupLanguageCount && !Selected; ++i)
      if (Exists[i]) Selected = SetupLanguages[i].Number;
    LanguageSelected = Selected;
    if (LanguagePick) Selected = LanguagePick;
    return LanguageOk;
  }
  bool AskDirectory(int, std::string &Target) override {
    Log.push_back("directory");
    DirectoryShown = Target;
    if (!Directories.empty()) {
      Target = Directories.front();
      Directories.pop_front();
    }
    return DirectoryOk;
  }
  void ShowProgress(int) override { Log.push_back("progress"); }
  void ShowProgressFile(const std::string &Name) override { Files.push_back(Name); }
  void HideProgress() override {}
  void ShowFinal(int) override { Log.push_back("final"); }
  bool Run(const std::vector<std::string> &Argv) override {
    Started.push_back(Argv);
    return true;
  }
};

int RunSetup(const TSetupTestRoot &root, TFakeUi &ui, const std::string &args, const std::string &folder = "") {
  TSetupRun run(ui, folder.empty() ? root.SetupFolder() : folder, RIZU_SETUP_EXE);
  run.LaunchPause = 0;
  return run.Run(ParseSetupCommandLine(args));
}

const char *const BasicScript =
    "Title=RIzu\r\nUserKey=Software\\QV Morvenic\\RIzu\r\nUserName 1=Language\r\nLanguage=2\r\n"
    "Group=RIzu\r\nProgram 1=%s\\RIzu,RIzu\r\n"
    "File 1=SETUP.IN2,SETUP.INI\r\nFile 2=RIzu\r\nFile 3=help\\BOOK.CHM\r\n"
    "Launch=\"%s\\RIzu\" -x\r\nHelp=%s\\help\\BOOK.CHM\r\n";

void Distribution(const TSetupTestRoot &root, const std::string &script = BasicScript) {
  root.WriteScript("SETUP.IN2", script);
  root.Write(root.SetupFolder() + "/RIzu", "program", 0755);
  root.Write(root.SetupFolder() + "/help/BOOK.CHM", "book");
}

std::map<std::string, std::string> Tree(const std::string &folder) {
  std::map<std::string, std::string> t;
  if (!std::filesystem::exists(folder)) return t;
  for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
    t[e.path().string()] = e.is_regular_file() ? TSetupTestRoot::Read(e.path().string()) : "(folder)";
  return t;
}

}  // namespace

TEST(SetupRun, CommandLines) {
  struct {
    const char *Args;
    int Language;
    bool Uninstall, Silent;
  } cases[] = {
      {"", 0, false, false},   {"2", 2, false, false}, {"2s", 2, false, true}, {"10", 10, false, false},
      {"10s", 10, false, true}, {"1", 1, false, false}, {"8", 8, false, false}, {"9", 0, false, false},
      {"u", 0, true, false},   {"us", 0, true, true},  {"s", 0, false, true},  {"x", 0, false, false},
  };
  for (const auto &c : cases) {
    TSetupOptions o = ParseSetupCommandLine(c.Args);
    EXPECT_EQ(o.Language, c.Language) << c.Args;
    EXPECT_EQ(o.Uninstall, c.Uninstall) << c.Args;
    EXPECT_EQ(o.Silent, c.Silent) << c.Args;
  }
}

TEST(SetupRun, MessageTextsById) {
  struct {
    int Id;
    const char *Text;
  } cases[] = {
      {101, "Setup-Fehler"},
      {106, "Error durante la instalación"},
      {110, "Setup error"},  // the Russian entries of this resource language are English
      {122, "Cannot create directory '%s'."},
      {183, "Installation interrompue."},
      {207, "'%s' nie znaleziono lub uszkodzony."},
      {224, "Disinstalla"},
      {242, "Do you really want to uninstall '%s'?"},
      {268, "Não é possivel limpar o ficheiro '%s'. Por favor limpe este ficheiro manualmente."},
      {285, "'%s' is ouder dan de reeds aanwezige versie op uw machine. Moet de oudere versie geinstalleerd worden?"},
      {302, "A registry write error occurred. Please run the program once more as administrator."},
      {109, ""},
      {99, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(SetupText(c.Id), c.Text) << c.Id;
  EXPECT_EQ(SetupMessageText(140, 2, "/x/%d %s"), "Unable to read file '/x/%d %s'.");
  EXPECT_STREQ(DirectoryTexts(6).Caption, "Instalación");
  EXPECT_STREQ(FinalTexts(6).Ok, "Aceptar");
  EXPECT_STREQ(ProgressTexts(1).Label, "Aktuelle Datei:");
  EXPECT_EQ(SetupMessageFlags(280), SetupMbIconError | SetupMbYesNo | SetupMbDefButton2);
  EXPECT_EQ(SetupMessageFlags(240), SetupMbIconWarning | SetupMbYesNo);
}

TEST(SetupRun, OneScriptInstallsInItsLanguageWithTheStepsInOrder) {
  TSetupTestRoot root;
  Distribution(root);
  TFakeUi ui;
  ASSERT_EQ(RunSetup(root, ui, ""), 0) << (ui.Messages.empty() ? "" : ui.Messages[0]);
  EXPECT_EQ(ui.Log, (std::vector<std::string>{"background", "title", "directory", "progress", "final"}));
  EXPECT_EQ(ui.Title, "RIzu");
  EXPECT_EQ(ui.DirectoryShown, root.DefaultTarget());
  std::string t = root.DefaultTarget();
  EXPECT_EQ(TSetupTestRoot::Read(t + "/RIzu"), "program");
  EXPECT_EQ(TSetupTestRoot::Read(t + "/help/BOOK.CHM"), "book");
  EXPECT_TRUE(TSetupTestRoot::Exists(t + "/SETUP.INI"));
  EXPECT_EQ(ui.Files, (std::vector<std::string>{"SETUP.INI", "RIzu", "help\\BOOK.CHM"}));
  EXPECT_TRUE(TSetupTestRoot::Exists(root.Programs() + "/RIzu/RIzu.desktop"));
  ASSERT_EQ(ui.Started.size(), 2u);
  EXPECT_EQ(ui.Started[0], (std::vector<std::string>{t + "/RIzu", "-x"}));
  EXPECT_EQ(ui.Started[1], (std::vector<std::string>{"xdg-open", t + "/help/BOOK.CHM"}));
}

TEST(SetupRun, SilentRunsAskNothingAndLaunchNothing) {
  TSetupTestRoot root;
  Distribution(root);
  TFakeUi ui;
  ASSERT_EQ(RunSetup(root, ui, "2s"), 0);
  EXPECT_EQ(ui.Log, (std::vector<std::string>{"background", "title", "progress"}));
  EXPECT_TRUE(ui.Started.empty());
  EXPECT_TRUE(TSetupTestRoot::Exists(root.DefaultTarget() + "/RIzu"));
}

TEST(SetupRun, TheLanguageDialogOffersTheScriptsThatExist) {
  TSetupTestRoot root;
  Distribution(root);
  root.WriteScript("SETUP.IN6", "Title=RIzu ES\r\nFile 1=RIzu\r\n");
  root.WriteScript("SETUP.I10", "Title=RIzu RU\r\nFile 1=RIzu\r\n");
  TFakeUi ui;
  ui.LanguagePick = 6;
  ASSERT_EQ(RunSetup(root, ui, "s"), 0);
  EXPECT_EQ(std::vector<bool>(std::begin(ui.LanguageExists), std::end(ui.LanguageExists)),
            (std::vector<bool>{false, true, false, false, false, true, false, false, true}));
  EXPECT_EQ(ui.LanguageSelected, 2);  // the first existing in the dialog's order
  EXPECT_EQ(ui.Title, "RIzu ES");
  EXPECT_EQ(ui.LanguagesTold, (std::vector<int>{6, 6}));  // picked, then its script found

  TFakeUi cancelled;
  cancelled.LanguageOk = false;
  EXPECT_EQ(RunSetup(root, cancelled, ""), 1);
  ASSERT_EQ(cancelled.Messages.size(), 1u);
  EXPECT_EQ(cancelled.Messages[0], "Setup error: Setup cancelled.");  // in the language selected
}

TEST(SetupRun, SetupIniFixesLanguageAndScript) {
  TSetupTestRoot root;
  Distribution(root);
  root.WriteScript("SETUP.IN1", "Title=Deutsch\r\n");
  root.WriteScript("SETUP.INI", "Language=3\r\nTitle=Fixed\r\nFile 1=RIzu\r\n");
  TFakeUi ui;
  ui.DirectoryOk = false;
  EXPECT_EQ(RunSetup(root, ui, ""), 1);
  EXPECT_EQ(ui.Title, "Fixed");
  EXPECT_EQ(ui.LanguagesTold, std::vector<int>{3});
  EXPECT_EQ(ui.Messages, (std::vector<std::string>{"Erreur d'installation: Installation interrompue."}));
}

TEST(SetupRun, MissingScriptsEndTheRun) {
  TSetupTestRoot root;
  TFakeUi none;
  EXPECT_EQ(RunSetup(root, none, ""), 1);
  EXPECT_EQ(none.Messages, (std::vector<std::string>{"Setup-Fehler: '" + root.SetupFolder() + "/SETUP.INI' nicht gefunden oder beschädigt."}));
  Distribution(root);
  TFakeUi wrong;
  EXPECT_EQ(RunSetup(root, wrong, "3"), 1);
  EXPECT_EQ(wrong.Messages, (std::vector<std::string>{"Setup-Fehler: '" + root.SetupFolder() + "/SETUP.IN3' nicht gefunden oder beschädigt."}));
}

TEST(SetupRun, RejectedTargetsAreAskedAgain) {
  TSetupTestRoot root;
  Distribution(root);
  root.Write(root.Path() + "/blocker", "a file");
  TFakeUi ui;
  ui.Directories = {"X", root.Path() + "/blocker/sub", root.Path() + "/chosen"};
  ASSERT_EQ(RunSetup(root, ui, "2"), 0);
  EXPECT_EQ(ui.Messages, (std::vector<std::string>{"Setup error: Cannot create directory 'X'.",
                                                   "Setup error: Cannot create directory '" + root.Path() + "/blocker/sub'."}));
  EXPECT_TRUE(TSetupTestRoot::Exists(root.Path() + "/chosen/RIzu"));

  // Silent: the first refusal is a cancel.
  root.WriteScript("SETUP.IN2", std::string(BasicScript) + "Output Dir=relative\r\n");
  RegWriteString(HKEY_LOCAL_MACHINE, UninstallEntryKey("Software\\QV Morvenic\\RIzu"), "UninstallString", "");
  TFakeUi silent;
  EXPECT_EQ(RunSetup(root, silent, "2s"), 1);
  EXPECT_EQ(silent.Messages, (std::vector<std::string>{"Setup error: Cannot create directory 'relative'.",
                                                       "Setup error: Setup cancelled."}));
}

TEST(SetupRun, ReinstallingGoesToThePreviousTarget) {
  TSetupTestRoot root;
  Distribution(root);
  TFakeUi first;
  first.Directories = {root.Path() + "/first place"};
  ASSERT_EQ(RunSetup(root, first, "2"), 0);
  TFakeUi second;
  ASSERT_EQ(RunSetup(root, second, "2"), 0);
  EXPECT_EQ(second.DirectoryShown, root.Path() + "/first place");
}

TEST(SetupRun, ANewerProgramIsReplacedOnlyAfterOneYes) {
  TSetupTestRoot root;
  Distribution(root, "Title=RIzu\r\nUserKey=Software\\QV Morvenic\\RIzu\r\nFile 1=SETUP.IN2,SETUP.INI\r\n"
                     "File 2=Old1,Setup\r\nFile 3=Old2,Setup2\r\n");
  // The installed programs are this build's installer (it carries a
  // version); the sources are programs without one.
  std::string installer = TSetupTestRoot::Read(RIZU_SETUP_EXE);
  std::string t = root.DefaultTarget();
  root.Write(t + "/Setup", installer, 0755);
  root.Write(t + "/Setup2", installer, 0755);
  std::string unversioned = "\x7F" "ELF" + std::string(60, '\0');
  root.Write(root.SetupFolder() + "/Old1", unversioned, 0755);
  root.Write(root.SetupFolder() + "/Old2", unversioned, 0755);

  TFakeUi refuse;
  refuse.Answers = {SetupIdNo};
  EXPECT_EQ(RunSetup(root, refuse, "2s"), 1);
  ASSERT_EQ(refuse.Messages.size(), 2u);
  EXPECT_EQ(refuse.Messages[0], "Setup error: '" + root.SetupFolder() +
                                    "/Old1' is older than the version of the file already installed. Do you still "
                                    "want to continue the installation?");
  EXPECT_EQ(refuse.Messages[1], "Setup error: Setup cancelled.\n\nWhat was already installed stays in '" + t +
                                    "' and is removed by uninstalling.");
  EXPECT_EQ(TSetupTestRoot::Read(t + "/Setup"), installer);

  TFakeUi agree;
  ASSERT_EQ(RunSetup(root, agree, "2s"), 0);
  EXPECT_EQ(agree.Messages.size(), 1u);  // asked once for both
  EXPECT_EQ(TSetupTestRoot::Read(t + "/Setup"), unversioned);
  EXPECT_EQ(TSetupTestRoot::Read(t + "/Setup2"), unversioned);
}

TEST(SetupRun, SvnFilesFollowTheMachinesSwitch) {
  TSetupTestRoot root;
  Distribution(root, "UserKey=Software\\QV Morvenic\\RIzu\r\nFile 1=RIzu\r\nFile 2=VARIQSVN.HLP\r\n");
  root.Write(root.SetupFolder() + "/VARIQSVN.HLP", "svn help");
  std::string t = root.DefaultTarget();
  root.Write(t + "/VARIQSVN.HLP", "an old copy");
  TFakeUi off;
  ASSERT_EQ(RunSetup(root, off, "2s"), 0);
  EXPECT_FALSE(TSetupTestRoot::Exists(t + "/VARIQSVN.HLP"));
  EXPECT_EQ(off.Files, (std::vector<std::string>{"RIzu"}));
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "Software\\QV Morvenic\\RIzu", "SVN", "1"));
  TFakeUi on;
  ASSERT_EQ(RunSetup(root, on, "2s"), 0);
  EXPECT_EQ(TSetupTestRoot::Read(t + "/VARIQSVN.HLP"), "svn help");
}

TEST(SetupRun, DeleteEntriesDeleteAtInstallOrOnlyAtUninstall) {
  TSetupTestRoot root;
  Distribution(root, "Title=RIzu\r\nLanguage=2\r\nUserKey=Software\\QV Morvenic\\RIzu\r\nFile 1=SETUP.IN2,SETUP.INI\r\n"
                     "File 2=help\\BOOK.CHM\r\nFile 3=,stale.txt\r\nFile 4=,,later.txt\r\n");
  std::string t = root.DefaultTarget();
  root.Write(t + "/stale.txt", "s");
  root.Write(t + "/later.txt", "l");
  TFakeUi ui;
  TSetupRun run(ui, root.SetupFolder(), RIZU_SETUP_EXE);
  ASSERT_EQ(run.Run(ParseSetupCommandLine("2s")), 0);
  EXPECT_FALSE(TSetupTestRoot::Exists(t + "/stale.txt"));
  EXPECT_TRUE(TSetupTestRoot::Exists(t + "/later.txt"));
  // Uninstalling removes both.
  TFakeUi un;
  ASSERT_EQ(RunSetup(root, un, "us", t), 0);
  EXPECT_FALSE(TSetupTestRoot::Exists(t));
}

TEST(SetupRun, ARegistryWriteErrorTakesBackWhatThePassWrote) {
  TSetupTestRoot root;
  Distribution(root, std::string(BasicScript) + "ClassKey=.xry\r\nClassName 1=\r\nClassValue 1=RIzu.Document\r\n");
  // A folder where the classes' hive file belongs: that hive cannot be written.
  ASSERT_TRUE(MakeDirs(RegistryHiveFile(HKEY_CLASSES_ROOT), 0700));
  TFakeUi ui;
  EXPECT_EQ(RunSetup(root, ui, "2s"), 1);
  EXPECT_EQ(ui.Messages, (std::vector<std::string>{
                             "Setup error: A registry write error occurred. Please run the program once more as "
                             "administrator."}));
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists("\\Software"));
  EXPECT_FALSE(TSetupTestRoot::Exists(root.DefaultTarget()));
}

TEST(SetupRun, UninstallingAskedNoChangesNothing) {
  TSetupTestRoot root;
  Distribution(root);
  TFakeUi install;
  ASSERT_EQ(RunSetup(root, install, "2s"), 0);
  std::string t = root.DefaultTarget();
  auto before = Tree(root.Path());
  TFakeUi no;
  no.Answers = {SetupIdNo};
  EXPECT_EQ(RunSetup(root, no, "u", t), 1);
  EXPECT_EQ(no.Messages, (std::vector<std::string>{"Uninstall: Do you really want to uninstall 'RIzu'?"}));
  EXPECT_EQ(Tree(root.Path()), before);

  TFakeUi yes;
  ASSERT_EQ(RunSetup(root, yes, "u", t), 0);
  EXPECT_FALSE(TSetupTestRoot::Exists(t));
  EXPECT_FALSE(TSetupTestRoot::Exists(root.Programs() + "/RIzu"));
  EXPECT_TRUE(TSetupTestRoot::Exists(root.Programs()));
  EXPECT_EQ(PreviousTarget("Software\\QV Morvenic\\RIzu"), "");
}

TEST(SetupRun, UninstallFromTheSetupFolderDeletesNothingThere) {
  TSetupTestRoot root;
  Distribution(root);
  root.WriteScript("SETUP.INI", std::string("Language=2\r\n") + BasicScript);
  auto before = Tree(root.SetupFolder());
  TFakeUi ui;
  EXPECT_EQ(RunSetup(root, ui, "u"), 1);
  EXPECT_EQ(Tree(root.SetupFolder()), before);
  // Installed elsewhere: the setup folder is still not the installed one.
  TFakeUi install;
  ASSERT_EQ(RunSetup(root, install, "2s"), 0);
  TFakeUi again;
  EXPECT_EQ(RunSetup(root, again, "u"), 1);
  EXPECT_EQ(Tree(root.SetupFolder()), before);
  EXPECT_TRUE(TSetupTestRoot::Exists(root.DefaultTarget() + "/RIzu"));
}

TEST(SetupRun, AFailedCopyLeavesTheOldFileAndAnUninstallableTarget) {
  TSetupTestRoot root;
  Distribution(root, "Title=RIzu\r\nUserKey=Software\\QV Morvenic\\RIzu\r\nGroup=RIzu\r\nProgram 1=%s\\RIzu,RIzu\r\n"
                     "File 1=RIzu\r\nFile 2=missing.dat\r\nFile 3=help\\BOOK.CHM\r\n");
  std::string t = root.DefaultTarget();
  root.Write(t + "/help/BOOK.CHM", "the old book");
  TFakeUi ui;
  EXPECT_EQ(RunSetup(root, ui, "2s"), 1);
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[0], "Setup error: Unable to read file '" + root.SetupFolder() + "/missing.dat'.");
  EXPECT_EQ(TSetupTestRoot::Read(t + "/help/BOOK.CHM"), "the old book");
  EXPECT_EQ(TSetupTestRoot::Read(t + "/RIzu"), "program");
  // The installer and its script are there for the uninstall entry.
  EXPECT_EQ(PreviousTarget("Software\\QV Morvenic\\RIzu"), t);
  EXPECT_TRUE(TSetupTestRoot::Exists(t + "/Setup"));
  EXPECT_TRUE(TSetupTestRoot::Exists(t + "/SETUP.INI"));

  // A target file that cannot be replaced keeps its old contents.
  std::string book = t + "/help/BOOK.CHM";
  ::chmod((t + "/help").c_str(), 0555);
  if (::access((t + "/help").c_str(), W_OK) != 0) {  // not when the tests run with every right
    root.Write(root.SetupFolder() + "/missing.dat", "now there");
    TFakeUi full;
    EXPECT_EQ(RunSetup(root, full, "2s"), 1);
    EXPECT_EQ(full.Messages[0], "Setup error: Unable to write file '" + book + "'. Is your hard disk full?");
    EXPECT_EQ(TSetupTestRoot::Read(book), "the old book");
    ::unlink((root.SetupFolder() + "/missing.dat").c_str());
  }
  ::chmod((t + "/help").c_str(), 0755);
  // Whatever the rights: a file system that takes no file this large. The
  // copy fails half-way and the old book stays whole.
  root.Write(root.SetupFolder() + "/missing.dat", "now there");
  root.Write(root.SetupFolder() + "/help/BOOK.CHM", std::string(64 * 1024, 'n'));
  {
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    void (*handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    TFakeUi big;
    int code = RunSetup(root, big, "2s");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, handler);
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(big.Messages.empty());
    EXPECT_EQ(big.Messages[0], "Setup error: Unable to write file '" + book + "'. Is your hard disk full?");
    EXPECT_EQ(TSetupTestRoot::Read(book), "the old book");
  }
  ::unlink((root.SetupFolder() + "/missing.dat").c_str());
  root.Write(root.SetupFolder() + "/help/BOOK.CHM", "book");
  // A folder in the place of a target file.
  ::unlink((t + "/RIzu").c_str());
  root.Write(t + "/RIzu/inside", "kept");
  TFakeUi blocked;
  EXPECT_EQ(RunSetup(root, blocked, "2s"), 1);
  EXPECT_EQ(blocked.Messages[0], "Setup error: Unable to write file '" + t + "/RIzu'. Is your hard disk full?");
  EXPECT_EQ(TSetupTestRoot::Read(t + "/RIzu/inside"), "kept");
  std::filesystem::remove_all(t + "/RIzu");

  TFakeUi un;
  ASSERT_EQ(RunSetup(root, un, "us", t), 0);
  EXPECT_FALSE(TSetupTestRoot::Exists(t));
}

TEST(SetupRun, HostileScriptsAreRefusedBeforeAnythingIsTouched) {
  const char *const entries[] = {
      "File 1=..\\..\\outside.txt",
      "File 1=RIzu,..\\outside.txt",
      "File 1=..\\secret,copy.txt",
      "File 1=\\etc\\passwd,p",
      "File 1=RIzu,/tmp/abs",
      "File 1=RIzu,C:\\Windows\\x",
      "File 1=,..\\victim.txt",
      "File 1=,,..\\victim.txt",
      "File 1=RIzu,a\\\\b",
      "Group=..\r\nProgram 1=%s\\RIzu,RIzu",
      "Group=a\\b\r\nProgram 1=%s\\RIzu,RIzu",
      "Group=.\r\nProgram 1=%s\\RIzu,RIzu",
      "Group 2=/abs\r\nProgram 2:1=%s\\RIzu,RIzu",
      "Group=RIzu\r\nProgram 1=%s\\RIzu,..\\..\\evil",
      "Group=RIzu\r\nProgram 1=%s\\RIzu,a/b",
      "Group=RIzu\r\nProgram 1=%s\\RIzu,%s",
  };
  for (const char *entry : entries) {
    TSetupTestRoot root;
    Distribution(root, std::string("Title=RIzu\r\nUserKey=Software\\QV Morvenic\\RIzu\r\nUserName 1=Language\r\n"
                                   "Language=2\r\nFile 9=RIzu\r\n") + entry + "\r\n");
    root.Write(root.Path() + "/victim.txt", "v");
    root.Write(root.DataHome() + "/victim.txt", "v");
    auto before = Tree(root.Path());
    TFakeUi ui;
    EXPECT_EQ(RunSetup(root, ui, "2s"), 1) << entry;
    EXPECT_EQ(ui.Messages, (std::vector<std::string>{"Setup error: '" + root.SetupFolder() +
                                                     "/SETUP.IN2' not found or damaged."}))
        << entry;
    EXPECT_EQ(Tree(root.Path()), before) << entry;
    // The same script as an installed one is refused for uninstalling.
    root.WriteScript("SETUP.INI", std::string("Language=2\r\nFile 9=RIzu\r\n") + entry + "\r\n");
    std::filesystem::remove(root.SetupFolder() + "/SETUP.IN2");
    before = Tree(root.Path());
    TFakeUi un;
    EXPECT_EQ(RunSetup(root, un, "us"), 1) << entry;
    EXPECT_EQ(Tree(root.Path()), before) << entry;
  }
}

namespace {

class TQuietPassUi : public IFilePassUi {
public:
  void ShowFile(const std::string &) override {}
  int Message(int Family, const std::string &) override { return Family == msgOlderVersion ? SetupIdYes : SetupIdOk; }
};

}  // namespace

TEST(SetupRun, HelpBooksOnANetworkFolderAreAllowedOnceAndRemovedAgain) {
  TSetupTestRoot root;
  Distribution(root, "File 1=help\\BOOK.CHM\r\nFile 2=RIzu\r\n");
  TSetupScript script;
  ASSERT_TRUE(script.Load(root.SetupFolder() + "/SETUP.IN2"));
  std::string t = root.Path() + "/net";
  std::string book = t + "/help/BOOK.CHM";
  for (int round = 0; round < 2; ++round) {
    TFilePass pass(script, root.SetupFolder(), t);
    pass.IsNetwork = [](const std::string &) { return true; };
    TQuietPassUi ui;
    ASSERT_TRUE(pass.Install(ui));
  }
  for (const char *key : UrlAllowKeys) {
    AnsiString list;
    RegReadString(HKEY_LOCAL_MACHINE, key, "UrlAllowList", list, UrlAllowLimit);
    EXPECT_EQ(list, "file://;" + book + ";") << key;
  }
  TFilePass pass(script, root.SetupFolder(), t);
  pass.IsNetwork = [](const std::string &) { return true; };
  TQuietPassUi ui;
  pass.Uninstall(ui);
  EXPECT_FALSE(TSetupTestRoot::Exists(t));
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.KeyExists("\\Software"));
}
