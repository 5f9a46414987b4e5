#include "SetupRun.h"

#include "AtomicFile.h"
#include "IniFiles.h"
#include "SetupPaths.h"
#include "SetupRegistry.h"
#include "SetupScript.h"
#include "SetupTexts.h"
#include "Shortcuts.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TSetupOptions ParseSetupCommandLine(const std::string &Arguments) {
  TSetupOptions o;
  if (Arguments.empty()) return o;
  char c = Arguments[0];
  if (c == '1' && Arguments.size() > 1 && Arguments[1] == '0')
    o.Language = 10;
  else if (c >= '1' && c <= '8')
    o.Language = c - '0';
  else if (c == 'u')
    o.Uninstall = true;
  o.Silent = Arguments.back() == 's';
  return o;
}

int SetupMessageFlags(int Family) {
  switch (Family) {
    case msgCannotCreateDir:
    case msgCannotDelete:
    case msgPartlyInstalled: return SetupMbIconWarning;
    case msgConfirmUninstall: return SetupMbIconWarning | SetupMbYesNo;
    case msgOlderVersion: return SetupMbIconError | SetupMbYesNo | SetupMbDefButton2;
    default: return SetupMbIconError;
  }
}

namespace {

bool IsFile(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file pass speaks through the run's messages and progress dialog.
class TPassUi : public IFilePassUi {
public:
  TPassUi(TSetupRun &run, ISetupUi &ui) : FRun(run), FUi(ui) {}
  void ShowFile(const std::string &Name) override { FUi.ShowProgressFile(Name); }
  int Message(int Family, const std::string &Argument) override { return FRun.Message(Family, Argument); }

private:
  TSetupRun &FRun;
  ISetupUi &FUi;
};

}  // namespace

TSetupRun::TSetupRun(ISetupUi &Ui, const std::string &SetupFolder, const std::string &InstallerFile)
    : FUi(Ui), FSetupFolder(CleanPath(SetupFolder)), FInstallerFile(InstallerFile) {}

int TSetupRun::Message(int Family, const std::string &Argument) {
  int language = FLanguage == 0 ? 1 : FLanguage;
  std::string caption = SetupText((FUninstall ? msgUninstallCaption : msgErrorCaption) + language);
  return FUi.ShowMessage(SetupMessageText(Family, language, Argument), caption, SetupMessageFlags(Family));
}

bool TSetupRun::ChooseScript(const TSetupOptions &Options) {
  FScriptPath = FSetupFolder + "/SETUP.INI";
  TSetupScript ini;
  int n = Options.Language;
  if (Options.Uninstall) {
    n = ini.Load(FScriptPath) ? ini.Integer("Language", 0) : 0;
    FScriptFixed = true;
  } else if (n == 0) {
    n = ini.Load(FScriptPath) ? ini.Integer("Language", 0) : 0;
    if (n != 0) {
      FScriptFixed = true;
    } else {
      bool exists[SetupLanguageCount];
      int count = 0;
      for (int i = 0; i < SetupLanguageCount; ++i) {
        exists[i] = IsFile(FSetupFolder + "/" + SetupLanguages[i].Script);
        count += exists[i];
      }
      if (count > 1) {
        int selected = 0;
        bool ok = FUi.ChooseLanguage(exists, selected);
        FLanguage = selected;
        FUi.LanguageChosen(FLanguage);
        if (!ok) {
          Message(msgCancelled, "");
          return false;
        }
        for (int i = 0; i < SetupLanguageCount; ++i) exists[i] = SetupLanguages[i].Number == selected;
      }
      for (int i = SetupLanguageCount - 1; i >= 0 && n == 0; --i)
        if (exists[i]) n = SetupLanguages[i].Number;
    }
  }
  if (n != 0 && !FScriptFixed) {
    const TSetupLanguage *l = FindSetupLanguage(n);
    if (l) FScriptPath = FSetupFolder + "/" + l->Script;
    if (!l || !IsFile(FScriptPath)) n = 0;
  }
  if (!FindSetupLanguage(n)) n = 0;
  FLanguage = n == 0 ? 1 : n;
  FUi.LanguageChosen(FLanguage);
  if (n == 0) {
    Message(msgNotFound, FScriptPath);
    return false;
  }
  return true;
}

bool TSetupRun::ChooseTarget(bool Silent) {
  TSetupScript script;
  script.Load(FScriptPath);
  std::string target = PreviousTarget(script.UserKey());
  if (target.empty()) {
    AnsiString format = script.Has("Output Dir") ? script.Value("Output Dir", OutputDirLimit) : AnsiString("%s");
    target = FormatScriptPath(Cp1252ToUtf8(format), ProgramFilesFolder() + "/QV Morvenic");
  }
  for (;;) {
    if (!Silent && !FUi.AskDirectory(FLanguage, target)) {
      Message(msgCancelled, "");
      return false;
    }
    if (IsAcceptableTarget(target) && MakeDirChain(target)) {
      FTarget = CleanPath(target);
      return true;
    }
    Message(msgCannotCreateDir, target);
    if (Silent) {
      Message(msgCancelled, "");
      return false;
    }
  }
}

bool TSetupRun::RunsFromInstalledFolder() const {
  TSetupScript script;
  script.Load(FScriptPath);
  std::string previous = PreviousTarget(script.UserKey());
  if (!previous.empty()) return CleanPath(previous) == FSetupFolder;
  // No uninstall entry to ask: a folder holding language scripts is a
  // setup folder, not an installed one.
  for (const TSetupLanguage &l : SetupLanguages)
    if (IsFile(FSetupFolder + "/" + l.Script)) return false;
  return true;
}

void TSetupRun::KeepUninstallable() {
  // What the uninstall entry points to: the installer and its script,
  // with the language it was installed in.
  std::string setup = FTarget + "/Setup", ini = FTarget + "/SETUP.INI", data;
  if (!IsFile(setup) && ReadWholeFile(FInstallerFile, data)) WriteFileAtomic(setup, data, 0755);
  if (!IsFile(ini) && ReadWholeFile(FScriptPath, data) && WriteFileAtomic(ini, data, 0644)) {
    try {
      TIniFile f(ini);
      f.WriteInteger("Setup", "Language", FLanguage);
    } catch (const Exception &) {
    }
  }
}

int TSetupRun::Cancel(bool Partly) {
  if (!Partly) {
    Message(msgCancelled, "");
    return 1;
  }
  KeepUninstallable();
  int language = FLanguage;
  std::string text = SetupMessageText(msgCancelled, language, "") + "\n\n" +
                     SetupMessageText(msgPartlyInstalled, language, FTarget);
  FUi.ShowMessage(text, SetupText(msgErrorCaption + language), SetupMbIconError);
  return 1;
}

int TSetupRun::Run(const TSetupOptions &Options) {
  FUninstall = Options.Uninstall;
  FUi.ShowBackground();
  if (!ChooseScript(Options)) return 1;
  TSetupScript script;
  if (!script.Load(FScriptPath)) {
    Message(msgNotFound, FScriptPath);
    return 1;
  }
  // A script that reaches outside its folders is refused before anything
  // is touched.
  if (!UnsafeScriptEntry(script).empty()) {
    Message(msgNotFound, FScriptPath);
    return 1;
  }
  FUi.SetTitle(Cp1252ToUtf8(script.ShownTitle()));

  if (FUninstall) {
    if (Message(msgConfirmUninstall, Cp1252ToUtf8(script.ShownTitle())) != SetupIdYes) return 1;
    FTarget = FSetupFolder;
    if (!RunsFromInstalledFolder()) {
      Message(msgCancelled, "");
      return 1;
    }
  } else if (!ChooseTarget(Options.Silent)) {
    return 1;
  }

  bool svn = false;
  if (!ProcessRegistry(script, FTarget, FUninstall, svn)) {
    if (!FUninstall) {
      // Nothing else is installed yet: what the pass wrote goes again, and
      // so does the target folder if it was made for this run.
      bool ignored = false;
      ProcessRegistry(script, FTarget, true, ignored);
      RemoveDirChain(FTarget, ParentFolder(FTarget));
    }
    Message(msgRegistryError, "");
    return 1;
  }

  TPassUi passUi(*this, FUi);
  TFilePass files(script, FSetupFolder, FTarget);
  files.SvnFiles = svn;
  if (FUninstall) {
    files.Uninstall(passUi);
  } else {
    FUi.ShowProgress(FLanguage);
    bool copied = files.Install(passUi);
    FUi.HideProgress();
    if (!copied) return Cancel(true);
  }

  if (ProcessShortcuts(script, FTarget, FUninstall) != TShortcutResult::Done) {
    Message(msgNotFound, FScriptPath);
    return FUninstall ? 1 : Cancel(true);
  }
  FUi.BringToFront();

  if (FUninstall) {
    // The script and the installer that the uninstall entry named go last.
    ::unlink(FScriptPath.c_str());
    ::unlink((FTarget + "/Setup").c_str());
    RemoveDirChain(FTarget, ParentFolder(FTarget));
    return 0;
  }
  if (Options.Silent) return 0;
  FUi.ShowFinal(FLanguage);
  std::vector<std::string> launch = CommandArgv(script.Value("Launch", LaunchLimit), FTarget);
  if (!launch.empty() && !launch[0].empty()) {
    FUi.Run(launch);
    std::this_thread::sleep_for(std::chrono::seconds(LaunchPause));
  }
  AnsiString help = script.Value("Help", LaunchLimit);
  if (!help.empty()) {
    FUi.Run({"xdg-open", FormatScriptPath(Cp1252ToUtf8(help), FTarget)});
    std::this_thread::sleep_for(std::chrono::seconds(LaunchPause));
  }
  return 0;
}
