// The main program's start: module initialisation, the single-instance
// check, the forms in their order, and the message loop.
#pragma once

#include "RIzuMain.h"

// Runs the program; returns the process's exit code.
int RunRIzu(int argc, char **argv);

// The module initialisations, in link order (a QApplication must exist),
// and their counterpart at the end.
void InitializeRIzuModules();
void FinalizeRIzuModules();

// The version information the program carries.
void RegisterRIzuVersionInfo();

// The forms that follow the main window, in their order: settings, about
// box, large display, text-mark editor, status window, series properties,
// calibration, axis-range popup.
void CreateFormsAfterMainForm();

// Creates the program's forms in their order, the main window first. A test
// names a class of its own for the main window.
template <class TMain = TMainForm> TMain *CreateRIzuForms() {
  TMain *main = nullptr;
  Application->CreateForm(main);
  MainForm = main;
  CreateFormsAfterMainForm();
  return main;
}
