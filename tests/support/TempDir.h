// A temporary folder for one test, removed with its contents afterwards.
#pragma once
#include <string>

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &Path() const { return FPath; }
  std::string File(const std::string &name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};
