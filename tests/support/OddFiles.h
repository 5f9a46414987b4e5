// Paths a reader of files is handed that are no files to read: a pipe no
// one writes to (opening it waits for a writer), an endless device, a
// folder, and a sparse file larger than the reader takes.
#pragma once

#include "TempDir.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct TOddFile {
  const char *What;
  std::string Path;
};

inline std::vector<TOddFile> OddFiles(const TempDir &dir, long long tooLarge) {
  const std::string fifo = dir.File("fifo"), large = dir.File("large");
  ::mkfifo(fifo.c_str(), 0600);
  const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    if (::ftruncate(fd, static_cast<off_t>(tooLarge)) != 0) {}
    ::close(fd);
  }
  return {{"a pipe", fifo}, {"an endless device", "/dev/zero"}, {"a folder", dir.Path()}, {"a file too large", large}};
}
