// Feeds arbitrary bytes to the installer as a setup script (and as a file
// it copies or checks): every family is read, every value keeps to its
// limit, and a script that the safety check passes maps each of its file
// entries, groups and program titles inside their folders.
#include "FileVersion.h"
#include "LzExpand.h"
#include "SetupFiles.h"
#include "SetupPaths.h"
#include "SetupScript.h"
#include "Shortcuts.h"
#include "AtomicFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::string &ScriptFile() {
  static const std::string path = "/tmp/fuzz-setup-script-" + std::to_string(::getpid()) + ".ini";
  static const bool cleaned = std::atexit([] { ::unlink(ScriptFile().c_str()); }) == 0;
  (void)cleaned;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string out;
  LzExpand(text, out);
  TFileVersion v;
  ReadFileVersionData(text, v);

  if (!WriteFileAtomic(ScriptFile(), text, 0600)) return 0;
  TSetupScript script;
  if (!script.Load(ScriptFile())) return 0;
  Check(script.Title().size() <= TitleLimit);
  for (const TScriptKey &k : script.UserKeys()) {
    Check(k.Key.size() <= KeyLimit);
    Check(k.Values.size() <= static_cast<size_t>(MaxValues));
  }
  Check(script.UserKeys().size() <= static_cast<size_t>(MaxKeys));
  Check(script.ClassKeys().size() <= static_cast<size_t>(MaxKeys));
  auto files = script.Files();
  for (const AnsiString &f : files) Check(!f.empty() && f.size() <= FileLimit);
  auto groups = script.Groups();
  Check(groups.size() <= static_cast<size_t>(MaxGroups));

  const std::string folder = "/target/folder";
  bool safe = UnsafeScriptEntry(script).empty();
  for (const AnsiString &f : files) {
    std::string::size_type comma = f.find(',');
    AnsiString dst = comma == std::string::npos ? f : f.substr(f.compare(0, 2, ",,") == 0 ? 2 : comma + 1);
    std::string mapped;
    bool ok = MapScriptPath(folder, dst, mapped);
    if (safe) Check(ok);
    if (ok) Check(IsInside(mapped, folder) && CleanPath(mapped) != folder);
  }
  for (const TScriptGroup &g : groups) {
    if (safe) Check(IsSafeName(g.Name));
    for (const AnsiString &p : g.Programs) {
      TProgramEntry entry;
      if (!ParseProgramEntry(p, folder, entry)) continue;
      std::string name = DesktopEntryName(entry.Title);
      if (safe) Check(!name.empty() && name.find('/') == std::string::npos);
      DesktopEntryText(entry.Title, entry.Argv, "icon");
    }
  }
  FormatScriptText(script.Value("Launch", LaunchLimit), "/t");
  return 0;
}
