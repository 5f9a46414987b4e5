// The help launcher ROdaVidi: one running copy per installation folder,
// recognised by its application window, whose title is the program's full
// path. A second copy ends at once and silently; the running one keeps
// serving. No command line is read.
#include "HelpMain.h"
#include "HtmlHelp.h"
#include "Utility.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication qapp(argc, argv);
  InitializeUtility();
  Application->Initialize();
  RegistrySubKey = "";

  // The full path, links resolved.
  const AnsiString fullPath = Application->ExeName();
  // Blank our own title so that the search cannot find this process.
  Application->SetTitle("");
  if (FindAppWindow(fullPath)) {
    FinalizeUtility();
    return 0;
  }
  Application->SetTitle(fullPath);
  Application->CreateForm(HelpLauncher::MainForm);
  Application->Run();
  // Help windows of earlier requests may still be open when the last one
  // is gone; they go with the launcher, leaving no entries behind.
  HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
  FinalizeUtility();
  return 0;
}
