// The entries of a channel's value table as a list, and their comparison,
// where rows past a table's end count as rows without a value.
#pragma once

#include "Channels.h"

#include <algorithm>
#include <vector>

inline std::vector<TValueEntry> ChannelRows(const TChannel &Ch) {
  std::vector<TValueEntry> rows;
  for (int j = 0; j < Ch.Count(); ++j) {
    TValueEntry e;
    e.Valid = Ch.TryValue(j, e.Value);
    rows.push_back(e);
  }
  return rows;
}

// The first row in which A and B differ, or -1.
inline int FirstDifferentRow(const std::vector<TValueEntry> &A, const std::vector<TValueEntry> &B) {
  for (size_t j = 0; j < std::max(A.size(), B.size()); ++j) {
    TValueEntry a = j < A.size() ? A[j] : TValueEntry{}, b = j < B.size() ? B[j] : TValueEntry{};
    if (a.Valid != b.Valid || (a.Valid && a.Value != b.Value)) return static_cast<int>(j);
  }
  return -1;
}
