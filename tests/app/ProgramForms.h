// The program's forms in a test: created as the program creates them, on a
// settings store of the test's own, and all gone again at the end. A
// software apparatus that the test installs before is found by the forms'
// links; it is removed after the forms and before the modules end.
#pragma once

#include "GuiTestEnv.h"
#include "TempDir.h"

#include "About.h"
#include "Cal.h"
#include "Diagrams.h"
#include "LargeDisplay.h"
#include "MinMax.h"
#include "Program.h"
#include "Properties.h"
#include "Settings.h"
#include "Status.h"
#include "Utility.h"

#include <cstdlib>
#include <functional>

template <class TMain = TMainForm> TMain *CreateProgramForms(const TempDir &registry) {
  setenv("RIZU_REGISTRY_DIR", registry.Path().c_str(), 1);
  InitializeRIzuModules();
  RegistrySubKey = "\\RIzu";
  Application->SetTitle("RIzu");
  return CreateRIzuForms<TMain>();
}

// RemoveApparatus runs between the forms and the modules.
inline void DestroyProgramForms(const std::function<void()> &removeApparatus = {}) {
  if (MainForm && MainForm->FTimer) MainForm->FTimer->SetOnTimer(nullptr);
  Application->OnIdle.Clear();
  Application->DestroyForms();
  // The next test's forms must not find these ones (a form asks for
  // another before that one is created anew).
  MainForm = nullptr;
  SettingsForm = nullptr;
  AboutBox = nullptr;
  LargeDisplayForm = nullptr;
  EditTextForm = nullptr;
  StatusForm = nullptr;
  BraggProperties = nullptr;
  CalForm = nullptr;
  MinMaxForm = nullptr;
  if (removeApparatus) removeApparatus();
  FinalizeRIzuModules();
}
