// Setup: installs the system from the folder it lies in, or uninstalls it
// ("u") from the folder it was installed to.
#include "Forms.h"
#include "SetupForms.h"

#include <QApplication>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// With RIZU_SETUP_ANSWER=yes every message is answered at once, Yes where
// it asks, and its text goes to the error output: how the end-to-end tests
// answer the questions of a run in a process of its own.
class TAnsweringBoxes : public IMessageBoxes {
public:
  int Show(const AnsiString &text, const AnsiString &caption, int flags) override {
    std::fprintf(stderr, "Setup message: %s: %s\n", Cp1252ToUtf8(caption).c_str(), Cp1252ToUtf8(text).c_str());
    return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  }
};

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  Application->Initialize();
  Application->SetTitle("Setup");
  TAnsweringBoxes answering;
  if (const char *a = std::getenv("RIZU_SETUP_ANSWER"); a && std::string(a) == "yes") SetMessageBoxes(&answering);
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + std::string(argv[i]);
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
  std::string folder = exe.substr(0, exe.rfind('/'));
  int code;
  {
    TSetupForms forms;
    TSetupRun run(forms, folder, exe);
    code = run.Run(ParseSetupCommandLine(arguments));
  }
  Application->DestroyForms();
  return code;
}
