#include "IniFiles.h"

#include "AtomicFile.h"

#include <unordered_set>

namespace {

enum TLineKind { lkOther, lkSection, lkKey };

struct TLine {
  TLineKind Kind = lkOther;
  AnsiString Name;   // section name or ident
  AnsiString Value;  // trimmed and unquoted
};

TLine Classify(const std::string &raw) {
  TLine l;
  AnsiString t = Trim(raw);
  if (t.empty() || t[0] == ';') return l;
  if (t[0] == '[') {
    std::string::size_type close = t.rfind(']');
    if (close == std::string::npos) return l;
    l.Kind = lkSection;
    l.Name = Trim(t.substr(1, close - 1));
    return l;
  }
  std::string::size_type eq = t.find('=');
  if (eq == std::string::npos) return l;
  l.Name = Trim(t.substr(0, eq));
  if (l.Name.empty()) return l;
  l.Kind = lkKey;
  l.Value = Trim(t.substr(eq + 1));
  if (l.Value.size() >= 2 && (l.Value[0] == '"' || l.Value[0] == '\'') && l.Value.back() == l.Value[0])
    l.Value = l.Value.substr(1, l.Value.size() - 2);
  return l;
}

// Line breaks would split one value into lines of their own (a forged ident
// or section), so they become blanks.
AnsiString OneLine(AnsiString s) {
  for (char &c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// Calls fn(index, line) for every line inside a section named Section
// (headers excluded); stops when fn returns false.
template <class F> void ForSection(const std::vector<std::string> &lines, const AnsiString &section, F fn) {
  bool in = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    TLine l = Classify(lines[i]);
    if (l.Kind == lkSection) {
      in = AnsiCompareText(l.Name, section) == 0;
      continue;
    }
    if (in && !fn(i, l)) return;
  }
}

}  // namespace

std::vector<std::string> TTextIniFile::LoadLines(const AnsiString &fileName) {
  std::string text;
  if (!ReadWholeFile(fileName, text)) return {};
  return IniFileLines(text);
}

std::vector<std::string> IniFileLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

bool TTextIniFile::SaveLines(const AnsiString &fileName, const std::vector<std::string> &lines) {
  std::string text;
  for (const auto &l : lines) text += l + "\r\n";
  return WriteFileAtomic(fileName, text, 0644);
}

AnsiString TTextIniFile::ReadString(const AnsiString &Section, const AnsiString &Ident,
                                      const AnsiString &Default) {
  AnsiString result = Default;
  AnsiString id = Trim(Ident);
  ForSection(Lines(), Trim(Section), [&](size_t, const TLine &l) {
    if (l.Kind == lkKey && AnsiCompareText(l.Name, id) == 0) {
      result = l.Value;
      return false;
    }
    return true;
  });
  return result;
}

void TTextIniFile::WriteString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Value) {
  auto &lines = Lines();
  AnsiString sec = Trim(OneLine(Section));
  AnsiString id = Trim(OneLine(Ident));
  AnsiString value = OneLine(Value);
  // The line that reading finds is the one replaced.
  bool replaced = false;
  ForSection(lines, sec, [&](size_t i, const TLine &l) {
    if (l.Kind == lkKey && AnsiCompareText(l.Name, id) == 0) {
      lines[i] = l.Name + "=" + value;
      replaced = true;
      return false;
    }
    return true;
  });
  if (!replaced) {
    // A new ident goes after the last line of the first section of that name.
    size_t insertAt = 0;
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      TLine l = Classify(lines[i]);
      if (l.Kind == lkSection) {
        if (found) break;
        if (AnsiCompareText(l.Name, sec) == 0) {
          found = true;
          insertAt = i + 1;
        }
      } else if (found && !Trim(lines[i]).empty()) {
        insertAt = i + 1;
      }
    }
    if (found) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), id + "=" + value);
    } else {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
      lines.push_back("[" + sec + "]");
      lines.push_back(id + "=" + value);
    }
  }
  Changed();
}

int32_t TCustomIniFile::ReadInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Default) {
  AnsiString s = Trim(ReadString(Section, Ident, ""));
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const AnsiString &Section, const AnsiString &Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString &Section, const AnsiString &Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TTextIniFile::ReadSection(const AnsiString &Section, TStrings &Strings) {
  Strings.Clear();
  std::unordered_set<AnsiString> seen;
  ForSection(Lines(), Trim(Section), [&](size_t, const TLine &l) {
    if (l.Kind == lkKey && seen.insert(AnsiUpperCase(l.Name)).second) Strings.Add(l.Name);
    return true;
  });
}

void TTextIniFile::ReadSections(TStrings &Strings) {
  Strings.Clear();
  // Names compare as AnsiCompareText does: by their upper case.
  std::unordered_set<AnsiString> seen;
  for (const auto &raw : Lines()) {
    TLine l = Classify(raw);
    if (l.Kind == lkSection && seen.insert(AnsiUpperCase(l.Name)).second) Strings.Add(l.Name);
  }
}

void TCustomIniFile::ReadSectionValues(const AnsiString &Section, TStrings &Strings) {
  TStringList names;
  ReadSection(Section, names);
  Strings.Clear();
  for (int i = 0; i < names.Count(); ++i) Strings.Add(names[i] + "=" + ReadString(Section, names[i], ""));
}

bool TTextIniFile::SectionExists(const AnsiString &Section) {
  AnsiString sec = Trim(Section);
  for (const auto &raw : Lines()) {
    TLine l = Classify(raw);
    if (l.Kind == lkSection && AnsiCompareText(l.Name, sec) == 0) return true;
  }
  return false;
}

bool TTextIniFile::ValueExists(const AnsiString &Section, const AnsiString &Ident) {
  bool found = false;
  AnsiString id = Trim(Ident);
  ForSection(Lines(), Trim(Section), [&](size_t, const TLine &l) {
    found = l.Kind == lkKey && AnsiCompareText(l.Name, id) == 0;
    return !found;
  });
  return found;
}

void TTextIniFile::EraseSection(const AnsiString &Section) {
  auto &lines = Lines();
  AnsiString sec = Trim(Section);
  std::vector<std::string> kept;
  bool in = false, changed = false;
  for (const auto &raw : lines) {
    TLine l = Classify(raw);
    if (l.Kind == lkSection) in = AnsiCompareText(l.Name, sec) == 0;
    if (in)
      changed = true;
    else
      kept.push_back(raw);
  }
  if (!changed) return;
  lines = std::move(kept);
  Changed();
}

void TTextIniFile::DeleteKey(const AnsiString &Section, const AnsiString &Ident) {
  auto &lines = Lines();
  AnsiString id = Trim(Ident);
  std::vector<size_t> drop;
  ForSection(lines, Trim(Section), [&](size_t i, const TLine &l) {
    if (l.Kind == lkKey && AnsiCompareText(l.Name, id) == 0) drop.push_back(i);
    return true;
  });
  if (drop.empty()) return;
  for (auto it = drop.rbegin(); it != drop.rend(); ++it)
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*it));
  Changed();
}

// ---------------------------------------------------------------------------

std::vector<std::string> &TIniFile::Lines() {
  FLines = LoadLines(FileName());
  return FLines;
}

void TIniFile::Changed() {
  if (!SaveLines(FileName(), FLines)) throw EWriteError("Cannot write file \"" + FileName() + "\"");
}

TMemIniFile::TMemIniFile(const AnsiString &FileName) : TTextIniFile(FileName), FLines(LoadLines(FileName)) {}

void TMemIniFile::UpdateFile() {
  if (!SaveLines(FileName(), FLines)) throw EWriteError("Cannot write file \"" + FileName() + "\"");
  FModified = false;
}

void TMemIniFile::GetStrings(TStrings &Strings) const {
  Strings.Clear();
  for (const auto &l : FLines) Strings.Add(l);
}

void TMemIniFile::SetStrings(const TStrings &Strings) {
  FLines.clear();
  for (int i = 0; i < Strings.Count(); ++i) FLines.push_back(Strings[i]);
  Changed();
}

void TMemIniFile::Clear() {
  FLines.clear();
  Changed();
}
