// Private-profile files with these reading rules: sections and
// idents compared without regard to case, blanks around names and values
// trimmed, a value enclosed in a matching pair of double or single quotes
// unquoted, lines beginning with ';' are comments, the first of duplicate
// idents wins, lines before the first section belong to none, CR LF or LF
// line ends, cp1252 bytes. Writing keeps the file's other lines (comments
// included) and replaces the file atomically.
#pragma once

#include "Classes.h"
#include "SysUtils.h"

#include <string>
#include <vector>

// Sections of "Ident=Value" entries. The operations are virtual, so that
// whatever reads or writes settings through an ini file takes the
// profile-shaped view of a registry key (TRegIniFile) as well.
class TCustomIniFile : public virtual TObject {
public:
  virtual AnsiString FileName() const { return FFileName; }

  virtual AnsiString ReadString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Default) = 0;
  virtual void WriteString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Value) = 0;
  // Decimal, or hexadecimal after "0x" or "$"; anything else gives Default.
  virtual int32_t ReadInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Default);
  virtual void WriteInteger(const AnsiString &Section, const AnsiString &Ident, int32_t Value);
  virtual bool ReadBool(const AnsiString &Section, const AnsiString &Ident, bool Default);
  virtual void WriteBool(const AnsiString &Section, const AnsiString &Ident, bool Value);
  // The idents of the section, each once, in file order.
  virtual void ReadSection(const AnsiString &Section, TStrings &Strings) = 0;
  virtual void ReadSections(TStrings &Strings) = 0;
  // "Ident=Value" lines of the section, values as ReadString gives them.
  virtual void ReadSectionValues(const AnsiString &Section, TStrings &Strings);
  virtual bool SectionExists(const AnsiString &Section) = 0;
  virtual bool ValueExists(const AnsiString &Section, const AnsiString &Ident) = 0;
  virtual void EraseSection(const AnsiString &Section) = 0;
  virtual void DeleteKey(const AnsiString &Section, const AnsiString &Ident) = 0;
  // Writes pending changes (TMemIniFile); raises EWriteError on failure.
  virtual void UpdateFile() = 0;

protected:
  TCustomIniFile() = default;
  explicit TCustomIniFile(const AnsiString &FileName) : FFileName(FileName) {}

private:
  AnsiString FFileName;
};

// An ini file held as the lines of a text file, read and written by the
// rules above.
class TTextIniFile : public TCustomIniFile {
public:
  AnsiString ReadString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Default) override;
  void WriteString(const AnsiString &Section, const AnsiString &Ident, const AnsiString &Value) override;
  void ReadSection(const AnsiString &Section, TStrings &Strings) override;
  void ReadSections(TStrings &Strings) override;
  bool SectionExists(const AnsiString &Section) override;
  bool ValueExists(const AnsiString &Section, const AnsiString &Ident) override;
  void EraseSection(const AnsiString &Section) override;
  void DeleteKey(const AnsiString &Section, const AnsiString &Ident) override;

protected:
  explicit TTextIniFile(const AnsiString &FileName) : TCustomIniFile(FileName) {}
  // The file's lines as the reading and writing routines see them.
  virtual std::vector<std::string> &Lines() = 0;
  // Called after every change of Lines().
  virtual void Changed() = 0;
  static std::vector<std::string> LoadLines(const AnsiString &fileName);
  static bool SaveLines(const AnsiString &fileName, const std::vector<std::string> &lines);
};

// Reads the file at every call and writes every change through at once.
// Writes raise EWriteError when the file cannot be replaced.
class TIniFile : public TTextIniFile {
public:
  explicit TIniFile(const AnsiString &FileName) : TTextIniFile(FileName) {}
  void UpdateFile() override {}

protected:
  std::vector<std::string> &Lines() override;
  void Changed() override;

private:
  std::vector<std::string> FLines;
};

// Reads the file once; changes stay in memory until UpdateFile.
class TMemIniFile : public TTextIniFile {
public:
  explicit TMemIniFile(const AnsiString &FileName);
  void UpdateFile() override;
  bool Modified() const { return FModified; }
  // The whole contents as lines.
  void GetStrings(TStrings &Strings) const;
  void SetStrings(const TStrings &Strings);
  void Clear();

protected:
  std::vector<std::string> &Lines() override { return FLines; }
  void Changed() override { FModified = true; }

private:
  std::vector<std::string> FLines;
  bool FModified = false;
};

// A file's text cut into the lines the readers work on (CR LF or LF ends,
// the last line with or without one).
std::vector<std::string> IniFileLines(const std::string &text);
