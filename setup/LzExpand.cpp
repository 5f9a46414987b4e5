#include "LzExpand.h"

#include <cstdint>

namespace {
constexpr unsigned char Magic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr size_t HeaderSize = 14;
}  // namespace

bool IsSzddData(const std::string &Data) {
  if (Data.size() < HeaderSize) return false;
  for (size_t i = 0; i < 8; ++i)
    if (static_cast<unsigned char>(Data[i]) != Magic[i]) return false;
  return true;
}

bool LzExpand(const std::string &Data, std::string &Out) {
  if (!IsSzddData(Data)) {
    Out = Data;
    return true;
  }
  if (Data[8] != 'A') return false;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(Data[10 + i])) << (8 * i);
  // A flag byte and eight two-byte references give at most 8 * 18 bytes:
  // a header that claims more than that cannot be met, and is not taken at
  // its word for the memory it asks for.
  const uint64_t most = (static_cast<uint64_t>(Data.size() - HeaderSize) + 16) / 17 * 8 * 18;
  if (length > most) return false;
  std::string out;
  out.reserve(length);
  unsigned char window[4096];
  for (unsigned char &c : window) c = ' ';
  unsigned pos = 4096 - 16;
  size_t i = HeaderSize;
  while (i < Data.size() && out.size() < length) {
    unsigned flags = static_cast<unsigned char>(Data[i++]);
    for (int bit = 0; bit < 8 && i < Data.size() && out.size() < length; ++bit, flags >>= 1) {
      if (flags & 1) {
        unsigned char c = static_cast<unsigned char>(Data[i++]);
        out += static_cast<char>(c);
        window[pos] = c;
        pos = (pos + 1) & 0xFFF;
        continue;
      }
      if (i + 1 >= Data.size()) return false;
      unsigned b0 = static_cast<unsigned char>(Data[i]), b1 = static_cast<unsigned char>(Data[i + 1]);
      i += 2;
      unsigned from = b0 | ((b1 & 0xF0) << 4);
      unsigned run = (b1 & 0x0F) + 3;
      for (unsigned k = 0; k < run && out.size() < length; ++k) {
        unsigned char c = window[(from + k) & 0xFFF];
        out += static_cast<char>(c);
        window[pos] = c;
        pos = (pos + 1) & 0xFFF;
      }
    }
  }
  if (out.size() != length) return false;
  Out = std::move(out);
  return true;
}
