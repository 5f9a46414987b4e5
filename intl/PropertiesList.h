// Published properties of a class sorted by name, their values as text and
// back, loading and saving all published properties of an object as the
// entries of an ini-file section or a registry key, and the registered
// identifier/integer converters of integer property types (colours,
// cursors) that the text conversion and the resource reader share.
//
// This library stays free of the widget layer: the colour and cursor
// converters live there, so whoever links both registers them through
// RegisterDisplayIntConsts.
#pragma once

#include "Classes.h"
#include "SysUtils.h"

#include <vector>

class TCustomIniFile;
class TRegIniFile;

// ---------------------------------------------------------------------------
// Sorted property list
// ---------------------------------------------------------------------------

// Compares two property names: characters with bit 5 cleared (so ASCII
// letters without regard to case), a name that is a prefix of another first.
// Negative, zero or positive like strcmp.
int ComparePropNames(const AnsiString &A, const AnsiString &B);

// Sorts Items[L..R] in place by ComparePropNames (quicksort, middle pivot).
void SortPropInfos(std::vector<const TPropInfo *> &Items, int L, int R);

class TPropertiesList : public TObject {
public:
  // The published properties of the class of TypeInfo, inherited ones
  // included, sorted by name; empty for a type that is not a class.
  explicit TPropertiesList(const TTypeInfo &TypeInfo);
  explicit TPropertiesList(const TClassInfo &ClassInfo);

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1.
  const TPropInfo *Items(int Index) const;
  // The property of that name (compared as the list is sorted), or nil.
  const TPropInfo *Find(const AnsiString &Name) const;

private:
  void Collect(const TClassInfo *ci);
  std::vector<const TPropInfo *> FItems;
};

// ---------------------------------------------------------------------------
// Identifier/integer converters
// ---------------------------------------------------------------------------

// Identifier to integer: True and the value when Ident is known.
using TIdentToInt = bool (*)(const AnsiString &Ident, int &Int);
// Integer to identifier: True and the text when Int has an identifier.
using TIntToIdent = bool (*)(int Int, AnsiString &Ident);

class TIntlIntConst : public TObject {
public:
  TIntlIntConst(const TTypeInfo *AIntegerType, TIdentToInt AIdentToInt, TIntToIdent AIntToIdent)
      : IntegerType(AIntegerType), IdentToInt(AIdentToInt), IntToIdent(AIntToIdent) {}
  const TTypeInfo *IntegerType;
  TIdentToInt IdentToInt;
  TIntToIdent IntToIdent;
};

// The registered converters in registration order; nil until the first
// registration creates the list.
const std::vector<TIntlIntConst *> *IntlIntConsts();

// Appends a converter pair for the integer type TypeInfo.
void RegisterIntConst(const TTypeInfo &TypeInfo, TIdentToInt IdentToInt, TIntToIdent IntToIdent);

// Registers the cursor type and then the colour type with their converters
// (the widget layer's TypeInfoTCursor/IdentToCursor/CursorToIdent and
// TypeInfoTColor/IdentToColor/ColorToIdent). Registers nothing when the
// cursor type is registered already, so it may be called more than once.
void RegisterDisplayIntConsts(const TTypeInfo &CursorType, TIdentToInt IdentToCursor,
                              TIntToIdent CursorToIdent, const TTypeInfo &ColorType,
                              TIdentToInt IdentToColor, TIntToIdent ColorToIdent);

// The first registered converter of Type that knows Value / Ident.
bool IntConstToIdent(const TTypeInfo &Type, int Value, AnsiString &Ident);
bool IdentToIntConst(const TTypeInfo &Type, const AnsiString &Ident, int &Value);

// ---------------------------------------------------------------------------
// Property values as text
// ---------------------------------------------------------------------------

AnsiString IntegerPropToText(const TObject *Object, const TPropInfo &PropInfo);
AnsiString CharPropToText(const TObject *Object, const TPropInfo &PropInfo);
AnsiString FloatPropToText(const TObject *Object, const TPropInfo &PropInfo);
AnsiString SetPropToText(const TObject *Object, const TPropInfo &PropInfo);
AnsiString ClassPropToText(const TObject *Object, const TPropInfo &PropInfo);
AnsiString MethodPropToText(const TObject *Object, const TPropInfo &PropInfo);

// The general format with Precision significant digits and the process's
// decimal separator (exponent form below 0.00001 and when more than
// Precision digits stand before the separator).
AnsiString FloatToTextPrec(double Value, int Precision);
// The digits of the float type: single 7, double 15, extended, comp and
// currency 18.
int FloatTypePrecision(TFloatType FloatType);
// Reads a real written with the process's decimal separator; blanks around
// are allowed. Raises EConvertError for anything else.
double TextToFloat(const AnsiString &Text);

// The value of the published property as text, by its kind.
AnsiString PropertyValueToText(const TObject *Object, const TPropInfo &PropInfo);

// ---------------------------------------------------------------------------
// Loading and saving
// ---------------------------------------------------------------------------

// Assigns every published property of Object (sorted order) from the entry
// named after it in Section; an absent entry gives the property's text from
// Template (nothing is loaded when Template is of another class) or, with no
// Template, from Object itself. Integer and float texts that do not convert
// raise EConvertError; properties assigned before stay assigned. Set, class,
// method and wide-char properties are not loaded, nor read-only ones.
void LoadPropertiesFromIniFile(TObject *Object, const TObject *Template, TCustomIniFile &IniFile,
                               const AnsiString &Section);
void LoadPropertiesFromRegistry(TObject *Object, const TObject *Template, TRegIniFile &RegIniFile,
                                const AnsiString &Section);

// Writes PropertyValueToText of every published property (sorted order).
void SavePropertiesToIniFile(const TObject *Object, TCustomIniFile &IniFile, const AnsiString &Section);
void SavePropertiesToRegistry(const TObject *Object, TRegIniFile &RegIniFile, const AnsiString &Section);

// True when the class of TypeInfo or one of its ancestors is named Name
// (case-insensitive); False for a type that is not a class.
bool InheritsFromClassName(const TTypeInfo &TypeInfo, const AnsiString &Name);
