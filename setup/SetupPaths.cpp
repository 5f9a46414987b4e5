#include "SetupPaths.h"

#include "SetupScript.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

std::string HomeFolder() {
  if (const char *h = std::getenv("HOME"); h && *h) return h;
  if (const passwd *pw = ::getpwuid(::getuid())) return pw->pw_dir;
  return {};
}

std::vector<std::string> SplitNames(const std::string &s) {
  std::vector<std::string> names;
  std::string cur;
  for (char c : s) {
    if (c == '/' || c == '\\') {
      names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  names.push_back(cur);
  return names;
}

}  // namespace

std::string DataHomeFolder() {
  if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return CleanPath(x);
  std::string home = HomeFolder();
  return home.empty() ? std::string() : CleanPath(home + "/.local/share");
}

std::string ProgramFilesFolder() { return DataHomeFolder(); }

bool GetProgramsFolder(std::string &Folder) {
  std::string data = DataHomeFolder();
  if (data.empty()) return false;
  Folder = data + "/applications";
  return true;
}

std::string IconsFolder() { return DataHomeFolder() + "/icons"; }

bool IsSafeName(const AnsiString &Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

bool MapScriptPath(const std::string &Folder, const AnsiString &Path, std::string &Out) {
  if (Path.empty() || Path[0] == '\\' || Path[0] == '/') return false;
  std::vector<std::string> names = SplitNames(Path);
  if (names.front().find(':') != std::string::npos) return false;  // a drive
  std::string out = Folder;
  for (const std::string &n : names) {
    if (!IsSafeName(n)) return false;
    out += "/" + Cp1252ToUtf8(n);
  }
  Out = out;
  return true;
}

std::string FormatScriptPath(const std::string &Text, const std::string &Target) {
  std::string text = Text;
  for (char &c : text)
    if (c == '\\') c = '/';
  return FormatScriptText(text, Target);
}

bool IsAcceptableTarget(const std::string &Target) {
  if (Target.size() < 2 || Target[0] != '/') return false;
  for (const std::string &n : SplitNames(Target.substr(1)))
    if (n == "." || n == "..") return false;
  return CleanPath(Target) != "/";
}

std::string CleanPath(const std::string &Path) {
  std::string out;
  for (char c : Path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string ParentFolder(const std::string &Path) {
  std::string::size_type p = Path.rfind('/');
  if (p == std::string::npos) return {};
  return p == 0 ? std::string("/") : Path.substr(0, p);
}

bool IsInside(const std::string &Path, const std::string &Folder) {
  std::string p = CleanPath(Path), f = CleanPath(Folder);
  if (f.empty()) return false;
  if (p == f) return true;
  if (f == "/") return p.size() > 1 && p[0] == '/';
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool MakeDirChain(const std::string &Path) {
  std::string path = CleanPath(Path);
  if (path.empty()) return false;
  bool ok = true;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (::mkdir(prefix.c_str(), 0755) == 0) {
      ok = true;
      continue;
    }
    struct stat st;
    if (errno == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ok = true;
      continue;
    }
    // Without rights on a parent the deeper folders may still be made;
    // the last prefix decides.
    ok = errno == EACCES && i < path.size();
  }
  struct stat st;
  return ok && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveDirChain(const std::string &Path, const std::string &Floor) {
  std::string path = CleanPath(Path), floor = CleanPath(Floor);
  while (!path.empty() && path != floor && IsInside(path, floor)) {
    if (::rmdir(path.c_str()) != 0) return;
    path = ParentFolder(path);
  }
}

bool IsNetworkPath(const std::string &Path) {
  if (Path.compare(0, 2, "\\\\") == 0) return true;
  std::string probe = CleanPath(Path);
  struct statfs fs;
  while (!probe.empty() && ::statfs(probe.c_str(), &fs) != 0) probe = ParentFolder(probe);
  if (probe.empty()) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x65735546:  // FUSE (sshfs and others)
      return true;
    default: return false;
  }
}
