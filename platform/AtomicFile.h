// Whole-file reading, atomic replacement of a file and advisory file locks:
// the ground of the file-backed registry, the profile files and the window
// registry, which other processes may read and write at the same time.
#pragma once

#include <string>
#include <sys/types.h>

// Reads the whole file; False when it is missing or unreadable.
bool ReadWholeFile(const std::string &path, std::string &data);

// Writes data to a temporary file in the same folder, flushes it to disk and
// renames it over path, so that a reader sees either the old or the new
// contents, never a part. False on any failure (the old file then stays).
bool WriteFileAtomic(const std::string &path, const std::string &data, mode_t mode = 0600);

// Creates the folder and its missing parents (new folders get mode).
bool MakeDirs(const std::string &path, mode_t mode = 0700);

// A private folder of the user: creates it with mode 0700 when missing;
// True only when it is a real folder (no link) that belongs to the user and
// grants nothing to group or others.
bool EnsurePrivateDir(const std::string &path);

// An exclusive advisory lock (flock) on a lock file, held for the object's
// life. Blocks until the lock is granted unless tryOnly is set.
class TFileLock {
public:
  explicit TFileLock(const std::string &lockPath, bool tryOnly = false);
  ~TFileLock();
  TFileLock(const TFileLock &) = delete;
  TFileLock &operator=(const TFileLock &) = delete;
  bool Locked() const { return FFd >= 0; }
  void Release();

private:
  int FFd = -1;
};

// Percent-escaping of bytes for line-oriented text files: '%', '=', '[',
// ']' and every byte outside printable ASCII become %HH, so any byte
// survives a file of lines.
std::string PercentEscape(const std::string &s);
// False when s holds a malformed escape or a raw byte the escaper never leaves.
bool PercentUnescape(const std::string &s, std::string &out);
