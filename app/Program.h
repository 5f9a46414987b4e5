// The main program's start: module initialisation, the single-instance
// check, the forms in their order, and the message loop.
#pragma once

// Runs the program; returns the process's exit code.
int RunRIzu(int argc, char **argv);

// The module initialisations, in link order (a QApplication must exist).
void InitializeRIzuModules();

// The version information the program carries.
void RegisterRIzuVersionInfo();
