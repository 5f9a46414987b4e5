// A temporary root for one installer test: HOME, the XDG data and config
// folders (and so the settings store) all inside it, and a setup folder
// the test fills with scripts and files.
#pragma once

#include "AtomicFile.h"
#include "TempDir.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

class TSetupTestRoot {
public:
  TSetupTestRoot() {
    Keep("HOME");
    Keep("XDG_DATA_HOME");
    Keep("XDG_CONFIG_HOME");
    Keep("RIZU_REGISTRY_DIR");
    setenv("HOME", (FRoot.Path() + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (FRoot.Path() + "/home/.config").c_str(), 1);
    unsetenv("RIZU_REGISTRY_DIR");
    MakeDirs(DataHome() + "/applications", 0755);
    MakeDirs(FRoot.Path() + "/home/.config", 0755);
    MakeDirs(SetupFolder(), 0755);
  }
  ~TSetupTestRoot() {
    for (auto &[name, value] : FSaved) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  TSetupTestRoot(const TSetupTestRoot &) = delete;
  TSetupTestRoot &operator=(const TSetupTestRoot &) = delete;

  const std::string &Path() const { return FRoot.Path(); }
  std::string DataHome() const { return FRoot.Path() + "/home/.local/share"; }
  std::string Programs() const { return DataHome() + "/applications"; }
  std::string SetupFolder() const { return FRoot.Path() + "/dist"; }
  std::string DefaultTarget() const { return DataHome() + "/QV Morvenic"; }

  // Writes a file (its folders made), mode 0644 unless told.
  void Write(const std::string &path, const std::string &text, mode_t mode = 0644) const {
    std::string::size_type slash = path.rfind('/');
    MakeDirs(path.substr(0, slash), 0755);
    WriteFileAtomic(path, text, mode);
  }
  void WriteScript(const std::string &name, const std::string &body) const {
    Write(SetupFolder() + "/" + name, "[Setup]\r\n" + body);
  }
  static bool Exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  static std::string Read(const std::string &path) {
    std::string s;
    ReadWholeFile(path, s);
    return s;
  }

private:
  void Keep(const char *name) {
    const char *v = std::getenv(name);
    FSaved.emplace_back(name, std::make_pair(v != nullptr, v ? std::string(v) : std::string()));
  }
  TempDir FRoot;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> FSaved;
};
