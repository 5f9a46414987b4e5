// Feeds arbitrary bytes to the frame reader of the local services, the
// bytes arriving in pieces whose sizes come from the input. However the
// bytes are split, the same frames must come out; every frame must be
// within the bounds and, framed again, be the very bytes it was cut from.
#include "LocalIpc.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct TResult {
  std::vector<std::string> Frames;
  bool Malformed = false;
  size_t Left = 0;
};

// Reads as the server does: bytes are appended as they come, and whole
// frames are cut off the front.
TResult ReadAll(const std::string &bytes, const uint8_t *pieces, size_t pieceCount) {
  TResult r;
  std::string buffer;
  size_t pos = 0, p = 0;
  while (pos < bytes.size() && !r.Malformed) {
    const size_t n = pieceCount ? 1 + pieces[p++ % pieceCount] * 7 % 997 : bytes.size();
    buffer += bytes.substr(pos, n);
    pos += n;
    for (;;) {
      std::string frame;
      size_t taken = 99;
      const LocalIpc::TFrameCut cut = LocalIpc::CutFrame(buffer.data(), buffer.size(), frame, taken);
      if (cut == LocalIpc::TFrameCut::Incomplete) {
        Check(taken == 0);
        break;
      }
      if (cut == LocalIpc::TFrameCut::Malformed) {
        Check(taken == 0 && buffer.size() >= 4);
        r.Malformed = true;
        break;
      }
      Check(!frame.empty() && frame.size() <= LocalIpc::MaxFrame && taken == frame.size() + 4);
      Check(LocalIpc::FrameOf(frame) == buffer.substr(0, taken));
      buffer.erase(0, taken);
      r.Frames.push_back(frame);
    }
  }
  r.Left = r.Malformed ? 0 : buffer.size();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t pieceCount = std::min<size_t>(data[0] % 16, size - 1);
  const uint8_t *pieces = data + 1;
  const std::string bytes(reinterpret_cast<const char *>(data + 1 + pieceCount), size - 1 - pieceCount);
  const TResult whole = ReadAll(bytes, nullptr, 0);
  const TResult split = ReadAll(bytes, pieces, pieceCount);
  Check(whole.Frames == split.Frames && whole.Malformed == split.Malformed && whole.Left == split.Left);

  // Frames of payloads cut from the input read back as those payloads.
  std::string stream;
  std::vector<std::string> payloads;
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = 1 + static_cast<uint8_t>(bytes[at]) % 64;
    payloads.push_back(bytes.substr(at, n));
    stream += LocalIpc::FrameOf(payloads.back());
    at += n;
  }
  const TResult framed = ReadAll(stream, pieces, pieceCount);
  Check(framed.Frames == payloads && !framed.Malformed && framed.Left == 0);
  return 0;
}
