#include "GuiTestEnv.h"

#include "Clipbrd.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QClipboard>

TEST(UtilityGui, CursorsAndTheBusyHookAreInstalled) {
  for (int id : {100, 101, 102, 103, 104}) EXPECT_FALSE(Screen->HasCursor(id)) << id;
  InitializeUtilityGui();
  InitializeUtilityGui();
  for (int id : {crValueHot, crValueDrag, crScaleValue, crCursor103, crColumnDrag}) {
    EXPECT_TRUE(Screen->HasCursor(id)) << id;
    EXPECT_FALSE(Screen->Cursors(id).pixmap().isNull()) << id;
  }
  ASSERT_NE(StartProcessCursorHook, nullptr);
  StartProcessCursorHook(true);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  StartProcessCursorHook(false);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST(UtilityGui, OwnedWindowsHideAndComeBack) {
  TForm main(nullptr), tool(nullptr), free(nullptr), hiddenTool(nullptr);
  TForm *old = Application->MainForm();
  Application->SetMainForm(&main);
  tool.SetPopupParent(&main);
  hiddenTool.SetPopupParent(&main);
  main.Show();
  tool.Show();
  free.Show();
  HideOwnedWindows();
  EXPECT_FALSE(tool.Showing());
  EXPECT_TRUE(free.Showing());
  EXPECT_TRUE(main.Showing());
  ShowOwnedWindows();
  EXPECT_TRUE(tool.Showing());
  EXPECT_FALSE(hiddenTool.Showing());  // was not visible before
  ShowOwnedWindows();  // the list was emptied
  EXPECT_TRUE(tool.Showing());
  Application->SetMainForm(old);
  tool.Hide();
  free.Hide();
  main.Hide();
}

TEST(UtilityGui, RescalingScalesOnlyWhatTheTranslationSet) {
  ResetFormScaling();
  TForm form(nullptr);
  auto *moved = new TPanel(&form);
  moved->SetParent(&form);
  moved->SetBounds(10, 20, 100, 50);
  auto *kept = new TPanel(&form);
  kept->SetParent(&form);
  kept->SetBounds(10, 80, 100, 50);
  ResetFormScaling();  // the design state is not scaled again
  // A translation sets properties through their setters.
  moved->SetWidth(130);
  moved->SetLeft(26);
  int h = Screen->Forms(0)->Canvas()->TextHeight("O");
  RescaleForms();
  EXPECT_EQ(moved->Left(), MulDiv(26, h, 13));
  EXPECT_EQ(moved->Width(), MulDiv(26 + 130, h, 13) - MulDiv(26, h, 13));
  EXPECT_EQ(moved->Top(), 20);
  EXPECT_EQ(moved->Height(), 50);
  EXPECT_EQ(kept->BoundsRect(), Rect(10, 80, 110, 130));
  EXPECT_FALSE(moved->IsLoading());
  // The marks are used up.
  int left = moved->Left();
  RescaleForms();
  EXPECT_EQ(moved->Left(), left);
}

TEST(UtilityGui, RemeasureLabelsFitsAutoSizedLabels) {
  TForm form(nullptr);
  auto *l = new TLabel(&form);
  l->SetParent(&form);
  l->SetCaption("Sprache:");
  int w = l->Width();
  l->Font()->OnChange.Clear();  // a font change that the label did not hear
  l->Font()->SetHeight(-30);
  EXPECT_EQ(l->Width(), w);
  RemeasureLabels();
  EXPECT_GT(l->Width(), w);
  EXPECT_TRUE(l->AutoSize());
}

TEST(UtilityGui, ControlImageGoesToTheClipboard) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 120, 80);
  auto *p = new TPanel(&form);
  p->SetParent(&form);
  p->SetBounds(0, 0, 60, 40);
  p->SetColor(clRed);
  QGuiApplication::clipboard()->clear();
  CopyControlImageToClipboard(p);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  TBitmap b;
  ASSERT_TRUE(Clipboard()->GetBitmap(&b));
  EXPECT_EQ(b.Width(), 60);
  EXPECT_EQ(b.Height(), 40);
  EXPECT_EQ(b.Canvas()->Pixels(30, 20), clRed);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST(UtilityGui, ClipboardTextIsCp1252) {
  Clipboard()->SetAsText(A("λ = 71 pm, 25 °C"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("? = 71 pm, 25 °C"));
  Clipboard()->SetAsText(A("µA"));
  EXPECT_EQ(Clipboard()->AsText(), A("µA"));
  Clipboard()->Open();
  Clipboard()->SetAsText("1,5");
  Clipboard()->SetSvg("<svg/>");
  Clipboard()->Close();
  EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  EXPECT_EQ(Clipboard()->AsText(), "1,5");
}
