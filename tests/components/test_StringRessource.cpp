#include "StringRessource.h"

#include <gtest/gtest.h>

TEST(StringRessource, FromTheListOrTheStringTable) {
  TStringRessource r(nullptr);
  r.Strings()->Add("first");
  r.Strings()->Add("second #");
  AnsiString s;
  r.GetString(1, s);
  EXPECT_EQ(s, "second #");
  EXPECT_THROW(r.GetString(2, s), EListError);
  ClearResourceStrings();
  RegisterResourceString(7, AnsiString(150, 'x'));
  r.SetLoadFromRessource(true);
  r.GetString(7, s);
  EXPECT_EQ(s, AnsiString(100, 'x'));
  r.GetString(8, s);
  EXPECT_EQ(s, "");
  ClearResourceStrings();
}
