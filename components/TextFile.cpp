#include "TextFile.h"

#include <fstream>
#include <iterator>

TTextFile TTextFile::LoadFromFile(const AnsiString &fileName) {
  std::ifstream in(Cp1252ToUtf8(fileName), std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  AnsiString content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EFOpenError("Cannot read file \"" + fileName + "\"");
  return TTextFile(std::move(content));
}

void TTextFile::SaveToFile(const AnsiString &fileName) const {
  std::ofstream out(Cp1252ToUtf8(fileName), std::ios::binary | std::ios::trunc);
  if (!out) throw EWriteError("Cannot create file \"" + fileName + "\"");
  out.write(FText.data(), static_cast<std::streamsize>(FText.size()));
  out.flush();
  if (!out) throw EWriteError("Cannot write file \"" + fileName + "\"");
}

std::string_view TTextFile::ReadLineView() {
  size_t start = FPos, n = FText.size();
  size_t end = FText.find_first_of("\r\n", start);
  if (end == AnsiString::npos) end = n;
  FPos = end;
  if (FPos < n && FText[FPos] == '\r') ++FPos;
  if (FPos < n && FText[FPos] == '\n' && (FPos == end || FText[FPos - 1] == '\r')) ++FPos;
  return std::string_view(FText.data() + start, end - start);
}

AnsiString TTextFile::ReadLine() { return AnsiString(ReadLineView()); }
