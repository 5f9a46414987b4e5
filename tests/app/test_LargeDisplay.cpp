// The large display of the status line: the font height for each client
// size and text width, drawing only changed texts, and the text following
// the main window's status line.
#include "ProgramForms.h"
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "LargeDisplay.h"
#include "Program.h"
#include "RIzuMain.h"
#include "Utility.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QImage>
#include <QWidget>

namespace {

// A text whose width grows with the font height: chars · height · 0.6.
std::function<int(int)> TextOf(int chars) {
  return [chars](int height) { return chars * height * 6 / 10; };
}

TEST(LargeDisplayFont, HeightForEachClientSize) {
  struct Case {
    int width, height, chars;
    int font;
  };
  const Case cases[] = {
      {423, 60, 5, 12},     // 60 − 40 = 20 leaves room for (60 − 46) div 4 · 4
      {423, 50, 5, 0},      // 50 − 40 = 10 does not (a window 60 high with its caption)
      {50, 200, 1, 0},      // width − 40 = 10: nothing
      {423, 100, 5, 52},    // (100 − 46) div 4 · 4, the text fits
      {423, 111, 5, 64},    // the design height
      {423, 101, 5, 52},    // 55 rounds down to 52
      {423, 100, 20, 28},   // 20 chars at 52: 624 wide > 373: 373·52/624 = 31 → 28
      {200, 300, 30, 8},    // 252: 30·252·0.6 = 4536 → 150·252/4536 = 8.3 → 8
      {120, 300, 100, 0},   // shrinks to 4 or less and stops
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.chars));
    const int font = LargeDisplayFontHeight(c.width, c.height, TextOf(c.chars));
    EXPECT_EQ(font, c.font);
    EXPECT_EQ(font % 4, 0) << "always a multiple of 4";
  }
}

TEST(LargeDisplayFont, ShrinkingStopsAtFivePixelsOrLess) {
  // A text far too wide: the height falls in multiples of 4 to 4 or 0.
  std::vector<int> tried;
  const int font = LargeDisplayFontHeight(300, 400, [&](int h) {
    tried.push_back(h);
    return 100000;
  });
  EXPECT_LE(font, 5);
  for (size_t i = 1; i < tried.size(); ++i) EXPECT_LT(tried[i], tried[i - 1]);
  for (int h : tried) EXPECT_GT(h, 5) << "no width is asked for at 5 pixels or less";
}

class LargeDisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = CreateProgramForms(FRegistry);
  }
  void TearDown() override {
    DestroyProgramForms();
  }
  // The large display, 423 × 100, shown by its tool button (F6) as the
  // user does.
  TLargeDisplayForm *ShowLargeDisplay() {
    TLargeDisplayForm *L = LargeDisplayForm;
    L->SetClientWidth(423);
    L->SetClientHeight(100);
    Form->LargeDisplayButton->SetDown(true);
    Form->LargeDisplayButtonClick(Form->LargeDisplayButton);
    EXPECT_TRUE(L->Visible());
    return L;
  }
  TempDir FRegistry;
  TMainForm *Form = nullptr;
};

TEST_F(LargeDisplayTest, FollowsTheStatusLineAndDrawsEachNewTextOnce) {
  TLargeDisplayForm *L = ShowLargeDisplay();
  EXPECT_EQ(L->Caption(), Application->Title());
  const int before = L->DrawCount();
  Form->SetStatusText("U = 35 kV");
  EXPECT_EQ(L->StatusLine(), "U = 35 kV");
  EXPECT_EQ(L->DrawCount(), before + 1);
  L->SetStatusLine("U = 35 kV");
  EXPECT_EQ(L->DrawCount(), before + 1) << "the same text is not drawn again";
  EXPECT_EQ(L->FontHeight(), 52);
  EXPECT_EQ(L->Bitmap()->Width(), 423 - 40);
  EXPECT_EQ(L->Bitmap()->Height(), 100 - 40);
  // Hidden, it only stores the text.
  L->Hide();
  Form->SetStatusText("I = 1 mA");
  EXPECT_EQ(L->StatusLine(), "I = 1 mA");
  EXPECT_EQ(L->DrawCount(), before + 1);
}

// What the class sees: the window's pixels change with the status line,
// without a resize or anything else that repaints it.
TEST_F(LargeDisplayTest, ThePixelsShowEachNewStatusLine) {
  TLargeDisplayForm *L = ShowLargeDisplay();
  // What the screen shows (not what the widget would paint when asked).
  auto shown = [&] {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(20);
    }
    QWidget *w = L->StatusBar->Widget();
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return w->screen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
  };
  Form->SetStatusText("U = 35 kV");
  const QImage first = shown();
  Form->SetStatusText("I = 1 mA");
  const QImage second = shown();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_NE(first, second) << "the window still shows the first status line";
  // The same text again shows the same picture again.
  Form->SetStatusText("U = 35 kV");
  EXPECT_EQ(shown(), first);
}

}  // namespace
