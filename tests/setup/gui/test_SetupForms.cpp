// The installer's windows: the background's gradient and title, and the
// dialogs answered as a user would, through their buttons and fields.
#include "ExtCtrls.h"
#include "GuiTestEnv.h"
#include "Graphics.h"
#include "SetupForms.h"
#include "SetupTexts.h"
#include "StdCtrls.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Answers each dialog once it is shown.
struct TAnswer {
  explicit TAnswer(std::function<void(TSetupDialog &)> f) { SetupDialogShown = std::move(f); }
  ~TAnswer() { SetupDialogShown = nullptr; }
};

}  // namespace

TEST(SetupForms, TheBackgroundFadesFromBlueToBlackInBands) {
  const int w = 320, h = 640;
  TBitmap bitmap(w, h);
  PaintSetupBackground(bitmap.Canvas(), w, h, "");
  const QImage &img = bitmap.Image();
  for (int band = 0; band < 32; ++band) {
    for (int y : {band * h / 32, band * h / 32 + h / 64, (band + 1) * h / 32 - 1}) {
      QColor c = img.pixelColor(w / 2, y);
      EXPECT_EQ(c.red(), 0) << y;
      EXPECT_EQ(c.green(), 0) << y;
      EXPECT_EQ(c.blue(), 160 - 5 * band) << y;
    }
  }
  EXPECT_EQ(img.pixelColor(0, h - 1).blue(), 160 - 5 * 31);
}

TEST(SetupForms, TheTitleIsWhiteOverItsBlackShadow) {
  const int w = 400, h = 320;
  TBitmap bitmap(w, h);
  PaintSetupBackground(bitmap.Canvas(), w, h, "RIzu");
  const QImage &img = bitmap.Image();
  int white = 0, black = 0;
  for (int y = 20; y < 64; ++y)
    for (int x = 20; x < 120; ++x) {
      QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++white;
      if (c.red() == 0 && c.green() == 0 && c.blue() < 20) ++black;
    }
  EXPECT_GT(white, 50);
  EXPECT_GT(black, 20);
  // Nothing of the title right of it or below it.
  for (int y = 80; y < h; y += 7) EXPECT_EQ(img.pixelColor(200, y).red(), 0);
}

TEST(SetupForms, TheLanguageDialogOffersOnlyTheScriptsThatExist) {
  TSetupForms forms;
  bool exists[9] = {false, true, false, false, false, true, false, false, false};
  std::vector<bool> enabled;
  int checkedFirst = 0;
  TAnswer answer([&](TSetupDialog &d) {
    EXPECT_EQ(d.Mode(), 0);
    for (int i = 0; i < 9; ++i) {
      enabled.push_back(d.Radio[i]->Enabled());
      if (d.Radio[i]->Checked() && !checkedFirst) checkedFirst = SetupLanguages[i].Number;
    }
    d.Radio[5]->SetChecked(true);  // Español
    d.OkButton->Click();
  });
  int selected = 0;
  EXPECT_TRUE(forms.ChooseLanguage(exists, selected));
  EXPECT_EQ(selected, 6);
  EXPECT_EQ(checkedFirst, 2);
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, false, true, false, false, false}));

  TAnswer exit([&](TSetupDialog &d) { d.CancelButton->Click(); });
  EXPECT_FALSE(forms.ChooseLanguage(exists, selected));
  EXPECT_EQ(selected, 2);  // what was checked when it closed
}

TEST(SetupForms, TheDirectoryDialogEditsTheTarget) {
  TSetupForms forms;
  std::string shown, caption, cancel;
  TAnswer answer([&](TSetupDialog &d) {
    shown = Cp1252ToUtf8(d.Edit102->GetText());
    caption = Cp1252ToUtf8(d.GetText());
    cancel = Cp1252ToUtf8(d.CancelButton->GetText());
    d.Edit102->SetText(A("/home/lehrer/Röntgen"));
    d.OkButton->Click();
  });
  std::string target = "/opt/QV Morvenic";
  EXPECT_TRUE(forms.AskDirectory(6, target));
  EXPECT_EQ(shown, "/opt/QV Morvenic");
  EXPECT_EQ(target, "/home/lehrer/Röntgen");
  EXPECT_EQ(caption, "Instalación");
  EXPECT_EQ(cancel, "Cancelar");

  TAnswer no([&](TSetupDialog &d) {
    d.Edit102->SetText("/elsewhere");
    d.CancelButton->Click();
  });
  EXPECT_FALSE(forms.AskDirectory(2, target));
  EXPECT_EQ(target, "/home/lehrer/Röntgen");
}

TEST(SetupForms, ProgressShowsTheFileAndTheFinalDialogCloses) {
  TSetupForms forms;
  forms.ShowProgress(1);
  ASSERT_NE(forms.Progress(), nullptr);
  EXPECT_EQ(forms.Progress()->Text101->GetText(), "");
  forms.ShowProgressFile("help\\VEVE_ZE.CHM");
  EXPECT_EQ(forms.Progress()->Text101->GetText(), "help\\VEVE_ZE.CHM");
  EXPECT_EQ(Cp1252ToUtf8(forms.Progress()->Label->GetText()), "Aktuelle Datei:");
  forms.HideProgress();
  EXPECT_EQ(forms.Progress(), nullptr);

  std::string success;
  TAnswer answer([&](TSetupDialog &d) {
    success = Cp1252ToUtf8(d.Text101->GetText());
    d.OkButton->Click();
  });
  forms.ShowFinal(3);
  EXPECT_EQ(success, "Installation du logiciel réussie.");
}

TEST(SetupForms, TheDialogsButtonsSpeakTheChosenLanguage) {
  struct TCase {
    int Language;
    const char *Yes;
  };
  TSetupForms forms;
  for (const TCase &c : {TCase{3, "&Oui"}, TCase{1, "&Ja"}, TCase{6, "&S\u00ed"}}) {
    SCOPED_TRACE(c.Language);
    forms.LanguageChosen(c.Language);
    if (forms.DialogCatalogue().empty()) GTEST_SKIP() << "Qt's translations are not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(), c.Yes);
  }
  forms.LanguageChosen(2);  // English: the catalogue holds no other words
  forms.LanguageChosen(99);
  EXPECT_EQ(forms.DialogCatalogue(), "");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(), "&Yes");
}

TEST(SetupForms, MessagesGoThroughTheApplicationsBoxes) {
  TFakeMessageBoxes boxes;
  boxes.Answer = IDNO;
  IMessageBoxes *old = SetMessageBoxes(&boxes);
  TSetupForms forms;
  EXPECT_EQ(forms.ShowMessage("Soll 'RIzu' wirklich deinstalliert werden?", "Uninstall", MB_YESNO | MB_ICONWARNING), IDNO);
  SetMessageBoxes(old);
  EXPECT_EQ(Cp1252ToUtf8(boxes.LastText), "Soll 'RIzu' wirklich deinstalliert werden?");
  EXPECT_EQ(boxes.LastCaption, "Uninstall");
  EXPECT_EQ(boxes.LastFlags, MB_YESNO | MB_ICONWARNING);
}
