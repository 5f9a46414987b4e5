// Creates the one QApplication of a GUI test program (offscreen platform)
// before the first test runs. Include it in exactly one file of the program.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

namespace rizu_test {
class GuiTestApp : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "rizu-test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) FApp = new QApplication(argc, argv);
  }
  void TearDown() override {}

private:
  QApplication *FApp = nullptr;
};

inline ::testing::Environment *const kGuiTestApp =
    ::testing::AddGlobalTestEnvironment(new GuiTestApp);
}  // namespace rizu_test
