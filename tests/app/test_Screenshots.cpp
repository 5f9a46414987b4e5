// Pictures of the program's windows in every language, for a person to
// look at: the main window, the settings dialog's three pages and a message
// box. Runs only when RIZU_SCREENSHOT_DIR names a folder (under xvfb-run
// with QT_QPA_PLATFORM=xcb the pictures show the real fonts).
#include "GuiTestEnv.h"
#include "ProgramForms.h"
#include "TempDir.h"

#include "Program.h"
#include "RIzuMain.h"
#include "Settings.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

void Settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

bool Save(QWidget *w, const std::string &file) {
  Settle();
  return w->window()->grab().save(QString::fromStdString(file));
}

}  // namespace

TEST(Screenshots, MainWindowSettingsPagesAndAMessageBoxInEveryLanguage) {
  const char *dir = std::getenv("RIZU_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "RIZU_SCREENSHOT_DIR names no folder";
  TempDir registry;
  TMainForm *main = CreateProgramForms(registry);
  main->SetBounds(0, 0, 900, 640);
  main->Show();
  Settle();
  for (auto [no, code] : {std::pair{1, "de"}, {2, "en"}, {3, "fr"}, {4, "it"}, {6, "es"}}) {
    SettingsForm->SetLanguage(no);
    const std::string base = std::string(dir) + "/" + code + "-";
    EXPECT_TRUE(Save(main->Widget(), base + "main.png"));
    SettingsForm->Show();
    // The apparatus page's tab shows only with a USB link; here it shows anyway.
    SettingsForm->RIzuPage->SetTabVisible(true);
    for (int page = 0; page < 3; ++page) {
      SettingsForm->CalPageControl->SetActivePageIndex(page);
      EXPECT_TRUE(Save(SettingsForm->Widget(), base + "settings" + std::to_string(page) + ".png"));
    }
    SettingsForm->Hide();
    bool grabbed = false;
    QTimer::singleShot(300, [&] {
      if (QWidget *box = QApplication::activeModalWidget()) {
        grabbed = Save(box, base + "message.png");
        box->close();
      }
    });
    main->ShowXRMessage(8, "", MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_TRUE(grabbed);
  }
  DestroyProgramForms();
}
