#include "SetupFiles.h"

#include "AtomicFile.h"
#include "FileVersion.h"
#include "LzExpand.h"
#include "SetupPaths.h"
#include "SetupRegistry.h"
#include "SetupScript.h"
#include "Shortcuts.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWithText(const AnsiString &s, const char *end) {
  size_t n = std::char_traits<char>::length(end);
  return s.size() >= n && SameText(s.substr(s.size() - n), end);
}

// An entry's source and target names: SRC,DST or SRC alone; ",DST" deletes
// at install; ",,DST" does nothing at install. Both forms delete DST when
// uninstalling.
struct TFileEntry {
  AnsiString Src, Dst;
  bool DeleteOnly = false, UninstallOnly = false;
};

TFileEntry SplitEntry(const AnsiString &e) {
  TFileEntry f;
  if (e.compare(0, 2, ",,") == 0) {
    f.UninstallOnly = true;
    f.Dst = e.substr(2);
  } else if (!e.empty() && e[0] == ',') {
    f.DeleteOnly = true;
    f.Dst = e.substr(1);
  } else {
    size_t comma = e.find(',');
    f.Src = e.substr(0, comma);
    f.Dst = comma == std::string::npos ? f.Src : e.substr(comma + 1);
  }
  return f;
}

// A program whose file version the check compares: both names end in
// ".exe", or the source is an ELF program.
bool IsProgramFile(const TFileEntry &f, const std::string &srcData) {
  return (EndsWithText(f.Src, ".exe") && EndsWithText(f.Dst, ".exe")) || IsElfData(srcData);
}

}  // namespace

bool IsSvnFile(const AnsiString &Name) {
  if (EndsWithText(Name, "VARIQSVN.HLP")) return true;
  if (Name.size() < 15) return false;
  return SameText(Name.substr(Name.size() - 15, 8), "VARIQSVN");
}

AnsiString UnsafeScriptEntry(const TSetupScript &Script) {
  const std::string probe = "/folder";
  std::string out;
  for (int i = 1;; ++i) {
    AnsiString key = "File " + IntToStr(i);
    if (!Script.Has(key) && i > MaxFiles) break;
    AnsiString v = Script.Value(key, FileLimit);
    if (v.empty()) continue;
    TFileEntry f = SplitEntry(v);
    if ((!f.DeleteOnly && !f.UninstallOnly && !MapScriptPath(probe, f.Src, out)) || !MapScriptPath(probe, f.Dst, out))
      return key + "=" + v;
  }
  for (const TScriptGroup &g : Script.Groups()) {
    AnsiString key = g.Number == 0 ? AnsiString("Group") : "Group " + IntToStr(g.Number);
    if (!IsSafeName(g.Name)) return key + "=" + g.Name;
    for (const AnsiString &p : g.Programs) {
      TProgramEntry entry;
      if (!ParseProgramEntry(p, probe, entry)) continue;
      if (DesktopEntryName(entry.Title).empty()) return "Program=" + p;
    }
  }
  return {};
}

TFilePass::TFilePass(const TSetupScript &Script, const std::string &SetupFolder, const std::string &Target)
    : IsNetwork(IsNetworkPath), FScript(Script), FSetupFolder(CleanPath(SetupFolder)), FTarget(CleanPath(Target)) {}

void TFilePass::AllowListEntries(const std::string &Dst, bool Add) {
  if (!EndsWithText(Dst, ".chm") || !IsNetwork(Dst)) return;
  AnsiString path = Utf8ToCp1252(Dst);
  for (const char *key : UrlAllowKeys) {
    if (Add) {
      AddUrlAllowEntry(key, "file://");
      AddUrlAllowEntry(key, path);
    } else {
      RemoveUrlAllowEntry(key, path);
    }
  }
}

bool TFilePass::CopyOne(IFilePassUi &Ui, const std::string &Src, const std::string &Dst) {
  std::string packed, data;
  struct stat st;
  if (!ReadWholeFile(Src, packed) || ::stat(Src.c_str(), &st) != 0 || !LzExpand(packed, data)) {
    Ui.Message(msgCannotRead, Src);
    return false;
  }
  if (!MakeDirChain(ParentFolder(Dst)) || !WriteFileAtomic(Dst, data, (st.st_mode & 0777) | 0600)) {
    Ui.Message(msgCannotWrite, Dst);
    return false;
  }
  FWritten.push_back(Dst);
  return true;
}

bool TFilePass::Install(IFilePassUi &Ui) {
  for (const AnsiString &e : FScript.Files()) {
    TFileEntry f = SplitEntry(e);
    std::string src, dst;
    if (!MapScriptPath(FTarget, f.Dst, dst)) continue;  // refused before the pass
    bool svnOff = IsSvnFile(f.Dst) && !SvnFiles;
    if (!svnOff) Ui.ShowFile(Cp1252ToUtf8(e.find(',') == std::string::npos ? e : f.Dst));
    if (f.UninstallOnly) continue;
    if (f.DeleteOnly) {
      if (::unlink(dst.c_str()) != 0 && (errno == EISDIR || errno == EPERM || errno == EACCES))
        RemoveDirChain(dst, FTarget);
      continue;
    }
    if (!MapScriptPath(FSetupFolder, f.Src, src)) continue;
    if (svnOff) {
      ::unlink(dst.c_str());
      continue;
    }
    std::string packed, unpacked;
    if (VersionCheck && ReadWholeFile(src, packed) && LzExpand(packed, unpacked) && IsProgramFile(f, unpacked)) {
      TFileVersion sv, tv;
      bool hasSource = ReadFileVersionData(unpacked, sv);
      bool hasTarget = ReadFileVersion(dst, tv);
      if (IsDowngrade(hasSource, sv, hasTarget, tv)) {
        if (Ui.Message(msgOlderVersion, src) != SetupIdYes) return false;
        VersionCheck = false;
      }
    }
    AllowListEntries(dst, true);
    if (!CopyOne(Ui, src, dst)) return false;
  }
  return true;
}

void TFilePass::Uninstall(IFilePassUi &Ui) {
  std::string floor = ParentFolder(FTarget);
  RemoveDirChain(FTarget, floor);
  for (const AnsiString &e : FScript.Files()) {
    TFileEntry f = SplitEntry(e);
    std::string dst;
    if (!MapScriptPath(FTarget, f.Dst, dst)) continue;
    AllowListEntries(dst, false);
    if (CleanPath(dst) == CleanPath(FScript.Path())) continue;
    struct stat st;
    if (::lstat(dst.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::unlink(dst.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) Ui.Message(msgCannotDelete, dst);
    RemoveDirChain(ParentFolder(dst), FTarget);
  }
  RemoveDirChain(FTarget, floor);
}
