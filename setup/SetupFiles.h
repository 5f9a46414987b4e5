// The file pass: copying the script's files from the setup folder into the
// target (SZDD files expanded, each copy landing whole by a rename, so a
// failed one leaves the old file), the version check of program files, the
// SVN files, the help viewers' allow lists for help books on network
// folders; and deleting the same files again when uninstalling. Nothing is
// written or deleted outside the target folder.
#pragma once

#include "SysUtils.h"

#include <functional>
#include <string>
#include <vector>

class TSetupScript;

// Message families of the installer (the text is family + language).
enum TSetupMessage {
  msgErrorCaption = 100,
  msgCannotCreateDir = 120,
  msgCannotRead = 140,
  msgCannotWrite = 160,
  msgCancelled = 180,
  msgNotFound = 200,
  msgUninstallCaption = 220,
  msgConfirmUninstall = 240,
  msgCannotDelete = 260,
  msgOlderVersion = 280,
  msgRegistryError = 300,
  msgPartlyInstalled = 320,
};

// Buttons a message answers with (the message boxes' own numbers).
constexpr int SetupIdOk = 1, SetupIdCancel = 2, SetupIdYes = 6, SetupIdNo = 7;

// What the pass shows and asks.
class IFilePassUi {
public:
  virtual ~IFilePassUi() = default;
  // The name of the file being copied.
  virtual void ShowFile(const std::string &Name) = 0;
  // Shows message Family with Argument in place of its "%s"; the button.
  virtual int Message(int Family, const std::string &Argument) = 0;
};

// True for a target name that names an SVN file.
bool IsSvnFile(const AnsiString &Name);

// The first entry of the script that would reach outside its folder
// ("File 3=..\x", a group or title with a separator, ...) as "key=value";
// "" when every entry stays inside.
AnsiString UnsafeScriptEntry(const TSetupScript &Script);

class TFilePass {
public:
  TFilePass(const TSetupScript &Script, const std::string &SetupFolder, const std::string &Target);
  // Copies the files; False when a copy failed or a downgrade was refused
  // (the message has been shown).
  bool Install(IFilePassUi &Ui);
  void Uninstall(IFilePassUi &Ui);

  bool SvnFiles = false;
  // On until the user agrees once to replace a newer program file.
  bool VersionCheck = true;
  std::function<bool(const std::string &)> IsNetwork;
  // Target files written so far, in order.
  const std::vector<std::string> &Written() const { return FWritten; }

private:
  bool CopyOne(IFilePassUi &Ui, const std::string &Src, const std::string &Dst);
  void AllowListEntries(const std::string &Dst, bool Add);
  const TSetupScript &FScript;
  std::string FSetupFolder, FTarget;
  std::vector<std::string> FWritten;
};
