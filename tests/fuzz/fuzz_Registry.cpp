// Feeds arbitrary bytes to the reader of the settings store's hive files.
// What the store writes back for a file must read back to itself, and a key
// and value written in the store's own form must survive among arbitrary
// other lines.
#include "AtomicFile.h"
#include "Registry.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::string once = RegistryHiveText(text);
  Check(RegistryHiveText(once) == once);

  // The input cut into a key path, a value name and a text: written as the
  // store writes them, ahead of the input, the value must be there.
  const size_t a = text.find('\x01'), b = a == std::string::npos ? a : text.find('\x01', a + 1);
  if (b == std::string::npos) return 0;
  std::string key = text.substr(0, a), name = text.substr(a + 1, b - a - 1), value = text.substr(b + 1);
  if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string::npos) return 0;
  const std::string line = "S:" + PercentEscape(name) + "=" + PercentEscape(value) + "\r\n";
  const std::string written = RegistryHiveText("[" + PercentEscape(key) + "]\r\n" + line + text);
  Check(written.find("\r\n[" + PercentEscape(key) + "]\r\n" + line) != std::string::npos);
  return 0;
}
