// The setup script: an ini file whose keys all live in section [Setup],
// read by the private-profile rules of the platform's ini files. Each value
// keeps at most the characters of its limit; numbered families ("UserKey
// 3", "Program 2:7", "File 12") are walked here, so that the passes see
// plain lists. Texts stay cp1252 bytes as the file holds them.
#pragma once

#include "SysUtils.h"

#include <memory>
#include <string>
#include <vector>

class TMemIniFile;

// Replaces every "%s" of Format by Arg and leaves every other character,
// '%' included, as it stands: script texts are never printf formats.
AnsiString FormatScriptText(const AnsiString &Format, const AnsiString &Arg);

// The comma-separated fields of a program entry, each trimmed.
std::vector<AnsiString> SplitFields(const AnsiString &Entry);

// Limits of the values, in characters kept.
constexpr size_t TitleLimit = 200;
constexpr size_t ShownTitleLimit = 80;
constexpr size_t OutputDirLimit = 130;
constexpr size_t KeyLimit = 200;
constexpr size_t UninstallLimit = 10;
constexpr size_t FileLimit = 255;
constexpr size_t GroupLimit = 200;
constexpr size_t ProgramLimit = 200;
constexpr size_t LaunchLimit = 256;

constexpr int MaxKeys = 41;       // "UserKey n", "ClassKey n"
constexpr int MaxValues = 21;     // value entries of one key
constexpr int MaxFiles = 501;     // read in full; more follow while present
constexpr int MaxGroups = 6;
constexpr int MaxPrograms = 501;

// A registry key of the script with its value entries (name, value text
// not yet formatted). An entry with neither name nor text is left out; an
// empty name is the key's default value.
struct TScriptKey {
  AnsiString Key;
  std::vector<std::pair<AnsiString, AnsiString>> Values;
};

// A program group with its program entries (not yet formatted).
struct TScriptGroup {
  int Number = 0;  // 0: the unnumbered "Group"
  AnsiString Name;
  std::vector<AnsiString> Programs;
};

class TSetupScript {
public:
  TSetupScript();
  ~TSetupScript();
  TSetupScript(TSetupScript &&) noexcept;
  TSetupScript &operator=(TSetupScript &&) noexcept;
  // False when the file does not exist or cannot be read.
  bool Load(const std::string &Path);
  const std::string &Path() const { return FPath; }

  // The value of Key in [Setup], cut to Limit characters ("" when missing).
  AnsiString Value(const AnsiString &Key, size_t Limit) const;
  bool Has(const AnsiString &Key) const;
  int Integer(const AnsiString &Key, int Default) const;

  AnsiString Title() const { return Value("Title", TitleLimit); }
  AnsiString ShownTitle() const { return Value("Title", ShownTitleLimit); }
  // The unnumbered "UserKey" (it names the uninstall entry).
  AnsiString UserKey() const { return Value("UserKey", KeyLimit); }

  std::vector<TScriptKey> UserKeys() const { return Keys("User"); }
  std::vector<TScriptKey> ClassKeys() const { return Keys("Class"); }
  std::vector<AnsiString> Files() const;
  std::vector<TScriptGroup> Groups() const;

private:
  std::vector<TScriptKey> Keys(const AnsiString &Family) const;
  std::unique_ptr<TMemIniFile> FIni;
  std::string FPath;
};
