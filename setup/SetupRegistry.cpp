#include "SetupRegistry.h"

#include "SetupPaths.h"
#include "SetupScript.h"

const char *const UrlAllowKeys[2] = {"Software\\Microsoft\\HTMLHelp\\1.x\\HHRestrictions",
                                     "Software\\Microsoft\\HTMLHelp\\1.x\\ItssRestrictions"};
const char *const UninstallRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char *const Publisher = "QV Morvenic";

namespace {

AnsiString FirstName(const AnsiString &Key) { return Key.substr(0, Key.find('\\')); }

bool OpenKey(TRegistry &reg, HKEY root, const AnsiString &key, bool create) {
  reg.SetRootKey(root);
  if (key.empty()) return false;
  return reg.OpenKey("\\" + key, create);
}

bool IsEmptyKey(HKEY root, const AnsiString &key) {
  TRegistry reg(KEY_READ);
  if (!OpenKey(reg, root, key, false)) return false;
  TStringList names;
  reg.GetValueNames(names);
  return names.Count() == 0 && !reg.HasSubKeys();
}

}  // namespace

std::vector<TUserHive> UserHives() {
  std::vector<TUserHive> hives{{HKEY_CURRENT_USER, ""}};
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_USERS);
  if (reg.OpenKey("\\", false)) {
    TStringList names;
    reg.GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i)
      if (names[i].size() <= 200) hives.push_back({HKEY_USERS, names[i] + "\\"});
  }
  return hives;
}

bool RegWriteString(HKEY Root, const AnsiString &Key, const AnsiString &Name, const AnsiString &Text) {
  try {
    TRegistry reg(KEY_ALL_ACCESS);
    if (!OpenKey(reg, Root, Key, true)) return false;
    reg.WriteString(Name, Text);
    return true;
  } catch (const Exception &) {
    return false;
  }
}

bool RegWriteAllUsers(const AnsiString &Key, const AnsiString &Name, const AnsiString &Text) {
  bool ok = true;
  for (const TUserHive &h : UserHives()) {
    if (h.Root != HKEY_CURRENT_USER) {
      TRegistry reg(KEY_READ);
      if (!OpenKey(reg, h.Root, h.Base + FirstName(Key), false)) continue;
    }
    if (!RegWriteString(h.Root, h.Base + Key, Name, Text)) ok = false;
  }
  return ok;
}

void RegReadString(HKEY Root, const AnsiString &Key, const AnsiString &Name, AnsiString &Buffer, size_t Size) {
  TRegistry reg(KEY_READ);
  if (!OpenKey(reg, Root, Key, false)) return;
  Buffer.clear();
  try {
    if (reg.GetDataType(Name) == rdInteger)
      Buffer = IntToStr(reg.ReadInteger(Name));
    else
      Buffer = reg.ReadString(Name);
  } catch (const Exception &) {
    Buffer.clear();
  }
  if (Buffer.size() > Size) Buffer.resize(Size);
}

bool RegDeleteValueIfPresent(HKEY Root, const AnsiString &Key, const AnsiString &Name) {
  TRegistry reg(KEY_ALL_ACCESS);
  if (!OpenKey(reg, Root, Key, false)) return true;
  if (!reg.ValueExists(Name)) return true;
  return reg.DeleteValue(Name);
}

void RegDeleteAllUsers(const AnsiString &Key, const AnsiString &Name) {
  for (const TUserHive &h : UserHives()) RegDeleteValueIfPresent(h.Root, h.Base + Key, Name);
}

void RegRemoveEmptyKeys(HKEY Root, const AnsiString &Key, const AnsiString &Base) {
  if (Key.size() >= 100) return;
  AnsiString key = Key;
  while (!key.empty() && key.back() == '\\') key.pop_back();
  while (!key.empty()) {
    if (!IsEmptyKey(Root, Base + key)) return;
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(Root);
    if (!reg.DeleteKey("\\" + Base + key)) return;
    std::string::size_type p = key.rfind('\\');
    key = p == std::string::npos ? AnsiString() : key.substr(0, p);
  }
}

void RegRemoveEmptyKeysAllUsers(const AnsiString &Key) {
  for (const TUserHive &h : UserHives()) RegRemoveEmptyKeys(h.Root, Key, h.Base);
}

// ---------------------------------------------------------------------------
// Allow lists
// ---------------------------------------------------------------------------

namespace {

std::vector<AnsiString> Entries(const AnsiString &list) {
  std::vector<AnsiString> entries;
  size_t start = 0;
  while (start < list.size()) {
    size_t semi = list.find(';', start);
    if (semi == std::string::npos) {
      entries.push_back(list.substr(start));
      break;
    }
    entries.push_back(list.substr(start, semi - start));
    start = semi + 1;
  }
  return entries;
}

}  // namespace

AnsiString AddedUrlAllowList(const AnsiString &List, const AnsiString &Entry) {
  if (Entry.empty()) return List;
  for (const AnsiString &e : Entries(List))
    if (SameText(e, Entry)) return List;
  if (List.size() + Entry.size() + 1 >= UrlAllowLimit + 1) return List;
  AnsiString out = List;
  if (!out.empty() && out.back() != ';') out += ';';
  return out + Entry + ";";
}

AnsiString RemovedUrlAllowList(const AnsiString &List, const AnsiString &Entry, bool &Found) {
  Found = false;
  size_t start = 0;
  while (start < List.size()) {
    size_t semi = List.find(';', start);
    if (semi == std::string::npos) break;  // an entry without its ';'
    if (SameText(List.substr(start, semi - start), Entry)) {
      Found = true;
      return List.substr(0, start) + List.substr(semi + 1);
    }
    start = semi + 1;
  }
  return List;
}

void AddUrlAllowEntry(const AnsiString &Key, const AnsiString &Entry) {
  AnsiString list;
  RegReadString(HKEY_LOCAL_MACHINE, Key, "UrlAllowList", list, UrlAllowLimit);
  AnsiString added = AddedUrlAllowList(list, Entry);
  if (added != list) RegWriteString(HKEY_LOCAL_MACHINE, Key, "UrlAllowList", added);
}

void RemoveUrlAllowEntry(const AnsiString &Key, const AnsiString &Entry) {
  AnsiString list;
  RegReadString(HKEY_LOCAL_MACHINE, Key, "UrlAllowList", list, UrlAllowLimit);
  bool found = false;
  AnsiString rest = RemovedUrlAllowList(list, Entry, found);
  if (!found) return;
  if (rest == "file://;") {
    RegDeleteValueIfPresent(HKEY_LOCAL_MACHINE, Key, "UrlAllowList");
    RegRemoveEmptyKeys(HKEY_LOCAL_MACHINE, Key);
  } else {
    RegWriteString(HKEY_LOCAL_MACHINE, Key, "UrlAllowList", rest);
  }
}

// ---------------------------------------------------------------------------
// Uninstall entry and the registry pass
// ---------------------------------------------------------------------------

AnsiString UninstallEntryKey(const AnsiString &UserKey) {
  AnsiString last = UserKey.substr(UserKey.rfind('\\') + 1);
  if (last.empty()) return {};
  return UninstallRoot + last;
}

AnsiString UninstallString(const std::string &Target) { return "\"" + Utf8ToCp1252(Target) + "/Setup\" u"; }

std::string PreviousTarget(const AnsiString &UserKey) {
  AnsiString key = UninstallEntryKey(UserKey);
  if (key.empty()) return {};
  AnsiString s;
  RegReadString(HKEY_LOCAL_MACHINE, key, "UninstallString", s, 256);
  std::string::size_type slash = s.rfind('/');
  if (slash == std::string::npos) return {};
  s.resize(slash);
  if (!s.empty() && s[0] == '"') s.erase(0, 1);
  return Cp1252ToUtf8(s);
}

bool ProcessRegistry(const TSetupScript &Script, const std::string &Target, bool Uninstalling, bool &SvnFiles) {
  AnsiString target = Utf8ToCp1252(Target);
  bool ok = true;
  for (const TScriptKey &k : Script.UserKeys()) {
    AnsiString svn;
    RegReadString(HKEY_LOCAL_MACHINE, k.Key, "SVN", svn, 10);
    if (Trim(svn) == "1") SvnFiles = true;
    for (const auto &[name, text] : k.Values) {
      if (Uninstalling) {
        RegDeleteAllUsers(k.Key, name);
        RegRemoveEmptyKeysAllUsers(k.Key);
      } else if (!text.empty()) {
        if (!RegWriteAllUsers(k.Key, name, FormatScriptText(text, target))) ok = false;
      }
    }
  }
  if (!ok) return false;
  for (const TScriptKey &k : Script.ClassKeys()) {
    for (const auto &[name, text] : k.Values) {
      if (text.empty()) continue;
      if (Uninstalling) {
        if (!RegDeleteValueIfPresent(HKEY_CLASSES_ROOT, k.Key, name)) return false;
        RegRemoveEmptyKeys(HKEY_CLASSES_ROOT, k.Key);
      } else if (!RegWriteString(HKEY_CLASSES_ROOT, k.Key, name, FormatScriptText(text, target))) {
        return false;
      }
    }
  }
  AnsiString entry = UninstallEntryKey(Script.UserKey());
  if (Script.Title().empty() || entry.empty()) return true;
  if (Uninstalling) {
    if (!RegDeleteValueIfPresent(HKEY_LOCAL_MACHINE, entry, "DisplayName")) return false;
    for (const char *name : {"DisplayIcon", "Publisher", "UninstallString"})
      RegDeleteValueIfPresent(HKEY_LOCAL_MACHINE, entry, name);
    RegRemoveEmptyKeys(HKEY_LOCAL_MACHINE, entry);
    return true;
  }
  AnsiString uninstall = Script.Value("Uninstall", UninstallLimit);
  if (!uninstall.empty() && uninstall[0] == '0') return true;
  if (!RegWriteString(HKEY_LOCAL_MACHINE, entry, "DisplayName", Script.Title())) return false;
  // The icon of the first program entry (its icon file field), index 0.
  AnsiString icon;
  for (const TScriptGroup &g : Script.Groups()) {
    if (g.Programs.empty()) continue;
    std::vector<AnsiString> f = SplitFields(g.Programs.front());
    if (f.size() >= 3 && !f[2].empty()) icon = Utf8ToCp1252(FormatScriptPath(Cp1252ToUtf8(f[2]), Target)) + ",0";
    break;
  }
  RegWriteString(HKEY_LOCAL_MACHINE, entry, "DisplayIcon", icon);
  RegWriteString(HKEY_LOCAL_MACHINE, entry, "Publisher", Publisher);
  RegWriteString(HKEY_LOCAL_MACHINE, entry, "UninstallString", UninstallString(Target));
  return true;
}
