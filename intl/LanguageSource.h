// The text form of a language's translations, kept in the repository and
// compiled at build time into the data and info resources of each form.
//
//   language EN
//   form TMainForm MainForm
//   Caption = "X-ray apparatus"              # a property of the form itself
//   FileMenu: Caption = "&File"              # a property of a component
//   StatusBar: Panels[1].Text = "Ready"      # a property of a collection item
//   SerialBox: Items = {"USB", "COM1"}       # the lines of a string list
//   Label1: Font.Style = [fsBold]            # a set; 12 an integer; clRed an identifier
//   Label2: Caption = "first part " +
//                     "second part"          # a string continued on the next line
//
// Texts are UTF-8 here and cp1252 in the resources. A data resource holds
// each value; its info resource marks the same properties (a string list's
// lines mark the list property itself).
#pragma once

#include "SysUtils.h"

#include <vector>

struct TLangValue {
  enum TKind { lvString, lvList, lvInteger, lvIdent, lvSet } Kind = lvString;
  AnsiString Text;                 // string (cp1252) or identifier
  std::vector<AnsiString> Items;   // list lines or set members
  int64_t Int = 0;
};

struct TLangEntry {
  AnsiString Component;  // empty: the form itself
  AnsiString Path;       // "Caption", "Font.Name", "Panels[1].Text"
  TLangValue Value;
  int Line = 0;
};

struct TLangForm {
  AnsiString ClassName;
  AnsiString Name;
  std::vector<TLangEntry> Entries;
};

struct TLangSource {
  AnsiString IdStr;
  int LanguageId = 0;
  std::vector<TLangForm> Forms;
  const TLangForm *FindForm(const AnsiString &className) const;
};

// Raises EConvertError naming the file and line of the first fault.
TLangSource ParseLanguageSource(const std::string &utf8Text, const AnsiString &fileName);

// The partial form streams of one form: its values, and the marks.
std::string LanguageDataStream(const TLangForm &form);
std::string LanguageInfoStream(const TLangForm &form);
