// Shortcuts: each program entry of a group becomes a desktop entry in the
// group's sub-folder of the programs folder, with its icon where icon
// themes look. The old shell's program groups (a Program Manager spoken to
// by conversation) have no counterpart on this desktop; their algorithm
// stays behind IProgramManager, which only tests implement.
#pragma once

#include "SysUtils.h"

#include <string>
#include <vector>

class TSetupScript;

// A program entry taken apart: the command as argv (every "%s" replaced by
// the target folder and the script's '\' turned into '/'), the title and
// the icon file (a path, "" when the entry has none).
struct TProgramEntry {
  std::vector<std::string> Argv;
  AnsiString Title;
  std::string IconFile;
};
// False for an entry without a command. The entry is split before the
// target is put in, so a target with commas or blanks stays one field.
bool ParseProgramEntry(const AnsiString &Entry, const std::string &Target, TProgramEntry &Program);

// argv of a command text, split before "%s" is replaced: the program is
// everything up to the first blank or between quotes, the arguments follow
// the C runtime's rules; every part then gets the target folder for "%s"
// and '/' for the script's '\'.
std::vector<std::string> CommandArgv(const AnsiString &Command, const std::string &Target);

// An Exec value of the desktop-entry format: each argument quoted where it
// holds a reserved character, '%' doubled, the string escapes applied.
std::string DesktopExec(const std::vector<std::string> &Argv);
// The whole desktop entry for a program.
std::string DesktopEntryText(const AnsiString &Title, const std::vector<std::string> &Argv, const std::string &IconName);

// The file name of a program's desktop entry in its group folder ("" for a
// title that is not a safe file name).
std::string DesktopEntryName(const AnsiString &Title);
// Where an icon file goes below the icons folder ("hicolor/<size>/apps/...")
// and the name the entry gives for it.
bool IconPlace(const std::string &IconFile, std::string &RelPath, std::string &IconName);

// What went wrong with the shortcuts of a script.
enum class TShortcutResult { Done, NoProgramsFolder };
TShortcutResult ProcessShortcuts(const TSetupScript &Script, const std::string &Target, bool Uninstalling);

// The old shell's program-group service.
class IProgramManager {
public:
  virtual ~IProgramManager() = default;
  // False when no server answers.
  virtual bool Connect() = 0;
  // Sends one command text; True on a positive acknowledgement.
  virtual bool Execute(const AnsiString &Command) = 0;
  virtual void Terminate() = 0;
};
// The program groups through the old shell: deletes each group when
// uninstalling; else creates it and adds each entry, trying the group's
// name followed by 2, 3 and 4 when the service refuses a name.
void ProcessProgramManagerGroups(const TSetupScript &Script, const std::string &Target, bool Uninstalling,
                                 IProgramManager &Manager);
