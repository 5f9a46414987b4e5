// Whole-file reading, atomic replacement of a file and advisory file locks:
// the ground of the file-backed registry, the profile files and the window
// registry, which other processes may read and write at the same time.
#pragma once

#include <string>
#include <sys/types.h>

#include <cstddef>

// How a bounded read of a whole file ended.
enum class TFileReadResult { Ok, CannotOpen, NotRegular, TooLarge, CannotRead };

// Reads the whole file, which must be a regular file of at most maxSize
// bytes. Anything else (a folder, a pipe, a device) is refused without
// waiting on it: the file is opened without blocking and looked at before
// a byte is read. data is empty unless the result is Ok.
TFileReadResult ReadRegularFile(const std::string &path, std::string &data, size_t maxSize);

// The same without a bound worth naming; False when it is missing,
// unreadable or no regular file.
bool ReadWholeFile(const std::string &path, std::string &data);

// Writes data to a temporary file in the same folder, flushes it to disk and
// renames it over path, so that a reader sees either the old or the new
// contents, never a part. False on any failure (the old file then stays).
// The temporary file is named ".<name>.tmp-<pid>-XXXXXX" after the writing
// process, so that one left by a killed writer can be told from a live one.
bool WriteFileAtomic(const std::string &path, const std::string &data, mode_t mode = 0600);

// Removes the temporary files that writers of path left behind when they
// died before their rename: those whose writing process no longer runs.
// With writersLocked the caller holds the lock that every writer of path
// takes, so each temporary file of path is stale, whatever its name. Gives
// the number removed.
int RemoveStaleTempFiles(const std::string &path, bool writersLocked = false);

// The same for every file of the folder: removes each ".<name>.tmp-<pid>-
// XXXXXX" of the user whose writer no longer runs. Gives the number removed.
int RemoveDeadWritersTempFiles(const std::string &dir);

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
