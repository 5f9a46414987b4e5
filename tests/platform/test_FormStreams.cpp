#include "FormStreams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

class TSample : public TComponent {
  RIZU_CLASS(TSample)
public:
  explicit TSample(TComponent *owner) : TComponent(owner) {}
  ~TSample() override { delete FLines; }
  AnsiString Caption() const { return FCaption; }
  void SetCaption(const AnsiString &c) { FCaption = c; }
  int Width() const { return FWidth; }
  void SetWidth(int w) { FWidth = w; }
  double Scale() const { return FScale; }
  void SetScale(double s) { FScale = s; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool f) { FFlag = f; }
  TStrings *Lines() const { return FLines; }
  AnsiString FCaption = "Titel";
  int FWidth = 300;
  double FScale = 2.5;
  bool FFlag = true;
  TStringList *FLines = new TStringList;
};

}  // namespace

RIZU_DEFINE_CLASS(TSample,
                  TClassBuilder<TSample>("TSample", &TComponent::StaticClassInfo())
                      .Prop("Caption", TypeInfoAnsiString(), &TSample::Caption, &TSample::SetCaption)
                      .Prop("Width", TypeInfoInteger(), &TSample::Width, &TSample::SetWidth)
                      .Prop("Scale", TypeInfoDouble(), &TSample::Scale, &TSample::SetScale)
                      .Prop("Flag", TypeInfoBoolean(), &TSample::Flag, &TSample::SetFlag)
                      .Custom(
                          "Lines", TStrings::StaticClassInfo().Type,
                          [](const TSample &s) -> TPropValue { return static_cast<TObject *>(s.Lines()); },
                          [](TSample &s, const TPropValue &v) {
                            s.Lines()->Assign(dynamic_cast<TStrings *>(std::get<TObject *>(v)));
                          })
                      .Build())

// Each value tag with the bytes it is written as and read back from.
TEST(FormStreams, EveryValueTagHasItsByteLayout) {
  struct Case {
    const char *what;
    std::function<void(TWriter &)> write;
    std::string bytes;
    std::function<void(TReader &)> check;
  };
  const std::vector<Case> cases = {
      {"null", [](TWriter &w) { w.WriteListEnd(); }, Bytes({0}), [](TReader &r) { EXPECT_TRUE(r.EndOfList()); r.ReadListEnd(); }},
      {"list", [](TWriter &w) { w.WriteListBegin(); w.WriteInteger(1); w.WriteListEnd(); }, Bytes({1, 2, 1, 0}),
       [](TReader &r) { EXPECT_EQ(r.ReadToken().Type, vaList); }},
      {"int8", [](TWriter &w) { w.WriteInteger(-5); }, Bytes({2, 0xFB}), [](TReader &r) { EXPECT_EQ(r.ReadInteger(), -5); }},
      {"int16", [](TWriter &w) { w.WriteInteger(300); }, Bytes({3, 0x2C, 0x01}),
       [](TReader &r) { EXPECT_EQ(r.ReadInteger(), 300); }},
      {"int32", [](TWriter &w) { w.WriteInteger(-70000); }, Bytes({4, 0x90, 0xEE, 0xFE, 0xFF}),
       [](TReader &r) { EXPECT_EQ(r.ReadInteger(), -70000); }},
      {"extended", [](TWriter &w) { w.WriteFloat(1.0); }, Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}),
       [](TReader &r) { EXPECT_EQ(r.ReadFloat(), 1.0); }},
      {"string", [](TWriter &w) { w.WriteString("Ab"); }, Bytes({6, 2, 'A', 'b'}),
       [](TReader &r) { EXPECT_EQ(r.ReadString(), "Ab"); }},
      {"identifier", [](TWriter &w) { w.WriteIdent("clRed"); }, Bytes({7, 5, 'c', 'l', 'R', 'e', 'd'}),
       [](TReader &r) { EXPECT_EQ(r.ReadIdent(), "clRed"); }},
      {"False", [](TWriter &w) { w.WriteBoolean(false); }, Bytes({8}), [](TReader &r) { EXPECT_FALSE(r.ReadBoolean()); }},
      {"True", [](TWriter &w) { w.WriteIdent("True"); }, Bytes({9}), [](TReader &r) { EXPECT_TRUE(r.ReadBoolean()); }},
      {"byte block", [](TWriter &w) { w.WriteBinary(Bytes({7, 8})); }, Bytes({10, 2, 0, 0, 0, 7, 8}),
       [](TReader &r) { EXPECT_EQ(r.ReadToken().Text, Bytes({7, 8})); }},
      {"set", [](TWriter &w) { w.WriteSet({"a", "bc"}); }, Bytes({11, 1, 'a', 2, 'b', 'c', 0}),
       [](TReader &r) { EXPECT_EQ(r.ReadToken().Names, (std::vector<AnsiString>{"a", "bc"})); }},
      {"long string", [](TWriter &w) { w.WriteString(AnsiString(256, 'x')); },
       Bytes({12, 0, 1, 0, 0}) + AnsiString(256, 'x'), [](TReader &r) { EXPECT_EQ(r.ReadString().size(), 256u); }},
      {"nil", [](TWriter &w) { w.WriteIdent("nil"); }, Bytes({13}), [](TReader &r) { EXPECT_EQ(r.ReadIdent(), "nil"); }},
      {"collection",
       [](TWriter &w) {
         w.WriteValue(vaCollection);
         w.WriteListBegin();
         w.WriteStr("Text");
         w.WriteString("a");
         w.WriteListEnd();
         w.WriteInteger(3);
         w.WriteListBegin();
         w.WriteListEnd();
         w.WriteListEnd();
       },
       Bytes({14, 1, 4, 'T', 'e', 'x', 't', 6, 1, 'a', 0, 2, 3, 1, 0, 0}),
       [](TReader &r) { EXPECT_EQ(r.ReadToken().Type, vaCollection); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s;
    TWriter w(s);
    c.write(w);
    EXPECT_EQ(s.Bytes(), c.bytes);
    // Read back, and a skip passes exactly over the value.
    TMemoryStream in(c.bytes + Bytes({9}));
    TReader r(in);
    c.check(r);
    EXPECT_EQ(in.Remaining(), 1u);
    in.Seek(0);
    r.SkipValue();
    EXPECT_EQ(in.Remaining(), 1u);
  }
}

TEST(FormStreams, ExtendedFloatsRoundTrip) {
  for (double v : {0.0, -2.5, 1e-300, 6.02214076e23, 0.1, 12.34}) {
    uint8_t b[10];
    DoubleToExtended(v, b);
    EXPECT_EQ(ExtendedToDouble(b), v) << v;
  }
}

// Broken streams: lengths beyond the end, tags out of range and deep
// nesting raise the reader error and never read past the stream.
TEST(FormStreams, BrokenValuesRaiseReadErrors) {
  const std::vector<std::string> broken = {
      Bytes({6, 5, 'a'}),               // string longer than the stream
      Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F}),  // long string of 2 GB
      Bytes({10, 9, 0, 0, 0, 1}),       // byte block cut short
      Bytes({15}),                      // no such tag
      Bytes({1, 2, 1}),                 // list without its end
      Bytes({14, 6, 1, 'a', 0}),        // collection item that is no list
      Bytes({11, 1, 'a'}),              // set without its end
      std::string(200, '\x01'),         // lists nested 200 deep
  };
  for (const std::string &b : broken) {
    TMemoryStream s(b);
    TReader r(s);
    EXPECT_THROW(r.SkipValue(), EReadError) << testing::PrintToString(b);
  }
  TMemoryStream s(Bytes({6, 1, 'a'}));
  TReader r(s);
  EXPECT_THROW(r.ReadInteger(), EReadError);
  EXPECT_EQ(s.Remaining(), 0u) << "a mismatching value is consumed whole";
  // A property name of 15 or more characters where a list may end is no
  // broken value tag.
  TMemoryStream names(Bytes({15}) + "Strings.Strings");
  TReader rn(names);
  EXPECT_FALSE(rn.EndOfList());
  EXPECT_EQ(rn.ReadStr(), "Strings.Strings");
}

TEST(FormStreams, ComponentStreamHoldsTheTreeAndRestoresIt) {
  TSample form(nullptr);
  form.SetName("Form1");
  auto *child = new TSample(&form);
  child->SetName("Child");
  child->FCaption = "Kind";
  child->FLines->Add("eins");
  child->FLines->Add("zwei");
  const std::string stream = WriteComponentStream(&form);
  ASSERT_EQ(stream.substr(0, 4), "TPF0");

  TMemoryStream s(stream);
  TReader r(s);
  r.ReadSignature();
  EXPECT_EQ(r.ReadStr(), "TSample");
  EXPECT_EQ(r.ReadStr(), "Form1");
  std::map<AnsiString, TStreamToken> props;
  while (!r.EndOfList()) {
    const AnsiString name = r.ReadStr();
    props[name] = r.ReadToken();
  }
  r.ReadListEnd();
  EXPECT_EQ(props["Caption"].Text, "Titel");
  EXPECT_EQ(props["Width"].Int, 300);
  EXPECT_EQ(props["Width"].Type, vaInt16);
  EXPECT_EQ(props["Scale"].Float, 2.5);
  EXPECT_EQ(props["Flag"].Type, vaTrue);
  EXPECT_EQ(props.count("Lines.Strings"), 0u) << "an empty list writes no lines";
  EXPECT_EQ(r.ReadStr(), "TSample");
  EXPECT_EQ(r.ReadStr(), "Child");
  bool sawLines = false;
  while (!r.EndOfList()) {
    const AnsiString name = r.ReadStr();
    if (name == "Lines.Strings") {
      sawLines = true;
      TStringList back;
      r.PropName = "Strings";
      back.DefineProperties(r);
      EXPECT_TRUE(r.PropName.empty());
      EXPECT_EQ(back.GetText(), "eins\r\nzwei\r\n");
    } else {
      r.SkipValue();
    }
  }
  EXPECT_TRUE(sawLines);
  r.ReadListEnd();
  r.ReadListEnd();  // the child's children
  r.ReadListEnd();  // the root's children
  EXPECT_EQ(s.Remaining(), 0u);
}
