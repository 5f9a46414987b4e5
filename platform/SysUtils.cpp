#include "SysUtils.h"

#include <QDateTime>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

void RaiseListIndexError(int64_t index) {
  throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

// ---------------------------------------------------------------------------
bool IsFinite(double x) { return std::isfinite(x); }

int64_t Round(double x) {
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0)
    throw EInvalidOp("Invalid floating point operation");
  double r;
  double f = std::floor(x);
  double diff = x - f;
  if (diff > 0.5)
    r = f + 1.0;
  else if (diff < 0.5)
    r = f;
  else
    r = (std::fmod(f, 2.0) == 0.0) ? f : f + 1.0;
  if (r >= 9223372036854775808.0)
    throw EInvalidOp("Invalid floating point operation");
  return static_cast<int64_t>(r);
}

int64_t Trunc(double x) {
  if (!std::isfinite(x) || x >= 9223372036854775808.0 || x <= -9223372036854777856.0)
    throw EInvalidOp("Invalid floating point operation");
  return static_cast<int64_t>(x);
}

static int32_t CheckInt32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw ERangeError("Range check error");
  return static_cast<int32_t>(v);
}

int32_t Round32(double x) { return CheckInt32(Round(x)); }
int32_t Trunc32(double x) { return CheckInt32(Trunc(x)); }
double Frac(double x) { return x - std::trunc(x); }

// ---------------------------------------------------------------------------
AnsiString IntToStr(int64_t v) { return std::to_string(v); }

AnsiString IntToHex(uint64_t v, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  AnsiString s;
  do {
    s.insert(s.begin(), hex[v & 15]);
    v >>= 4;
  } while (v != 0);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  return s;
}

bool TryStrToInt64(const AnsiString &s, int64_t &v) {
  // Leading and trailing blanks are accepted;
  // decimal with optional sign, or hex with '$' or "0x".
  AnsiString t = Trim(s);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '+' || t[i] == '-') {
    neg = t[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  uint64_t acc = 0;
  for (; i < t.size(); ++i) {
    int d;
    char c = t[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    if (acc > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    acc = acc * base + d;
  }
  if (neg) {
    if (acc > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
    v = static_cast<int64_t>(0 - acc);
  } else {
    if (acc > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    v = static_cast<int64_t>(acc);
  }
  return true;
}

bool TryStrToInt(const AnsiString &s, int &v) {
  int64_t w;
  if (!TryStrToInt64(s, w)) return false;
  if (w < std::numeric_limits<int>::min() || w > std::numeric_limits<int>::max()) return false;
  v = static_cast<int>(w);
  return true;
}

int StrToInt(const AnsiString &s) {
  int v;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

int StrToIntDef(const AnsiString &s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

AnsiString TrimLeft(const AnsiString &s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return s.substr(i);
}

AnsiString TrimRight(const AnsiString &s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return s.substr(0, n);
}

AnsiString Trim(const AnsiString &s) { return TrimLeft(TrimRight(s)); }

AnsiString UpperCase(const AnsiString &s) {
  AnsiString r = s;
  for (char &c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

AnsiString LowerCase(const AnsiString &s) {
  AnsiString r = s;
  for (char &c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

static unsigned char AnsiUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16;  // š œ ž
  if (c == 0xFF) return 0x9F;                              // ÿ
  if (c >= 0xE0 && c != 0xF7) return c - 32;               // à..þ except ÷
  return c;
}

static unsigned char AnsiLower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
  if (c == 0x9F) return 0xFF;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

AnsiString AnsiUpperCase(const AnsiString &s) {
  AnsiString r = s;
  for (char &c : r) c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
  return r;
}

AnsiString AnsiLowerCase(const AnsiString &s) {
  AnsiString r = s;
  for (char &c : r) c = static_cast<char>(AnsiLower(static_cast<unsigned char>(c)));
  return r;
}

int CompareText(const AnsiString &a, const AnsiString &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(const AnsiString &a, const AnsiString &b) { return CompareText(a, b) == 0; }

int AnsiCompareText(const AnsiString &a, const AnsiString &b) {
  return CompareText(AnsiUpperCase(a), AnsiUpperCase(b));
}

bool StartsStr(const AnsiString &prefix, const AnsiString &s) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

AnsiString StringReplaceAll(const AnsiString &s, const AnsiString &from, const AnsiString &to) {
  if (from.empty()) return s;
  AnsiString r;
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(from, pos);
    if (hit == AnsiString::npos) break;
    r.append(s, pos, hit - pos);
    r += to;
    pos = hit + from.size();
  }
  r.append(s, pos, AnsiString::npos);
  return r;
}

static size_t LastSeparator(const AnsiString &path) {
  return path.find_last_of("/\\:");
}

AnsiString ExtractFileName(const AnsiString &path) {
  size_t p = LastSeparator(path);
  return p == AnsiString::npos ? path : path.substr(p + 1);
}

AnsiString ExtractFilePath(const AnsiString &path) {
  size_t p = LastSeparator(path);
  return p == AnsiString::npos ? AnsiString() : path.substr(0, p + 1);
}

AnsiString ExtractFileExt(const AnsiString &path) {
  size_t p = path.find_last_of("./\\:");
  if (p == AnsiString::npos || path[p] != '.') return AnsiString();
  return path.substr(p);
}

AnsiString ChangeFileExt(const AnsiString &path, const AnsiString &ext) {
  size_t p = path.find_last_of("./\\:");
  if (p == AnsiString::npos || path[p] != '.') return path + ext;
  return path.substr(0, p) + ext;
}

// ---------------------------------------------------------------------------
// cp1252
// ---------------------------------------------------------------------------
static const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

static char32_t Cp1252ToCode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80];
  return c;
}

static int CodeToCp1252(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u) return 0x80 + i;
  return -1;
}

static void AppendUtf8(std::string &out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string Cp1252ToUtf8(const AnsiString &ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 4);
  for (unsigned char c : ansi) AppendUtf8(out, Cp1252ToCode(c));
  return out;
}

AnsiString Utf8ToCp1252(const std::string &utf8) {
  AnsiString out;
  out.reserve(utf8.size());
  size_t i = 0, n = utf8.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t u;
    size_t len;
    if (c < 0x80) {
      u = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      u = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      u = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      u = c & 0x07;
      len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    bool ok = i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(utf8[i + k]);
      if ((d & 0xC0) != 0x80)
        ok = false;
      else
        u = (u << 6) | (d & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    int b = CodeToCp1252(u);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

QString ToQString(const AnsiString &ansi) {
  QString s;
  s.reserve(static_cast<qsizetype>(ansi.size()));
  for (unsigned char c : ansi) s.append(QChar(static_cast<char16_t>(Cp1252ToCode(c))));
  return s;
}

AnsiString FromQString(const QString &s) {
  AnsiString out;
  out.reserve(static_cast<size_t>(s.size()));
  for (QChar ch : s) {
    int b = CodeToCp1252(ch.unicode());
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

// ---------------------------------------------------------------------------
TFormatSettings::TFormatSettings() {
  static const char *shortMonths[12] = {"Jan", "Feb", "M\xE4r", "Apr", "Mai", "Jun",
                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  static const char *longMonths[12] = {"Januar", "Februar", "M\xE4rz",     "April",
                                       "Mai",    "Juni",    "Juli",        "August",
                                       "September", "Oktober", "November", "Dezember"};
  static const char *shortDays[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  static const char *longDays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                    "Donnerstag", "Freitag", "Samstag"};
  for (int i = 0; i < 12; ++i) {
    ShortMonthNames[i] = shortMonths[i];
    LongMonthNames[i] = longMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    ShortDayNames[i] = shortDays[i];
    LongDayNames[i] = longDays[i];
  }
}

TFormatSettings &FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

AnsiString FormatDateTimeNow(const AnsiString &pattern) {
  // Day and month names come from the format settings, not from Qt's locale.
  const TFormatSettings &fs = FormatSettings();
  QDateTime now = QDateTime::currentDateTime();
  QDate d = now.date();
  QTime t = now.time();
  AnsiString out;
  size_t i = 0;
  auto run = [&](char c) {
    size_t k = 0;
    while (i + k < pattern.size() && (pattern[i + k] == c || pattern[i + k] == (c ^ 0x20))) ++k;
    return k;
  };
  auto two = [](int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return AnsiString(b);
  };
  while (i < pattern.size()) {
    char c = pattern[i];
    size_t k;
    switch (c) {
    case 'd':
    case 'D':
      k = run('d');
      if (k >= 4)
        out += fs.LongDayNames[d.dayOfWeek() % 7];
      else if (k == 3)
        out += fs.ShortDayNames[d.dayOfWeek() % 7];
      else
        out += k == 2 ? two(d.day()) : IntToStr(d.day());
      i += k;
      break;
    case 'M':
      k = run('M');
      if (k >= 4)
        out += fs.LongMonthNames[d.month() - 1];
      else if (k == 3)
        out += fs.ShortMonthNames[d.month() - 1];
      else
        out += k == 2 ? two(d.month()) : IntToStr(d.month());
      i += k;
      break;
    case 'y':
    case 'Y':
      k = run('y');
      out += k <= 2 ? two(d.year() % 100) : IntToStr(d.year());
      i += k;
      break;
    case 'h':
    case 'H':
      k = run('h');
      out += k >= 2 ? two(t.hour()) : IntToStr(t.hour());
      i += k;
      break;
    case 'm':
      k = run('m');
      out += k >= 2 ? two(t.minute()) : IntToStr(t.minute());
      i += k;
      break;
    case 's':
    case 'S':
      k = run('s');
      out += k >= 2 ? two(t.second()) : IntToStr(t.second());
      i += k;
      break;
    case ':':
      out += fs.TimeSeparator;
      ++i;
      break;
    case '/':
      out += fs.DateSeparator;
      ++i;
      break;
    default:
      out += c;
      ++i;
    }
  }
  return out;
}
