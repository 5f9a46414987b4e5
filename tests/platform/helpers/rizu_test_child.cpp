// Child program of the tests:
//   serve <delay ms>          waits, then answers on its control service
//                             (for at most 30 s)
//   silent <ms>               lives that long without a control service
//   exit <code>               ends at once
//   window <class> <title>    registers a window and ends without removing it
//   args <file> ...           writes its arguments to file, one per line
//   dde <service> <handles> <stall ms> <conversations>
//                             serves the DDE topic "System" (macros "[ok]"
//                             succeed) with that many file handles at most
//                             and those limits, for at most 60 s
#include "AppWindows.h"
#include "Clock.h"
#include "Dde.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "exit") return argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "silent") {
    Sleep(static_cast<uint32_t>(argc > 2 ? std::atoi(argv[2]) : 1000));
    return 0;
  }
  if (mode == "window") {
    if (argc < 4) return 2;
    return RegisterAppWindow(argv[2], argv[3], true) != 0 ? 0 : 1;
  }
  if (mode == "args") {
    if (argc < 3) return 2;
    FILE *f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    for (int i = 3; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
  }
  if (mode == "serve") {
    QCoreApplication app(argc, argv);
    Sleep(static_cast<uint32_t>(argc > 2 ? std::atoi(argv[2]) : 0));
    TProcessService service;
    if (!service.Start()) return 1;
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
  }
  if (mode == "dde") {
    if (argc < 6) return 2;
    QCoreApplication app(argc, argv);
    TDdeService service(argv[2]);
    service.AddTopic("System");
    service.OnExecute = [](const AnsiString &, const AnsiString &macro) { return macro == "[ok]"; };
    service.SetLimits(static_cast<uint32_t>(std::atoi(argv[4])), static_cast<size_t>(std::atoi(argv[5])));
    if (!service.Start()) return 1;
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1;
    lim.rlim_cur = static_cast<rlim_t>(std::atoi(argv[3]));
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) return 1;
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
  }
  return 2;
}
