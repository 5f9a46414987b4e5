#include "Types.h"

#include <algorithm>
#include <cstdlib>

bool IntersectRect(TRect &dest, const TRect &a, const TRect &b) {
  TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom));
  if (r.IsEmpty()) {
    dest = TRect();
    return false;
  }
  dest = r;
  return true;
}

bool UnionRect(TRect &dest, const TRect &a, const TRect &b) {
  if (a.IsEmpty()) {
    dest = b;
  } else if (b.IsEmpty()) {
    dest = a;
  } else {
    dest = TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom));
  }
  return !dest.IsEmpty();
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  // Rounds half away from zero.
  bool neg = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p;
  int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
  int64_t q = (ap + ac / 2) / ac;
  int64_t r = neg ? -q : q;
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return static_cast<int>(r);
}
