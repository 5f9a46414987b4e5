// The zoom line: four locale-free reals, blanks between them, read back
// across blanks, TABs and line ends.
#include "Formatting.h"
#include "ZoomRect.h"

#include <gtest/gtest.h>

TEST(ZoomLine, WritesFourNumbersWithSingleBlanks) {
  struct Case {
    TZoomRect r;
    const char *text;
  } cases[] = {
      {{0, 1, 0, 1}, "0 1 0 1"},
      {{0.25, 0.5, 0.125, 0.875}, "0.25 0.5 0.125 0.875"},
      {{1e-7, 0.333333333333, 0, 1}, "1E-7 0.3333333333 0 1"},
  };
  for (const Case &c : cases) {
    TTextFile f;
    WriteZoomRect(f, c.r);
    EXPECT_EQ(f.Text(), c.text);
    TTextFile in(f.Text());
    TZoomRect back{9, 9, 9, 9};
    ReadZoomRect(in, back);
    EXPECT_NEAR(back.XMin, c.r.XMin, 1e-10);
    EXPECT_NEAR(back.XMax, c.r.XMax, 1e-10);
    EXPECT_NEAR(back.YMin, c.r.YMin, 1e-10);
    EXPECT_NEAR(back.YMax, c.r.YMax, 1e-10);
  }
}

TEST(ZoomLine, ReadsAcrossBlanksTabsAndLineEnds) {
  struct Case {
    const char *text;
    TZoomRect r;
    const char *rest;  // what the next line read gives
  } cases[] = {
      {"0 1 0 1\r\nnext", {0, 1, 0, 1}, ""},
      {"  0.1\t0.9 0.2  0.8\r\nnext", {0.1, 0.9, 0.2, 0.8}, ""},
      {"0.1 0.9 0.2\r\n0.8\r\nnext", {0.1, 0.9, 0.2, 0.8}, ""},  // the fourth from the next line
      {"0,5 1 0 1\nnext", {0.5, 1, 0, 1}, ""},
  };
  for (const Case &c : cases) {
    TTextFile f{AnsiString(c.text)};
    TZoomRect r;
    ReadZoomRect(f, r);
    EXPECT_EQ(r, c.r) << c.text;
    // The line end is left to the caller.
    EXPECT_EQ(f.ReadLine(), c.rest) << c.text;
    EXPECT_EQ(f.ReadLine(), "next") << c.text;
  }
  for (const char *bad : {"0 1 0", "0 1 x 1", "", "0 1 0 NAN"}) {
    TTextFile f{AnsiString(bad)};
    TZoomRect r;
    EXPECT_THROW(ReadZoomRect(f, r), EInOutError) << bad;
  }
}
