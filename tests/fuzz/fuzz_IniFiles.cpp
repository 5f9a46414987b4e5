// Feeds arbitrary bytes to the ini-file reader as a file's text, reads every
// section and value of it, then writes a value whose section, ident and text
// come from the input. Reading it back must give what was written (as far
// as the format can carry it), and every other value must read as before.
#include "IniFiles.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

using TValues = std::vector<std::pair<std::pair<AnsiString, AnsiString>, AnsiString>>;

TValues AllValues(TMemIniFile &ini) {
  TValues out;
  TStringList sections;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    Check(ini.SectionExists(sections[i]));
    TStringList idents;
    ini.ReadSection(sections[i], idents);
    for (int k = 0; k < idents.Count(); ++k) {
      Check(ini.ValueExists(sections[i], idents[k]));
      out.push_back({{sections[i], idents[k]}, ini.ReadString(sections[i], idents[k], "\x01")});
    }
  }
  return out;
}

// What reading gives for a value written as it stands.
AnsiString AsRead(const AnsiString &value) {
  AnsiString v;
  for (char c : value) v += (c == '\r' || c == '\n') ? ' ' : c;
  v = Trim(v);
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  return v;
}

// Names the format can carry: no line break, '=' or ']' in them, not
// beginning like a comment or a section, and not blank.
bool Carried(const AnsiString &name, bool section) {
  const AnsiString t = Trim(name);
  if (t.empty() || t[0] == ';' || (!section && t[0] == '[')) return false;
  for (char c : t)
    if (c == '\r' || c == '\n' || c == ']' || (!section && c == '=')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string all(reinterpret_cast<const char *>(data), size);
  // The file, then section, ident and value after \x02 bytes.
  const size_t a = all.find('\x02');
  const std::string text = all.substr(0, a);
  TMemIniFile ini("");
  TStringList lines;
  for (const std::string &l : IniFileLines(text)) {
    Check(l.find('\n') == std::string::npos);
    lines.Add(l);
  }
  ini.SetStrings(lines);
  const TValues before = AllValues(ini);
  for (const auto &[where, v] : before) {
    // Numbers read as the integer reader reads the text, else the default.
    int n = 0;
    AnsiString t = Trim(v);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = "$" + t.substr(2);
    const bool isNumber = TryStrToInt(t, n);
    Check(ini.ReadInteger(where.first, where.second, 77) == (isNumber ? n : 77));
    Check(ini.ReadBool(where.first, where.second, true) == (isNumber ? n != 0 : true));
  }
  if (a == std::string::npos) {
    // Without a value to write: deleting the first value or erasing the
    // first section takes that and nothing else.
    if (before.empty()) return 0;
    const auto &[sec, id] = before.front().first;
    if (size % 2) {
      ini.DeleteKey(sec, id);
      Check(!ini.ValueExists(sec, id));
    } else {
      ini.EraseSection(sec);
      Check(!ini.SectionExists(sec));
    }
    for (const auto &[where, v] : before) {
      const bool gone =
          AnsiCompareText(where.first, sec) == 0 && (size % 2 == 0 || AnsiCompareText(where.second, id) == 0);
      Check(ini.ReadString(where.first, where.second, "\x01") == (gone ? AnsiString("\x01") : v));
    }
    return 0;
  }
  const size_t b = all.find('\x02', a + 1), c = b == std::string::npos ? b : all.find('\x02', b + 1);
  if (c == std::string::npos) return 0;
  const AnsiString section = all.substr(a + 1, b - a - 1), ident = all.substr(b + 1, c - b - 1);
  const AnsiString value = all.substr(c + 1);
  if (!Carried(section, true) || !Carried(ident, false)) return 0;

  ini.WriteString(section, ident, value);
  Check(ini.ReadString(section, ident, "\x01") == AsRead(value));
  // Every other value reads as before.
  for (const auto &[where, v] : before) {
    if (AnsiCompareText(Trim(where.first), Trim(section)) == 0 && AnsiCompareText(Trim(where.second), Trim(ident)) == 0)
      continue;
    Check(ini.ReadString(where.first, where.second, "\x01") == v);
  }
  // And the file written out reads the same.
  TStringList out;
  ini.GetStrings(out);
  std::string written;
  for (int i = 0; i < out.Count(); ++i) written += out[i] + "\r\n";
  TMemIniFile again("");
  TStringList back;
  for (const std::string &l : IniFileLines(written)) back.Add(l);
  again.SetStrings(back);
  Check(AllValues(again) == AllValues(ini));
  return 0;
}
