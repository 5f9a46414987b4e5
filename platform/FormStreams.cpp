#include "FormStreams.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

const char FormStreamSignature[4] = {'T', 'P', 'F', '0'};

// ---------------------------------------------------------------------------
// TMemoryStream
// ---------------------------------------------------------------------------

size_t TMemoryStream::Read(void *buffer, size_t count) {
  const size_t n = std::min(count, Remaining());
  if (n) std::memcpy(buffer, FData.data() + FPos, n);
  FPos += n;
  return n;
}

void TMemoryStream::Write(const void *buffer, size_t count) {
  if (FPos + count > FData.size()) FData.resize(FPos + count);
  if (count) std::memcpy(FData.data() + FPos, buffer, count);
  FPos += count;
}

void TMemoryStream::Seek(size_t position) {
  if (position > FData.size()) throw EStreamError("Stream seek beyond its end");
  FPos = position;
}

TMemoryStream TMemoryStream::LoadFromFile(const AnsiString &fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return TMemoryStream(std::move(bytes));
}

// ---------------------------------------------------------------------------
// Extended floats
// ---------------------------------------------------------------------------

void DoubleToExtended(double v, uint8_t out[10]) {
  std::memset(out, 0, 10);
  uint16_t se = std::signbit(v) ? 0x8000 : 0;
  uint64_t mant = 0;
  if (std::isnan(v)) {
    se |= 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    se |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (v != 0) {
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
    mant = static_cast<uint64_t>(std::ldexp(m, 64));
    se |= static_cast<uint16_t>(e - 1 + 16383);
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mant >> (8 * i));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

double ExtendedToDouble(const uint8_t in[10]) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(in[i]) << (8 * i);
  const uint16_t se = static_cast<uint16_t>(in[8] | (in[9] << 8));
  const bool negative = se & 0x8000;
  const int exp = se & 0x7FFF;
  double v;
  if (exp == 0x7FFF)
    v = (mant << 1) ? std::nan("") : INFINITY;
  else if (mant == 0)
    v = 0;
  else
    v = std::ldexp(static_cast<double>(mant), exp - 16383 - 63);
  return negative ? -v : v;
}

// ---------------------------------------------------------------------------
// TReader
// ---------------------------------------------------------------------------

TReader::TReader(TMemoryStream &stream, size_t) : FStream(stream) {}

void TReader::ReadBytes(void *buffer, size_t n) {
  if (n > FStream.Remaining()) throw EReadError("Stream read error");
  FStream.Read(buffer, n);
}

uint32_t TReader::ReadU32() {
  uint8_t b[4];
  ReadBytes(b, 4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

void TReader::ReadSignature() {
  char sig[4];
  if (FStream.Remaining() < 4) throw EReadError("Invalid stream format");
  FStream.Read(sig, 4);
  if (std::memcmp(sig, FormStreamSignature, 4) != 0) throw EReadError("Invalid stream format");
}

TValueType TReader::ReadValue() {
  uint8_t b;
  ReadBytes(&b, 1);
  if (b > vaLastValueType) throw EReadError("Invalid property value");
  return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
  const size_t pos = FStream.Position();
  const TValueType t = ReadValue();
  FStream.Seek(pos);
  return t;
}

bool TReader::EndOfList() {
  if (FStream.Remaining() == 0) throw EReadError("Stream read error");
  uint8_t b;
  const size_t pos = FStream.Position();
  FStream.Read(&b, 1);
  FStream.Seek(pos);
  return b == vaNull;
}

void TReader::CheckValue(TValueType expected) {
  if (ReadValue() != expected) throw EReadError("Invalid property value");
}

void TReader::EnterNesting() {
  if (++FDepth > MaxDepth) {
    --FDepth;
    throw EReadError("Stream nested too deeply");
  }
}

AnsiString TReader::ReadStr() {
  uint8_t n;
  ReadBytes(&n, 1);
  AnsiString s(n, '\0');
  ReadBytes(s.data(), n);
  return s;
}

TStreamToken TReader::ReadToken() { return ReadTokenAt(ReadValue()); }

TStreamToken TReader::ReadTokenAt(TValueType t) {
  TStreamToken tok;
  tok.Type = t;
  switch (t) {
  case vaInt8: {
    int8_t v;
    ReadBytes(&v, 1);
    tok.Int = v;
    break;
  }
  case vaInt16: {
    uint8_t b[2];
    ReadBytes(b, 2);
    tok.Int = static_cast<int16_t>(b[0] | (b[1] << 8));
    break;
  }
  case vaInt32:
    tok.Int = static_cast<int32_t>(ReadU32());
    break;
  case vaExtended: {
    uint8_t b[10];
    ReadBytes(b, 10);
    tok.Float = ExtendedToDouble(b);
    break;
  }
  case vaString:
  case vaIdent:
    tok.Text = ReadStr();
    break;
  case vaLString:
  case vaBinary: {
    const uint32_t n = ReadU32();
    if (n > FStream.Remaining()) throw EReadError("Stream read error");
    tok.Text.resize(n);
    ReadBytes(tok.Text.data(), n);
    break;
  }
  case vaSet:
    for (;;) {
      AnsiString name = ReadStr();
      if (name.empty()) break;
      tok.Names.push_back(std::move(name));
    }
    break;
  case vaList: {
    TReaderNesting nesting(*this);
    while (!EndOfList()) SkipValue();
    ReadValue();
    break;
  }
  case vaCollection: {
    TReaderNesting nesting(*this);
    while (!EndOfList()) {
      const TValueType v = NextValue();
      if (v == vaInt8 || v == vaInt16 || v == vaInt32) ReadInteger();
      CheckValue(vaList);
      while (!EndOfList()) {
        ReadStr();
        SkipValue();
      }
      ReadValue();
    }
    ReadValue();
    break;
  }
  default:  // null, False, True, nil: no payload
    break;
  }
  return tok;
}

void TReader::SkipValue() { ReadToken(); }

int64_t TReader::ReadInteger() {
  const TStreamToken t = ReadToken();
  if (t.Type != vaInt8 && t.Type != vaInt16 && t.Type != vaInt32) throw EReadError("Invalid property value");
  return t.Int;
}

double TReader::ReadFloat() {
  const TStreamToken t = ReadToken();
  if (t.Type == vaExtended) return t.Float;
  if (t.Type == vaInt8 || t.Type == vaInt16 || t.Type == vaInt32) return static_cast<double>(t.Int);
  throw EReadError("Invalid property value");
}

AnsiString TReader::ReadString() {
  const TStreamToken t = ReadToken();
  if (t.Type != vaString && t.Type != vaLString) throw EReadError("Invalid property value");
  return t.Text;
}

AnsiString TReader::ReadIdent() {
  const TStreamToken t = ReadToken();
  switch (t.Type) {
  case vaIdent: return t.Text;
  case vaFalse: return "False";
  case vaTrue: return "True";
  case vaNil: return "nil";
  case vaNull: return "Null";
  default: throw EReadError("Invalid property value");
  }
}

bool TReader::ReadBoolean() {
  const TValueType t = ReadValue();
  if (t != vaTrue && t != vaFalse) throw EReadError("Invalid property value");
  return t == vaTrue;
}

char TReader::ReadChar() {
  const AnsiString s = ReadString();
  if (s.size() != 1) throw EReadError("Invalid property value");
  return s[0];
}

void TReader::DefineProperty(const AnsiString &name, const std::function<void(TReader &)> &readData,
                             const std::function<void(TWriter &)> &, bool) {
  if (!PropName.empty() && SameText(name, PropName) && readData) {
    PropName.clear();
    readData(*this);
  }
}

void TReader::DefineBinaryProperty(const AnsiString &name, const std::function<void(TMemoryStream &)> &readData,
                                   const std::function<void(TMemoryStream &)> &, bool) {
  if (!PropName.empty() && SameText(name, PropName) && readData) {
    PropName.clear();
    const TStreamToken t = ReadToken();
    if (t.Type != vaBinary) throw EReadError("Invalid property value");
    TMemoryStream data(t.Text);
    readData(data);
  }
}

// ---------------------------------------------------------------------------
// TWriter
// ---------------------------------------------------------------------------

void TWriter::WriteSignature() { FStream.Write(FormStreamSignature, 4); }

void TWriter::WriteValue(TValueType t) {
  const uint8_t b = t;
  FStream.Write(&b, 1);
}

void TWriter::WriteStr(const AnsiString &s) {
  const uint8_t n = static_cast<uint8_t>(std::min<size_t>(s.size(), 255));
  FStream.Write(&n, 1);
  FStream.Write(s.data(), n);
}

void TWriter::WriteInteger(int64_t v) {
  if (v >= INT8_MIN && v <= INT8_MAX) {
    WriteValue(vaInt8);
    const int8_t b = static_cast<int8_t>(v);
    FStream.Write(&b, 1);
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    WriteValue(vaInt16);
    const uint16_t w = static_cast<uint16_t>(v);
    const uint8_t b[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    FStream.Write(b, 2);
  } else {
    WriteValue(vaInt32);
    const uint32_t d = static_cast<uint32_t>(v);
    const uint8_t b[4] = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
                          static_cast<uint8_t>(d >> 24)};
    FStream.Write(b, 4);
  }
}

void TWriter::WriteFloat(double v) {
  WriteValue(vaExtended);
  uint8_t b[10];
  DoubleToExtended(v, b);
  FStream.Write(b, 10);
}

void TWriter::WriteString(const AnsiString &s) {
  if (s.size() <= 255) {
    WriteValue(vaString);
    WriteStr(s);
    return;
  }
  WriteBinaryLike(s, vaLString);
}

void TWriter::WriteBinaryLike(const std::string &bytes, TValueType t) {
  WriteValue(t);
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  const uint8_t b[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                        static_cast<uint8_t>(n >> 24)};
  FStream.Write(b, 4);
  FStream.Write(bytes.data(), bytes.size());
}

void TWriter::WriteBinary(const std::string &bytes) { WriteBinaryLike(bytes, vaBinary); }

void TWriter::WriteIdent(const AnsiString &s) {
  if (SameText(s, "False"))
    WriteValue(vaFalse);
  else if (SameText(s, "True"))
    WriteValue(vaTrue);
  else if (SameText(s, "nil"))
    WriteValue(vaNil);
  else {
    WriteValue(vaIdent);
    WriteStr(s);
  }
}

void TWriter::WriteSet(const std::vector<AnsiString> &names) {
  WriteValue(vaSet);
  for (const AnsiString &n : names) WriteStr(n);
  WriteStr("");
}

void TWriter::DefineProperty(const AnsiString &name, const std::function<void(TReader &)> &,
                             const std::function<void(TWriter &)> &writeData, bool hasData) {
  if (!hasData || !writeData) return;
  WriteStr(FDefinePrefix + name);
  writeData(*this);
}

void TWriter::DefineBinaryProperty(const AnsiString &name, const std::function<void(TMemoryStream &)> &,
                                   const std::function<void(TMemoryStream &)> &writeData, bool hasData) {
  if (!hasData || !writeData) return;
  TMemoryStream data;
  writeData(data);
  WriteStr(FDefinePrefix + name);
  WriteBinary(data.Bytes());
}

namespace {
// Sub-objects are written down to this depth (a font of a control is 1).
constexpr int kMaxObjectDepth = 4;

AnsiString ComponentReference(const TComponent *c, const TComponent *root) {
  if (!c || c->Name().empty()) return {};
  if (c->Owner() == root || c == root) return c->Name();
  if (c->Owner() && !c->Owner()->Name().empty()) return c->Owner()->Name() + "." + c->Name();
  return c->Name();
}
}  // namespace

bool TWriter::WritePropValue(const TPersistent *object, const TPropInfo &p, const TComponent *root,
                             const AnsiString &path, int depth) {
  const TTypeInfo &type = *p.PropType;
  switch (type.Kind) {
  case tkInteger:
    WriteStr(path);
    WriteInteger(GetOrdProp(object, p));
    return true;
  case tkChar:
  case tkWChar: {
    WriteStr(path);
    WriteString(AnsiString(1, static_cast<char>(GetOrdProp(object, p))));
    return true;
  }
  case tkEnumeration: {
    WriteStr(path);
    const AnsiString name = GetEnumName(type, GetOrdProp(object, p));
    if (name.empty())
      WriteInteger(GetOrdProp(object, p));
    else
      WriteIdent(name);
    return true;
  }
  case tkFloat:
    WriteStr(path);
    WriteFloat(GetFloatProp(object, p));
    return true;
  case tkString:
  case tkLString:
    WriteStr(path);
    WriteString(GetStrProp(object, p));
    return true;
  case tkSet: {
    std::vector<AnsiString> names;
    const uint64_t bits = static_cast<uint64_t>(GetOrdProp(object, p));
    for (int b = 0; b < 32; ++b)
      if (bits & (1ull << b)) names.push_back(type.CompType ? GetEnumName(*type.CompType, b) : IntToStr(b));
    WriteStr(path);
    WriteSet(names);
    return true;
  }
  case tkMethod: {
    const TMethod m = GetMethodProp(object, p);
    if (!m.Code) return false;
    const AnsiString name = m.Data == root ? root->ClassInfo().MethodName(m.Code) : AnsiString();
    if (name.empty()) return false;
    WriteStr(path);
    WriteIdent(name);
    return true;
  }
  case tkClass: {
    TObject *value = GetObjectProp(object, p);
    if (auto *c = dynamic_cast<TComponent *>(value)) {
      const AnsiString ref = ComponentReference(c, root);
      if (ref.empty() || p.IsReadOnly()) return false;
      WriteStr(path);
      WriteIdent(ref);
      return true;
    }
    if (auto *coll = dynamic_cast<TCollection *>(value)) {
      WriteStr(path);
      WriteCollection(coll, root, depth + 1);
      return true;
    }
    if (auto *sub = dynamic_cast<TPersistent *>(value)) {
      if (depth < kMaxObjectDepth) WritePropertiesAt(sub, root, path + ".", depth + 1);
      return false;
    }
    if (!value && !p.IsReadOnly()) {
      WriteStr(path);
      WriteValue(vaNil);
      return true;
    }
    return false;
  }
  default:
    return false;
  }
}

void TWriter::WriteCollection(const TCollection *c, const TComponent *root, int depth) {
  WriteValue(vaCollection);
  for (int i = 0; i < c->Count(); ++i) {
    WriteListBegin();
    WritePropertiesAt(c->Items(i), root, "", depth);
    WriteListEnd();
  }
  WriteListEnd();
}

void TWriter::WritePropertiesAt(const TPersistent *object, const TComponent *root, const AnsiString &prefix,
                                int depth) {
  for (const TPropInfo &p : object->ClassInfo().Props) {
    // A value whose getter fails is left out whole, so the stream stays in step.
    TMemoryStream one;
    TWriter w(one);
    bool written = false;
    try {
      written = w.WritePropValue(object, p, root, prefix + p.Name, depth);
    } catch (const Exception &) {
      continue;
    }
    // Sub-object values went straight into w as their own entries.
    (void)written;
    FStream.Write(one.Bytes().data(), one.Bytes().size());
  }
  const AnsiString saved = FDefinePrefix;
  FDefinePrefix = prefix;
  const_cast<TPersistent *>(object)->DefineProperties(*this);
  FDefinePrefix = saved;
}

void TWriter::WriteProperties(const TPersistent *object, const TComponent *root, const AnsiString &prefix) {
  WritePropertiesAt(object, root, prefix, 0);
}

void TWriter::WriteComponent(const TComponent *component, const TComponent *root) {
  WriteStr(component->ClassName());
  WriteStr(component->Name());
  WriteProperties(component, root);
  WriteListEnd();
  for (int i = 0; i < component->ComponentCount(); ++i) {
    const TComponent *child = component->Components(i);
    if (!child->Name().empty()) WriteComponent(child, root);
  }
  WriteListEnd();
}

std::string WriteComponentStream(const TComponent *root) {
  TMemoryStream s;
  TWriter w(s);
  w.WriteSignature();
  w.WriteComponent(root, root);
  return s.Bytes();
}

// ---------------------------------------------------------------------------
// String lists: their lines are the defined value "Strings"
// ---------------------------------------------------------------------------

void TStrings::DefineProperties(TFiler &filer) {
  filer.DefineProperty(
      "Strings",
      [this](TReader &r) {
        r.ReadListBegin();
        BeginUpdate();
        try {
          Clear();
          // Each line is read as a whole value first; one that is no
          // string is passed over.
          while (!r.EndOfList()) {
            const TStreamToken t = r.ReadToken();
            if (t.Type == vaString || t.Type == vaLString) Add(t.Text);
          }
        } catch (...) {
          EndUpdate();
          throw;
        }
        EndUpdate();
        r.ReadListEnd();
      },
      [this](TWriter &w) {
        w.WriteListBegin();
        for (int i = 0; i < Count(); ++i) w.WriteString(Get(i));
        w.WriteListEnd();
      },
      Count() > 0);
}
