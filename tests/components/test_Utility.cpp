// The display-free support routines: registry settings with the former
// maker's key as fallback, the window finder, starting programs, the clock.
#include "Utility.h"

#include "Clock.h"
#include "LocalIpc.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

class UtilityTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("RIZU_REGISTRY_DIR", FRegistry.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
    ResetClockSources();
    InitializeUtility();
    RegistrySubKey = "\\RIzu";
  }
  void TearDown() override {
    FinalizeUtility();
    ResetClockSources();
    RegistrySubKey.clear();
    unsetenv("RIZU_REGISTRY_DIR");
    unsetenv("XDG_RUNTIME_DIR");
  }
  static void Put(const AnsiString &key, const AnsiString &name, const AnsiString &value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
  }
  static void PutInt(const AnsiString &key, const AnsiString &name, int32_t value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger(name, value);
  }
  static AnsiString Get(const AnsiString &key, const AnsiString &name) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : AnsiString("<no key>");
  }
  TempDir FRegistry;
  TempDir FRuntime;
};

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

TEST_F(UtilityTest, FormerMakersValueIsReadUntilANewOneIsWritten) {
  Put("\\Software\\Vornsby\\RIzu", "COM", "1");
  AnsiString s;
  ReadRegString("COM", s);
  EXPECT_EQ(s, "1");
  WriteRegString("COM", "2");
  EXPECT_EQ(Get("\\Software\\QV Morvenic\\RIzu", "COM"), "2");
  EXPECT_EQ(Get("\\Software\\Vornsby\\RIzu", "COM"), "1");  // never written there
  ReadRegString("COM", s);
  EXPECT_EQ(s, "2");

  PutInt("\\Software\\Vornsby\\RIzu", "Display", 7);
  EXPECT_EQ(ReadRegInteger("Display"), 7);
  WriteRegInteger("Display", 9);
  EXPECT_EQ(ReadRegInteger("Display"), 9);
}

TEST_F(UtilityTest, EmptyTextUnderTheMakerKeyCountsAsMissing) {
  Put("\\Software\\QV Morvenic\\RIzu", "Directory", "");
  Put("\\Software\\Vornsby\\RIzu", "Directory", "/home/x");
  AnsiString s;
  ReadRegString("Directory", s);
  EXPECT_EQ(s, "/home/x");
  // A value of the wrong type is a failure too, so the fallback is tried.
  PutInt("\\Software\\QV Morvenic\\RIzu", "Language", 20037);
  Put("\\Software\\Vornsby\\RIzu", "Language", "21062");
  ReadRegString("Language", s);
  EXPECT_EQ(s, "21062");
  Put("\\Software\\QV Morvenic\\RIzu", "Count", "x");
  PutInt("\\Software\\Vornsby\\RIzu", "Count", 4);
  EXPECT_EQ(ReadRegInteger("Count"), 4);
}

TEST_F(UtilityTest, AValueInNeitherKeyRaisesAndTheCallerKeepsItsDefault) {
  AnsiString language = "1";
  try {
    ReadRegString("Language", language);
    FAIL() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Registry key not found");
  }
  // Empty in both keys is missing as well.
  Put("\\Software\\QV Morvenic\\RIzu", "Language", "");
  Put("\\Software\\Vornsby\\RIzu", "Language", "");
  AnsiString s = "kept";
  EXPECT_THROW(ReadRegString("Language", s), Exception);
  EXPECT_THROW(ReadRegInteger("Display"), Exception);
  // The sub-key matters: a value of another program is not seen.
  Put("\\Software\\QV Morvenic", "Display", "1");
  EXPECT_THROW(ReadRegString("Display", s), Exception);
  RegistrySubKey.clear();
  ReadRegString("Display", s);
  EXPECT_EQ(s, "1");
}

TEST_F(UtilityTest, WritesSwallowFailures) {
  // A file in place of the registry folder makes every write fail.
  unsetenv("RIZU_REGISTRY_DIR");
  setenv("RIZU_REGISTRY_DIR", (FRegistry.Path() + "/file").c_str(), 1);
  { std::ofstream(FRegistry.Path() + "/file") << "x"; }
  EXPECT_NO_THROW(WriteRegString("A", "1"));
  EXPECT_NO_THROW(WriteRegInteger("B", 1));
  AnsiString s;
  EXPECT_THROW(ReadRegString("A", s), Exception);
}

TEST_F(UtilityTest, NTRegistryOpensWithLimitedAccessAndKeepsRelativePaths) {
  struct {
    const char *Key;
    bool Relative;
  } cases[] = {{"", true}, {"Software", true}, {"\\Software", false}, {"Soft\\ware", true}, {"\\", false}};
  for (const auto &c : cases) EXPECT_EQ(IsRelative(c.Key), c.Relative) << c.Key;

  TNTRegistry reg;
  reg.SetAccess(KEY_READ);  // ignored: it asks for what it needs itself
  ASSERT_TRUE(reg.OpenKey("\\Software", true));
  ASSERT_TRUE(reg.OpenKey("QV Morvenic", true));
  ASSERT_TRUE(reg.OpenKey("RIzu", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\QV Morvenic\\RIzu");
  EXPECT_NO_THROW(reg.WriteString("V", "x"));
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\QV Morvenic\\RIzu");  // unchanged on failure
  ASSERT_TRUE(reg.OpenKey("", false));  // the current key itself
  EXPECT_EQ(reg.CurrentPath(), "Software\\QV Morvenic\\RIzu");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\QV Morvenic\\RIzu"));
  EXPECT_EQ(reg.ReadString("V"), "x");
  EXPECT_THROW(reg.WriteString("V", "y"), ERegistryException);
}

TEST_F(UtilityTest, VersionInformationOfTheRunningProgram) {
  AnsiString s = "stale";
  GetVersionInfoString("FileVersion", s);
  EXPECT_EQ(s, RIZU_VERSION);
  // The versions of the carried firmware, by apparatus.
  const std::pair<const char *, const char *> firmware[] = {
      {"Firmware 61937", "2.0"}, {"Firmware 61937USB", "3.03"}, {"Firmware 619370", "1.03"}};
  for (const auto &[key, version] : firmware) {
    s = "stale";
    GetVersionInfoString(key, s);
    EXPECT_EQ(s, version) << key;
  }
  SetVersionInfo({{"FileVersion", "2.1.0"}, {"ProductName", "RIzu"}});
  GetVersionInfoString("productname", s);
  EXPECT_EQ(s, "RIzu");
  GetVersionInfoString("LegalCopyright", s);
  EXPECT_EQ(s, "");
  SetVersionInfo({{"FileVersion", RIZU_VERSION}, {"ProductVersion", RIZU_VERSION}});
}

// ---------------------------------------------------------------------------
// Window finder
// ---------------------------------------------------------------------------

TEST_F(UtilityTest, FindAppWindowMatchesApplicationTitlesByCaseSensitivePrefix) {
  EXPECT_EQ(FindAppWindow("RIzu"), 0u);
  HWND form = RegisterAppWindow("TMainForm", "RIzu");  // not an application window
  HWND lower = RegisterAppWindow("TApplication", "rizu");
  HWND own = RegisterAppWindow("TApplication", "");
  EXPECT_EQ(FindAppWindow("RIzu"), 0u);
  HWND longer = RegisterAppWindow("TApplication", A("RIzu – Röntgengerät"));
  EXPECT_EQ(FindAppWindow("RIzu"), longer);
  HWND exact = RegisterAppWindow("TApplication", "RIzu");
  HWND found = FindAppWindow("RIzu");
  EXPECT_TRUE(found == exact || found == longer);
  UnregisterAppWindow(longer);
  EXPECT_EQ(FindAppWindow("RIzu"), exact);
  EXPECT_EQ(FindAppWindow("RIzu!"), 0u);

  std::string path = "/opt/" + std::string(190, 'p') + "/x.chm";
  path.resize(200);
  HWND launcher = RegisterAppWindow("TApplication", path);
  EXPECT_EQ(FindAppWindow(path), launcher);
  EXPECT_EQ(FindAppWindow(path.substr(0, 199) + "q"), 0u);
  for (HWND h : {form, lower, own, exact, launcher}) UnregisterAppWindow(h);
}

TEST_F(UtilityTest, FindAppWindowIgnoresWindowsOfEndedProcesses) {
  TProcessInformation pi;
  ASSERT_TRUE(SpawnProcess(std::string("\"") + RIZU_TEST_CHILD + "\" window TApplication RIzu", pi));
  int code = -1;
  ASSERT_TRUE(WaitForProcessExit(pi, 10000, &code));
  ASSERT_EQ(code, 0);
  EXPECT_EQ(FindAppWindow("RIzu"), 0u);
}

// ---------------------------------------------------------------------------
// Starting programs
// ---------------------------------------------------------------------------

std::vector<bool> gCursorCalls;
void RecordCursor(bool busy) { gCursorCalls.push_back(busy); }

TEST_F(UtilityTest, StartProcessWaitsForTheStartUpWithTheBusyCursor) {
  gCursorCalls.clear();
  StartProcessCursorHook = &RecordCursor;
  TProcessInformation pi;
  pi.Pid = 12345;  // zeroed by the call
  ASSERT_TRUE(StartProcess(std::string("\"") + RIZU_TEST_CHILD + "\" serve 300", &pi));
  ASSERT_GT(pi.Pid, 0);
  LocalIpc::TFrameClient c;
  std::string reply;
  EXPECT_TRUE(c.Connect(ProcessServicePath(pi.Pid), 0) && c.Request("PING", reply, 2000) && reply == "ACK");
  EXPECT_EQ(gCursorCalls, (std::vector<bool>{true, false}));
  kill(pi.Pid, SIGKILL);
  WaitForProcessExit(pi, 5000);

  gCursorCalls.clear();
  pi.Pid = 12345;
  EXPECT_FALSE(StartProcess("\"" + FRuntime.File("missing") + "\"", &pi));
  EXPECT_EQ(pi.Pid, 0);
  EXPECT_EQ(gCursorCalls, (std::vector<bool>{true, false}));  // reset on failure too
  StartProcessCursorHook = nullptr;

  // Without a record the program is started all the same.
  EXPECT_TRUE(StartProcess(std::string("\"") + RIZU_TEST_CHILD + "\" exit 0", nullptr, 5000));
}

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------

class ClockTest : public UtilityTest {
protected:
  void SetUp() override {
    UtilityTest::SetUp();
    SetMillisecondSource([this] { return FMs; });
    SetPerformanceSource([this] { return FCount; }, 1000000);  // microseconds
  }
  // Starts the unit with the sources as they are now.
  void Start() {
    InitializeUtility();
    RegistrySubKey = "\\RIzu";
  }
  uint32_t FMs = 0;
  int64_t FCount = 0;
};

TEST_F(ClockTest, StartsAtZeroAndFollowsTheCounter) {
  FCount = 987654321000;  // some 11 days after boot
  FMs = 5;
  Start();
  EXPECT_DOUBLE_EQ(ElapsedSeconds(), 0.0);
  FCount += 1500000;
  FMs += 99999;  // not used while the counter is
  EXPECT_NEAR(ElapsedSeconds(), 1.5, 1e-9);
  FCount += 400;  // 0.4 ms rounds to the millisecond
  EXPECT_NEAR(ElapsedSeconds(), 1.5, 1e-9);
  FCount += 200;
  EXPECT_NEAR(ElapsedSeconds(), 1.501, 1e-9);
}

TEST_F(ClockTest, WrapOfTheMillisecondCountAddsItsPeriod) {
  SetPerformanceSource([] { return int64_t(-1); }, 0);  // no counter: the ms timer
  struct {
    uint32_t From, To;
    double Step;
  } cases[] = {
      {0x7FFFFFF0u, 0x80000010u, 0.032},  // the signed count wraps
      {0xFFFFFFF0u, 0x00000010u, 0.032},  // the unsigned count wraps
      {1000u, 900u, 4294967.296 - 0.1},   // any step back is taken as a wrap
  };
  for (const auto &c : cases) {
    FMs = c.From;
    Start();
    EXPECT_DOUBLE_EQ(ElapsedSeconds(), 0.0);
    FMs = c.To;
    EXPECT_NEAR(ElapsedSeconds(), c.Step, 1e-6) << c.From;
  }
}

TEST_F(ClockTest, CounterRunningBackwardsSwitchesToTheMillisecondTimer) {
  FCount = 10000000;  // 10 s
  Start();
  FCount = 12000000;
  EXPECT_NEAR(ElapsedSeconds(), 2.0, 1e-9);
  FCount = 11000000;  // one second back: faulty
  FMs = 70000;
  EXPECT_NEAR(ElapsedSeconds(), 2.0, 1e-9);  // continues from the last value
  FMs = 70500;
  FCount = 99000000;  // no longer read
  EXPECT_NEAR(ElapsedSeconds(), 2.5, 1e-9);
  // Switched off for good, under the maker key itself.
  EXPECT_EQ(RegistrySubKey, "\\RIzu");
  EXPECT_EQ(Get("\\Software\\QV Morvenic", "PerformanceCounter"), "0");
  EXPECT_EQ(Get("\\Software\\QV Morvenic\\RIzu", "PerformanceCounter"), "<no key>");

  // The next start uses the ms timer from the start.
  FMs = 1000;
  FCount = 0;
  Start();
  FCount = 50000000;
  FMs = 1250;
  EXPECT_NEAR(ElapsedSeconds(), 0.25, 1e-9);
}

TEST_F(ClockTest, LargeStepBackOfTheCounterIsAWrap) {
  FCount = 200000000;  // 200 s
  Start();
  FCount = 50000000;  // 150 s back: not a fault
  EXPECT_NEAR(ElapsedSeconds(), 4294967.296 - 150, 1e-6);
  EXPECT_EQ(Get("\\Software\\QV Morvenic", "PerformanceCounter"), "<no key>");
}

TEST_F(ClockTest, StoredSwitchOffIsHonouredAtStartUp) {
  Put("\\Software\\Vornsby", "PerformanceCounter", "0");  // the former maker's key counts too
  FMs = 100;
  FCount = 5000000;
  Start();
  FMs = 300;
  FCount = 9000000;
  EXPECT_NEAR(ElapsedSeconds(), 0.2, 1e-9);
  // Any other value leaves the counter on.
  Put("\\Software\\QV Morvenic", "PerformanceCounter", "1");
  Start();
  FCount += 1000000;
  EXPECT_NEAR(ElapsedSeconds(), 1.0, 1e-9);
}

}  // namespace
