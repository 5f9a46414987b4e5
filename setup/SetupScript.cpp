#include "SetupScript.h"

#include "IniFiles.h"

#include <sys/stat.h>

AnsiString FormatScriptText(const AnsiString &Format, const AnsiString &Arg) {
  AnsiString out;
  for (size_t i = 0; i < Format.size(); ++i) {
    if (Format[i] == '%' && i + 1 < Format.size() && Format[i + 1] == 's') {
      out += Arg;
      ++i;
    } else {
      out += Format[i];
    }
  }
  return out;
}

std::vector<AnsiString> SplitFields(const AnsiString &Entry) {
  std::vector<AnsiString> fields;
  size_t start = 0;
  for (;;) {
    size_t c = Entry.find(',', start);
    fields.push_back(Trim(Entry.substr(start, c == std::string::npos ? std::string::npos : c - start)));
    if (c == std::string::npos) return fields;
    start = c + 1;
  }
}

TSetupScript::TSetupScript() = default;
TSetupScript::~TSetupScript() = default;
TSetupScript::TSetupScript(TSetupScript &&) noexcept = default;
TSetupScript &TSetupScript::operator=(TSetupScript &&) noexcept = default;

bool TSetupScript::Load(const std::string &Path) {
  struct stat st;
  FPath = Path;
  FIni.reset();
  if (::stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FIni = std::make_unique<TMemIniFile>(Path);
  return true;
}

AnsiString TSetupScript::Value(const AnsiString &Key, size_t Limit) const {
  if (!FIni) return {};
  AnsiString v = FIni->ReadString("Setup", Key, "");
  if (v.size() > Limit) v.resize(Limit);
  return v;
}

bool TSetupScript::Has(const AnsiString &Key) const { return FIni && FIni->ValueExists("Setup", Key); }

int TSetupScript::Integer(const AnsiString &Key, int Default) const {
  return FIni ? FIni->ReadInteger("Setup", Key, Default) : Default;
}

std::vector<TScriptKey> TSetupScript::Keys(const AnsiString &Family) const {
  std::vector<TScriptKey> keys;
  // The value entries of key number k (0: the unnumbered key). A missing or
  // empty value text comes from the entry keyed by the value's name.
  auto values = [&](TScriptKey &key, int k) {
    for (int j = 1; j <= MaxValues; ++j) {
      AnsiString suffix = k == 0 ? IntToStr(j) : IntToStr(k) + ":" + IntToStr(j);
      AnsiString name = Value(Family + "Name " + suffix, KeyLimit);
      AnsiString text = Value(Family + "Value " + suffix, KeyLimit);
      if (text.empty() && !name.empty()) text = Value(name, KeyLimit);
      if (name.empty() && text.empty()) continue;  // an unnamed value is the key's default
      key.Values.emplace_back(name, text);
    }
  };
  if (Has(Family + "Key")) {
    TScriptKey key{Value(Family + "Key", KeyLimit), {}};
    values(key, 0);
    keys.push_back(std::move(key));
    return keys;
  }
  for (int k = 1; k <= MaxKeys; ++k) {
    AnsiString name = Family + "Key " + IntToStr(k);
    if (!Has(name)) continue;
    TScriptKey key{Value(name, KeyLimit), {}};
    values(key, k);
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<AnsiString> TSetupScript::Files() const {
  std::vector<AnsiString> files;
  for (int i = 1;; ++i) {
    AnsiString key = "File " + IntToStr(i);
    bool present = Has(key);
    if (!present && i > MaxFiles) break;
    AnsiString v = Value(key, FileLimit);
    if (!v.empty()) files.push_back(v);
  }
  return files;
}

std::vector<TScriptGroup> TSetupScript::Groups() const {
  std::vector<TScriptGroup> groups;
  auto programs = [&](TScriptGroup &g) {
    for (int j = 1; j <= MaxPrograms; ++j) {
      AnsiString key = g.Number == 0 ? "Program " + IntToStr(j) : "Program " + IntToStr(g.Number) + ":" + IntToStr(j);
      AnsiString v = Value(key, ProgramLimit);
      if (!v.empty()) g.Programs.push_back(v);
    }
  };
  if (Has("Group")) {
    TScriptGroup g{0, Value("Group", GroupLimit), {}};
    programs(g);
    groups.push_back(std::move(g));
    return groups;
  }
  for (int k = 1; k <= MaxGroups; ++k) {
    AnsiString key = "Group " + IntToStr(k);
    if (!Has(key)) continue;
    TScriptGroup g{k, Value(key, GroupLimit), {}};
    programs(g);
    groups.push_back(std::move(g));
  }
  return groups;
}
