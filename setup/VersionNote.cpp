// The file version note that each program of this system carries (read by
// the installer's version check).
#include <cstdint>

namespace {
struct TVersionNote {
  uint32_t NameSize, DescSize, Type;
  char Name[8];
  uint32_t Desc[4];
};
}  // namespace

__attribute__((section(".note.rizu.version"), used, aligned(4))) const TVersionNote RIzuVersionNote = {
    5, 16, 1, "RIzu",
    {(uint32_t(RIZU_VERSION_MAJOR) << 16) | uint32_t(RIZU_VERSION_MINOR), uint32_t(RIZU_VERSION_PATCH) << 16, 0, 0}};
