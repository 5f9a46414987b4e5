#include "PropertiesList.h"

#include "IniFiles.h"
#include "Registry.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// ===========================================================================
// Sorted property list
// ===========================================================================

int ComparePropNames(const AnsiString &A, const AnsiString &B) {
  size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    int a = static_cast<unsigned char>(A[i]) & ~0x20;
    int b = static_cast<unsigned char>(B[i]) & ~0x20;
    if (a != b) return a - b;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

void SortPropInfos(std::vector<const TPropInfo *> &Items, int L, int R) {
  while (L < R) {
    int i = L, j = R;
    AnsiString pivot = Items[static_cast<size_t>((L + R) / 2)]->Name;
    do {
      while (ComparePropNames(Items[static_cast<size_t>(i)]->Name, pivot) < 0) ++i;
      while (ComparePropNames(Items[static_cast<size_t>(j)]->Name, pivot) > 0) --j;
      if (i <= j) {
        std::swap(Items[static_cast<size_t>(i)], Items[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurse into the smaller part, loop over the larger one.
    if (j - L < R - i) {
      if (L < j) SortPropInfos(Items, L, j);
      L = i;
    } else {
      if (i < R) SortPropInfos(Items, i, R);
      R = j;
    }
  }
}

TPropertiesList::TPropertiesList(const TTypeInfo &TypeInfo) {
  if (TypeInfo.Kind == tkClass) Collect(TypeInfo.ClassType);
}

TPropertiesList::TPropertiesList(const TClassInfo &ClassInfo) { Collect(&ClassInfo); }

void TPropertiesList::Collect(const TClassInfo *ci) {
  if (!ci) return;
  FItems = GetPropList(*ci);
  if (!FItems.empty()) SortPropInfos(FItems, 0, Count() - 1);
}

const TPropInfo *TPropertiesList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

const TPropInfo *TPropertiesList::Find(const AnsiString &Name) const {
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = ComparePropNames(FItems[static_cast<size_t>(mid)]->Name, Name);
    if (c == 0) return FItems[static_cast<size_t>(mid)];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

// ===========================================================================
// Identifier/integer converters
// ===========================================================================

namespace {
std::vector<TIntlIntConst *> *gIntConsts = nullptr;
}  // namespace

const std::vector<TIntlIntConst *> *IntlIntConsts() { return gIntConsts; }

void RegisterIntConst(const TTypeInfo &TypeInfo, TIdentToInt IdentToInt, TIntToIdent IntToIdent) {
  // Lives as long as the program, like the type information it refers to.
  if (!gIntConsts) gIntConsts = new std::vector<TIntlIntConst *>();
  gIntConsts->push_back(new TIntlIntConst(&TypeInfo, IdentToInt, IntToIdent));
}

void RegisterDisplayIntConsts(const TTypeInfo &CursorType, TIdentToInt IdentToCursor,
                              TIntToIdent CursorToIdent, const TTypeInfo &ColorType,
                              TIdentToInt IdentToColor, TIntToIdent ColorToIdent) {
  if (gIntConsts)
    for (const TIntlIntConst *c : *gIntConsts)
      if (c->IntegerType == &CursorType) return;
  RegisterIntConst(CursorType, IdentToCursor, CursorToIdent);
  RegisterIntConst(ColorType, IdentToColor, ColorToIdent);
}

bool IntConstToIdent(const TTypeInfo &Type, int Value, AnsiString &Ident) {
  if (!gIntConsts) return false;
  for (const TIntlIntConst *c : *gIntConsts)
    if (c->IntegerType == &Type && c->IntToIdent && c->IntToIdent(Value, Ident)) return true;
  return false;
}

bool IdentToIntConst(const TTypeInfo &Type, const AnsiString &Ident, int &Value) {
  if (!gIntConsts) return false;
  for (const TIntlIntConst *c : *gIntConsts)
    if (c->IntegerType == &Type && c->IdentToInt && c->IdentToInt(Ident, Value)) return true;
  return false;
}

// ===========================================================================
// Reals
// ===========================================================================

int FloatTypePrecision(TFloatType FloatType) {
  switch (FloatType) {
    case ftSingle: return 7;
    case ftDouble: return 15;
    default: return 18;  // extended, comp, currency
  }
}

AnsiString FloatToTextPrec(double Value, int Precision) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  if (Precision < 1) Precision = 1;
  if (Precision > 18) Precision = 18;
  const char sep = FormatSettings().DecimalSeparator;

  // Precision significant digits, correctly rounded: "d.ddddde[+-]xx".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", Precision - 1, std::fabs(Value));
  AnsiString digits;
  const char *p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int exp = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  AnsiString out;
  if (Value < 0) out += '-';
  int before = exp + 1;  // digits before the separator
  if (before > Precision || exp < -5) {
    out += digits[0];
    if (n > 1) {
      out += sep;
      out.append(digits, 1, AnsiString::npos);
    }
    out += 'E';
    if (exp < 0) out += '-';
    out += std::to_string(std::abs(exp));
  } else if (before <= 0) {
    out += '0';
    out += sep;
    out.append(static_cast<size_t>(-before), '0');
    out += digits;
  } else if (n <= before) {
    out += digits;
    out.append(static_cast<size_t>(before - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(before));
    out += sep;
    out.append(digits, static_cast<size_t>(before), AnsiString::npos);
  }
  return out;
}

double TextToFloat(const AnsiString &Text) {
  const AnsiString s = Trim(Text);
  const char sep = FormatSettings().DecimalSeparator;
  // Shape check: sign, digits with at most one separator, optional exponent.
  AnsiString norm;
  size_t i = 0;
  bool ok = true, anyDigit = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') norm += '-';
    ++i;
  }
  bool seenSep = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      norm += c;
      anyDigit = true;
    } else if (c == sep && !seenSep) {
      norm += '.';
      seenSep = true;
    } else {
      break;
    }
  }
  if (!anyDigit) ok = false;
  if (ok && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
    bool expDigit = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      norm += s[i];
      expDigit = true;
    }
    if (!expDigit) ok = false;
  }
  if (i != s.size()) ok = false;
  double v = 0;
  if (ok) {
    auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    ok = r.ec == std::errc() && r.ptr == norm.data() + norm.size() && std::isfinite(v);
  }
  if (!ok) throw EConvertError("'" + Text + "' is not a valid floating point value");
  return v;
}

// ===========================================================================
// Property values as text
// ===========================================================================

AnsiString IntegerPropToText(const TObject *Object, const TPropInfo &PropInfo) {
  int64_t v = GetOrdProp(Object, PropInfo);
  AnsiString ident;
  if (PropInfo.PropType && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() &&
      IntConstToIdent(*PropInfo.PropType, static_cast<int>(v), ident))
    return ident;
  return IntToStr(v);
}

AnsiString CharPropToText(const TObject *Object, const TPropInfo &PropInfo) {
  int64_t v = GetOrdProp(Object, PropInfo);
  if (PropInfo.Kind() == tkChar) v &= 0xFF;
  if (v < 33) return "#" + IntToStr(v);
  if (v < 256) return AnsiString(1, static_cast<char>(v));
  // A wide character beyond the single-byte range, as cp1252 ('?' when it has no code).
  char32_t cp = static_cast<char32_t>(v);
  std::string utf8;
  if (cp < 0x800) {
    utf8 += static_cast<char>(0xC0 | (cp >> 6));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    utf8 += static_cast<char>(0xE0 | ((cp >> 12) & 0x0F));
    utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return Utf8ToCp1252(utf8);
}

AnsiString FloatPropToText(const TObject *Object, const TPropInfo &PropInfo) {
  TFloatType ft = PropInfo.PropType ? PropInfo.PropType->FloatType : ftDouble;
  return FloatToTextPrec(GetFloatProp(Object, PropInfo), FloatTypePrecision(ft));
}

AnsiString SetPropToText(const TObject *Object, const TPropInfo &PropInfo) {
  const uint32_t bits = static_cast<uint32_t>(GetOrdProp(Object, PropInfo));
  const TTypeInfo *elem = PropInfo.PropType ? PropInfo.PropType->CompType : nullptr;
  AnsiString out = "[";
  bool first = true;
  for (int i = 0; i < 32; ++i) {
    if (!(bits & (uint32_t(1) << i))) continue;
    if (!first) out += ',';
    first = false;
    AnsiString name = elem ? GetEnumName(*elem, i) : AnsiString();
    out += name.empty() ? IntToStr(i) : name;
  }
  return out + "]";
}

AnsiString ClassPropToText(const TObject *Object, const TPropInfo &PropInfo) {
  TObject *value = GetObjectProp(Object, PropInfo);
  if (!value) return AnsiString();
  auto *comp = dynamic_cast<const TComponent *>(value);
  if (!comp) return "(" + (PropInfo.PropType ? PropInfo.PropType->Name : AnsiString()) + ")";
  auto *self = dynamic_cast<const TComponent *>(Object);
  TComponent *ownOwner = self ? self->Owner() : nullptr;
  // A component without an owner can only be named by itself.
  if (comp->Owner() == ownOwner || !comp->Owner()) return comp->Name();
  return comp->Owner()->Name() + "." + comp->Name();
}

AnsiString MethodPropToText(const TObject *Object, const TPropInfo &PropInfo) {
  TMethod m = GetMethodProp(Object, PropInfo);
  if (!m.Code || !m.Data) return AnsiString();
  return m.Data->ClassInfo().MethodName(m.Code);
}

AnsiString PropertyValueToText(const TObject *Object, const TPropInfo &PropInfo) {
  switch (PropInfo.Kind()) {
    case tkInteger: return IntegerPropToText(Object, PropInfo);
    case tkChar:
    case tkWChar: return CharPropToText(Object, PropInfo);
    case tkEnumeration: return GetEnumName(*PropInfo.PropType, GetOrdProp(Object, PropInfo));
    case tkFloat: return FloatPropToText(Object, PropInfo);
    case tkString:
    case tkLString: return GetStrProp(Object, PropInfo);
    case tkSet: return SetPropToText(Object, PropInfo);
    case tkClass: return ClassPropToText(Object, PropInfo);
    case tkMethod: return MethodPropToText(Object, PropInfo);
    case tkVariant: {
      TPropValue v = PropInfo.Getter(Object);
      if (auto *i = std::get_if<int64_t>(&v)) return IntToStr(*i);
      if (auto *d = std::get_if<double>(&v)) return FloatToTextPrec(*d, 15);
      if (auto *s = std::get_if<AnsiString>(&v)) return *s;
      return AnsiString();
    }
    default: return AnsiString();
  }
}

// ===========================================================================
// Loading and saving
// ===========================================================================

namespace {

int64_t TextToInteger(const TTypeInfo &type, const AnsiString &text) {
  int64_t v;
  const int64_t lo = type.MinValue < INT32_MIN ? type.MinValue : INT32_MIN;
  const int64_t hi = type.MaxValue > INT32_MAX ? type.MaxValue : INT32_MAX;
  if (TryStrToInt64(text, v) && v >= lo && v <= hi) return v;
  // The identifier form that saving gives a converter type ("clRed").
  int ident;
  if (IdentToIntConst(type, Trim(text), ident)) return ident;
  throw EConvertError("'" + text + "' is not a valid integer value");
}

// The character of a char text: "#" and a decimal code is the form that
// saving gives control characters and the blank; else the first character.
char TextToChar(const AnsiString &text) {
  if (text.size() >= 2 && text[0] == '#') {
    int code = 0;
    bool digits = true;
    for (size_t i = 1; i < text.size() && digits; ++i) {
      if (text[i] < '0' || text[i] > '9' || code > 255)
        digits = false;
      else
        code = code * 10 + (text[i] - '0');
    }
    if (digits && code <= 255) return static_cast<char>(code);
  }
  return text[0];
}

}  // namespace

// The one routine behind the ini-file and the registry variants: both are
// ini files (TRegIniFile reads a registry key section by section).
void LoadPropertiesFromIniFile(TObject *Object, const TObject *Template, TCustomIniFile &IniFile,
                               const AnsiString &Section) {
  if (!Object) return;
  if (Template && &Template->ClassInfo() != &Object->ClassInfo()) return;
  const TObject *defaults = Template ? Template : Object;
  TPropertiesList list(Object->ClassInfo());
  for (int i = 0; i < list.Count(); ++i) {
    const TPropInfo &p = *list.Items(i);
    if (p.IsReadOnly()) continue;
    const TTypeKind kind = p.Kind();
    if (kind == tkSet || kind == tkClass || kind == tkMethod || kind == tkWChar || kind == tkUnknown)
      continue;
    const AnsiString text = IniFile.ReadString(Section, p.Name, PropertyValueToText(defaults, p));
    switch (kind) {
      case tkInteger: SetOrdProp(Object, p, TextToInteger(*p.PropType, text)); break;
      case tkChar:
        if (!text.empty()) SetOrdProp(Object, p, static_cast<unsigned char>(TextToChar(text)));
        break;
      case tkEnumeration:
        if (!text.empty()) SetOrdProp(Object, p, GetEnumValue(*p.PropType, text));
        break;
      case tkFloat:
        if (!text.empty()) SetFloatProp(Object, p, TextToFloat(text));
        break;
      case tkString:
      case tkLString: SetStrProp(Object, p, text); break;
      case tkVariant: SetPropValue(Object, p, text); break;
      default: break;
    }
  }
}

void LoadPropertiesFromRegistry(TObject *Object, const TObject *Template, TRegIniFile &RegIniFile,
                                const AnsiString &Section) {
  LoadPropertiesFromIniFile(Object, Template, RegIniFile, Section);
}

void SavePropertiesToIniFile(const TObject *Object, TCustomIniFile &IniFile, const AnsiString &Section) {
  if (!Object) return;
  TPropertiesList list(Object->ClassInfo());
  for (int i = 0; i < list.Count(); ++i) {
    const TPropInfo &p = *list.Items(i);
    IniFile.WriteString(Section, p.Name, PropertyValueToText(Object, p));
  }
}

void SavePropertiesToRegistry(const TObject *Object, TRegIniFile &RegIniFile, const AnsiString &Section) {
  SavePropertiesToIniFile(Object, RegIniFile, Section);
}

bool InheritsFromClassName(const TTypeInfo &TypeInfo, const AnsiString &Name) {
  if (TypeInfo.Kind != tkClass || !TypeInfo.ClassType) return false;
  return TypeInfo.ClassType->InheritsFrom(Name);
}
