#include "LanguageSource.h"

#include "FormStreams.h"
#include "Intl.h"

#include <map>

const TLangForm *TLangSource::FindForm(const AnsiString &className) const {
  for (const TLangForm &f : Forms)
    if (SameText(f.ClassName, className)) return &f;
  return nullptr;
}

namespace {

class TParser {
public:
  TParser(const std::string &text, const AnsiString &file) : FText(text), FFile(file) {}

  TLangSource Parse() {
    TLangSource src;
    while (NextLine()) {
      SkipBlanks();
      if (AtEnd() || Peek() == '#') continue;
      const AnsiString word = Word();
      if (word == "language") {
        SkipBlanks();
        src.IdStr = Word();
        src.LanguageId = IdStrToLanguageId(src.IdStr);
        if (src.IdStr.size() != 2) Fail("a language is named by two letters");
      } else if (word == "form") {
        TLangForm f;
        SkipBlanks();
        f.ClassName = Word();
        SkipBlanks();
        f.Name = Word();
        if (f.ClassName.empty() || f.Name.empty()) Fail("a form needs its class and its name");
        src.Forms.push_back(std::move(f));
      } else {
        if (src.Forms.empty()) Fail("an entry before the first form");
        TLangEntry e;
        e.Line = FLineNo;
        SkipBlanks();
        if (Peek() == ':') {
          e.Component = word;
          ++FPos;
          SkipBlanks();
          e.Path = Word();
        } else {
          e.Path = word;
        }
        if (e.Path.empty()) Fail("a property name is missing");
        SkipBlanks();
        if (Peek() != '=') Fail("'=' expected");
        ++FPos;
        e.Value = Value();
        SkipBlanks();
        if (!AtEnd() && Peek() != '#') Fail("text after the value");
        src.Forms.back().Entries.push_back(std::move(e));
      }
    }
    if (src.IdStr.empty()) Fail("no language line");
    return src;
  }

private:
  bool NextLine() {
    if (FNext >= FText.size()) return false;
    const size_t end = FText.find('\n', FNext);
    FLine = FText.substr(FNext, end == std::string::npos ? std::string::npos : end - FNext);
    if (!FLine.empty() && FLine.back() == '\r') FLine.pop_back();
    FNext = end == std::string::npos ? FText.size() : end + 1;
    FPos = 0;
    ++FLineNo;
    return true;
  }
  bool AtEnd() const { return FPos >= FLine.size(); }
  char Peek() const { return AtEnd() ? '\0' : FLine[FPos]; }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++FPos;
  }
  AnsiString Word() {
    const size_t start = FPos;
    while (!AtEnd()) {
      const char c = Peek();
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '[' || c == ']' || c == '-')
        ++FPos;
      else
        break;
    }
    return FLine.substr(start, FPos - start);
  }
  [[noreturn]] void Fail(const AnsiString &what) const {
    throw EConvertError(FFile + ":" + IntToStr(FLineNo) + ": " + what);
  }
  // A quoted text; "" stands for one quote. A '+' at the line's end
  // continues it with the text on the next line.
  AnsiString Quoted() {
    std::string utf8;
    for (;;) {
      if (Peek() != '"') Fail("'\"' expected");
      ++FPos;
      for (;;) {
        if (AtEnd()) Fail("text not closed");
        const char c = FLine[FPos++];
        if (c == '"') {
          if (Peek() == '"') {
            utf8.push_back('"');
            ++FPos;
            continue;
          }
          break;
        }
        utf8.push_back(c);
      }
      SkipBlanks();
      if (Peek() != '+') break;
      ++FPos;
      SkipBlanks();
      if (AtEnd()) {
        if (!NextLine()) Fail("text continued past the end");
        SkipBlanks();
      }
    }
    return Utf8ToCp1252(utf8);
  }
  TLangValue Value() {
    TLangValue v;
    SkipBlanks();
    const char c = Peek();
    if (c == '"') {
      v.Text = Quoted();
    } else if (c == '{') {
      v.Kind = TLangValue::lvList;
      ++FPos;
      for (;;) {
        SkipBlanks();
        while (AtEnd() || Peek() == '#') {
          if (!NextLine()) Fail("list not closed");
          SkipBlanks();
        }
        if (Peek() == '}') {
          ++FPos;
          break;
        }
        v.Items.push_back(Quoted());
        SkipBlanks();
        if (Peek() == ',') ++FPos;
      }
    } else if (c == '[') {
      v.Kind = TLangValue::lvSet;
      ++FPos;
      for (;;) {
        SkipBlanks();
        if (Peek() == ']') {
          ++FPos;
          break;
        }
        const AnsiString w = Word();
        if (w.empty()) Fail("set member expected");
        v.Items.push_back(w);
        SkipBlanks();
        if (Peek() == ',') ++FPos;
      }
    } else {
      const AnsiString w = Word();
      if (w.empty()) Fail("value expected");
      int64_t n;
      if (TryStrToInt64(w, n)) {
        v.Kind = TLangValue::lvInteger;
        v.Int = n;
      } else {
        v.Kind = TLangValue::lvIdent;
        v.Text = w;
      }
    }
    return v;
  }

  const std::string &FText;
  AnsiString FFile;
  std::string FLine;
  size_t FNext = 0;
  size_t FPos = 0;
  int FLineNo = 0;
};

// "Panels[1].Text" splits into "Panels", 1 and "Text"; index -1 without brackets.
struct TSplitPath {
  AnsiString Head;
  int Index = -1;
  AnsiString Rest;
};
TSplitPath SplitPath(const AnsiString &path) {
  TSplitPath s;
  const size_t open = path.find('[');
  if (open == AnsiString::npos) {
    s.Head = path;
    return s;
  }
  const size_t close = path.find(']', open);
  s.Head = path.substr(0, open);
  s.Index = close == AnsiString::npos ? -1 : StrToIntDef(path.substr(open + 1, close - open - 1), -1);
  if (close != AnsiString::npos && close + 2 <= path.size()) s.Rest = path.substr(close + 2);
  return s;
}

void WriteValue(TWriter &w, const TLangValue &v) {
  switch (v.Kind) {
  case TLangValue::lvString: w.WriteString(v.Text); break;
  case TLangValue::lvList:
    w.WriteListBegin();
    for (const AnsiString &s : v.Items) w.WriteString(s);
    w.WriteListEnd();
    break;
  case TLangValue::lvInteger: w.WriteInteger(v.Int); break;
  case TLangValue::lvIdent: w.WriteIdent(v.Text); break;
  case TLangValue::lvSet: w.WriteSet(v.Items); break;
  }
}

// The entries of one object (the form or one component), collections gathered.
void WriteObjectEntries(TWriter &w, const std::vector<const TLangEntry *> &entries, bool info) {
  std::vector<AnsiString> collections;
  std::map<AnsiString, std::map<int, std::vector<std::pair<AnsiString, const TLangValue *>>>> items;
  for (const TLangEntry *e : entries) {
    const TSplitPath sp = SplitPath(e->Path);
    if (sp.Index >= 0) {
      if (!items.count(sp.Head)) collections.push_back(sp.Head);
      items[sp.Head][sp.Index].push_back({sp.Rest, &e->Value});
      continue;
    }
    if (info) {
      w.WriteStr(e->Value.Kind == TLangValue::lvList ? e->Path : e->Path);
      w.WriteBoolean(true);
    } else {
      w.WriteStr(e->Value.Kind == TLangValue::lvList ? e->Path + ".Strings" : e->Path);
      WriteValue(w, e->Value);
    }
  }
  for (const AnsiString &name : collections) {
    w.WriteStr(name);
    w.WriteValue(vaCollection);
    const auto &byIndex = items[name];
    if (info) {
      // One list per item in order, up to the last one named.
      const int last = byIndex.rbegin()->first;
      for (int i = 0; i <= last; ++i) {
        w.WriteListBegin();
        auto it = byIndex.find(i);
        if (it != byIndex.end())
          for (const auto &[prop, value] : it->second) {
            w.WriteStr(prop);
            w.WriteBoolean(true);
          }
        w.WriteListEnd();
      }
    } else {
      for (const auto &[index, props] : byIndex) {
        w.WriteInteger(index);
        w.WriteListBegin();
        for (const auto &[prop, value] : props) {
          w.WriteStr(prop);
          WriteValue(w, *value);
        }
        w.WriteListEnd();
      }
    }
    w.WriteListEnd();
  }
  w.WriteListEnd();
}

std::string FormStream(const TLangForm &form, bool info) {
  TMemoryStream s;
  TWriter w(s);
  w.WriteSignature();
  w.WriteStr(form.ClassName);
  w.WriteStr(form.Name);
  std::vector<const TLangEntry *> own;
  std::vector<AnsiString> order;
  std::map<AnsiString, std::vector<const TLangEntry *>> byComponent;
  for (const TLangEntry &e : form.Entries) {
    if (e.Component.empty()) {
      own.push_back(&e);
      continue;
    }
    const AnsiString key = UpperCase(e.Component);
    if (!byComponent.count(key)) order.push_back(e.Component);
    byComponent[key].push_back(&e);
  }
  WriteObjectEntries(w, own, info);
  // The components as children of the form; the reader finds each by name.
  for (const AnsiString &c : order) {
    w.WriteStr("TComponent");
    w.WriteStr(c);
    WriteObjectEntries(w, byComponent[UpperCase(c)], info);
    w.WriteListEnd();
  }
  w.WriteListEnd();
  return s.Bytes();
}

}  // namespace

TLangSource ParseLanguageSource(const std::string &utf8Text, const AnsiString &fileName) {
  return TParser(utf8Text, fileName).Parse();
}

std::string LanguageDataStream(const TLangForm &form) { return FormStream(form, false); }
std::string LanguageInfoStream(const TLangForm &form) { return FormStream(form, true); }
