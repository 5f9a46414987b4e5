// The installer's run: the command line, the choice of language and
// script, the target folder, then the registry, file and shortcut passes
// and the end (final dialog, "Launch", "Help"); uninstalling reverses the
// same script. Everything the user sees goes through ISetupUi, so that the
// whole order of steps runs without a display in tests.
#pragma once

#include "SetupFiles.h"

#include <string>
#include <vector>

struct TSetupOptions {
  int Language = 0;  // 0: none on the command line
  bool Uninstall = false;
  bool Silent = false;
};
// The raw argument text: a first character "1" to "8" picks that language
// ("10" picks 10), a first "u" uninstalls, a last "s" is silent.
TSetupOptions ParseSetupCommandLine(const std::string &Arguments);

// Message box flags of the installer's messages.
constexpr int SetupMbYesNo = 0x4, SetupMbIconError = 0x10, SetupMbIconQuestion = 0x20,
              SetupMbIconWarning = 0x30, SetupMbDefButton2 = 0x100;
// The box flags of a message family.
int SetupMessageFlags(int Family);

class ISetupUi {
public:
  virtual ~ISetupUi() = default;
  // The full-screen background, first without a title.
  virtual void ShowBackground() = 0;
  virtual void SetTitle(const std::string &Title) = 0;
  virtual void BringToFront() = 0;
  // The language of the run is known (at once again when the dialog picks
  // another): what the platform's own dialogs should speak.
  virtual void LanguageChosen(int Language) {}
  // A message box (UTF-8 texts); returns the button.
  virtual int ShowMessage(const std::string &Text, const std::string &Caption, int Flags) = 0;
  // The language dialog: Exists tells which scripts are there (in the
  // order of SetupLanguages); Selected is the language checked when the
  // dialog closed. True for OK.
  virtual bool ChooseLanguage(const bool (&Exists)[9], int &Selected) = 0;
  // The directory dialog: Target in, the edited text out. True for OK.
  virtual bool AskDirectory(int Language, std::string &Target) = 0;
  virtual void ShowProgress(int Language) = 0;
  virtual void ShowProgressFile(const std::string &Name) = 0;
  virtual void HideProgress() = 0;
  virtual void ShowFinal(int Language) = 0;
  // Starts a program with its arguments (never through a shell).
  virtual bool Run(const std::vector<std::string> &Argv) = 0;
};

class TSetupRun {
public:
  // SetupFolder: the folder of the running installer; InstallerFile: its
  // own program file (copied into a target left half installed).
  TSetupRun(ISetupUi &Ui, const std::string &SetupFolder, const std::string &InstallerFile);
  // The whole run; the exit code (0 completed, 1 cancelled or failed).
  int Run(const TSetupOptions &Options);

  int Language() const { return FLanguage; }
  const std::string &ScriptPath() const { return FScriptPath; }
  const std::string &Target() const { return FTarget; }
  // Shows message Family with Argument, captioned for the run.
  int Message(int Family, const std::string &Argument);
  // Seconds waited after "Launch" and "Help" (tests set 0).
  int LaunchPause = 1;

private:
  bool ChooseScript(const TSetupOptions &Options);
  bool ChooseTarget(bool Silent);
  bool RunsFromInstalledFolder() const;
  void KeepUninstallable();
  int Cancel(bool Partly);
  ISetupUi &FUi;
  std::string FSetupFolder, FInstallerFile, FScriptPath, FTarget;
  int FLanguage = 0;
  bool FUninstall = false;
  bool FScriptFixed = false;
};
