// Form streams: the compiled form-resource layout ("TPF0", then the root
// object with its property values and child objects) written from and read
// into the component model's published properties. Display-free.
//
// Each value in a stream starts with a value tag:
//   0 null (ends a list)   1 list          2 int8        3 int16
//   4 int32                5 extended      6 string      7 identifier
//   8 False                9 True         10 byte block  11 set
//  12 long string         13 nil          14 collection
// Integers are little-endian; a string and an identifier carry a length
// byte, a long string and a byte block a 32-bit length; an extended is the
// 10-byte x87 format.
#pragma once

#include "Classes.h"
#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
};
constexpr uint8_t vaLastValueType = vaCollection;

// The four signature bytes of a form stream.
extern const char FormStreamSignature[4];

RIZU_DECLARE_EXCEPTION(EResNotFound, Exception)
RIZU_DECLARE_EXCEPTION(EInvalidImage, EReadError)

// A growable byte buffer with a position (the platform's memory stream).
class TMemoryStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}
  // Up to count bytes from the position; the number read.
  size_t Read(void *buffer, size_t count);
  void Write(const void *buffer, size_t count);
  size_t Position() const { return FPos; }
  // Raises EStreamError for a position beyond the end.
  void Seek(size_t position);
  size_t Size() const { return FData.size(); }
  size_t Remaining() const { return FData.size() - FPos; }
  const std::string &Bytes() const { return FData; }
  // The whole file; raises EFOpenError when it cannot be read.
  static TMemoryStream LoadFromFile(const AnsiString &fileName);

private:
  std::string FData;
  size_t FPos = 0;
};

class TReader;
class TWriter;

// What an object tells a reader or writer about its defined values.
class TFiler {
public:
  virtual ~TFiler() = default;
  // A value read and written through the reader or writer itself.
  virtual void DefineProperty(const AnsiString &name, const std::function<void(TReader &)> &readData,
                              const std::function<void(TWriter &)> &writeData, bool hasData) = 0;
  // A byte block read into and written from a memory stream.
  virtual void DefineBinaryProperty(const AnsiString &name, const std::function<void(TMemoryStream &)> &readData,
                                    const std::function<void(TMemoryStream &)> &writeData, bool hasData) = 0;
};

// One value as it stands in a stream.
struct TStreamToken {
  TValueType Type = vaNull;
  int64_t Int = 0;                  // vaInt8/16/32
  double Float = 0;                 // vaExtended
  AnsiString Text;                  // string, identifier, long string, byte block
  std::vector<AnsiString> Names;    // set
};

// Reads the values of a form stream. Every length and count is checked
// against the bytes that remain and the nesting of lists and collections is
// bounded, so a broken stream raises EReadError and never reads beyond it.
class TReader : public TFiler {
public:
  explicit TReader(TMemoryStream &stream, size_t bufferSize = 4096);
  TMemoryStream &Stream() { return FStream; }

  // Raises EReadError unless the next four bytes are "TPF0".
  void ReadSignature();
  TValueType ReadValue();
  TValueType NextValue();           // without consuming it
  // True at the null value that ends a list (a name may stand there
  // instead, so the byte is not checked as a value tag).
  bool EndOfList();
  void CheckValue(TValueType expected);
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  // A length byte and that many characters (no value tag).
  AnsiString ReadStr();
  int64_t ReadInteger();            // int8, int16 or int32
  double ReadFloat();               // extended or an integer
  AnsiString ReadString();          // string or long string
  AnsiString ReadIdent();           // identifier, False, True, nil, null
  bool ReadBoolean();
  char ReadChar();                  // a string of one character
  // One whole value of any type, consumed.
  TStreamToken ReadToken();
  // Skips one value of any type.
  void SkipValue();
  // Reads n bytes; EReadError when fewer remain.
  void ReadBytes(void *buffer, size_t n);

  // The name of the one defined value to read (the hook below reads it and
  // clears the name); empty when none is wanted.
  AnsiString PropName;
  void DefineProperty(const AnsiString &name, const std::function<void(TReader &)> &readData,
                      const std::function<void(TWriter &)> &writeData, bool hasData) override;
  void DefineBinaryProperty(const AnsiString &name, const std::function<void(TMemoryStream &)> &readData,
                            const std::function<void(TMemoryStream &)> &writeData, bool hasData) override;

  // Deepest nesting of lists, collections and objects a stream may have.
  static constexpr int MaxDepth = 64;
  // Counts nesting by objects too (the resource processors call these).
  void EnterNesting();
  void LeaveNesting() { --FDepth; }

private:
  TStreamToken ReadTokenAt(TValueType t);
  uint32_t ReadU32();
  TMemoryStream &FStream;
  int FDepth = 0;
};

// One level of nesting while alive.
class TReaderNesting {
public:
  explicit TReaderNesting(TReader &reader) : FReader(reader) { reader.EnterNesting(); }
  ~TReaderNesting() { FReader.LeaveNesting(); }
  TReaderNesting(const TReaderNesting &) = delete;
  TReaderNesting &operator=(const TReaderNesting &) = delete;

private:
  TReader &FReader;
};

// Writes the values of a form stream.
class TWriter : public TFiler {
public:
  explicit TWriter(TMemoryStream &stream) : FStream(stream) {}
  TMemoryStream &Stream() { return FStream; }
  void WriteSignature();
  void WriteValue(TValueType t);
  void WriteStr(const AnsiString &s);  // length byte and characters, cut at 255
  void WriteInteger(int64_t v);        // the smallest of int8, int16, int32
  void WriteFloat(double v);
  void WriteString(const AnsiString &s);  // long string beyond 255 characters
  void WriteIdent(const AnsiString &s);   // "False", "True" and "nil" get their own tags
  void WriteBoolean(bool v) { WriteValue(v ? vaTrue : vaFalse); }
  void WriteSet(const std::vector<AnsiString> &names);
  void WriteBinary(const std::string &bytes);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }

  // Property writing of the component model. The object's root is the
  // component whose handlers and sub-components are named plainly.
  void WriteProperties(const TPersistent *object, const TComponent *root, const AnsiString &prefix = "");
  // Class name, name, properties, owned components as children.
  void WriteComponent(const TComponent *component, const TComponent *root);

  void DefineProperty(const AnsiString &name, const std::function<void(TReader &)> &readData,
                      const std::function<void(TWriter &)> &writeData, bool hasData) override;
  void DefineBinaryProperty(const AnsiString &name, const std::function<void(TMemoryStream &)> &readData,
                            const std::function<void(TMemoryStream &)> &writeData, bool hasData) override;

private:
  void WriteBinaryLike(const std::string &bytes, TValueType t);
  bool WritePropValue(const TPersistent *object, const TPropInfo &p, const TComponent *root,
                      const AnsiString &path, int depth);
  void WriteCollection(const TCollection *c, const TComponent *root, int depth);
  void WritePropertiesAt(const TPersistent *object, const TComponent *root, const AnsiString &prefix, int depth);
  TMemoryStream &FStream;
  AnsiString FDefinePrefix;
};

// The complete form stream of a component: signature, the component with
// all its published property values and, as children, the components it
// owns (each with its own). Written from the live state, so reading it
// back restores it.
std::string WriteComponentStream(const TComponent *root);

// Encodes and decodes the 10-byte extended format.
void DoubleToExtended(double v, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);
