#include "FileVersion.h"

#include "AtomicFile.h"

#include <cstring>

namespace {

struct TReader {
  const std::string &D;
  bool Little;
  bool Ok(uint64_t off, uint64_t n) const { return off <= D.size() && n <= D.size() - off; }
  uint64_t U(uint64_t off, int bytes) const {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      uint64_t b = static_cast<unsigned char>(D[off + i]);
      v |= Little ? b << (8 * i) : b << (8 * (bytes - 1 - i));
    }
    return v;
  }
};

// Looks for the note in the notes held by [off, off + size).
bool FindNote(const TReader &r, uint64_t off, uint64_t size, TFileVersion &v) {
  if (!r.Ok(off, size)) return false;
  uint64_t end = off + size;
  while (off + 12 <= end) {
    uint64_t namesz = r.U(off, 4), descsz = r.U(off + 4, 4), type = r.U(off + 8, 4);
    uint64_t name = off + 12;
    uint64_t desc = name + ((namesz + 3) & ~uint64_t(3));
    uint64_t next = desc + ((descsz + 3) & ~uint64_t(3));
    if (next > end || next <= off) return false;
    if (type == VersionNoteType && namesz == 5 && std::memcmp(r.D.data() + name, "RIzu", 5) == 0 && descsz >= 8) {
      v.MS = static_cast<uint32_t>(r.U(desc, 4));
      v.LS = static_cast<uint32_t>(r.U(desc + 4, 4));
      return true;
    }
    off = next;
  }
  return false;
}

}  // namespace

bool IsElfData(const std::string &Data) { return Data.size() >= 16 && Data.compare(0, 4, "\x7F" "ELF") == 0; }

bool ReadFileVersionData(const std::string &Data, TFileVersion &Version) {
  if (!IsElfData(Data)) return false;
  bool wide = Data[4] == 2;
  TReader r{Data, Data[5] != 2};
  // Program headers: the notes of the loaded image.
  uint64_t phoff = wide ? r.U(32, 8) : r.U(28, 4);
  uint64_t phentsize = r.U(wide ? 54 : 42, 2), phnum = r.U(wide ? 56 : 44, 2);
  if (!r.Ok(0, wide ? 64 : 52)) return false;
  for (uint64_t i = 0; i < phnum; ++i) {
    uint64_t ph = phoff + i * phentsize;
    if (!r.Ok(ph, wide ? 56 : 32)) return false;
    if (r.U(ph, 4) != 4) continue;  // PT_NOTE
    uint64_t off = wide ? r.U(ph + 8, 8) : r.U(ph + 4, 4);
    uint64_t size = wide ? r.U(ph + 32, 8) : r.U(ph + 16, 4);
    if (FindNote(r, off, size, Version)) return true;
  }
  // Section headers: the notes of a file whose notes are not loaded.
  uint64_t shoff = wide ? r.U(40, 8) : r.U(32, 4);
  uint64_t shentsize = r.U(wide ? 58 : 46, 2), shnum = r.U(wide ? 60 : 48, 2);
  for (uint64_t i = 0; i < shnum; ++i) {
    uint64_t sh = shoff + i * shentsize;
    if (!r.Ok(sh, wide ? 64 : 40)) return false;
    if (r.U(sh + 4, 4) != 7) continue;  // SHT_NOTE
    uint64_t off = wide ? r.U(sh + 24, 8) : r.U(sh + 16, 4);
    uint64_t size = wide ? r.U(sh + 32, 8) : r.U(sh + 20, 4);
    if (FindNote(r, off, size, Version)) return true;
  }
  return false;
}

bool ReadFileVersion(const std::string &Path, TFileVersion &Version) {
  std::string data;
  return ReadWholeFile(Path, data) && ReadFileVersionData(data, Version);
}

bool IsDowngrade(bool HasSource, const TFileVersion &Source, bool HasTarget, const TFileVersion &Target) {
  if (!HasTarget) return false;
  if (!HasSource) return true;
  uint32_t target = Target.MS;
  if ((target & 0xFFFF) == 560 && (target >> 16) == 1) target = (1u << 16) | 56;
  return Source.MS < target;
}
