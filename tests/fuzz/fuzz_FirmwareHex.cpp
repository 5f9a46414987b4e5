// Feeds arbitrary bytes to the reader of firmware data files (Intel HEX), in
// both record formats. What it reads must be records the downloads accept,
// and written out again they must read back to the same records and
// version.
#include "FirmwareTables.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Read(const AnsiString &text, TFirmwareFormat format) {
  std::vector<AnsiString> records{"stale"};
  int version = -1;
  AnsiString error;
  const bool ok = ReadFirmwareHex(text, format, records, version, error);
  Check(version >= -1 && version <= 65535);
  if (!ok) {
    Check(records.empty() && !error.empty());
    return;
  }
  Check(!records.empty());
  for (const AnsiString &r : records) Check(format == TFirmwareFormat::S ? IsValidRecordS(r) : IsValidRecordH(r));
  AnsiString out;
  Check(FirmwareHexText(format, version, records, out));
  std::vector<AnsiString> back;
  int version2 = -1;
  AnsiString error2;
  Check(ReadFirmwareHex(out, format, back, version2, error2));
  Check(back == records && version2 == version);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const AnsiString text(reinterpret_cast<const char *>(data), size);
  Read(text, TFirmwareFormat::S);
  Read(text, TFirmwareFormat::H);
  return 0;
}
