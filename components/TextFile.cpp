#include "TextFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

TTextFile TTextFile::LoadFromFile(const AnsiString &fileName) {
  std::ifstream in(Cp1252ToUtf8(fileName), std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  // Read in large pieces: the size known up front is only a hint (the file
  // may change meanwhile), so the reading goes on until the end.
  AnsiString content;
  std::streamoff size = -1;
  if (in.seekg(0, std::ios::end)) {
    size = in.tellg();
    in.seekg(0, std::ios::beg);
  }
  if (!in) {
    // Not a file one can seek in: read it from where it stands.
    in.clear();
    size = -1;
  }
  // One byte more than the size, so that the end is met without growing.
  constexpr size_t kPiece = size_t{1} << 20;
  size_t have = 0;
  content.resize(size >= 0 ? static_cast<size_t>(size) + 1 : kPiece);
  for (;;) {
    if (have == content.size()) content.resize(have + std::max(have, kPiece));
    in.read(content.data() + have, static_cast<std::streamsize>(content.size() - have));
    have += static_cast<size_t>(in.gcount());
    if (!in) break;
  }
  if (in.bad()) throw EFOpenError("Cannot read file \"" + fileName + "\"");
  content.resize(have);
  return TTextFile(std::move(content));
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
