// The file-backed registry: key semantics, value types, access, damaged
// files, concurrent writers and byte round-trips.
#include "Registry.h"

#include "AtomicFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("RIZU_REGISTRY_DIR", FDir.Path().c_str(), 1); }
  void TearDown() override { unsetenv("RIZU_REGISTRY_DIR"); }
  void WriteHive(const std::string &text) {
    std::ofstream f(RegistryHiveFile(HKEY_CURRENT_USER), std::ios::binary);
    f << text;
  }
  TempDir FDir;
};

TEST_F(RegistryTest, KeysAreCreatedOpenedRelativeAndAbsolute) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("\\Software\\Maker", false));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Maker");
  // Relative to the open key.
  ASSERT_TRUE(reg.OpenKey("Program", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Maker\\Program");
  // Absolute again, case-insensitive.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\maker", false));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\maker");
  EXPECT_TRUE(reg.KeyExists("Program"));
  reg.CloseKey();
  // Relative without an open key: below the root.
  EXPECT_TRUE(reg.KeyExists("software\\MAKER\\program"));
  EXPECT_FALSE(reg.KeyExists("Software\\Other"));
  EXPECT_FALSE(reg.OpenKey("Software\\\\Maker", true));  // an empty key name

  TStringList names;
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  reg.GetKeyNames(names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Maker");
}

TEST_F(RegistryTest, ValuesHaveTypesAndMissingOnesBehaveAsDocumented) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker", true));
  reg.WriteString("Text", "abc");
  reg.WriteInteger("Number", -123456);
  reg.WriteInteger("Max", INT32_MAX);
  EXPECT_EQ(reg.ReadString("text"), "abc");
  EXPECT_EQ(reg.ReadInteger("NUMBER"), -123456);
  EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
  EXPECT_EQ(reg.GetDataType("Text"), rdString);
  EXPECT_EQ(reg.GetDataType("Number"), rdInteger);
  EXPECT_EQ(reg.GetDataType("None"), rdUnknown);
  EXPECT_EQ(reg.ReadString("None"), "");
  EXPECT_THROW(reg.ReadInteger("None"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(reg.ReadString("Number"), ERegistryException);

  // Overwriting changes the type; names keep their first spelling.
  reg.WriteString("NUMBER", "now text");
  EXPECT_EQ(reg.GetDataType("Number"), rdString);
  TStringList names;
  reg.GetValueNames(names);
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(names[0], "Text");
  EXPECT_EQ(names[1], "Number");

  EXPECT_TRUE(reg.DeleteValue("text"));
  EXPECT_FALSE(reg.ValueExists("Text"));
  EXPECT_FALSE(reg.DeleteValue("Text"));

  // A fresh object on the same store sees the values.
  TRegistry other;
  ASSERT_TRUE(other.OpenKeyReadOnly("\\Software\\Maker"));
  EXPECT_EQ(other.ReadString("Number"), "now text");
}

TEST_F(RegistryTest, WritingNeedsSetValueAccess) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker", true));
  reg.WriteString("A", "1");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Maker"));
  EXPECT_THROW(reg.WriteString("A", "2"), ERegistryException);
  EXPECT_THROW(reg.WriteInteger("B", 2), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue("A"));
  EXPECT_EQ(reg.ReadString("A"), "1");
  reg.CloseKey();
  EXPECT_THROW(reg.WriteString("A", "3"), ERegistryException);  // no key open

  TRegistry readOnly(KEY_READ);
  ASSERT_TRUE(readOnly.OpenKey("\\Software\\Maker", false));
  EXPECT_THROW(readOnly.WriteString("A", "4"), ERegistryException);
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeSubtreeAndOpenKeysCannotWriteAfterwards) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
  reg.WriteString("V", "x");
  ASSERT_TRUE(reg.OpenKey("\\AB", true));  // shares a prefix, must survive
  TRegistry other;
  ASSERT_TRUE(other.OpenKey("\\A\\B\\C", false));
  EXPECT_TRUE(reg.DeleteKey("\\A\\B"));
  EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
  EXPECT_TRUE(reg.KeyExists("\\A"));
  EXPECT_TRUE(reg.KeyExists("\\AB"));
  EXPECT_THROW(other.WriteString("V", "y"), ERegistryException);
  EXPECT_FALSE(reg.DeleteKey("\\A\\B"));
}

TEST_F(RegistryTest, ADeepKeyIsStoredOnceAndItsParentsStillExist) {
  AnsiString path;
  for (int i = 0; i < 2000; ++i) path += (i ? "\\k" : "k") + IntToStr(i % 10);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + path, true));
  reg.WriteInteger("Depth", 2000);
  // The hive holds the path once, not every prefix of it.
  std::string text;
  ASSERT_TRUE(ReadWholeFile(RegistryHiveFile(HKEY_CURRENT_USER), text));
  EXPECT_LT(text.size(), path.size() + 200);
  // Every parent exists and lists the one below it, spelt as written.
  const AnsiString parent = path.substr(0, path.rfind('\\'));
  for (const AnsiString &key : {AnsiString("k0"), AnsiString("K0\\K1"), parent}) {
    SCOPED_TRACE(key.substr(0, 20));
    EXPECT_TRUE(reg.KeyExists("\\" + key));
    ASSERT_TRUE(reg.OpenKey("\\" + key, false));
    TStringList names;
    reg.GetKeyNames(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], path.substr(key.size() + 1, 2));
    EXPECT_FALSE(reg.ValueExists("Depth"));
  }
  // Deleting the deepest key leaves its parent standing.
  EXPECT_TRUE(reg.DeleteKey("\\" + path));
  EXPECT_FALSE(reg.KeyExists("\\" + path));
  EXPECT_TRUE(reg.KeyExists("\\" + parent));
  ASSERT_TRUE(reg.OpenKey("\\k0", false));
  EXPECT_TRUE(reg.HasSubKeys());
}

TEST_F(RegistryTest, ManyValuesOfOneKeyKeepTheirNamesOrderAndCase) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Many", true));
  std::string hive = "[Software\\Many]\r\n";
  for (int i = 0; i < 3000; ++i) hive += "D:Value" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  hive += "D:VALUE7=-1\r\n";  // a later duplicate is ignored
  WriteHive(hive);
  EXPECT_EQ(reg.ReadInteger("value7"), 7);
  EXPECT_EQ(reg.ReadInteger("VALUE2999"), 2999);
  // Deleting a value moves the others without losing one.
  EXPECT_TRUE(reg.DeleteValue("Value10"));
  EXPECT_FALSE(reg.ValueExists("Value10"));
  EXPECT_EQ(reg.ReadInteger("Value11"), 11);
  EXPECT_EQ(reg.ReadInteger("Value2999"), 2999);
  reg.WriteInteger("value11", -11);
  TStringList names;
  reg.GetValueNames(names);
  ASSERT_EQ(names.Count(), 2999);
  EXPECT_EQ(names[10], "Value11");
  EXPECT_EQ(reg.ReadInteger("Value11"), -11);
}

TEST_F(RegistryTest, EveryByteOfNamesAndTextsRoundTrips) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  all += std::string("\r\n\\[x]=%41", 10);
  AnsiString name = A("Größe\\=[1]\r\n");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(A("\\Software\\Müller [ß]"), true));
    reg.WriteString(name, all);
    reg.WriteString("", "default value");
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(A("\\software\\MÜLLER [ß]")));
  EXPECT_EQ(reg.ReadString(name), all);
  EXPECT_EQ(reg.ReadString(""), "default value");
  // The file itself holds lines of printable ASCII only.
  std::string text;
  ASSERT_TRUE(ReadWholeFile(RegistryHiveFile(HKEY_CURRENT_USER), text));
  for (unsigned char c : text) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST_F(RegistryTest, DamagedFilesReadAsFarAsTheyAreSound) {
  std::string text =
      "; comment\r\n"
      "S:Orphan=before any key\n"
      "[Software\\Maker]\r\n"
      "S:Good=yes\r\n"
      "D:Count=42\n"
      "D:Bad=12x\n"
      "D:Huge=99999999999\n"
      "S:Broken=abc%4\n"
      "S:Raw=\x01\xff\n"
      "garbage line without anything\n"
      "X:Unknown=1\n"
      "S:Good=second copy\n"
      "[Unclosed\n"
      "S:AlsoLost=1\n"
      "[Software\\\\Empty name]\n"
      "S:Lost=1\n";
  text += std::string("\0\0\xfe binary\n", 11);
  text += "[Software\\Maker\\Sub]\n"
          "S:Truncated=abc";  // no line end at all
  WriteHive(text);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Maker"));
  EXPECT_EQ(reg.ReadString("Good"), "yes");
  EXPECT_EQ(reg.ReadInteger("Count"), 42);
  for (const char *missing : {"Orphan", "Bad", "Huge", "Broken", "Raw", "Unknown", "Lost", "AlsoLost"})
    EXPECT_FALSE(reg.ValueExists(missing)) << missing;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Maker\\Sub"));
  EXPECT_EQ(reg.ReadString("Truncated"), "abc");

  // Writing keeps what was sound.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker", false));
  reg.WriteString("New", "value");
  TRegistry again;
  ASSERT_TRUE(again.OpenKeyReadOnly("\\Software\\Maker"));
  EXPECT_EQ(again.ReadString("Good"), "yes");
  EXPECT_EQ(again.ReadString("New"), "value");

  // Pure binary noise is an empty hive.
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) & 0xFF);
  WriteHive(noise);
  TRegistry fresh;
  EXPECT_FALSE(fresh.KeyExists("\\Software\\Maker"));
  EXPECT_TRUE(fresh.OpenKey("\\Software\\Maker", true));
}

TEST_F(RegistryTest, UnreadableFileCountsAsMissingValues) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
  }
  // A folder in place of the hive file cannot be read.
  std::string file = RegistryHiveFile(HKEY_CURRENT_USER);
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_TRUE(MakeDirs(file));
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\K"));
  EXPECT_FALSE(reg.OpenKey("\\K", true));
}

TEST_F(RegistryTest, HivesAreSeparate) {
  TRegistry user;
  ASSERT_TRUE(user.OpenKey("\\Software\\X", true));
  user.WriteString("V", "user");
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists("\\Software\\X"));
  ASSERT_TRUE(machine.OpenKey("\\Software\\X", true));
  machine.WriteString("V", "machine");
  EXPECT_EQ(user.ReadString("V"), "user");
  TRegistry unknown;
  unknown.SetRootKey(0x12345678);
  EXPECT_FALSE(unknown.OpenKey("\\Software\\X", true));
}

TEST_F(RegistryTest, ConcurrentWritersInThreadsAndProcessesLoseNothing) {
  constexpr int PerWriter = 25;
  auto writer = [](const std::string &prefix) {
    TRegistry reg;
    if (!reg.OpenKey("\\Shared", true)) return;
    for (int i = 0; i < PerWriter; ++i) reg.WriteInteger(prefix + std::to_string(i), i);
  };
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      writer("proc" + std::to_string(p) + "_");
      _exit(0);
    }
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(writer, "thread" + std::to_string(t) + "_");
  for (auto &t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Shared"));
  TStringList names;
  reg.GetValueNames(names);
  EXPECT_EQ(names.Count(), 5 * PerWriter);
  for (const char *prefix : {"proc0_", "proc1_", "thread0_", "thread1_", "thread2_"})
    for (int i = 0; i < PerWriter; ++i)
      EXPECT_EQ(reg.ReadInteger(prefix + std::to_string(i)), i) << prefix << i;
}

TEST_F(RegistryTest, RegIniFileMapsSectionsToSubKeys) {
  TRegIniFile ini("Software\\Maker\\Props");
  EXPECT_EQ(ini.ReadString("Form", "Caption", "dflt"), "dflt");
  ini.WriteString("Form", "Caption", A("Röntgen"));
  ini.WriteInteger("Form", "Width", 640);
  ini.WriteBool("Other", "On", true);
  EXPECT_EQ(ini.ReadString("form", "caption", ""), A("Röntgen"));
  EXPECT_EQ(ini.ReadInteger("Form", "Width", 0), 640);
  EXPECT_EQ(ini.ReadInteger("Form", "Caption", -1), -1);  // not a number
  EXPECT_TRUE(ini.ReadBool("Other", "On", false));
  EXPECT_TRUE(ini.ValueExists("Form", "Width"));
  TStringList l;
  ini.ReadSections(l);
  EXPECT_EQ(l.CommaText(), "Form,Other");
  ini.ReadSectionValues("Form", l);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l[1], "Width=640");
  // An integer value written by other means reads too.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\Props\\Form", false));
  reg.WriteInteger("Height", 480);
  EXPECT_EQ(ini.ReadInteger("Form", "Height", 0), 480);
  ini.DeleteKey("Form", "Width");
  EXPECT_FALSE(ini.ValueExists("Form", "Width"));
  ini.EraseSection("Form");
  EXPECT_FALSE(ini.SectionExists("Form"));
  EXPECT_TRUE(ini.SectionExists("Other"));
}

// Code that takes any ini file reaches the registry key through TRegIniFile:
// the same calls through the base class give the same answers as on an ini
// file, and the registry's entries land as values of the section's sub-key.
TEST_F(RegistryTest, RegIniFileAnswersThroughTheIniFileInterface) {
  auto exercise = [](TCustomIniFile &ini) {
    ini.WriteString("Form", "Caption", A("Röntgen"));
    ini.WriteInteger("Form", "Width", 640);
    ini.WriteBool("Other", "On", true);
    ini.WriteString("Gone", "X", "1");
    ini.EraseSection("Gone");
    ini.WriteString("Form", "Drop", "1");
    ini.DeleteKey("Form", "Drop");
    ini.UpdateFile();
    TStringList sections, values;
    ini.ReadSections(sections);
    ini.ReadSectionValues("form", values);
    return std::vector<AnsiString>{ini.ReadString("FORM", "caption", "-"),
                                   IntToStr(ini.ReadInteger("Form", "Width", 0)),
                                   ini.ReadBool("Other", "On", false) ? "on" : "off",
                                   ini.ReadString("Form", "Missing", "dflt"),
                                   ini.ValueExists("Form", "Drop") ? "drop" : "no drop",
                                   ini.SectionExists("Gone") ? "gone kept" : "gone erased",
                                   sections.CommaText(),
                                   values.CommaText()};
  };
  TMemIniFile file(FDir.File("same.ini"));
  TRegIniFile reg("Software\\Maker\\Same");
  const std::vector<AnsiString> fromFile = exercise(file);
  EXPECT_EQ(exercise(reg), fromFile);
  EXPECT_EQ(fromFile[0], A("Röntgen"));
  EXPECT_EQ(fromFile[6], "Form,Other");
  EXPECT_EQ(reg.FileName(), "Software\\Maker\\Same");

  TRegistry check;
  ASSERT_TRUE(check.OpenKeyReadOnly("\\Software\\Maker\\Same\\Form"));
  EXPECT_EQ(check.ReadString("Width"), "640");
}

// A process that has ended, for temporary files of a writer that was killed.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

void Touch(const std::string &path, size_t bytes = 16) {
  std::ofstream f(path, std::ios::binary);
  f << std::string(bytes, 'x');
}

TEST_F(RegistryTest, AWriteRemovesTheTempFilesKilledWritersLeftInItsHive) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\X", true));
    reg.WriteString("V", "before");
  }
  std::string dead = std::to_string(DeadPid());
  struct {
    const char *Name;
    bool Removed;
  } files[] = {
      {".HKEY_CURRENT_USER.hive.tmp-%-a1B2c3", true},     // a killed writer of this hive
      {".HKEY_CURRENT_USER.hive.tmp-Q9w8E7", true},       // the same, named without the writer
      {".HKEY_LOCAL_MACHINE.hive.tmp-%-a1B2c3", false},   // another hive's
      {".HKEY_CURRENT_USER.hive.tmpfile", false},         // not a temporary file
      {"HKEY_CURRENT_USER.hive.tmp-%-a1B2c3", false},
  };
  auto pathOf = [&](const char *name) {
    std::string n = name;
    if (auto at = n.find('%'); at != std::string::npos) n.replace(at, 1, dead);
    return FDir.File(n);
  };
  for (const auto &f : files) Touch(pathOf(f.Name), 1 << 20);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\X", false));
  reg.WriteString("V", "after");
  for (const auto &f : files) EXPECT_EQ(Exists(pathOf(f.Name)), !f.Removed) << f.Name;
  EXPECT_EQ(reg.ReadString("V"), "after");
}

TEST_F(RegistryTest, StaleTempFilesAreTheDeadWritersOnesUnlessTheWritersLockIsHeld) {
  std::string target = FDir.File("data.txt");
  ASSERT_TRUE(WriteFileAtomic(target, "contents"));
  std::string dead = std::to_string(DeadPid()), live = std::to_string(getpid());
  struct {
    std::string Name;
    bool RemovedUnlocked;
  } files[] = {
      {".data.txt.tmp-" + dead + "-a1B2c3", true},
      {".data.txt.tmp-" + live + "-a1B2c3", false},  // a writer still at work
      {".data.txt.tmp-Q9w8E7", false},               // no writer to ask
      {".data.txt.tmp-12x-a1B2c3", false},
  };
  for (const auto &f : files) Touch(FDir.File(f.Name));
  EXPECT_EQ(RemoveStaleTempFiles(target), 1);
  for (const auto &f : files) EXPECT_EQ(Exists(FDir.File(f.Name)), !f.RemovedUnlocked) << f.Name;
  EXPECT_EQ(RemoveStaleTempFiles(target, true), 3);
  for (const auto &f : files) EXPECT_FALSE(Exists(FDir.File(f.Name))) << f.Name;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(target, text));
  EXPECT_EQ(text, "contents");
}

// Reads keep the parsed hive; whatever changes the file is seen by the next
// read all the same.
TEST_F(RegistryTest, ReadsSeeEveryChangeOfTheFile) {
  std::string file = RegistryHiveFile(HKEY_CURRENT_USER);
  auto writeFromAnotherProcess = [](const char *value) {
    pid_t pid = fork();
    if (pid == 0) {
      TRegistry other;
      _exit(other.OpenKey("\\K", true) && (other.WriteString("V", value), true) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // Replaced by hand with a text of the same size and the old times.
  auto replaceKeepingTimes = [&](const char *value) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    std::string tmp = file + ".new";
    {
      std::ofstream f(tmp, std::ios::binary);
      f << "; RIzu registry hive\r\n[K]\r\nS:V=" << value << "\r\n";
    }
    timespec times[2] = {st.st_atim, st.st_mtim};
    return utimensat(AT_FDCWD, tmp.c_str(), times, 0) == 0 && rename(tmp.c_str(), file.c_str()) == 0;
  };
  struct {
    const char *What;
    std::function<bool()> Change;
    AnsiString Seen;
  } cases[] = {
      {"another process writes", [&] { return writeFromAnotherProcess("two"); }, "two"},
      {"replaced, same size and times", [&] { return replaceKeepingTimes("six"); }, "six"},
      {"removed", [&] { return unlink(file.c_str()) == 0; }, ""},
  };
  for (const auto &c : cases) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true)) << c.What;
    reg.WriteString("V", "one");
    ASSERT_EQ(reg.ReadString("V"), "one") << c.What;
    ASSERT_TRUE(c.Change()) << c.What;
    EXPECT_EQ(reg.ReadString("V"), c.Seen) << c.What;
    EXPECT_EQ(TRegistry().KeyExists("\\K"), !c.Seen.empty()) << c.What;
  }
}

}  // namespace

