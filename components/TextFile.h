// A text file of the measurement formats: cp1252 bytes held in memory, read
// by characters and lines from a position, written by appending. Lines end
// in CR LF when written; CR LF, LF and a lone CR all end a line when read.
#pragma once

#include "SysUtils.h"

#include <cstddef>
#include <string_view>

class TTextFile {
public:
  // The character a read at the end of the file gives (Ctrl-Z).
  static constexpr char EofChar = '\x1A';

  TTextFile() = default;
  // A file to read that holds Content.
  explicit TTextFile(AnsiString content) : FText(std::move(content)) {}

  // The largest file LoadFromFile takes: far beyond any measurement, far
  // below what would exhaust the memory.
  static constexpr size_t MaxFileSize = size_t{128} << 20;
  // Reads the whole file (EFOpenError when it cannot be opened or read, is
  // no regular file or is larger than MaxFileSize).
  static TTextFile LoadFromFile(const AnsiString &fileName);
  // Writes everything held (EWriteError on failure).
  void SaveToFile(const AnsiString &fileName) const;

  // --- reading -----------------------------------------------------------
  bool Eof() const { return FPos >= FText.size(); }
  // True at the end of the file or before a line end.
  bool Eoln() const { return Eof() || FText[FPos] == '\r' || FText[FPos] == '\n'; }
  // The next character, or EofChar at the end.
  char ReadChar() { return Eof() ? EofChar : FText[FPos++]; }
  char PeekChar() const { return Eof() ? EofChar : FText[FPos]; }
  // The rest of the current line without its line end, which is consumed.
  AnsiString ReadLine();
  // The same without copying; valid until the file is written to.
  std::string_view ReadLineView();
  // The next field of the current line: blanks and TABs before it are
  // skipped; it ends at a blank, a TAB, a line end or the end of the text,
  // none of which is consumed.
  std::string_view ReadFieldView();
  void SkipLine() { ReadLineView(); }
  // Consumes the line end (CR LF, LF or CR) at the position, if one is there.
  void SkipLineEnd() {
    if (FPos < FText.size() && FText[FPos] == '\r') {
      ++FPos;
      if (FPos < FText.size() && FText[FPos] == '\n') ++FPos;
    } else if (FPos < FText.size() && FText[FPos] == '\n') {
      ++FPos;
    }
  }
  size_t Position() const { return FPos; }
  void SetPosition(size_t pos) { FPos = pos < FText.size() ? pos : FText.size(); }
  size_t Remaining() const { return FText.size() - FPos; }

  // --- writing -----------------------------------------------------------
  void Write(std::string_view s) {
    FText.append(s.data(), s.size());
    FNextLF = kUnknown;
  }
  void Write(char c) {
    FText.push_back(c);
    FNextLF = kUnknown;
  }
  void WriteLine(std::string_view s = {}) {
    Write(s);
    FText.append("\r\n", 2);
  }

  const AnsiString &Text() const { return FText; }

private:
  static constexpr size_t kUnknown = static_cast<size_t>(-1);
  // The index of the first CR or LF at or after start (the size for none).
  size_t LineEnd(size_t start);
  AnsiString FText;
  size_t FPos = 0;
  // The first LF at or after FLFFrom, the position last searched from (the
  // size for none); kUnknown when not yet searched or the text has grown.
  size_t FLFFrom = 0;
  size_t FNextLF = kUnknown;
};
