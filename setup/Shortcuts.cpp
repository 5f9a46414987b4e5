#include "Shortcuts.h"

#include "AtomicFile.h"
#include "Process.h"
#include "SetupPaths.h"
#include "SetupScript.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Width of a PNG image (0 when the data is no PNG).
unsigned PngWidth(const std::string &data) {
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) return 0;
  unsigned w = 0;
  for (int i = 16; i < 20; ++i) w = (w << 8) | static_cast<unsigned char>(data[i]);
  return w;
}

bool EndsWithText(const std::string &s, const char *end) {
  size_t n = std::char_traits<char>::length(end);
  return s.size() >= n && SameText(s.substr(s.size() - n), end);
}

}  // namespace

std::vector<std::string> CommandArgv(const AnsiString &Command, const std::string &Target) {
  std::vector<std::string> argv = SplitCommandLine(Command);  // UTF-8 parts
  for (std::string &a : argv) a = FormatScriptPath(a, Target);
  return argv;
}

bool ParseProgramEntry(const AnsiString &Entry, const std::string &Target, TProgramEntry &Program) {
  std::vector<AnsiString> f = SplitFields(Entry);
  Program = {};
  Program.Argv = CommandArgv(f[0], Target);
  if (Program.Argv.empty() || Program.Argv[0].empty()) return false;
  if (f.size() > 1) Program.Title = FormatScriptText(f[1], Utf8ToCp1252(Target));
  if (Program.Title.empty()) {
    // Without a title the command names the entry.
    std::string prog = Program.Argv[0];
    Program.Title = Utf8ToCp1252(prog.substr(prog.rfind('/') + 1));
  }
  if (f.size() > 2 && !f[2].empty()) Program.IconFile = FormatScriptPath(Cp1252ToUtf8(f[2]), Target);
  return true;
}

std::string DesktopExec(const std::vector<std::string> &Argv) {
  std::string exec;
  for (const std::string &a : Argv) {
    bool quote = a.empty() || a.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string arg;
    for (char c : a) {
      if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
      arg += c;
    }
    if (quote) arg = "\"" + arg + "\"";
    std::string escaped;  // '%' doubled, then the string escapes of the file
    for (char c : arg) {
      if (c == '%') escaped += "%%";
      else if (c == '\\') escaped += "\\\\";
      else escaped += c;
    }
    if (!exec.empty()) exec += ' ';
    exec += escaped;
  }
  return exec;
}

std::string DesktopEntryText(const AnsiString &Title, const std::vector<std::string> &Argv, const std::string &IconName) {
  std::string name;
  for (char c : Cp1252ToUtf8(Title)) {
    if (c == '\\') name += "\\\\";
    else name += c;
  }
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name + "\nExec=" + DesktopExec(Argv) + "\n";
  if (!IconName.empty()) text += "Icon=" + IconName + "\n";
  text += "Categories=Education;Physics;\n";
  return text;
}

std::string DesktopEntryName(const AnsiString &Title) {
  if (!IsSafeName(Title)) return {};
  return Cp1252ToUtf8(Title) + ".desktop";
}

bool IconPlace(const std::string &IconFile, std::string &RelPath, std::string &IconName) {
  std::string base = IconFile.substr(IconFile.rfind('/') + 1);
  std::string::size_type dot = base.rfind('.');
  if (base.empty() || dot == 0 || dot == std::string::npos) return false;
  std::string size;
  if (EndsWithText(base, ".svg")) {
    size = "scalable";
  } else if (EndsWithText(base, ".png")) {
    std::string data;
    unsigned w = ReadWholeFile(IconFile, data) ? PngWidth(data) : 0;
    size = w ? std::to_string(w) + "x" + std::to_string(w) : "48x48";
  } else {
    return false;
  }
  RelPath = "hicolor/" + size + "/apps/" + base;
  IconName = base.substr(0, dot);
  return true;
}

TShortcutResult ProcessShortcuts(const TSetupScript &Script, const std::string &Target, bool Uninstalling) {
  std::string programs;
  if (!GetProgramsFolder(programs)) return TShortcutResult::NoProgramsFolder;
  std::string icons = IconsFolder();
  for (const TScriptGroup &g : Script.Groups()) {
    if (!IsSafeName(g.Name)) continue;  // refused before any pass runs
    std::string folder = programs + "/" + Cp1252ToUtf8(g.Name);
    if (Uninstalling) {
      // Every entry in the group's folder, then the folder itself.
      if (DIR *d = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(d)) {
          std::string path = folder + "/" + e->d_name;
          struct stat st;
          if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
        }
        ::closedir(d);
      }
      RemoveDirChain(folder, programs);
      for (const AnsiString &p : g.Programs) {
        TProgramEntry entry;
        std::string rel, name;
        if (!ParseProgramEntry(p, Target, entry) || entry.IconFile.empty()) continue;
        if (!IconPlace(entry.IconFile, rel, name)) continue;
        if (::unlink((icons + "/" + rel).c_str()) == 0) RemoveDirChain(ParentFolder(icons + "/" + rel), DataHomeFolder());
      }
      continue;
    }
    MakeDirChain(folder);
    for (const AnsiString &p : g.Programs) {
      TProgramEntry entry;
      if (!ParseProgramEntry(p, Target, entry)) continue;
      std::string file = DesktopEntryName(entry.Title);
      if (file.empty()) continue;
      std::string rel, iconName, data;
      if (!entry.IconFile.empty() && IconPlace(entry.IconFile, rel, iconName) && ReadWholeFile(entry.IconFile, data)) {
        std::string place = icons + "/" + rel;
        if (!MakeDirChain(ParentFolder(place)) || !WriteFileAtomic(place, data, 0644)) iconName.clear();
      } else {
        iconName.clear();
      }
      WriteFileAtomic(folder + "/" + file, DesktopEntryText(entry.Title, entry.Argv, iconName), 0644);
    }
  }
  return TShortcutResult::Done;
}

void ProcessProgramManagerGroups(const TSetupScript &Script, const std::string &Target, bool Uninstalling,
                                 IProgramManager &Manager) {
  if (!Manager.Connect()) return;
  AnsiString target = Utf8ToCp1252(Target);
  for (const TScriptGroup &g : Script.Groups()) {
    if (Uninstalling) {
      Manager.Execute(FormatScriptText("[DeleteGroup(%s)]", g.Name));
      continue;
    }
    AnsiString group = g.Name;
    int retries = 0;
    for (size_t i = 0; i < g.Programs.size();) {
      AnsiString text = FormatScriptText(g.Programs[i], target);
      AnsiString command = FormatScriptText("[CreateGroup(%s)]", group) + FormatScriptText("[AddItem(%s)]", text);
      if (command.size() >= 500) command.resize(499);  // one shared block of 500 bytes
      if (Manager.Execute(command) || retries >= 3) {
        ++i;
        continue;
      }
      ++retries;
      group = g.Name + IntToStr(1 + retries);
    }
  }
  Manager.Terminate();
}
