// The resource reader: applies a partial form stream (a language's data
// resource, or a form's own design stream) to components that already
// exist. TResourceProcessor walks the stream and only skips; TResourceReader
// finds each streamed component by name among the live ones and assigns
// only the properties that the info tree marks.
#pragma once

#include "FormStreams.h"
#include "Intl.h"

// The reader that also reads one named defined value of an object (a
// string list's "Strings"): TReader::PropName and its define hooks.
using TIntlReader = TReader;

class TResourceProcessor {
public:
  explicit TResourceProcessor(TMemoryStream &Stream);
  virtual ~TResourceProcessor() = default;

  virtual void Process();
  virtual void ReadComponent();
  virtual void ReadHeader();
  virtual void ReadProperties();
  virtual void ReadProperty();
  virtual void SkipValue();
  virtual void ReadChildren();
  virtual void ReadChild();
  virtual void Execute();

  AnsiString FClassName;
  AnsiString FComponentName;
  int FResourceType = DesignLanguageId;
  int FKind = 0;
  int FDepth = 0;
  uint8_t FFlags = 0;
  int FChildPos = 0;
  AnsiString FPropPath;

protected:
  void SkipProperties();
  void SkipChildren();
  TMemoryStream &FStream;
  TIntlReader *FReader = nullptr;
};

class TResourceReader : public TResourceProcessor {
public:
  // Over a stream positioned at a form stream.
  TResourceReader(TMemoryStream &Stream, TIntlPersistentInfo *Tree, int ResourceType, TComponent *Component);

  void ReadComponent() override;
  void ReadProperties() override;
  void ReadProperty() override;
  void SkipValue() override;  // assigns the value instead
  void ReadChild() override;
  void Execute() override;

  TComponent *FRoot;
  TComponent *FParent = nullptr;
  TObject *FInstance;
  TIntlTranslatManager *FManager;
  const TPropInfo *FPropInfo = nullptr;
  TIntlPersistentInfo *FNode;

private:
  void SetValue(TObject *Object, const TPropInfo &Prop);
  void ReadCollection(TCollection *Collection);
  void ReadDefined(TObject *Object, const AnsiString &Name);
  void FixUpComponent();
};
