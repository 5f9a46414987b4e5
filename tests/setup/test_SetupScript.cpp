// The setup script's reading: the private-profile rules, the limits, the
// numbered families and the "%s" substitution.
#include "SetupScript.h"
#include "SetupTestRoot.h"

#include <gtest/gtest.h>

namespace {

TSetupScript Load(const TSetupTestRoot &root, const std::string &body) {
  root.WriteScript("SETUP.INI", body);
  TSetupScript s;
  EXPECT_TRUE(s.Load(root.SetupFolder() + "/SETUP.INI"));
  return s;
}

}  // namespace

TEST(SetupScript, OnlyPercentSIsReplaced) {
  struct {
    const char *Format, *Expected;
  } cases[] = {
      {"%s", "/t"},
      {"%s\\RIzu", "/t\\RIzu"},
      {"\"%s\\a\" %s", "\"/t\\a\" /t"},
      {"100%", "100%"},
      {"%d %x %n %%s", "%d %x %n %/t"},
      {"%", "%"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(FormatScriptText(c.Format, "/t"), c.Expected) << c.Format;
}

TEST(SetupScript, ValuesFollowTheProfileRulesAndTheirLimits) {
  TSetupTestRoot root;
  std::string longTitle(300, 'T');
  TSetupScript s = Load(root, "; a comment\r\n  Title = " + longTitle + "  \r\ntitle=second\r\n"
                              "Launch=\"quoted whole\"\r\nUninstall=0123456789ABC\r\n[Other]\r\nHelp=elsewhere\r\n");
  EXPECT_EQ(s.Title(), std::string(200, 'T'));  // the first of duplicates, cut
  EXPECT_EQ(s.ShownTitle(), std::string(80, 'T'));
  EXPECT_EQ(s.Value("Launch", LaunchLimit), "quoted whole");
  EXPECT_EQ(s.Value("Uninstall", UninstallLimit), "0123456789");
  EXPECT_EQ(s.Value("Help", LaunchLimit), "");  // another section
  TSetupScript missing;
  EXPECT_FALSE(missing.Load(root.SetupFolder() + "/NONE.INI"));
}

TEST(SetupScript, NumberedFamilies) {
  TSetupTestRoot root;
  // Numbered keys with gaps; value texts from the entry named by the value.
  TSetupScript s = Load(root,
                        "UserKey 2=Software\\A\r\nUserKey 41=Software\\B\r\nUserKey 42=Software\\C\r\n"
                        "UserName 2:1=Language\r\nLanguage=2\r\nUserName 2:3=COM\r\nUserValue 2:3=USB\r\n"
                        "UserName 2:21=Last\r\nUserValue 2:21=x\r\nUserName 2:22=TooFar\r\n"
                        "ClassKey=.xry\r\nClassKey 1=ignored\r\nClassName 1=\r\nClassName 2=Content\r\n"
                        "ClassValue 2=RIzu.Document\r\n"
                        "Group 2=RIzu\r\nProgram 2:1=a,A\r\nProgram 2:501=b,B\r\nProgram 1:1=lost\r\n");
  auto users = s.UserKeys();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].Key, "Software\\A");
  EXPECT_EQ(users[1].Key, "Software\\B");
  using V = std::vector<std::pair<AnsiString, AnsiString>>;
  EXPECT_EQ(users[0].Values, (V{{"Language", "2"}, {"COM", "USB"}, {"Last", "x"}}));
  auto classes = s.ClassKeys();  // the unnumbered key alone
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].Key, ".xry");
  EXPECT_EQ(classes[0].Values, (V{{"Content", "RIzu.Document"}}));
  auto groups = s.Groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Number, 2);
  EXPECT_EQ(groups[0].Programs, (std::vector<AnsiString>{"a,A", "b,B"}));
}

TEST(SetupScript, FileListGoesOnPastItsLimitWhileEntriesFollow) {
  TSetupTestRoot root;
  std::string body;
  for (int i : {1, 3, 501, 502, 503, 505}) body += "File " + std::to_string(i) + "=f" + std::to_string(i) + "\r\n";
  TSetupScript s = Load(root, body);
  EXPECT_EQ(s.Files(), (std::vector<AnsiString>{"f1", "f3", "f501", "f502", "f503"}));
}

TEST(SetupScript, ProgramFieldsAreSplitAtCommas) {
  EXPECT_EQ(SplitFields(" a , b,,c "), (std::vector<AnsiString>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitFields("one"), (std::vector<AnsiString>{"one"}));
}
