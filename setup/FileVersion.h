// The file version the programs of this system carry: an ELF note (name
// "RIzu", type 1) holding four 32-bit words in the file's byte order,
// most significant first as the version check compares them:
// (major << 16 | minor) and (release << 16 | build). A file without the
// note has no version information.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t VersionNoteType = 1;

struct TFileVersion {
  uint32_t MS = 0;  // major << 16 | minor
  uint32_t LS = 0;  // release << 16 | build
};

bool ReadFileVersion(const std::string &Path, TFileVersion &Version);
// The same for a file's contents.
bool ReadFileVersionData(const std::string &Data, TFileVersion &Version);
// True when the file starts like an ELF program.
bool IsElfData(const std::string &Data);

// True when installing a file of version Source (HasSource: it has one)
// over one of version Target is a downgrade. A target of minor version 560
// counts as 56.
bool IsDowngrade(bool HasSource, const TFileVersion &Source, bool HasTarget, const TFileVersion &Target);
