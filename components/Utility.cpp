#include "Utility.h"

#include "Clock.h"

AnsiString RegistrySubKey;
bool IsNT6OrLater = false;
int32_t GlassCaptionHeight = 0;
int32_t GlassBorderWidth = 0;
double DraggedValue = 0;
AnsiString DraggedText;

const char *const MakerKey = "\\Software\\QV Morvenic";
const char *const FormerMakerKey = "\\Software\\Vornsby";

void (*StartProcessCursorHook)(bool Busy) = nullptr;

namespace {

// State of ElapsedSeconds.
bool gPerformanceCounter = false;
int64_t gCounterFrequency = 0;
int32_t gLastMs = 0;
double gClockOffset = 0;
bool gFirstReading = true;

std::vector<std::pair<AnsiString, AnsiString>> &VersionTable() {
  static std::vector<std::pair<AnsiString, AnsiString>> table = {
      {"FileVersion", RIZU_VERSION},
      {"ProductVersion", RIZU_VERSION},
      // The firmware the program carries for each apparatus, as the
      // apparatus reports its version.
      {"Firmware 61937", "2.0"},
      {"Firmware 61937USB", "3.03"},
      {"Firmware 619370", "1.03"},
  };
  return table;
}

// The window finder's state, kept for the enumeration.
constexpr intptr_t FindWindowTag = 0x52497A75;
AnsiString gFindPrefix;
HWND gFindResult = 0;

bool FindWindowProc(HWND hwnd, const AnsiString &ClassName, const AnsiString &Title, intptr_t Param) {
  if (hwnd == 0 || Param != FindWindowTag) return false;
  if (ClassName == "TApplication" && Title.compare(0, gFindPrefix.size(), gFindPrefix) == 0) {
    gFindResult = hwnd;
    return false;
  }
  return true;
}

// Milliseconds of the clock in use, as a wrapping 32-bit count.
int32_t ClockMilliseconds() {
  int64_t count = 0;
  if (gPerformanceCounter && gCounterFrequency > 0 && QueryPerformanceCounter(count)) {
    // Round(count * 1000 / frequency) without overflowing 64 bits.
    int64_t whole = count / gCounterFrequency;
    int64_t rest = count % gCounterFrequency;
    int64_t ms = whole * 1000 + Round(static_cast<double>(rest) * 1000.0 / static_cast<double>(gCounterFrequency));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
  }
  return static_cast<int32_t>(timeGetTime());
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

bool IsRelative(const AnsiString &Key) { return Key.empty() || Key[0] != '\\'; }

bool TNTRegistry::OpenKey(const AnsiString &Key, bool CanCreate) {
  // A leading "\" makes the key absolute; FullKeyPath places a relative one
  // below the current key (or the root) and OpenFullPath makes it current.
  return OpenFullPath(FullKeyPath(Key), CanCreate && !Key.empty(),
                      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE);
}

bool TNTRegistry::OpenKeyReadOnly(const AnsiString &Key) {
  return OpenFullPath(FullKeyPath(Key), false, KEY_READ);
}

void WriteRegInteger(const AnsiString &Name, int32_t Value) {
  try {
    TNTRegistry reg;
    if (reg.OpenKey(MakerKey + RegistrySubKey, true)) reg.WriteInteger(Name, Value);
  } catch (...) {
  }
}

void WriteRegString(const AnsiString &Name, const AnsiString &Value) {
  try {
    TNTRegistry reg;
    if (reg.OpenKey(MakerKey + RegistrySubKey, true)) reg.WriteString(Name, Value);
  } catch (...) {
  }
}

void WriteRegValues(const std::vector<TRegistryValue> &Values) {
  try {
    TNTRegistry reg;
    if (reg.OpenKey(MakerKey + RegistrySubKey, true)) reg.WriteValues(Values);
  } catch (...) {
  }
}

static int32_t ReadIntegerUnder(const AnsiString &Key, const AnsiString &Name) {
  TNTRegistry reg;
  if (!reg.OpenKeyReadOnly(Key + RegistrySubKey)) throw Exception("Registry key not found");
  return reg.ReadInteger(Name);
}

int32_t ReadRegInteger(const AnsiString &Name) {
  try {
    return ReadIntegerUnder(MakerKey, Name);
  } catch (...) {
  }
  return ReadIntegerUnder(FormerMakerKey, Name);
}

static void ReadStringUnder(const AnsiString &Key, const AnsiString &Name, AnsiString &S) {
  S.clear();
  TNTRegistry reg;
  if (reg.OpenKeyReadOnly(Key + RegistrySubKey)) S = reg.ReadString(Name);
  if (S.empty()) throw Exception("Registry key not found");
}

void ReadRegString(const AnsiString &Name, AnsiString &S) {
  try {
    ReadStringUnder(MakerKey, Name, S);
    return;
  } catch (...) {
  }
  ReadStringUnder(FormerMakerKey, Name, S);
}

// ---------------------------------------------------------------------------
// Version information
// ---------------------------------------------------------------------------

void SetVersionInfo(std::vector<std::pair<AnsiString, AnsiString>> Table) { VersionTable() = std::move(Table); }

void GetVersionInfoString(const AnsiString &Name, AnsiString &S) {
  S.clear();
  for (const auto &[name, value] : VersionTable())
    if (SameText(name, Name)) {
      S = value;
      return;
    }
}

// ---------------------------------------------------------------------------
// Window finder, processes
// ---------------------------------------------------------------------------

HWND FindAppWindow(const AnsiString &TitlePrefix) {
  gFindPrefix = TitlePrefix;
  gFindResult = 0;
  EnumAppWindows(&FindWindowProc, FindWindowTag);
  return gFindResult;
}

bool StartProcess(const AnsiString &CommandLine, TProcessInformation *ProcessInfo, uint32_t ReadyTimeoutMs) {
  struct TCursor {
    TCursor() {
      if (StartProcessCursorHook) StartProcessCursorHook(true);
    }
    ~TCursor() {
      if (StartProcessCursorHook) StartProcessCursorHook(false);
    }
  } cursor;
  TProcessInformation local;
  TProcessInformation &info = ProcessInfo ? *ProcessInfo : local;
  info = {};
  bool ok = StartProcessAndWait(CommandLine, info, ReadyTimeoutMs);
  if (ok && !ProcessInfo) ReleaseProcess(local);
  return ok;
}

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------

double ElapsedSeconds() {
  int32_t m = ClockMilliseconds();
  if (gFirstReading) {
    // The first reading starts the clock; there is nothing to step back from.
    gFirstReading = false;
    gLastMs = m;
  }
  if (m < gLastMs) {
    int64_t back = static_cast<int64_t>(gLastMs) - m;
    if (gPerformanceCounter && back < 100000) {
      // The counter ran backwards: it is faulty here. Switch it off for good
      // (under the maker's key itself) and go on from the last value.
      AnsiString subKey = RegistrySubKey;
      RegistrySubKey.clear();
      WriteRegString("PerformanceCounter", "0");
      RegistrySubKey = subKey;
      gPerformanceCounter = false;
      m = static_cast<int32_t>(timeGetTime());
      gClockOffset = gLastMs * 0.001 + gClockOffset - m * 0.001;
    } else {
      gClockOffset += 4294967.296;  // the 32-bit count wrapped
    }
  }
  gLastMs = m;
  return m * 0.001 + gClockOffset;
}

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------

void InitializeUtility() {
  RegistrySubKey.clear();
  int64_t frequency = 0;
  gPerformanceCounter = QueryPerformanceFrequency(frequency) && frequency > 0;
  gCounterFrequency = gPerformanceCounter ? frequency : 0;
  try {
    AnsiString s;
    ReadRegString("PerformanceCounter", s);
    if (s == "0") gPerformanceCounter = false;
  } catch (...) {
    // missing: the counter stays as the clock reports it
  }
  gLastMs = 0;
  gClockOffset = 0;
  gFirstReading = true;
  gClockOffset = -ElapsedSeconds();
  DraggedValue = 0;
  DraggedText.clear();
  IsNT6OrLater = false;
  GlassCaptionHeight = 0;
  GlassBorderWidth = 0;
}

void FinalizeUtility() {
  gFindPrefix.clear();
  gFindResult = 0;
}
