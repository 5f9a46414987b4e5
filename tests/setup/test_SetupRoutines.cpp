// The installer's system routines: path mapping and folder chains, the
// registry routines over every user hive, the allow lists, SZDD
// expansion, the version note, desktop entries and the old shell's groups.
#include "FileVersion.h"
#include "LzExpand.h"
#include "SetupFiles.h"
#include "SetupPaths.h"
#include "SetupRegistry.h"
#include "SetupScript.h"
#include "SetupTestRoot.h"
#include "Shortcuts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

AnsiString Read(HKEY root, const AnsiString &key, const AnsiString &name) {
  AnsiString s = "(no key)";
  RegReadString(root, key, name, s, 2000);
  return s;
}

}  // namespace

TEST(SetupPaths, ScriptPathsStayInsideTheirFolder) {
  struct {
    const char *Path;
    const char *Mapped;  // nullptr: refused
  } cases[] = {
      {"RIzu", "/t/RIzu"},
      {"help\\VORE_VI.CHM", "/t/help/VORE_VI.CHM"},
      {"a/b", "/t/a/b"},
      {"caf\xE9.txt", "/t/caf\xC3\xA9.txt"},
      {"..\\outside", nullptr},
      {"a\\..\\..\\b", nullptr},
      {"\\etc\\passwd", nullptr},
      {"/etc/passwd", nullptr},
      {"C:\\Windows\\x", nullptr},
      {"C:x", nullptr},
      {"a\\\\b", nullptr},
      {".\\a", nullptr},
      {"a\\", nullptr},
      {"", nullptr},
      {"line\nbreak", nullptr},
  };
  for (const auto &c : cases) {
    std::string out = "untouched";
    bool ok = MapScriptPath("/t", c.Path, out);
    EXPECT_EQ(ok, c.Mapped != nullptr) << c.Path;
    EXPECT_EQ(out, c.Mapped ? c.Mapped : "untouched") << c.Path;
  }
  for (const char *name : {"RIzu", "RIzu Help", "Röntgen"}) EXPECT_TRUE(IsSafeName(name)) << name;
  for (const char *name : {"", ".", "..", "a/b", "a\\b", "tab\there"}) EXPECT_FALSE(IsSafeName(name)) << name;
}

TEST(SetupPaths, TargetsMustBeAbsoluteFolders) {
  for (const char *t : {"/opt/QV Morvenic", "/a", "/home/u/x/"}) EXPECT_TRUE(IsAcceptableTarget(t)) << t;
  for (const char *t : {"X", "", "/", "//", "relative/dir", "C:\\Programme", "/a/../b", "/a/./b"})
    EXPECT_FALSE(IsAcceptableTarget(t)) << t;
}

TEST(SetupPaths, FolderChainsAreMadeAndRemovedNoHigherThanTheirFloor) {
  TSetupTestRoot root;
  std::string base = root.Path() + "/base";
  ASSERT_TRUE(MakeDirChain(base + "/a/b/c/"));
  EXPECT_TRUE(TSetupTestRoot::Exists(base + "/a/b/c"));
  EXPECT_TRUE(MakeDirChain(base + "/a/b/c"));  // exists: fine
  root.Write(base + "/file", "x");
  EXPECT_FALSE(MakeDirChain(base + "/file/sub"));  // a file in the way

  RemoveDirChain(base + "/a/b/c", base + "/a");
  EXPECT_FALSE(TSetupTestRoot::Exists(base + "/a/b"));
  EXPECT_TRUE(TSetupTestRoot::Exists(base + "/a"));  // the floor stays
  // A folder that is not empty stops the climb; a path outside the floor
  // is left alone.
  ASSERT_TRUE(MakeDirChain(base + "/a/x/y"));
  root.Write(base + "/a/x/keep", "k");
  RemoveDirChain(base + "/a/x/y", base);
  EXPECT_FALSE(TSetupTestRoot::Exists(base + "/a/x/y"));
  EXPECT_TRUE(TSetupTestRoot::Exists(base + "/a/x"));
  ASSERT_TRUE(MakeDirChain(root.Path() + "/other/empty"));
  RemoveDirChain(root.Path() + "/other/empty", base);
  EXPECT_TRUE(TSetupTestRoot::Exists(root.Path() + "/other/empty"));
}

TEST(SetupRegistry, UserValuesReachEveryUserHiveButNoHiveWithoutTheFirstKey) {
  TSetupTestRoot root;
  ASSERT_TRUE(RegWriteString(HKEY_USERS, "S-1-5-21-1000\\Software\\Other", "x", "1"));
  ASSERT_TRUE(RegWriteString(HKEY_USERS, "S-1-5-21-1000_Classes\\Foo", "x", "1"));
  EXPECT_TRUE(RegWriteAllUsers("Software\\QV Morvenic\\RIzu", "Language", "2"));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\QV Morvenic\\RIzu", "Language"), "2");
  EXPECT_EQ(Read(HKEY_USERS, "S-1-5-21-1000\\Software\\QV Morvenic\\RIzu", "Language"), "2");
  EXPECT_EQ(Read(HKEY_USERS, "S-1-5-21-1000_Classes\\Software\\QV Morvenic\\RIzu", "Language"), "(no key)");

  RegDeleteAllUsers("Software\\QV Morvenic\\RIzu", "Language");
  RegRemoveEmptyKeysAllUsers("Software\\QV Morvenic\\RIzu");
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_USERS);
  EXPECT_FALSE(reg.KeyExists("\\S-1-5-21-1000\\Software\\QV Morvenic"));
  EXPECT_TRUE(reg.KeyExists("\\S-1-5-21-1000\\Software\\Other"));
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists("\\Software"));  // emptied up to the hive's root

  // A user's own key under HKEY_USERS is its hive's root: never removed.
  ASSERT_TRUE(RegWriteString(HKEY_USERS, "S-1-5-21-2000\\Software\\A", "v", "1"));
  ASSERT_TRUE(RegDeleteValueIfPresent(HKEY_USERS, "S-1-5-21-2000\\Software\\A", "v"));
  RegRemoveEmptyKeysAllUsers("Software\\A");
  reg.SetRootKey(HKEY_USERS);
  EXPECT_FALSE(reg.KeyExists("\\S-1-5-21-2000\\Software"));
  EXPECT_TRUE(reg.KeyExists("\\S-1-5-21-2000"));
}

TEST(SetupRegistry, ReadingKeepsTheBufferOnlyWithoutAKey) {
  TSetupTestRoot root;
  AnsiString b = "old";
  RegReadString(HKEY_LOCAL_MACHINE, "Software\\None", "v", b, 10);
  EXPECT_EQ(b, "old");
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "Software\\K", "v", "a long value text"));
  RegReadString(HKEY_LOCAL_MACHINE, "Software\\K", "missing", b, 10);
  EXPECT_EQ(b, "");
  RegReadString(HKEY_LOCAL_MACHINE, "Software\\K", "v", b, 6);
  EXPECT_EQ(b, "a long");
  EXPECT_TRUE(RegDeleteValueIfPresent(HKEY_LOCAL_MACHINE, "Software\\None", "v"));
  // Long paths are never climbed.
  std::string deep = "Software\\" + std::string(100, 'k');
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, deep, "v", "1"));
  ASSERT_TRUE(RegDeleteValueIfPresent(HKEY_LOCAL_MACHINE, deep, "v"));
  RegRemoveEmptyKeys(HKEY_LOCAL_MACHINE, deep);
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(reg.KeyExists("\\" + deep));
}

TEST(SetupRegistry, AllowListsChangeWholeEntriesOnly) {
  struct {
    const char *List, *Entry, *Added;
  } adds[] = {
      {"", "file://", "file://;"},
      {"file://;", "\\\\srv\\a.chm", "file://;\\\\srv\\a.chm;"},
      {"file://", "x", "file://;x;"},
      {"FILE://;", "file://", "FILE://;"},
      {"\\\\srv\\a.chm.old;", "\\\\srv\\a.chm", "\\\\srv\\a.chm.old;\\\\srv\\a.chm;"},  // a part is no entry
  };
  for (const auto &c : adds) EXPECT_EQ(AddedUrlAllowList(c.List, c.Entry), c.Added) << c.List << " + " << c.Entry;
  std::string full(1990, 'x');
  EXPECT_EQ(AddedUrlAllowList(full + ";", "12345678"), full + ";");  // would reach 2000
  EXPECT_EQ(AddedUrlAllowList(full + ";", "1234567"), full + ";1234567;");

  struct {
    const char *List, *Entry, *Rest;
    bool Found;
  } removes[] = {
      {"file://;a;", "a", "file://;", true},
      {"file://;a;b;", "A", "file://;b;", true},
      {"file://;xa;", "a", "file://;xa;", false},   // the end of another entry
      {"file://;ab;", "a", "file://;ab;", false},   // the start of another
      {"file://;a", "a", "file://;a", false},       // no ';' after it
      {"a;a;", "a", "a;", true},
  };
  for (const auto &c : removes) {
    bool found = !c.Found;
    EXPECT_EQ(RemovedUrlAllowList(c.List, c.Entry, found), c.Rest) << c.List << " - " << c.Entry;
    EXPECT_EQ(found, c.Found) << c.List << " - " << c.Entry;
  }

  TSetupTestRoot root;
  for (int round = 0; round < 2; ++round) {
    AddUrlAllowEntry(UrlAllowKeys[0], "file://");
    AddUrlAllowEntry(UrlAllowKeys[0], "\\\\srv\\h.chm");
  }
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, UrlAllowKeys[0], "UrlAllowList"), "file://;\\\\srv\\h.chm;");
  RemoveUrlAllowEntry(UrlAllowKeys[0], "\\\\srv\\h.chm");
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.KeyExists("\\Software"));
}

TEST(SetupRegistry, ThePassWritesAndRemovesEverythingOfTheScript) {
  TSetupTestRoot root;
  root.WriteScript("SETUP.INI",
                   "Title=RIzu\r\nUserKey=Software\\QV Morvenic\\RIzu\r\nUserName 1=Language\r\nLanguage=2\r\n"
                   "UserName 2=Directory\r\nUserValue 2=%s/Data\r\nUserName 3=Percent\r\nUserValue 3=100%d%n\r\n"
                   "ClassKey=.xry\r\nClassName 1=\r\nClassValue 1=RIzu.Document\r\n"
                   "Group=RIzu\r\nProgram 1=%s\\RIzu,RIzu,%s\\rizu.png,0\r\n");
  TSetupScript s;
  ASSERT_TRUE(s.Load(root.SetupFolder() + "/SETUP.INI"));
  bool svn = false;
  ASSERT_TRUE(ProcessRegistry(s, "/opt/QV Morvenic", false, svn));
  EXPECT_FALSE(svn);
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\QV Morvenic\\RIzu", "Language"), "2");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\QV Morvenic\\RIzu", "Directory"), "/opt/QV Morvenic/Data");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\QV Morvenic\\RIzu", "Percent"), "100%d%n");
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, ".xry", ""), "RIzu.Document");
  AnsiString entry = UninstallEntryKey(s.UserKey());
  EXPECT_EQ(entry, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RIzu");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, entry, "DisplayName"), "RIzu");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, entry, "DisplayIcon"), "/opt/QV Morvenic/rizu.png,0");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, entry, "Publisher"), "QV Morvenic");
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, entry, "UninstallString"), "\"/opt/QV Morvenic/Setup\" u");
  EXPECT_EQ(PreviousTarget(s.UserKey()), "/opt/QV Morvenic");

  ASSERT_TRUE(ProcessRegistry(s, "/opt/QV Morvenic", true, svn));
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE}) {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(hive);
    ASSERT_TRUE(reg.OpenKey("\\", false));
    TStringList keys;
    reg.GetKeyNames(keys);
    EXPECT_EQ(keys.Count(), 0) << hive;
  }
}

TEST(SetupRegistry, SvnFilesNeedTheMachinesSwitch) {
  TSetupTestRoot root;
  root.WriteScript("SETUP.INI", "UserKey 1=Software\\A\r\nUserKey 2=Software\\B\r\n");
  TSetupScript s;
  ASSERT_TRUE(s.Load(root.SetupFolder() + "/SETUP.INI"));
  struct {
    const char *Value;
    bool On;
  } cases[] = {{nullptr, false}, {"0", false}, {"2", false}, {"1", true}, {" 1", true}};
  for (const auto &c : cases) {
    if (c.Value) {
      ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "Software\\B", "SVN", c.Value));
    }
    bool svn = false;
    ASSERT_TRUE(ProcessRegistry(s, "/t", false, svn));
    EXPECT_EQ(svn, c.On) << (c.Value ? c.Value : "(none)");
  }
  for (const char *n : {"help\\VARIQSVN.HLP", "variqsvn.hlp", "VARIQSVN_DE.CHM", "x\\VARIQSVNxxxxxxx"})
    EXPECT_TRUE(IsSvnFile(n)) << n;
  for (const char *n : {"VARIQSVN.HLP.bak", "VARIQSV.HLP", "RIzu", "VARIQSVNxxxxxxxx"}) EXPECT_FALSE(IsSvnFile(n)) << n;
}

namespace {

// A small compressor of the SZDD format: greedy matches of 3 to 18 bytes
// against the window, literals otherwise.
std::string Szdd(const std::string &data, bool matches = true) {
  std::string out = "SZDD\x88\xF0\x27\x33";
  out += 'A';
  out += '_';
  for (int i = 0; i < 4; ++i) out += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
  unsigned char window[4096];
  std::memset(window, ' ', sizeof window);
  unsigned pos = 4080;
  size_t i = 0;
  while (i < data.size()) {
    size_t flagAt = out.size();
    out += '\0';
    unsigned char flags = 0;
    for (int bit = 0; bit < 8 && i < data.size(); ++bit) {
      unsigned bestLen = 0, bestFrom = 0;
      if (matches)
        for (unsigned from = 0; from < 4096; ++from) {
          unsigned len = 0;
          // Only matches that do not read the bytes they write.
          while (len < 18 && i + len < data.size() && ((from + len) & 0xFFF) != pos &&
                 window[(from + len) & 0xFFF] == static_cast<unsigned char>(data[i + len]))
            ++len;
          if (len > bestLen) {
            bestLen = len;
            bestFrom = from;
          }
        }
      if (bestLen >= 3) {
        out += static_cast<char>(bestFrom & 0xFF);
        out += static_cast<char>(((bestFrom >> 4) & 0xF0) | (bestLen - 3));
      } else {
        flags |= 1 << bit;
        out += data[i];
        bestLen = 1;
      }
      for (unsigned k = 0; k < bestLen; ++k) {
        window[pos] = static_cast<unsigned char>(data[i + k]);
        pos = (pos + 1) & 0xFFF;
      }
      i += bestLen;
    }
    out[flagAt] = static_cast<char>(flags);
  }
  return out;
}

}  // namespace

TEST(LzExpand, ExpandsWhatTheCompressorPacked) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Bragg " + std::to_string(i % 17) + " \xB5m;\r\n";
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 251);
  for (const std::string &data : {std::string(), std::string("ab"), std::string(40, ' '), text, binary}) {
    std::string packed = Szdd(data), out;
    EXPECT_TRUE(IsSzddData(packed));
    ASSERT_TRUE(LzExpand(packed, out)) << data.size();
    EXPECT_EQ(out, data);
    if (data == text) {
      EXPECT_LT(packed.size(), data.size() / 2);
    }
    ASSERT_TRUE(LzExpand(Szdd(data, false), out));
    EXPECT_EQ(out, data);
  }
  std::string out = "x";
  EXPECT_TRUE(LzExpand("plain file", out));  // not packed: as it stands
  EXPECT_EQ(out, "plain file");
  std::string cut = Szdd(text);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(LzExpand(cut, out));
  // A length no packed data of that size can reach: refused at once.
  std::string boast = Szdd("hello");
  boast[10] = boast[11] = boast[12] = '\xFF';
  boast[13] = '\x7F';
  EXPECT_FALSE(LzExpand(boast, out));
  // Runs of the longest references reach the bound exactly.
  std::string spaces = Szdd(std::string(4000, ' '));
  ASSERT_TRUE(LzExpand(spaces, out));
  EXPECT_EQ(out, std::string(4000, ' '));
}

namespace {

// A minimal 64-bit little-endian ELF file with one note segment.
std::string Elf(const std::string &noteName, uint32_t type, uint32_t ms) {
  std::string f(64 + 56, '\0');
  auto put = [&](size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::memcpy(f.data(), "\x7F" "ELF\x02\x01\x01", 7);
  put(32, 64, 8);   // e_phoff
  put(54, 56, 2);   // e_phentsize
  put(56, 1, 2);    // e_phnum
  put(64, 4, 4);    // PT_NOTE
  std::string note(12, '\0');
  std::string name = noteName + '\0';
  while (name.size() % 4) name += '\0';
  auto put32 = [](std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(note, 0, static_cast<uint32_t>(noteName.size() + 1));
  put32(note, 4, 16);
  put32(note, 8, type);
  std::string desc(16, '\0');
  put32(desc, 0, ms);
  note += name + desc;
  put(64 + 8, f.size(), 8);       // p_offset
  put(64 + 32, note.size(), 8);   // p_filesz
  return f + note;
}

}  // namespace

TEST(FileVersion, TheNoteGivesTheVersionAndDowngradesAreFound) {
  TFileVersion v;
  ASSERT_TRUE(ReadFileVersionData(Elf("RIzu", 1, 0x00010002), v));
  EXPECT_EQ(v.MS, 0x00010002u);
  EXPECT_FALSE(ReadFileVersionData(Elf("GNU", 1, 0x00010002), v));
  EXPECT_FALSE(ReadFileVersionData(Elf("RIzu", 3, 0x00010002), v));
  EXPECT_FALSE(ReadFileVersionData("#!/bin/sh\n", v));
  std::string cut = Elf("RIzu", 1, 1);
  cut.resize(cut.size() - 10);
  EXPECT_FALSE(ReadFileVersionData(cut, v));
  // The installer itself carries the note.
  ASSERT_TRUE(ReadFileVersion(RIZU_SETUP_EXE, v));
  EXPECT_EQ(v.MS, (uint32_t(RIZU_VERSION_MAJOR) << 16) | RIZU_VERSION_MINOR);

  auto V = [](uint32_t major, uint32_t minor) { return TFileVersion{(major << 16) | minor, 0}; };
  struct {
    bool HasSource;
    TFileVersion Source;
    bool HasTarget;
    TFileVersion Target;
    bool Downgrade;
  } cases[] = {
      {true, V(1, 2), true, V(1, 3), true},    {true, V(1, 3), true, V(1, 3), false},
      {true, V(2, 0), true, V(1, 9), false},   {false, {}, true, V(1, 0), true},
      {true, V(1, 0), false, {}, false},       {false, {}, false, {}, false},
      {true, V(1, 57), true, V(1, 560), false}, {true, V(1, 55), true, V(1, 560), true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsDowngrade(c.HasSource, c.Source, c.HasTarget, c.Target), c.Downgrade)
        << std::hex << c.Source.MS << " over " << c.Target.MS;
}

TEST(Shortcuts, ProgramEntriesBecomeDesktopEntries) {
  struct {
    const char *Entry;
    std::vector<std::string> Argv;
    const char *Title, *Icon, *Exec;
  } cases[] = {
      {"%s\\RIzu,RIzu,%s\\rizu.png,0", {"/opt/QV Morvenic/RIzu"}, "RIzu", "/opt/QV Morvenic/rizu.png",
       "\"/opt/QV Morvenic/RIzu\""},
      {"\"%s\\ROdaVidi\" %s\\help\\VORE_VI.CHM 10,Help", {"/opt/QV Morvenic/ROdaVidi", "/opt/QV Morvenic/help/VORE_VI.CHM", "10"},
       "Help", "", "\"/opt/QV Morvenic/ROdaVidi\" \"/opt/QV Morvenic/help/VORE_VI.CHM\" 10"},
      {"/usr/bin/tool 50% $HOME `x`,Tool", {"/usr/bin/tool", "50%", "$HOME", "`x`"}, "Tool", "",
       "/usr/bin/tool 50%% \"\\\\$HOME\" \"\\\\`x\\\\`\""},
      {"%s\\RIzu", {"/opt/QV Morvenic/RIzu"}, "RIzu", "", "\"/opt/QV Morvenic/RIzu\""},
  };
  for (const auto &c : cases) {
    TProgramEntry p;
    ASSERT_TRUE(ParseProgramEntry(c.Entry, "/opt/QV Morvenic", p)) << c.Entry;
    EXPECT_EQ(p.Argv, c.Argv) << c.Entry;
    EXPECT_EQ(p.Title, c.Title) << c.Entry;
    EXPECT_EQ(p.IconFile, c.Icon) << c.Entry;
    EXPECT_EQ(DesktopExec(p.Argv), c.Exec) << c.Entry;
  }
  // A target with a comma or a quote stays one field and one argument.
  TProgramEntry p;
  ASSERT_TRUE(ParseProgramEntry("%s\\RIzu,RIzu", "/opt/a,\"b", p));
  EXPECT_EQ(p.Argv, (std::vector<std::string>{"/opt/a,\"b/RIzu"}));
  EXPECT_EQ(DesktopEntryName("RIzu"), "RIzu.desktop");
  EXPECT_EQ(DesktopEntryName("../evil"), "");
}

namespace {

// The old shell's service, refusing the names it is told to refuse.
class TFakeProgramManager : public IProgramManager {
public:
  bool Present = true;
  std::vector<std::string> Refused;
  std::vector<std::string> Commands;
  bool Terminated = false;
  bool Connect() override { return Present; }
  bool Execute(const AnsiString &Command) override {
    Commands.push_back(Command);
    for (const std::string &r : Refused)
      if (Command.find("[CreateGroup(" + r + ")]") == 0) return false;
    return true;
  }
  void Terminate() override { Terminated = true; }
};

}  // namespace

TEST(Shortcuts, TheOldShellsGroupsTryThreeOtherNames) {
  TSetupTestRoot root;
  root.WriteScript("SETUP.INI", "Group=RIzu\r\nProgram 1=%s\\RIzu.exe,RIzu\r\nProgram 2=%s\\Help.exe,Help\r\n");
  TSetupScript s;
  ASSERT_TRUE(s.Load(root.SetupFolder() + "/SETUP.INI"));
  TFakeProgramManager pm;
  pm.Refused = {"RIzu", "RIzu2"};
  ProcessProgramManagerGroups(s, "C:\\P", false, pm);
  EXPECT_EQ(pm.Commands, (std::vector<std::string>{
                             "[CreateGroup(RIzu)][AddItem(C:\\P\\RIzu.exe,RIzu)]",
                             "[CreateGroup(RIzu2)][AddItem(C:\\P\\RIzu.exe,RIzu)]",
                             "[CreateGroup(RIzu3)][AddItem(C:\\P\\RIzu.exe,RIzu)]",
                             "[CreateGroup(RIzu3)][AddItem(C:\\P\\Help.exe,Help)]"}));
  EXPECT_TRUE(pm.Terminated);

  TFakeProgramManager stubborn;
  stubborn.Refused = {"RIzu", "RIzu2", "RIzu3", "RIzu4"};
  ProcessProgramManagerGroups(s, "C:\\P", false, stubborn);
  EXPECT_EQ(stubborn.Commands.size(), 5u);  // four names for the first entry, then on
  EXPECT_EQ(stubborn.Commands[3], "[CreateGroup(RIzu4)][AddItem(C:\\P\\RIzu.exe,RIzu)]");

  TFakeProgramManager removing;
  ProcessProgramManagerGroups(s, "C:\\P", true, removing);
  EXPECT_EQ(removing.Commands, (std::vector<std::string>{"[DeleteGroup(RIzu)]"}));
  TFakeProgramManager absent;
  absent.Present = false;
  ProcessProgramManagerGroups(s, "C:\\P", false, absent);
  EXPECT_TRUE(absent.Commands.empty());
}
