#include "TextFile.h"

#include "AtomicFile.h"

#include <cstring>
#include <fstream>

TTextFile TTextFile::LoadFromFile(const AnsiString &fileName) {
  AnsiString content;
  switch (ReadRegularFile(Cp1252ToUtf8(fileName), content, MaxFileSize)) {
    case TFileReadResult::Ok:
      return TTextFile(std::move(content));
    case TFileReadResult::NotRegular:
      throw EFOpenError("\"" + fileName + "\" is no file");
    case TFileReadResult::TooLarge:
      throw EFOpenError("File \"" + fileName + "\" is too large");
    case TFileReadResult::CannotRead:
      throw EFOpenError("Cannot read file \"" + fileName + "\"");
    case TFileReadResult::CannotOpen:
      break;
  }
  throw EFOpenError("Cannot open file \"" + fileName + "\"");
}

void TTextFile::SaveToFile(const AnsiString &fileName) const {
  std::ofstream out(Cp1252ToUtf8(fileName), std::ios::binary | std::ios::trunc);
  if (!out) throw EWriteError("Cannot create file \"" + fileName + "\"");
  out.write(FText.data(), static_cast<std::streamsize>(FText.size()));
  out.flush();
  if (!out) throw EWriteError("Cannot write file \"" + fileName + "\"");
}

size_t TTextFile::LineEnd(size_t start) {
  const size_t n = FText.size();
  const char *text = FText.data();
  // The next LF is searched for once and kept, so that a file whose lines
  // end in a lone CR is not searched to its end for every line.
  if (start < FLFFrom || start > FNextLF || FNextLF > n) {
    const void *lf = std::memchr(text + start, '\n', n - start);
    FNextLF = lf ? static_cast<size_t>(static_cast<const char *>(lf) - text) : n;
    FLFFrom = start;
  }
  // A CR, if any, stands before that LF, and within the line.
  const void *cr = std::memchr(text + start, '\r', FNextLF - start);
  return cr ? static_cast<size_t>(static_cast<const char *>(cr) - text) : FNextLF;
}

std::string_view TTextFile::ReadLineView() {
  size_t start = FPos, n = FText.size();
  size_t end = LineEnd(start);
  FPos = end;
  if (FPos < n && FText[FPos] == '\r') ++FPos;
  if (FPos < n && FText[FPos] == '\n' && (FPos == end || FText[FPos - 1] == '\r')) ++FPos;
  return std::string_view(FText.data() + start, end - start);
}

AnsiString TTextFile::ReadLine() { return AnsiString(ReadLineView()); }

std::string_view TTextFile::ReadFieldView() {
  size_t p = FPos;
  while (p < FText.size() && (FText[p] == ' ' || FText[p] == '\t')) ++p;
  const size_t start = p;
  while (p < FText.size() && FText[p] != ' ' && FText[p] != '\t' && FText[p] != '\r' && FText[p] != '\n') ++p;
  FPos = p;
  return std::string_view(FText.data() + start, p - start);
}
