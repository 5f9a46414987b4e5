// From the build to an installed system and back: a setup folder made by
// scripts/make-distribution, "Setup 2s" from it, desktop entries that the
// desktop's validator accepts, the English language for the main program,
// and "us" from the installed folder leaving the root as it was.
#include "SetupTestRoot.h"
#include "Utility.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Every file and folder below root with its contents, the settings store
// left out.
std::map<std::string, std::string> Snapshot(const std::string &root, const std::string &skip) {
  std::map<std::string, std::string> s;
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    std::string p = e.path().string();
    if (p.compare(0, skip.size(), skip) == 0) continue;
    s[p] = e.is_regular_file() ? TSetupTestRoot::Read(p) : std::string("(folder)");
  }
  return s;
}

int RunProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env, QString *errors = nullptr) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return -1;
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return -2;
  }
  if (errors) *errors = QString::fromLocal8Bit(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

// The programs' environment: everything in the test's root.
QProcessEnvironment ProgramEnvironment(const TSetupTestRoot &root, const TempDir &runtime) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(root.Path() + "/home"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(root.DataHome()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(root.Path() + "/home/.config"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("RIZU_BUILD_DIR", RIZU_BUILD_DIR);
  env.remove("RIZU_REGISTRY_DIR");
  return env;
}

}  // namespace

TEST(Distribution, InstallsSilentlyAndUninstallsWithoutATrace) {
  TSetupTestRoot root;
  TempDir runtime;
  QProcessEnvironment env = ProgramEnvironment(root, runtime);
  const std::string registry = root.Path() + "/home/.config/RIzu";
  const std::string home = root.Path() + "/home";
  auto before = Snapshot(home, registry);

  std::string dist = root.Path() + "/distribution";
  ASSERT_EQ(RunProcess(RIZU_SOURCE_DIR "/scripts/make-distribution", {QString::fromStdString(dist)}, env), 0);
  for (const char *f : {"Setup", "RIzu", "ROdaVidi", "VORE_VI.CHM", "rizu.svg", "SETUP.IN1", "SETUP.IN2", "SETUP.IN3",
                        "SETUP.IN4", "SETUP.IN6"})
    EXPECT_TRUE(TSetupTestRoot::Exists(dist + "/" + f)) << f;

  ASSERT_EQ(RunProcess(QString::fromStdString(dist + "/Setup"), {"2s"}, env), 0);
  std::string target = root.DefaultTarget();
  for (const char *f : {"Setup", "RIzu", "ROdaVidi", "SETUP.INI", "VEVE_ZE.CHM", "REZO_ZE.CHM"})
    EXPECT_TRUE(TSetupTestRoot::Exists(target + "/" + f)) << f;
  int entries = 0;
  for (const auto &e : fs::directory_iterator(root.Programs() + "/RIzu")) {
    ++entries;
    QString out;
    EXPECT_EQ(RunProcess("desktop-file-validate", {QString::fromStdString(e.path().string())}, env, &out), 0)
        << e.path() << out.toStdString();
  }
  EXPECT_EQ(entries, 2);
  EXPECT_TRUE(TSetupTestRoot::Exists(root.DataHome() + "/icons/hicolor/scalable/apps/rizu.svg"));
  // The value the main program reads for its language: English.
  AnsiString language;
  RegistrySubKey = "\\RIzu";  // as the main program sets it at start-up
  ReadRegString("Language", language);
  EXPECT_EQ(language, "2");

  QProcessEnvironment answering = env;
  answering.insert("RIZU_SETUP_ANSWER", "yes");
  QString said;
  ASSERT_EQ(RunProcess(QString::fromStdString(target + "/Setup"), {"us"}, answering, &said), 0);
  EXPECT_TRUE(said.contains("Do you really want to uninstall 'RIzu'?")) << said.toStdString();
  auto after = Snapshot(home, registry);
  EXPECT_EQ(after, before);
  // The hives are left empty.
  for (const char *hive : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"})
    EXPECT_EQ(TSetupTestRoot::Read(registry + "/registry/" + hive + ".hive"), "; RIzu registry hive\r\n") << hive;
  // The setup folder is as make-distribution left it.
  EXPECT_TRUE(TSetupTestRoot::Exists(dist + "/SETUP.IN2"));
}

TEST(Distribution, EveryScriptInstallsInItsLanguage) {
  TSetupTestRoot root;
  TempDir runtime;
  QProcessEnvironment env = ProgramEnvironment(root, runtime);
  std::string dist = root.Path() + "/distribution";
  ASSERT_EQ(RunProcess(RIZU_SOURCE_DIR "/scripts/make-distribution", {QString::fromStdString(dist)}, env), 0);
  struct {
    const char *Args, *Language, *Help;
  } cases[] = {
      {"1s", "1", "RIzu Hilfe"},
      {"3s", "3", "Aide de RIzu"},
      {"4s", "4", "Guida di RIzu"},
      {"6s", "6", "Ayuda de RIzu"},
  };
  QProcessEnvironment answering = env;
  answering.insert("RIZU_SETUP_ANSWER", "yes");
  RegistrySubKey = "\\RIzu";
  for (const auto &c : cases) {
    ASSERT_EQ(RunProcess(QString::fromStdString(dist + "/Setup"), {c.Args}, env), 0) << c.Args;
    AnsiString language;
    ReadRegString("Language", language);
    EXPECT_EQ(language, c.Language) << c.Args;
    EXPECT_TRUE(TSetupTestRoot::Exists(root.Programs() + "/RIzu/" + c.Help + ".desktop")) << c.Args;
    ASSERT_EQ(RunProcess(QString::fromStdString(root.DefaultTarget() + "/Setup"), {"us"}, answering), 0) << c.Args;
    EXPECT_FALSE(TSetupTestRoot::Exists(root.DefaultTarget())) << c.Args;
  }
}
