// Feeds arbitrary bytes to the reader of the window registry's entries. An
// entry that reads must write back to a text that reads the same; one
// written from the input's class and title must read back to them.
#include "AppWindows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const TAppWindowInfo &a, const TAppWindowInfo &b) {
  return a.Handle == b.Handle && a.ClassName == b.ClassName && a.Title == b.Title && a.Visible == b.Visible &&
         a.Pid == b.Pid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  HWND hwnd;
  std::memcpy(&hwnd, data, 8);
  const std::string text(reinterpret_cast<const char *>(data + 8), size - 8);
  TAppWindowInfo info;
  uint64_t start = 0;
  if (ParseAppWindowEntry(text, hwnd, info, start)) {
    Check(info.Handle == hwnd && info.Pid > 0 && info.Pid == AppWindowProcess(hwnd));
    TAppWindowInfo again;
    uint64_t start2 = 1;
    Check(ParseAppWindowEntry(FormatAppWindowEntry(info, start), hwnd, again, start2));
    Check(Same(info, again) && start2 == start);
  }

  // The text split into class and title, for a window of a made-up process.
  const size_t cut = text.find('\0');
  TAppWindowInfo w;
  w.Pid = 1 + static_cast<int>(hwnd % 4000000);
  w.Handle = (static_cast<HWND>(w.Pid) << 24) | (hwnd >> 40);
  w.ClassName = text.substr(0, cut);
  w.Title = cut == std::string::npos ? "" : text.substr(cut + 1);
  w.Visible = (hwnd & 1) != 0;
  TAppWindowInfo back;
  uint64_t start3 = 0;
  Check(ParseAppWindowEntry(FormatAppWindowEntry(w, hwnd), w.Handle, back, start3));
  Check(Same(w, back) && start3 == hwnd);
  return 0;
}
