// Points, rectangles, sizes and small sets of enumeration values (right and
// bottom edges of a rectangle exclusive).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

struct TPoint {
  int X = 0;
  int Y = 0;
  constexpr TPoint() = default;
  constexpr TPoint(int x, int y) : X(x), Y(y) {}
  friend constexpr bool operator==(const TPoint &a, const TPoint &b) { return a.X == b.X && a.Y == b.Y; }
  friend constexpr bool operator!=(const TPoint &a, const TPoint &b) { return !(a == b); }
};

struct TSize {
  int cx = 0;
  int cy = 0;
  constexpr TSize() = default;
  constexpr TSize(int w, int h) : cx(w), cy(h) {}
  friend constexpr bool operator==(const TSize &a, const TSize &b) { return a.cx == b.cx && a.cy == b.cy; }
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  constexpr TRect() = default;
  constexpr TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
  constexpr TRect(const TPoint &tl, const TPoint &br) : Left(tl.X), Top(tl.Y), Right(br.X), Bottom(br.Y) {}
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr TPoint TopLeft() const { return TPoint(Left, Top); }
  constexpr TPoint BottomRight() const { return TPoint(Right, Bottom); }
  constexpr bool Contains(const TPoint &p) const {
    return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
  }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend constexpr bool operator==(const TRect &a, const TRect &b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
  }
  friend constexpr bool operator!=(const TRect &a, const TRect &b) { return !(a == b); }
};

constexpr TPoint Point(int x, int y) { return TPoint(x, y); }
constexpr TRect Rect(int l, int t, int r, int b) { return TRect(l, t, r, b); }
constexpr TRect Bounds(int l, int t, int w, int h) { return TRect(l, t, l + w, t + h); }
inline bool PtInRect(const TRect &r, const TPoint &p) { return r.Contains(p); }
inline void InflateRect(TRect &r, int dx, int dy) {
  r.Left -= dx;
  r.Top -= dy;
  r.Right += dx;
  r.Bottom += dy;
}
inline void OffsetRect(TRect &r, int dx, int dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}
inline bool IsRectEmpty(const TRect &r) { return r.IsEmpty(); }
inline bool EqualRect(const TRect &a, const TRect &b) { return a == b; }
// False (and an empty dest) when the rectangles do not overlap.
bool IntersectRect(TRect &dest, const TRect &a, const TRect &b);
// The smallest rectangle holding both (an empty one counts for nothing).
bool UnionRect(TRect &dest, const TRect &a, const TRect &b);

// a * b / c with a 64-bit product, rounded to the nearest like the
// platform's MulDiv; -1 for c = 0.
int MulDiv(int a, int b, int c);

// A set of up to 32 enumeration values (elements 0..31), stored as bits.
template <class E> class TSet {
  static_assert(std::is_enum_v<E>, "TSet holds enumeration values");

public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TSet FromInt(uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint32_t ToInt() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet &Include(E e) {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TSet &Exclude(E e) {
    FBits &= ~Bit(e);
    return *this;
  }
  // Set operators: << includes, >> excludes.
  constexpr TSet &operator<<(E e) { return Include(e); }
  constexpr TSet &operator>>(E e) { return Exclude(e); }
  friend constexpr TSet operator+(TSet a, TSet b) { return FromInt(a.FBits | b.FBits); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromInt(a.FBits & ~b.FBits); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromInt(a.FBits & b.FBits); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.FBits == b.FBits; }
  friend constexpr bool operator!=(TSet a, TSet b) { return a.FBits != b.FBits; }

private:
  static constexpr uint32_t Bit(E e) { return 1u << static_cast<unsigned>(e); }
  uint32_t FBits = 0;
};
