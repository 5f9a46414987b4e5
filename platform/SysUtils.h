// Basic types, exceptions, rounding, cp1252 text and process-wide format settings.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class QString;

// Text in the model is a byte string holding cp1252 characters.
using AnsiString = std::string;

// ---------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------

class Exception : public std::exception {
public:
  explicit Exception(AnsiString msg) : FMessage(std::move(msg)) {}
  const AnsiString &Message() const noexcept { return FMessage; }
  void SetMessage(const AnsiString &m) { FMessage = m; }
  const char *what() const noexcept override { return FMessage.c_str(); }

private:
  AnsiString FMessage;
};

#define RIZU_DECLARE_EXCEPTION(Name, Base)                                     \
  class Name : public Base {                                                   \
  public:                                                                      \
    using Base::Base;                                                          \
  };

RIZU_DECLARE_EXCEPTION(EAbort, Exception)
RIZU_DECLARE_EXCEPTION(EConvertError, Exception)
RIZU_DECLARE_EXCEPTION(EListError, Exception)
RIZU_DECLARE_EXCEPTION(EStringListError, EListError)
RIZU_DECLARE_EXCEPTION(EInOutError, Exception)
RIZU_DECLARE_EXCEPTION(EStreamError, Exception)
RIZU_DECLARE_EXCEPTION(EFOpenError, EStreamError)
RIZU_DECLARE_EXCEPTION(EReadError, EStreamError)
RIZU_DECLARE_EXCEPTION(EWriteError, EStreamError)
RIZU_DECLARE_EXCEPTION(EComponentError, Exception)
RIZU_DECLARE_EXCEPTION(EPropertyError, Exception)
RIZU_DECLARE_EXCEPTION(ERegistryException, Exception)
RIZU_DECLARE_EXCEPTION(EOutOfResources, Exception)
RIZU_DECLARE_EXCEPTION(EInvalidOperation, Exception)
// Arithmetic
RIZU_DECLARE_EXCEPTION(EExternal, Exception)
RIZU_DECLARE_EXCEPTION(EIntError, EExternal)
RIZU_DECLARE_EXCEPTION(EDivByZero, EIntError)
RIZU_DECLARE_EXCEPTION(ERangeError, EIntError)
RIZU_DECLARE_EXCEPTION(EIntOverflow, EIntError)
RIZU_DECLARE_EXCEPTION(EMathError, EExternal)
RIZU_DECLARE_EXCEPTION(EInvalidOp, EMathError)
RIZU_DECLARE_EXCEPTION(EZeroDivide, EMathError)
RIZU_DECLARE_EXCEPTION(EOverflow, EMathError)
RIZU_DECLARE_EXCEPTION(EUnderflow, EMathError)

// Raises EListError with the text "List index out of bounds (N)".
[[noreturn]] void RaiseListIndexError(int64_t index);

// ---------------------------------------------------------------------------
// Rounding: halves go to the even neighbour; a non-finite or out-of-range
// value raises EInvalidOp instead of becoming an integer.
// ---------------------------------------------------------------------------
int64_t Round(double x);
int64_t Trunc(double x);
// The same, checked into 32 bits (ERangeError when the result does not fit).
int32_t Round32(double x);
int32_t Trunc32(double x);
double Frac(double x);
bool IsFinite(double x);

// ---------------------------------------------------------------------------
// Text helpers (byte semantics, ASCII case rules unless named Ansi*)
// ---------------------------------------------------------------------------
AnsiString IntToStr(int64_t v);
AnsiString IntToHex(uint64_t v, int digits);
int StrToInt(const AnsiString &s);                  // EConvertError
int StrToIntDef(const AnsiString &s, int def);
bool TryStrToInt(const AnsiString &s, int &v);
bool TryStrToInt64(const AnsiString &s, int64_t &v);
AnsiString Trim(const AnsiString &s);
AnsiString TrimLeft(const AnsiString &s);
AnsiString TrimRight(const AnsiString &s);
AnsiString UpperCase(const AnsiString &s);          // ASCII only
AnsiString LowerCase(const AnsiString &s);          // ASCII only
AnsiString AnsiUpperCase(const AnsiString &s);      // cp1252 letters too
AnsiString AnsiLowerCase(const AnsiString &s);      // cp1252 letters too
int CompareText(const AnsiString &a, const AnsiString &b);  // ASCII case-insensitive
bool SameText(const AnsiString &a, const AnsiString &b);
int AnsiCompareText(const AnsiString &a, const AnsiString &b);
bool StartsStr(const AnsiString &prefix, const AnsiString &s);
AnsiString StringReplaceAll(const AnsiString &s, const AnsiString &from, const AnsiString &to);
AnsiString ExtractFileName(const AnsiString &path);
AnsiString ExtractFilePath(const AnsiString &path);  // with trailing separator
AnsiString ExtractFileExt(const AnsiString &path);   // with the dot
AnsiString ChangeFileExt(const AnsiString &path, const AnsiString &ext);

// ---------------------------------------------------------------------------
// cp1252 <-> UTF-8. Characters without a cp1252 code become '?'.
// ---------------------------------------------------------------------------
AnsiString Utf8ToCp1252(const std::string &utf8);
std::string Cp1252ToUtf8(const AnsiString &ansi);
QString ToQString(const AnsiString &ansi);
AnsiString FromQString(const QString &s);
// Source literals are UTF-8; this turns one into the model's cp1252 text.
inline AnsiString A(const char *utf8) { return Utf8ToCp1252(utf8); }

// ---------------------------------------------------------------------------
// Process-wide format settings, owned by the program (never the C locale).
// Start values are those of the design language (German).
// ---------------------------------------------------------------------------
struct TFormatSettings {
  AnsiString CurrencyString = "\x80";  // euro sign in cp1252
  uint8_t CurrencyFormat = 3;
  uint8_t NegCurrFormat = 8;
  char ThousandSeparator = '.';
  char DecimalSeparator = ',';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '.';
  AnsiString ShortDateFormat = "dd.MM.yyyy";
  AnsiString LongDateFormat = "dddd, d. MMMM yyyy";
  char TimeSeparator = ':';
  AnsiString TimeAMString;
  AnsiString TimePMString;
  AnsiString ShortTimeFormat = "hh:mm";
  AnsiString LongTimeFormat = "hh:mm:ss";
  AnsiString ShortMonthNames[12];
  AnsiString LongMonthNames[12];
  AnsiString ShortDayNames[7];  // Sunday first
  AnsiString LongDayNames[7];
  TFormatSettings();
};

TFormatSettings &FormatSettings();

// Current time (local) formatted with the format settings' date/time patterns.
AnsiString FormatDateTimeNow(const AnsiString &pattern);
