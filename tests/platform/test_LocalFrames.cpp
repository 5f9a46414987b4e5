// The frame reader of the local services on bytes as they arrive: whole,
// cut short, and with lengths at and beyond the bounds.
#include "LocalIpc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Head(uint32_t n) {
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)};
}

}  // namespace

TEST(LocalFrames, CutsWholeFramesAndWaitsForTheRest) {
  using LocalIpc::TFrameCut;
  const std::string big(LocalIpc::MaxFrame, 'x');
  const struct {
    std::string Bytes;
    TFrameCut Cut;
    std::string Frame;
  } cases[] = {
      {"", TFrameCut::Incomplete, ""},
      {std::string("\0\0\0", 3), TFrameCut::Incomplete, ""},
      {Head(4) + "PIN", TFrameCut::Incomplete, ""},
      {Head(4) + "PING", TFrameCut::Frame, "PING"},
      {Head(3) + "ACK" + Head(3) + "NAK", TFrameCut::Frame, "ACK"},
      {Head(1) + std::string(1, '\0'), TFrameCut::Frame, std::string(1, '\0')},
      {Head(LocalIpc::MaxFrame) + big, TFrameCut::Frame, big},
      {Head(LocalIpc::MaxFrame) + big.substr(1), TFrameCut::Incomplete, ""},
      {Head(0), TFrameCut::Malformed, ""},
      {Head(0) + Head(4) + "PING", TFrameCut::Malformed, ""},
      {Head(LocalIpc::MaxFrame + 1), TFrameCut::Malformed, ""},
      {Head(0xFFFFFFFFu) + "x", TFrameCut::Malformed, ""},
  };
  for (const auto &c : cases) {
    std::string frame = "old";
    size_t taken = 99;
    EXPECT_EQ(LocalIpc::CutFrame(c.Bytes.data(), c.Bytes.size(), frame, taken), c.Cut) << c.Bytes.size();
    if (c.Cut == TFrameCut::Frame) {
      EXPECT_EQ(frame, c.Frame);
      EXPECT_EQ(taken, c.Frame.size() + 4);
      EXPECT_EQ(LocalIpc::FrameOf(frame), c.Bytes.substr(0, taken));
    } else {
      EXPECT_EQ(taken, 0u);
    }
  }
}
