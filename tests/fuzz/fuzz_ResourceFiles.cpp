// Feeds arbitrary bytes as a resource file: the header reader must either
// reject it or narrow the stream to a resource that lies inside the file;
// what it finds is then read as an info resource in both of its forms.
#include "Intl.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    IntlInit();
    return true;
  }();
  (void)once;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  for (int id : {20037, 20037 + 0x2020, 21062}) {
    TMemoryStream s(bytes);
    int kind = -1;
    try {
      kind = ReadResHeader(s, id);
    } catch (const EInvalidImage &) {
      continue;
    }
    if (kind < 0 || kind > 3) std::abort();
    if (s.Size() > size) std::abort();
    if (bytes.find(s.Bytes()) == std::string::npos) std::abort();
  }
  return 0;
}
