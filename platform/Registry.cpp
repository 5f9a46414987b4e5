#include "Registry.h"

#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>
#include <optional>
#include <pwd.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Hive files
//
//   ; RIzu registry hive
//   [Software\QV Morvenic\RIzu]
//   S:Language=20037
//   D:Display=5
//
// Names and texts escape '%', '=', '[', ']' and every byte outside the
// printable ASCII range as %HH, so any cp1252 byte survives. Lines that do
// not parse are skipped; values after a damaged key line are skipped too.
// ---------------------------------------------------------------------------

namespace {

using TRegValue = TRegistryValue;

AnsiString NormKey(const AnsiString &path) { return AnsiUpperCase(path); }

struct TRegKey {
  AnsiString Path;  // as first written
  std::vector<TRegValue> Values;
  TRegValue *Find(const AnsiString &name) {
    auto it = FByName.find(NormKey(name));
    return it == FByName.end() ? nullptr : &Values[it->second];
  }
  const TRegValue *Find(const AnsiString &name) const { return const_cast<TRegKey *>(this)->Find(name); }
  void Add(TRegValue value) {
    FByName.emplace(NormKey(value.Name), Values.size());
    Values.push_back(std::move(value));
  }
  bool Erase(const AnsiString &name) {
    auto it = FByName.find(NormKey(name));
    if (it == FByName.end()) return false;
    const size_t at = it->second;
    FByName.erase(it);
    Values.erase(Values.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto &[n, i] : FByName)
      if (i > at) --i;
    return true;
  }

private:
  // The index of each value by its upper-cased name (names compare without
  // regard to case).
  std::unordered_map<AnsiString, size_t> FByName;
};

// The keys of a hive, by upper-cased path. A key's parents need no entries
// of their own: a key exists when it has one or when a key below it has.
// So a deep path costs one entry, not one for every level.
struct THive {
  std::map<AnsiString, TRegKey> Keys;  // "" is the root

  // The key's own entry; none for a key that only its subkeys make.
  TRegKey *Find(const AnsiString &path) {
    auto it = Keys.find(NormKey(path));
    return it == Keys.end() ? nullptr : &it->second;
  }
  const TRegKey *Find(const AnsiString &path) const { return const_cast<THive *>(this)->Find(path); }
  bool Exists(const AnsiString &path) const {
    if (path.empty()) return true;
    const AnsiString norm = NormKey(path);
    if (Keys.count(norm)) return true;
    const AnsiString below = norm + "\\";
    auto it = Keys.lower_bound(below);
    return it != Keys.end() && it->first.compare(0, below.size(), below) == 0;
  }
  // The key's own entry, made when missing.
  TRegKey &Create(const AnsiString &path) {
    auto &k = Keys[NormKey(path)];
    if (k.Path.empty()) k.Path = path;
    return k;
  }
};

AnsiString Escape(const AnsiString &s) { return PercentEscape(s); }

std::optional<AnsiString> Unescape(const std::string &s) {
  AnsiString r;
  if (!PercentUnescape(s, r)) return std::nullopt;
  return r;
}

// A key path is sound when none of its names is empty.
bool ValidPath(const AnsiString &path) {
  if (path.empty()) return true;
  if (path.front() == '\\' || path.back() == '\\') return false;
  return path.find("\\\\") == std::string::npos;
}

std::optional<int32_t> ParseInt32(const std::string &s) {
  if (s.empty() || s.size() > 11) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    i = 1;
  }
  if (i >= s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (neg) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

THive ParseHive(const std::string &text) {
  THive h;
  h.Keys[""].Path = "";
  TRegKey *cur = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      cur = nullptr;
      if (line.size() < 2 || line.back() != ']') continue;
      auto path = Unescape(line.substr(1, line.size() - 2));
      if (!path || !ValidPath(*path)) continue;
      cur = &h.Create(*path);
      continue;
    }
    if (!cur || line.size() < 2 || line[1] != ':' || (line[0] != 'S' && line[0] != 'D')) continue;
    size_t eq = line.find('=', 2);
    if (eq == std::string::npos) continue;
    auto name = Unescape(line.substr(2, eq - 2));
    if (!name || cur->Find(*name)) continue;  // the first of duplicates wins
    TRegValue v;
    v.Name = *name;
    if (line[0] == 'S') {
      auto text = Unescape(line.substr(eq + 1));
      if (!text) continue;
      v.Type = rdString;
      v.Text = *text;
    } else {
      auto n = ParseInt32(line.substr(eq + 1));
      if (!n) continue;
      v.Type = rdInteger;
      v.Int = *n;
    }
    cur->Add(std::move(v));
  }
  return h;
}

std::string FormatHive(const THive &h) {
  std::string out = "; RIzu registry hive\r\n";
  for (const auto &[norm, key] : h.Keys) {
    if (norm.empty() && key.Values.empty()) continue;
    out += "[" + Escape(key.Path) + "]\r\n";
    for (const auto &v : key.Values) {
      if (v.Type == rdInteger)
        out += "D:" + Escape(v.Name) + "=" + std::to_string(v.Int) + "\r\n";
      else
        out += "S:" + Escape(v.Name) + "=" + Escape(v.Text) + "\r\n";
    }
  }
  return out;
}

const char *HiveName(HKEY root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    default: return nullptr;
  }
}

// The parsed hives, kept while their files stay as they were. A hive file
// is only ever replaced whole, by a rename, so a file with the same device,
// inode, size and modification and change times holds the same text; any
// change, by this process or another, shows in one of them.
struct TFileStamp {
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = 0;
  int64_t MTime = 0, CTime = 0;  // nanoseconds
  bool operator==(const TFileStamp &) const = default;
};

TFileStamp StampOf(const struct stat &st) {
  auto ns = [](const timespec &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

struct TCachedHive {
  TFileStamp Stamp;
  std::shared_ptr<const THive> Hive;
};

std::mutex HiveCacheMutex;
std::map<std::string, TCachedHive> HiveCache;  // by hive file

std::shared_ptr<const THive> EmptyHive() {
  static const auto empty = std::make_shared<const THive>(ParseHive(std::string()));
  return empty;
}

// The hive in file, parsed again only when the file changed since the last
// read. A missing or unreadable file is an empty hive.
std::shared_ptr<const THive> ReadHive(const std::string &file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    std::lock_guard<std::mutex> lock(HiveCacheMutex);
    HiveCache.erase(file);
    return EmptyHive();
  }
  TFileStamp stamp = StampOf(st);
  {
    std::lock_guard<std::mutex> lock(HiveCacheMutex);
    auto it = HiveCache.find(file);
    if (it != HiveCache.end() && it->second.Stamp == stamp) {
      ::close(fd);
      return it->second.Hive;
    }
  }
  // Read through the descriptor that was stamped, so the text belongs to
  // the stamp even when a writer replaces the file meanwhile.
  std::string text;
  text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return EmptyHive();
  auto hive = std::make_shared<const THive>(ParseHive(text));
  std::lock_guard<std::mutex> lock(HiveCacheMutex);
  HiveCache[file] = {stamp, hive};
  return hive;
}

// Keeps the tree just written as the parse of file (the caller still holds
// the hive's lock, so the file is the one written).
void KeepWrittenHive(const std::string &file, THive &&h) {
  struct stat st;
  std::lock_guard<std::mutex> lock(HiveCacheMutex);
  if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    HiveCache[file] = {StampOf(st), std::make_shared<const THive>(std::move(h))};
  else
    HiveCache.erase(file);
}

std::shared_ptr<const THive> LoadHive(HKEY root) {
  std::string file = RegistryHiveFile(root);
  if (file.empty()) return nullptr;
  return ReadHive(file);
}

// Runs change on the hive inside its lock, with the file read afresh, and
// writes the hive back when change asks for it. False when the store could
// not be locked or written, or change refused.
bool ChangeHive(HKEY root, const std::function<bool(THive &)> &change) {
  std::string file = RegistryHiveFile(root);
  if (file.empty() || !MakeDirs(RegistryRootDir(), 0700)) return false;
  TFileLock lock(file.substr(0, file.size() - 5) + ".lock");
  if (!lock.Locked()) return false;
  THive h = *ReadHive(file);
  if (!change(h)) return false;
  // Every writer of the hive holds its lock, so any temporary file of the
  // hive found now was left by a writer killed before its rename.
  RemoveStaleTempFiles(file, true);
  if (!WriteFileAtomic(file, FormatHive(h), 0600)) return false;
  KeepWrittenHive(file, std::move(h));
  return true;
}

AnsiString JoinPath(const AnsiString &base, const AnsiString &rel) {
  if (base.empty()) return rel;
  if (rel.empty()) return base;
  return base + "\\" + rel;
}

AnsiString StripTrailing(AnsiString s) {
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

}  // namespace

std::string RegistryRootDir() {
  if (const char *d = std::getenv("RIZU_REGISTRY_DIR"); d && *d) return d;
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/RIzu/registry";
  std::string home;
  if (const char *h = std::getenv("HOME"); h && *h)
    home = h;
  else if (const passwd *pw = ::getpwuid(::getuid()))
    home = pw->pw_dir;
  return home + "/.config/RIzu/registry";
}

std::string RegistryHiveFile(HKEY root) {
  const char *name = HiveName(root);
  if (!name) return {};
  return RegistryRootDir() + "/" + name + ".hive";
}

std::string RegistryHiveText(const std::string &fileText) { return FormatHive(ParseHive(fileText)); }

// ---------------------------------------------------------------------------
// TRegistry
// ---------------------------------------------------------------------------

TRegistry::TRegistry() = default;
TRegistry::TRegistry(uint32_t access) : FAccess(access) {}
TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  FRootKey = root;
}

void TRegistry::CloseKey() {
  FOpen = false;
  FOpenAccess = 0;
  FCurrentPath.clear();
}

bool TRegistry::KeyIsRelative(const AnsiString &Key) { return Key.empty() || Key[0] != '\\'; }

AnsiString TRegistry::FullKeyPath(const AnsiString &Key) const {
  if (!KeyIsRelative(Key)) return StripTrailing(Key.substr(1));
  return StripTrailing(JoinPath(FOpen ? FCurrentPath : AnsiString(), Key));
}

bool TRegistry::OpenFullPath(const AnsiString &FullPath, bool Create, uint32_t Access) {
  if (!HiveName(FRootKey) || !ValidPath(FullPath)) return false;
  bool ok;
  if (Create) {
    ok = ChangeHive(FRootKey, [&](THive &h) {
      if (h.Exists(FullPath)) return false;  // exists: nothing to write
      h.Create(FullPath);
      return true;
    });
    if (!ok) {
      auto h = LoadHive(FRootKey);
      ok = h && h->Exists(FullPath);
    }
  } else {
    auto h = LoadHive(FRootKey);
    ok = h && h->Exists(FullPath);
  }
  if (!ok) return false;
  CloseKey();
  FOpen = true;
  FOpenAccess = Access;
  FCurrentPath = FullPath;
  return true;
}

bool TRegistry::OpenKey(const AnsiString &Key, bool CanCreate) {
  return OpenFullPath(FullKeyPath(Key), CanCreate && !Key.empty(), FAccess);
}

bool TRegistry::OpenKeyReadOnly(const AnsiString &Key) {
  return OpenFullPath(FullKeyPath(Key), false, KEY_READ);
}

bool TRegistry::CreateKey(const AnsiString &Key) {
  AnsiString path = FullKeyPath(Key);
  if (Key.empty() || path.empty() || !ValidPath(path)) return false;
  if (ChangeHive(FRootKey, [&](THive &h) {
        if (h.Exists(path)) return false;
        h.Create(path);
        return true;
      }))
    return true;
  return KeyExists(Key);
}

bool TRegistry::DeleteKey(const AnsiString &Key) {
  AnsiString path = FullKeyPath(Key);
  if (path.empty() || !ValidPath(path)) return false;
  AnsiString norm = NormKey(path);
  return ChangeHive(FRootKey, [&](THive &h) {
    if (!h.Exists(path)) return false;
    // The key and the keys below it stand together in the map.
    const AnsiString below = norm + "\\";
    h.Keys.erase(norm);
    auto it = h.Keys.lower_bound(below);
    while (it != h.Keys.end() && it->first.compare(0, below.size(), below) == 0) it = h.Keys.erase(it);
    // The parent stays, even when nothing else below it made it.
    const std::string::size_type slash = path.rfind('\\');
    if (slash != std::string::npos && !h.Exists(path.substr(0, slash))) h.Create(path.substr(0, slash));
    return true;
  });
}

bool TRegistry::KeyExists(const AnsiString &Key) {
  AnsiString path = FullKeyPath(Key);
  if (!ValidPath(path)) return false;
  auto h = LoadHive(FRootKey);
  return h && h->Exists(path);
}

bool TRegistry::HasSubKeys() {
  TStringList l;
  GetKeyNames(l);
  return l.Count() > 0;
}

bool TRegistry::ValueExists(const AnsiString &Name) { return GetDataType(Name) != rdUnknown; }

TRegDataType TRegistry::GetDataType(const AnsiString &Name) {
  if (!FOpen) return rdUnknown;
  auto h = LoadHive(FRootKey);
  const TRegKey *k = h ? h->Find(FCurrentPath) : nullptr;
  const TRegValue *v = k ? k->Find(Name) : nullptr;
  return v ? v->Type : rdUnknown;
}

AnsiString TRegistry::ReadString(const AnsiString &Name) {
  if (!FOpen || !(FOpenAccess & KEY_QUERY_VALUE)) return {};
  auto h = LoadHive(FRootKey);
  const TRegKey *k = h ? h->Find(FCurrentPath) : nullptr;
  const TRegValue *v = k ? k->Find(Name) : nullptr;
  if (!v) return {};
  if (v->Type != rdString) throw ERegistryException("Invalid data type for '" + Name + "'");
  return v->Text;
}

int32_t TRegistry::ReadInteger(const AnsiString &Name) {
  if (!FOpen || !(FOpenAccess & KEY_QUERY_VALUE))
    throw ERegistryException("Failed to get data for '" + Name + "'");
  auto h = LoadHive(FRootKey);
  const TRegKey *k = h ? h->Find(FCurrentPath) : nullptr;
  const TRegValue *v = k ? k->Find(Name) : nullptr;
  if (!v) throw ERegistryException("Failed to get data for '" + Name + "'");
  if (v->Type != rdInteger) throw ERegistryException("Invalid data type for '" + Name + "'");
  return v->Int;
}

void TRegistry::RequireWrite(const AnsiString &Name) const {
  if (!FOpen || !(FOpenAccess & KEY_SET_VALUE))
    throw ERegistryException("Failed to set data for '" + Name + "'");
}

static void PutValues(HKEY root, const AnsiString &path, const std::vector<TRegValue> &values) {
  if (values.empty()) return;
  bool ok = ChangeHive(root, [&](THive &h) {
    if (!h.Exists(path)) return false;  // deleted since it was opened
    TRegKey &k = h.Create(path);
    for (const TRegValue &value : values) {
      if (TRegValue *v = k.Find(value.Name)) {
        v->Type = value.Type;
        v->Text = value.Text;
        v->Int = value.Int;
      } else {
        k.Add(value);
      }
    }
    return true;
  });
  if (!ok) throw ERegistryException("Failed to set data for '" + values.front().Name + "'");
}

void TRegistry::WriteString(const AnsiString &Name, const AnsiString &Value) {
  RequireWrite(Name);
  PutValues(FRootKey, FCurrentPath, {TRegValue::String(Name, Value)});
}

void TRegistry::WriteInteger(const AnsiString &Name, int32_t Value) {
  RequireWrite(Name);
  PutValues(FRootKey, FCurrentPath, {TRegValue::Integer(Name, Value)});
}

void TRegistry::WriteValues(const std::vector<TRegistryValue> &Values) {
  for (const TRegistryValue &v : Values) {
    RequireWrite(v.Name);
    if (v.Type != rdString && v.Type != rdInteger) throw ERegistryException("Invalid data type for '" + v.Name + "'");
  }
  PutValues(FRootKey, FCurrentPath, Values);
}

bool TRegistry::DeleteValue(const AnsiString &Name) {
  if (!FOpen || !(FOpenAccess & KEY_SET_VALUE)) return false;
  return ChangeHive(FRootKey, [&](THive &h) {
    TRegKey *k = h.Find(FCurrentPath);
    return k && k->Erase(Name);
  });
}

void TRegistry::GetValueNames(TStrings &Strings) {
  Strings.Clear();
  if (!FOpen) return;
  auto h = LoadHive(FRootKey);
  const TRegKey *k = h ? h->Find(FCurrentPath) : nullptr;
  if (!k) return;
  for (const auto &v : k->Values) Strings.Add(v.Name);
}

void TRegistry::GetKeyNames(TStrings &Strings) {
  Strings.Clear();
  if (!FOpen) return;
  auto h = LoadHive(FRootKey);
  if (!h || !h->Exists(FCurrentPath)) return;
  // Every key below names the subkey it stands in; each subkey once, in the
  // order of the upper-cased names, spelt as its first key below spells it.
  AnsiString prefix = FCurrentPath.empty() ? AnsiString() : NormKey(FCurrentPath) + "\\";
  std::map<AnsiString, AnsiString> names;
  for (auto it = h->Keys.lower_bound(prefix); it != h->Keys.end(); ++it) {
    const AnsiString &norm = it->first;
    if (norm.compare(0, prefix.size(), prefix) != 0) break;
    if (norm.size() == prefix.size()) continue;  // the root
    const std::string::size_type end = norm.find('\\', prefix.size());
    const size_t length = (end == std::string::npos ? norm.size() : end) - prefix.size();
    names.emplace(norm.substr(prefix.size(), length), it->second.Path.substr(prefix.size(), length));
  }
  for (const auto &[norm, name] : names) Strings.Add(name);
}

// ---------------------------------------------------------------------------
// TRegIniFile
// ---------------------------------------------------------------------------

TRegIniFile::TRegIniFile(const AnsiString &FileName, uint32_t access) : TRegistry(access), FFileName(FileName) {
  SetRootKey(HKEY_CURRENT_USER);
  OpenKey(FileName, true);
  FFilePath = CurrentPath();
  if (!HasCurrentKey()) FFilePath = FullKeyPath(FileName);
}

AnsiString TRegIniFile::SectionPath(const AnsiString &Section) const {
  return "\\" + JoinPath(FFilePath, Section);
}

AnsiString TRegIniFile::ReadString(const AnsiString &Section, const AnsiString &Ident,
                                   const AnsiString &Default) {
  TRegistry r(KEY_READ);
  r.SetRootKey(RootKey());
  if (!r.OpenKeyReadOnly(SectionPath(Section))) return Default;
  try {
    if (r.GetDataType(Ident) == rdString) return r.ReadString(Ident);
    if (r.GetDataType(Ident) == rdInteger) return IntToStr(r.ReadInteger(Ident));
  } catch (const Exception &) {
  }
  return Default;
}

void TRegIniFile::WriteString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Value) {
  TRegistry r(Access());
  r.SetRootKey(RootKey());
  if (!r.OpenKey(SectionPath(Section), true))
    throw ERegistryException("Failed to set data for '" + Ident + "'");
  r.WriteString(Ident, Value);
}

int32_t TRegIniFile::ReadInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Default) {
  TRegistry r(KEY_READ);
  r.SetRootKey(RootKey());
  if (!r.OpenKeyReadOnly(SectionPath(Section))) return Default;
  try {
    switch (r.GetDataType(Ident)) {
      case rdString: return StrToIntDef(r.ReadString(Ident), Default);
      case rdInteger: return r.ReadInteger(Ident);
      default: break;
    }
  } catch (const Exception &) {
  }
  return Default;
}

void TRegIniFile::WriteInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TRegIniFile::ReadBool(const AnsiString &Section, const AnsiString &Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const AnsiString &Section, const AnsiString &Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TRegIniFile::ReadSection(const AnsiString &Section, TStrings &Strings) {
  Strings.Clear();
  TRegistry r(KEY_READ);
  r.SetRootKey(RootKey());
  if (r.OpenKeyReadOnly(SectionPath(Section))) r.GetValueNames(Strings);
}

void TRegIniFile::ReadSections(TStrings &Strings) {
  Strings.Clear();
  TRegistry r(KEY_READ);
  r.SetRootKey(RootKey());
  if (r.OpenKeyReadOnly(SectionPath(""))) r.GetKeyNames(Strings);
}

void TRegIniFile::ReadSectionValues(const AnsiString &Section, TStrings &Strings) {
  TStringList names;
  ReadSection(Section, names);
  Strings.Clear();
  for (int i = 0; i < names.Count(); ++i)
    Strings.Add(names[i] + "=" + ReadString(Section, names[i], ""));
}

bool TRegIniFile::SectionExists(const AnsiString &Section) {
  TRegistry r(KEY_READ);
  r.SetRootKey(RootKey());
  return r.KeyExists(SectionPath(Section));
}

bool TRegIniFile::ValueExists(const AnsiString &Section, const AnsiString &Ident) {
  TRegistry r(KEY_READ);
  r.SetRootKey(RootKey());
  return r.OpenKeyReadOnly(SectionPath(Section)) && r.ValueExists(Ident);
}

void TRegIniFile::EraseSection(const AnsiString &Section) {
  if (Section.empty()) return;  // never the file's own key
  TRegistry r(Access());
  r.SetRootKey(RootKey());
  r.DeleteKey(SectionPath(Section));
}

void TRegIniFile::DeleteKey(const AnsiString &Section, const AnsiString &Ident) {
  TRegistry r(Access());
  r.SetRootKey(RootKey());
  if (r.OpenKey(SectionPath(Section), false)) r.DeleteValue(Ident);
}
