#include "Program.h"

#include "About.h"
#include "Cal.h"
#include "Diagrams.h"
#include "LargeDisplay.h"
#include "MinMax.h"
#include "Properties.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "DeviceSetup.h"
#include "IntlGui.h"
#include "LanguageResources.h"
#include "Status.h"
#include "USBSerial.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>

void RegisterRIzuVersionInfo() {
  SetVersionInfo({{"CompanyName", "QV Morvenic"},
                  {"FileDescription", A("Röntgengerät")},
                  {"FileVersion", RIZU_VERSION},
                  {"InternalName", "RIzu"},
                  {"LegalCopyright", A("© QV Morvenic")},
                  {"OriginalFilename", "RIzu"},
                  {"ProductName", "RIzu"},
                  {"ProductVersion", RIZU_VERSION}});
}

void InitializeRIzuModules() {
  InitializeUtility();
  RegisterRIzuVersionInfo();
  Application->Initialize();
  InitializeUtilityGui();
  // The localisation engine and the translations the program carries.
  IntlGuiInit();
  RegisterLanguageResources();
  // The transport: real HID devices become usable (without them only
  // simulated devices and COM ports open).
  InitHIDLibraries();
}

void FinalizeRIzuModules() {
  FreeHIDLibraries();
  IntlGuiDone();
  FinalizeUtility();
}

void CreateFormsAfterMainForm() {
  Application->CreateForm(SettingsForm);
  Application->CreateForm(AboutBox);
  Application->CreateForm(LargeDisplayForm);
  Application->CreateForm(EditTextForm);
  Application->CreateForm(StatusForm);
  Application->CreateForm(BraggProperties);
  Application->CreateForm(CalForm);
  Application->CreateForm(MinMaxForm);
}

int RunRIzu(int argc, char **argv) {
  QApplication qapp(argc, argv);
  InitializeRIzuModules();

  RegistrySubKey = "\\RIzu";
  // Blank our own title so that the search below cannot find this process.
  Application->SetTitle("");
  if (HWND running = FindAppWindow("RIzu")) {
    ActivateAppWindow(running);
    FinalizeRIzuModules();
    return 0;
  }
  Application->SetTitle("RIzu");

  // A start-up pause for the single-instance tests: the window keeps its
  // "RIzu" title until the main window is first shown.
  if (const char *pause = std::getenv("RIZU_TEST_STARTUP_PAUSE_MS")) {
    int ms = StrToIntDef(pause, 0);
    if (ms > 0 && ms <= 60000) {
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < ms) {
        qapp.processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
      }
    }
  }

  // The software apparatus the environment asks for joins the devices
  // before the link components look for theirs; the watcher tells them
  // when devices come and go.
  InstallApparatusFromEnvironment();
  std::unique_ptr<TThread> watcher = StartDeviceWatcher();

  CreateRIzuForms();
  Application->Run();
  Application->DestroyForms();
  watcher.reset();
  RemoveApparatusFromEnvironment();
  FinalizeRIzuModules();
  return 0;
}
