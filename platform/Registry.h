// The HKEY tree as a file-backed store shared by the programs of this
// system. Each hive is one text file below the registry folder
// ($RIZU_REGISTRY_DIR, else $XDG_CONFIG_HOME/RIzu/registry, else
// ~/.config/RIzu/registry). Keys are case-insensitive paths with "\"
// between their names; values are texts (REG_SZ) or 32-bit integers
// (REG_DWORD). Every change is made under an advisory lock on the hive,
// re-reading the file inside the lock, and lands by an atomic rename, so two
// processes never lose each other's values. A damaged file reads as far as
// it is sound; the rest counts as missing.
#pragma once

#include "Classes.h"
#include "IniFiles.h"
#include "SysUtils.h"

#include <cstdint>
#include <vector>

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

// Access rights (bits).
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_NOTIFY = 0x0010;
constexpr uint32_t KEY_CREATE_LINK = 0x0020;
constexpr uint32_t READ_CONTROL = 0x00020000;
constexpr uint32_t KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr uint32_t KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr uint32_t KEY_ALL_ACCESS = 0x000F003F;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// One value of a key: a text (rdString) or an integer (rdInteger).
struct TRegistryValue {
  AnsiString Name;
  TRegDataType Type = rdString;
  AnsiString Text;
  int32_t Int = 0;
  static TRegistryValue String(const AnsiString &name, const AnsiString &text) { return {name, rdString, text, 0}; }
  static TRegistryValue Integer(const AnsiString &name, int32_t value) { return {name, rdInteger, {}, value}; }
};

// The folder holding the hive files (not created here).
std::string RegistryRootDir();
// The hive file of a root key; empty for an unknown root.
std::string RegistryHiveFile(HKEY root);
// What the store writes back for a hive file that holds fileText: the keys
// and values that read sound, in the store's own form.
std::string RegistryHiveText(const std::string &fileText);

class TRegistry : public virtual TObject {
public:
  TRegistry();
  explicit TRegistry(uint32_t access);
  ~TRegistry() override;

  HKEY RootKey() const { return FRootKey; }
  // Closes the current key.
  void SetRootKey(HKEY root);
  // Path of the current key below the root, without a leading "\".
  AnsiString CurrentPath() const { return FCurrentPath; }
  // True while a key is open.
  bool HasCurrentKey() const { return FOpen; }
  uint32_t Access() const { return FAccess; }
  void SetAccess(uint32_t access) { FAccess = access; }

  // A key beginning with "\" is absolute (below the root key); any other is
  // relative: below the current key when one is open, else below the root.
  // With CanCreate the key and its missing parents are created. The opened
  // key becomes the current key, with the access of Access().
  virtual bool OpenKey(const AnsiString &Key, bool CanCreate);
  // Opens an existing key with read access only.
  virtual bool OpenKeyReadOnly(const AnsiString &Key);
  void CloseKey();

  bool CreateKey(const AnsiString &Key);
  // Deletes the key with all its sub-keys and values.
  bool DeleteKey(const AnsiString &Key);
  bool KeyExists(const AnsiString &Key);
  bool HasSubKeys();

  // Values of the current key; names are case-insensitive.
  bool ValueExists(const AnsiString &Name);
  TRegDataType GetDataType(const AnsiString &Name);
  // A missing value gives an empty text; an integer value raises.
  AnsiString ReadString(const AnsiString &Name);
  int32_t ReadInteger(const AnsiString &Name);  // missing or not an integer: raises
  bool ReadBool(const AnsiString &Name) { return ReadInteger(Name) != 0; }
  // Raise ERegistryException when no key is open, the key was opened
  // without set-value access or the store cannot be written.
  void WriteString(const AnsiString &Name, const AnsiString &Value);
  void WriteInteger(const AnsiString &Name, int32_t Value);
  void WriteBool(const AnsiString &Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
  // Writes the values together, in one change of the store: another
  // process, or a crash, sees all of them or none.
  void WriteValues(const std::vector<TRegistryValue> &Values);
  bool DeleteValue(const AnsiString &Name);
  void GetValueNames(TStrings &Strings);
  void GetKeyNames(TStrings &Strings);

protected:
  // True when Key does not begin with "\" (an empty key is relative too).
  static bool KeyIsRelative(const AnsiString &Key);
  // Full path below the root of a key given to the opening routines.
  AnsiString FullKeyPath(const AnsiString &Key) const;
  // Opens (creates when Create is set) the key at FullPath and makes it
  // the current key, opened with Access.
  bool OpenFullPath(const AnsiString &FullPath, bool Create, uint32_t Access);

private:
  void RequireWrite(const AnsiString &Name) const;
  HKEY FRootKey = HKEY_CURRENT_USER;
  uint32_t FAccess = KEY_ALL_ACCESS;
  uint32_t FOpenAccess = 0;
  bool FOpen = false;
  AnsiString FCurrentPath;
};

// A profile-shaped view of a registry key: sections are its sub-keys, and
// the idents their values (integers are written as texts). Every change is
// written at once, so UpdateFile has nothing left to do.
class TRegIniFile : public TRegistry, public TCustomIniFile {
public:
  // Opens (creating) FileName below HKEY_CURRENT_USER.
  explicit TRegIniFile(const AnsiString &FileName, uint32_t access = KEY_ALL_ACCESS);
  AnsiString FileName() const override { return FFileName; }

  AnsiString ReadString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Default) override;
  void WriteString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Value) override;
  int32_t ReadInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Default) override;
  void WriteInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Value) override;
  bool ReadBool(const AnsiString &Section, const AnsiString &Ident, bool Default) override;
  void WriteBool(const AnsiString &Section, const AnsiString &Ident, bool Value) override;
  void ReadSection(const AnsiString &Section, TStrings &Strings) override;
  void ReadSections(TStrings &Strings) override;
  void ReadSectionValues(const AnsiString &Section, TStrings &Strings) override;
  bool SectionExists(const AnsiString &Section) override;
  bool ValueExists(const AnsiString &Section, const AnsiString &Ident) override;
  void EraseSection(const AnsiString &Section) override;
  void DeleteKey(const AnsiString &Section, const AnsiString &Ident) override;
  void UpdateFile() override {}

private:
  AnsiString SectionPath(const AnsiString &Section) const;
  AnsiString FFileName;
  AnsiString FFilePath;
};
