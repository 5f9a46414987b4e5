// The program's support routines (display-free part): registry
// settings under the maker's key with a fallback to the former maker's key,
// a registry class that asks only for the access it needs, the version
// texts of the running program, the single-instance window finder, starting
// another program and waiting until it is ready, and a monotonic clock in
// seconds. The cursors, owned windows, window capture and form rescaling
// live in the widget layer (UtilityGui).
#pragma once

#include "AppWindows.h"
#include "Process.h"
#include "Registry.h"
#include "SysUtils.h"

#include <cstdint>
#include <utility>
#include <vector>

// Appended to the maker's key ("\RIzu" in the main program, empty in the
// help launcher).
extern AnsiString RegistrySubKey;
// Always false here: no glass frames are drawn on this desktop.
extern bool IsNT6OrLater;
// Glass caption height and side frame width of the main window; 0 here.
extern int32_t GlassCaptionHeight;
extern int32_t GlassBorderWidth;
// The value being dragged between controls and its text as shown (empty:
// nothing a drop target may take).
extern double DraggedValue;
extern AnsiString DraggedText;

extern const char *const MakerKey;        // "\Software\QV Morvenic"
extern const char *const FormerMakerKey;  // "\Software\Vornsby"

// A registry class that opens keys with read, create-sub-key and
// set-value access only, so that it works for users without full rights.
class TNTRegistry : public TRegistry {
public:
  TNTRegistry() = default;
  bool OpenKey(const AnsiString &Key, bool CanCreate) override;
  bool OpenKeyReadOnly(const AnsiString &Key) override;
};

// True when Key is empty or does not begin with "\".
bool IsRelative(const AnsiString &Key);

// Write under MakerKey + RegistrySubKey; failures are swallowed.
void WriteRegInteger(const AnsiString &Name, int32_t Value);
void WriteRegString(const AnsiString &Name, const AnsiString &Value);
// The values together, in one change of the store.
void WriteRegValues(const std::vector<TRegistryValue> &Values);
// Read under MakerKey + RegistrySubKey, else FormerMakerKey +
// RegistrySubKey; raise when found in neither. An empty text counts as
// missing ("Registry key not found").
int32_t ReadRegInteger(const AnsiString &Name);
void ReadRegString(const AnsiString &Name, AnsiString &S);

// The running program's version information, registered at start by each
// program; names compare without regard to case. Until a program registers
// its own, FileVersion and ProductVersion give the build's version.
void SetVersionInfo(std::vector<std::pair<AnsiString, AnsiString>> Table);
void GetVersionInfoString(const AnsiString &Name, AnsiString &S);

// A top-level window of class "TApplication" whose title begins with
// TitlePrefix (case-sensitive), else 0. Not re-entrant.
HWND FindAppWindow(const AnsiString &TitlePrefix);

// Set by the widget layer: shows the hourglass (True) and the default
// cursor again (False) around StartProcess. Default none.
extern void (*StartProcessCursorHook)(bool Busy);

// Starts the program of CommandLine; True when it was started, and it has
// then finished its start-up (or ended, or the bound passed). Without a
// record the program's end is collected in the background.
bool StartProcess(const AnsiString &CommandLine, TProcessInformation *ProcessInfo,
                  uint32_t ReadyTimeoutMs = DefaultProcessReadyTimeoutMs);

// Seconds of a monotonic clock, 0 at the unit's start-up.
double ElapsedSeconds();

// The unit's start-up and shut-down (display-free part).
void InitializeUtility();
void FinalizeUtility();
