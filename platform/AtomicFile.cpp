#include "AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <dirent.h>
#include <vector>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TFileReadResult ReadRegularFile(const std::string &path, std::string &data, size_t maxSize) {
  data.clear();
  // O_NONBLOCK: opening a pipe nobody writes to would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return TFileReadResult::CannotOpen;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return TFileReadResult::CannotOpen;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return TFileReadResult::NotRegular;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxSize) {
    ::close(fd);
    return TFileReadResult::TooLarge;
  }
  // The size is a hint only (files of /proc tell none, a file may grow
  // meanwhile): the reading goes on to the end, but never past the bound.
  data.reserve(static_cast<size_t>(st.st_size) + 1);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      data.clear();
      return TFileReadResult::CannotRead;
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxSize - data.size()) {
      ::close(fd);
      data.clear();
      return TFileReadResult::TooLarge;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return TFileReadResult::Ok;
}

bool ReadWholeFile(const std::string &path, std::string &data) {
  return ReadRegularFile(path, data, static_cast<size_t>(-1) / 2) == TFileReadResult::Ok;
}

static bool WriteAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

namespace {

void SplitPath(const std::string &path, std::string &dir, std::string &base) {
  dir = ".";
  std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the names of path's temporary files in its folder.
std::string TempPrefix(const std::string &base) { return "." + base + ".tmp-"; }

bool ProcessRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }


// The writer's number in the rest "<pid>-XXXXXX" of a temporary file's name
// behind ".tmp-"; 0 when the rest is not of that form.
pid_t WriterOf(const std::string &rest) {
  const std::string::size_type dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 10 || rest.find_first_not_of("0123456789") != dash ||
      rest.size() != dash + 7)
    return 0;
  for (size_t i = dash + 1; i < rest.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return 0;
  const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
  return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the files of the folder that match (by their name), giving the
// number removed.
template <class F> int RemoveMatching(const std::string &dir, F stale) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> found;
  while (dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    if (stale(name)) found.push_back(dir + "/" + name);
  }
  ::closedir(d);
  int removed = 0;
  for (const auto &f : found) {
    // Only files of this user, never a folder or a link's target.
    struct stat st;
    if (::lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && ::unlink(f.c_str()) == 0)
      ++removed;
  }
  return removed;
}

}  // namespace

int RemoveStaleTempFiles(const std::string &path, bool writersLocked) {
  std::string dir, base;
  SplitPath(path, dir, base);
  const std::string prefix = TempPrefix(base);
  return RemoveMatching(dir, [&](const std::string &name) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (writersLocked) return true;
    // ".<name>.tmp-<pid>-XXXXXX": stale once that process is gone. Names
    // without a writer's number cannot be judged here and stay.
    const pid_t pid = WriterOf(name.substr(prefix.size()));
    return pid > 0 && !ProcessRuns(pid);
  });
}

int RemoveDeadWritersTempFiles(const std::string &dir) {
  return RemoveMatching(dir.empty() ? std::string(".") : dir, [](const std::string &name) {
    // ".<name>.tmp-<pid>-XXXXXX" of any name.
    if (name.size() < 2 || name[0] != '.') return false;
    const std::string::size_type tmp = name.rfind(".tmp-");
    if (tmp == std::string::npos || tmp < 2) return false;
    const pid_t pid = WriterOf(name.substr(tmp + 5));
    return pid > 0 && !ProcessRuns(pid);
  });
}

bool WriteFileAtomic(const std::string &path, const std::string &data, mode_t mode) {
  std::string dir, base;
  SplitPath(path, dir, base);
  std::string tmpl = dir + "/" + TempPrefix(base) + std::to_string(::getpid()) + "-XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool MakeDirs(const std::string &path, mode_t mode) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (!MakeDirs(path.substr(0, slash), mode)) return false;
  }
  if (::mkdir(path.c_str(), mode) == 0) return true;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsurePrivateDir(const std::string &path) {
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

TFileLock::TFileLock(const std::string &lockPath, bool tryOnly) {
  FFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd < 0) return;
  int r;
  do r = ::flock(FFd, LOCK_EX | (tryOnly ? LOCK_NB : 0));
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(FFd);
    FFd = -1;
  }
}

TFileLock::~TFileLock() { Release(); }

void TFileLock::Release() {
  if (FFd >= 0) {
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
    FFd = -1;
  }
}

static bool NeedsPercent(unsigned char c) {
  return c < 0x20 || c > 0x7E || c == '%' || c == '=' || c == '[' || c == ']';
}

std::string PercentEscape(const std::string &s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(s.size());
  for (unsigned char c : s) {
    if (NeedsPercent(c)) {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool PercentUnescape(const std::string &s, std::string &out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size()) return false;
      int h = HexValue(s[i + 1]), l = HexValue(s[i + 2]);
      if (h < 0 || l < 0) return false;
      out += static_cast<char>(h * 16 + l);
      i += 2;
    } else if (NeedsPercent(c)) {
      return false;
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}
