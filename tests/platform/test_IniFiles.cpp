// Profile files: the reading rules as a table, and writing that
// keeps the rest of the file.
#include "IniFiles.h"

#include "AtomicFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void WriteFile(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string ReadFile(const std::string &path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

struct TReadCase {
  const char *What;
  const char *Text;
  const char *Section;
  const char *Ident;
  const char *Expected;  // "<default>" when the default comes back
};

const TReadCase ReadCases[] = {
    {"plain", "[S]\r\nK=V\r\n", "S", "K", "V"},
    {"LF line ends", "[S]\nK=V\n", "S", "K", "V"},
    {"no final line end", "[S]\nK=V", "S", "K", "V"},
    {"section case", "[Setup]\nK=V\n", "SETUP", "K", "V"},
    {"ident case", "[S]\nProgramDir=V\n", "S", "programdir", "V"},
    {"blanks around names and value", "  [ S ]  \n  K  =  V w  \t\n", "S", "K", "V w"},
    {"ident given with blanks", "[S]\nK=V\n", " S ", " K ", "V"},
    {"double quotes", "[S]\nK=\"  quoted  \"\n", "S", "K", "  quoted  "},
    {"single quotes", "[S]\nK='x'\n", "S", "K", "x"},
    {"unmatched quotes stay", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
    {"single quote char stays", "[S]\nK=\"\n", "S", "K", "\""},
    {"inner quotes stay", "[S]\nK=a \"b\" c\n", "S", "K", "a \"b\" c"},
    {"empty quotes", "[S]\nK=\"\"\n", "S", "K", ""},
    {"commas and backslashes kept", "[S]\nK=C:\\a\\b, c, d\n", "S", "K", "C:\\a\\b, c, d"},
    {"second equals sign is value", "[S]\nK=a=b\n", "S", "K", "a=b"},
    {"empty value", "[S]\nK=\n", "S", "K", ""},
    {"comment line", "[S]\n;K=V\n", "S", "K", "<default>"},
    {"indented comment", "[S]\n   ; K=V\n", "S", "K", "<default>"},
    {"semicolon inside value stays", "[S]\nK=a;b\n", "S", "K", "a;b"},
    {"first duplicate wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
    {"first duplicate wins over case", "[S]\nk=1\nK=2\n", "S", "K", "1"},
    {"keys before any section ignored", "K=V\n[S]\nX=1\n", "S", "K", "<default>"},
    {"other section", "[A]\nK=1\n[B]\nK=2\n", "B", "K", "2"},
    {"key of another section not seen", "[A]\nK=1\n[B]\n", "B", "K", "<default>"},
    {"repeated section continues", "[A]\nX=1\n[B]\nK=2\n[A]\nK=3\n", "A", "K", "3"},
    {"line without equals ignored", "[S]\nK\nK=V\n", "S", "K", "V"},
    {"missing section", "[S]\nK=V\n", "T", "K", "<default>"},
    {"cp1252 bytes", "[Sprache]\nName=Fran\xe7" "ais \x80\n", "sprache", "name", "Fran\xe7" "ais \x80"},
    {"cp1252 section case", "[\xc4nderung]\nK=V\n", "\xe4nderung", "K", "V"},
    {"CR CR LF", "[S]\r\nK=V\r\r\n", "S", "K", "V"},
};

class IniFileTest : public ::testing::Test {
protected:
  std::string File() { return FDir.File("test.ini"); }
  TempDir FDir;
};

TEST_F(IniFileTest, ReadingRules) {
  for (const auto &c : ReadCases) {
    WriteFile(File(), c.Text);
    TIniFile ini(File());
    TMemIniFile mem(File());
    EXPECT_EQ(ini.ReadString(c.Section, c.Ident, "<default>"), c.Expected) << c.What;
    EXPECT_EQ(mem.ReadString(c.Section, c.Ident, "<default>"), c.Expected) << c.What;
  }
}

TEST_F(IniFileTest, NumbersBooleansAndListings) {
  WriteFile(File(),
            "[N]\nDec= 42 \nNeg=-7\nHex=0x1F\nDollar=$10\nBad=12a\nBig=99999999999\nOn=1\nOff=0\nWord=yes\n"
            "[N]\ndec=shadowed\nExtra=1\n[Empty]\n");
  TMemIniFile ini(File());
  EXPECT_EQ(ini.ReadInteger("N", "Dec", 0), 42);
  EXPECT_EQ(ini.ReadInteger("N", "Neg", 0), -7);
  EXPECT_EQ(ini.ReadInteger("N", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("N", "Dollar", 0), 16);
  EXPECT_EQ(ini.ReadInteger("N", "Bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("N", "Big", 5), 5);
  EXPECT_EQ(ini.ReadInteger("N", "Missing", 9), 9);
  EXPECT_TRUE(ini.ReadBool("N", "On", false));
  EXPECT_FALSE(ini.ReadBool("N", "Off", true));
  EXPECT_TRUE(ini.ReadBool("N", "Word", true));  // not a number: the default

  TStringList l;
  ini.ReadSection("n", l);
  EXPECT_EQ(l.CommaText(), "Dec,Neg,Hex,Dollar,Bad,Big,On,Off,Word,Extra");
  ini.ReadSections(l);
  EXPECT_EQ(l.CommaText(), "N,Empty");
  ini.ReadSectionValues("N", l);
  EXPECT_EQ(l[0], "Dec=42");
  EXPECT_TRUE(ini.SectionExists("EMPTY"));
  EXPECT_FALSE(ini.SectionExists("None"));
  EXPECT_TRUE(ini.ValueExists("N", "extra"));
  EXPECT_FALSE(ini.ValueExists("Empty", "Dec"));
}

TEST_F(IniFileTest, IniFileWritesThroughKeepingCommentsAndOrder) {
  WriteFile(File(), "; head\r\n[A]\r\n; about X\r\nX=1\r\n\r\n[B]\r\nY=2\r\n");
  TIniFile ini(File());
  ini.WriteString("a", "x", "10");     // replaced in place, original spelling kept
  ini.WriteString("A", "New", "n");    // after the section's last line
  ini.WriteInteger("C", "Z", 3);       // a new section at the end
  EXPECT_EQ(ReadFile(File()),
            "; head\r\n[A]\r\n; about X\r\nX=10\r\nNew=n\r\n\r\n[B]\r\nY=2\r\n\r\n[C]\r\nZ=3\r\n");
  // Another reader sees the change at once.
  TMemIniFile other(File());
  EXPECT_EQ(other.ReadString("A", "X", ""), "10");

  ini.DeleteKey("A", "X");
  ini.EraseSection("B");
  EXPECT_EQ(ReadFile(File()), "; head\r\n[A]\r\n; about X\r\nNew=n\r\n\r\n[C]\r\nZ=3\r\n");
}

TEST_F(IniFileTest, WritingUpdatesTheLineThatReadingFinds) {
  WriteFile(File(), "[A]\nX=1\n[A]\nK=old\nK=older\n");
  TIniFile ini(File());
  ini.WriteString("A", "K", "new");
  EXPECT_EQ(ini.ReadString("A", "K", ""), "new");
  EXPECT_EQ(ReadFile(File()), "[A]\r\nX=1\r\n[A]\r\nK=new\r\nK=older\r\n");
  ini.DeleteKey("A", "K");  // every copy, so no older one comes to light
  EXPECT_EQ(ini.ReadString("A", "K", "gone"), "gone");
}

TEST_F(IniFileTest, LineBreaksInWrittenTextsCannotForgeLines) {
  TIniFile ini(File());
  ini.WriteString("S", "K", "a\r\n[Evil]\r\nX=1");
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.CommaText(), "S");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "a  [Evil]  X=1");
}

TEST_F(IniFileTest, MemIniFileKeepsChangesUntilUpdateFile) {
  WriteFile(File(), "[S]\nK=V\n");
  TMemIniFile mem(File());
  mem.WriteString("S", "K", A("Größe"));
  mem.WriteBool("S", "On", true);
  EXPECT_TRUE(mem.Modified());
  EXPECT_EQ(ReadFile(File()), "[S]\nK=V\n");
  mem.UpdateFile();
  EXPECT_FALSE(mem.Modified());
  TIniFile ini(File());
  EXPECT_EQ(ini.ReadString("S", "K", ""), A("Größe"));
  EXPECT_TRUE(ini.ReadBool("S", "On", false));

  TMemIniFile bad(FDir.File("missing/folder/x.ini"));
  EXPECT_EQ(bad.ReadString("S", "K", "d"), "d");  // a missing file has no values
  bad.WriteString("S", "K", "v");
  EXPECT_THROW(bad.UpdateFile(), EWriteError);
}

}  // namespace
