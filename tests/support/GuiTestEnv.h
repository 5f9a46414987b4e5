// One QApplication per test program, on Qt's offscreen platform, and a
// runtime folder of its own for the window finder.
#pragma once

#include "Forms.h"
#include "TempDir.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class GuiTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    FRuntime = std::make_unique<TempDir>();
    setenv("XDG_RUNTIME_DIR", FRuntime->Path().c_str(), 1);
    static int argc = 1;
    static char arg0[] = "rizu_gui_test";
    static char *argv[] = {arg0, nullptr};
    FApp = new QApplication(argc, argv);
    Application->Initialize();
  }
  void TearDown() override {
    Application->DestroyForms();
    delete FApp;
    FApp = nullptr;
  }

private:
  QApplication *FApp = nullptr;
  std::unique_ptr<TempDir> FRuntime;
};

inline ::testing::Environment *const kGuiTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

// Answers message boxes in tests and records what they showed, along with
// whether the given form heard its window being disabled meanwhile.
class TFakeMessageBoxes : public IMessageBoxes {
public:
  int Answer = IDOK;
  int Calls = 0;
  AnsiString LastText, LastCaption;
  int LastFlags = -1;
  TCustomForm *Watched = nullptr;
  bool WatchedEnabledDuringCall = true;
  int Show(const AnsiString &text, const AnsiString &caption, int flags) override {
    ++Calls;
    LastText = text;
    LastCaption = caption;
    LastFlags = flags;
    if (Watched) WatchedEnabledDuringCall = Watched->WindowEnabled();
    return Answer;
  }
};

class TMessageBoxesScope {
public:
  explicit TMessageBoxesScope(IMessageBoxes *b) : FOld(SetMessageBoxes(b)) {}
  ~TMessageBoxesScope() { SetMessageBoxes(FOld); }

private:
  IMessageBoxes *FOld;
};
