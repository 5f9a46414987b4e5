// The sorted published-property list, property values as text, loading and
// saving objects as ini sections and registry keys, and the registered
// identifier/integer converters.
#include "PropertiesList.h"

#include "Channels.h"
#include "GraphicsObjects.h"
#include "IniFiles.h"
#include "Registry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const TTypeInfo &TypeInfoTFruit() {
  static const TTypeInfo t = MakeEnumType("TFruit", {"frApple", "frPear", "frPlum"});
  return t;
}
const TTypeInfo &TypeInfoTFruits() {
  static const TTypeInfo t = MakeSetType("TFruits", TypeInfoTFruit());
  return t;
}
// An integer type with identifiers, like a colour.
const TTypeInfo &TypeInfoTShade() {
  static const TTypeInfo t = MakeIntegerType("TShade");
  return t;
}

// Two converters for TShade: the first knows only 1, the second 1 and 255,
// so the first that accepts a value is the one that names it.
bool ShadeOneToIdent(int v, AnsiString &s) {
  if (v != 1) return false;
  s = "shOne";
  return true;
}
bool IdentToShadeOne(const AnsiString &s, int &v) {
  if (!SameText(s, "shOne")) return false;
  v = 1;
  return true;
}
bool ShadeToIdent(int v, AnsiString &s) {
  if (v == 1) s = "shUnit";
  else if (v == 255) s = "shRed";
  else return false;
  return true;
}
bool IdentToShade(const AnsiString &s, int &v) {
  if (SameText(s, "shRed")) v = 255;
  else if (SameText(s, "shUnit")) v = 1;
  else return false;
  return true;
}
const bool gShadeRegistered = [] {
  RegisterIntConst(TypeInfoTShade(), IdentToShadeOne, ShadeOneToIdent);
  RegisterIntConst(TypeInfoTShade(), IdentToShade, ShadeToIdent);
  // The colour names, registered for the colour type as the localisation
  // engine does when it starts.
  RegisterIntConst(TypeInfoTColor(), IdentToColor, ColorToIdent);
  return true;
}();

class TProps : public TComponent {
  RIZU_CLASS(TProps)
public:
  using TComponent::TComponent;
  int FWidth = 10;
  int FShade = 255;
  char FSep = ',';
  int FFruit = 1;
  uint32_t FFruits = 0;
  float FRatio = 0.5f;
  double FScale = 1.5;
  double FBig = 2;
  AnsiString FShort = "short";
  AnsiString FCaption = "Caption";
  TComponent *FPartner = nullptr;
  TStringList *FItems = nullptr;
  TNotifyEvent OnClick;
  void Clicked(TObject *) {}
};


// A class of another name with one property, for templates of the wrong class.
class TOther : public TComponent {
  RIZU_CLASS(TOther)
public:
  using TComponent::TComponent;
  int FWidth = 99;
};

// Property names that exercise the sort rule.
class TNames : public TObject {
  RIZU_CLASS(TNames)
public:
  int F = 0;
};

}  // namespace

RIZU_DEFINE_CLASS(TProps,
                  TClassBuilder<TProps>("TProps", &TComponent::StaticClassInfo())
                      .Field("Width", TypeInfoInteger(), &TProps::FWidth)
                      .Field("Shade", TypeInfoTShade(), &TProps::FShade)
                      .Field("Sep", TypeInfoChar(), &TProps::FSep)
                      .Field("Fruit", TypeInfoTFruit(), &TProps::FFruit)
                      .Field("Fruits", TypeInfoTFruits(), &TProps::FFruits)
                      .Field("Ratio", TypeInfoSingle(), &TProps::FRatio)
                      .Field("Scale", TypeInfoDouble(), &TProps::FScale)
                      .Field("Big", TypeInfoExtended(), &TProps::FBig)
                      .Field("Short", TypeInfoShortString(8), &TProps::FShort)
                      .Field("Caption", TypeInfoAnsiString(), &TProps::FCaption)
                      .Field("Partner", TComponent::StaticClassInfo().Type, &TProps::FPartner)
                      .Field("Items", TStringList::StaticClassInfo().Type, &TProps::FItems)
                      .Event("OnClick", &TProps::OnClick)
                      .Method<&TProps::Clicked, TObject *>("Clicked")
                      .Build())
RIZU_DEFINE_CLASS(TOther, TClassBuilder<TOther>("TOther", &TComponent::StaticClassInfo())
                              .Field("Width", TypeInfoInteger(), &TOther::FWidth)
                              .Build())
RIZU_DEFINE_CLASS(TNames, TClassBuilder<TNames>("TNames", &TObject::StaticClassInfo())
                              .Field("zeta", TypeInfoInteger(), &TNames::F)
                              .Field("Alphabet", TypeInfoInteger(), &TNames::F)
                              .Field("BETA", TypeInfoInteger(), &TNames::F)
                              .Field("alpha", TypeInfoInteger(), &TNames::F)
                              .Field("Alpha2", TypeInfoInteger(), &TNames::F)
                              .Field("A_b", TypeInfoInteger(), &TNames::F)
                              .Field("Ab", TypeInfoInteger(), &TNames::F)
                              .Field("b", TypeInfoInteger(), &TNames::F)
                              .Build())

namespace {

// Float texts depend on the process's decimal separator; tests pin it.
class SeparatorGuard {
public:
  explicit SeparatorGuard(char sep) : FOld(FormatSettings().DecimalSeparator) {
    FormatSettings().DecimalSeparator = sep;
  }
  ~SeparatorGuard() { FormatSettings().DecimalSeparator = FOld; }

private:
  char FOld;
};

std::vector<AnsiString> SortedNames(const TPropertiesList &l) {
  std::vector<AnsiString> r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l.Items(i)->Name);
  return r;
}

AnsiString Text(const TObject &o, const char *prop) {
  const TPropInfo *p = GetPropInfo(&o, prop);
  EXPECT_NE(p, nullptr) << prop;
  return p ? PropertyValueToText(&o, *p) : AnsiString();
}

}  // namespace

// --- sorting ---------------------------------------------------------------

TEST(PropertiesList, ComparesNamesWithBit5ClearedAndPrefixesFirst) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"Width", "WIDTH", 0}, {"alpha", "Beta", -1}, {"BETA", "alpha", 1},
      {"Tag", "TagX", -1},   {"tagx", "Tag", 1},    {"A1", "AB", -1},
      {"A_b", "Ab", 1},  // '_' (0x5F) sorts after every letter
      {"", "a", -1},
  };
  for (const auto &c : cases) {
    int r = ComparePropNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(PropertiesList, ListsInheritedAndOwnPropertiesSortedByName) {
  TPropertiesList names(TNames::StaticClassInfo().Type);
  EXPECT_EQ(SortedNames(names), (std::vector<AnsiString>{"Ab", "alpha", "Alpha2", "Alphabet", "A_b",
                                                          "b", "BETA", "zeta"}));
  TPropertiesList props(TProps::StaticClassInfo());
  EXPECT_EQ(SortedNames(props),
            (std::vector<AnsiString>{"Big", "Caption", "Fruit", "Fruits", "Items", "Name", "OnClick",
                                     "Partner", "Ratio", "Scale", "Sep", "Shade", "Short", "Tag",
                                     "Width"}));
  EXPECT_EQ(props.Find("fruits")->Name, "Fruits");
  EXPECT_EQ(props.Find("Fruit")->Name, "Fruit");
  EXPECT_EQ(props.Find("Frui"), nullptr);
  EXPECT_THROW(props.Items(props.Count()), EListError);
  EXPECT_THROW(props.Items(-1), EListError);
  // Not a class: no properties.
  EXPECT_EQ(TPropertiesList(TypeInfoInteger()).Count(), 0);
}

TEST(PropertiesList, SortsLargeListsOfAnyOrder) {
  std::vector<TPropInfo> infos(200);
  std::vector<const TPropInfo *> items;
  for (int i = 0; i < 200; ++i) {
    // A scrambled order with duplicates that differ only in case.
    int k = (i * 73) % 100;
    infos[i].Name = (i % 2 ? "p" : "P") + IntToStr(k);
    items.push_back(&infos[i]);
  }
  SortPropInfos(items, 0, static_cast<int>(items.size()) - 1);
  for (size_t i = 1; i < items.size(); ++i)
    EXPECT_LE(ComparePropNames(items[i - 1]->Name, items[i]->Name), 0) << i;
}

TEST(PropertiesList, InheritsFromClassNameFollowsTheClassChain) {
  const TTypeInfo &t = TProps::StaticClassInfo().Type;
  EXPECT_TRUE(InheritsFromClassName(t, "TProps"));
  EXPECT_TRUE(InheritsFromClassName(t, "tcomponent"));
  EXPECT_TRUE(InheritsFromClassName(t, "TPERSISTENT"));
  EXPECT_FALSE(InheritsFromClassName(t, "TStringList"));
  EXPECT_FALSE(InheritsFromClassName(TComponent::StaticClassInfo().Type, "TProps"));
  EXPECT_FALSE(InheritsFromClassName(TypeInfoInteger(), "Integer"));
}

// --- converters -------------------------------------------------------------

TEST(IntConsts, FirstAcceptingConverterOfTheTypeNamesTheValue) {
  ASSERT_NE(IntlIntConsts(), nullptr);
  AnsiString s;
  EXPECT_TRUE(IntConstToIdent(TypeInfoTShade(), 1, s));
  EXPECT_EQ(s, "shOne");
  EXPECT_TRUE(IntConstToIdent(TypeInfoTShade(), 255, s));
  EXPECT_EQ(s, "shRed");
  EXPECT_FALSE(IntConstToIdent(TypeInfoTShade(), 7, s));
  EXPECT_FALSE(IntConstToIdent(TypeInfoInteger(), 1, s));  // matched by type identity
  int v = 0;
  EXPECT_TRUE(IdentToIntConst(TypeInfoTShade(), "SHRED", v));
  EXPECT_EQ(v, 255);
  EXPECT_FALSE(IdentToIntConst(TypeInfoTShade(), "shBlue", v));
}

TEST(IntConsts, DisplayConvertersRegisterCursorThenColourOnce) {
  static const TTypeInfo cursor = MakeIntegerType("TTestCursor", -32768, 32767);
  static const TTypeInfo colour = MakeIntegerType("TTestColour");
  auto toIdent = [](int v, AnsiString &s) {
    s = "id" + IntToStr(v);
    return true;
  };
  auto toInt = [](const AnsiString &, int &v) {
    v = 0;
    return true;
  };
  size_t before = IntlIntConsts()->size();
  RegisterDisplayIntConsts(cursor, toInt, toIdent, colour, toInt, toIdent);
  RegisterDisplayIntConsts(cursor, toInt, toIdent, colour, toInt, toIdent);
  const auto &list = *IntlIntConsts();
  ASSERT_EQ(list.size(), before + 2);
  EXPECT_EQ(list[before]->IntegerType, &cursor);
  EXPECT_EQ(list[before + 1]->IntegerType, &colour);
}

// --- texts ------------------------------------------------------------------

TEST(PropertyText, OrdinalKindsAndStrings) {
  TProps o(nullptr);
  o.FWidth = -42;
  o.FShade = 255;
  EXPECT_EQ(Text(o, "Width"), "-42");
  EXPECT_EQ(Text(o, "Shade"), "shRed");
  o.FShade = 7;  // no identifier: decimal
  EXPECT_EQ(Text(o, "Shade"), "7");

  struct CharCase {
    char c;
    const char *text;
  } chars[] = {{' ', "#32"}, {'\0', "#0"}, {'\t', "#9"}, {'!', "!"}, {'#', "#"}, {'\xE4', "\xE4"}};
  for (const auto &c : chars) {
    o.FSep = c.c;
    EXPECT_EQ(Text(o, "Sep"), c.text);
  }

  o.FFruit = 2;
  EXPECT_EQ(Text(o, "Fruit"), "frPlum");
  struct SetCase {
    uint32_t bits;
    const char *text;
  } sets[] = {{0, "[]"}, {1u << 0 | 1u << 2, "[frApple,frPlum]"}, {1u << 1, "[frPear]"}, {1u << 5, "[5]"}};
  for (const auto &c : sets) {
    o.FFruits = c.bits;
    EXPECT_EQ(Text(o, "Fruits"), c.text);
  }
  o.FShort = "abc";
  o.FCaption = "Gr\xFC\xDF" "e";
  EXPECT_EQ(Text(o, "Short"), "abc");
  EXPECT_EQ(Text(o, "Caption"), "Gr\xFC\xDF" "e");
}

TEST(PropertyText, FloatsUseThePrecisionOfTheirType) {
  SeparatorGuard dot('.');
  TProps o(nullptr);
  struct Case {
    const char *prop;
    double value;
    const char *text;
  } cases[] = {
      {"Ratio", 1.0 / 3, "0.3333333"},
      {"Scale", 1.0 / 3, "0.333333333333333"},
      {"Big", 1.0 / 3, "0.333333333333333315"},
      {"Ratio", 0.1, "0.1"},
      {"Scale", 0.1, "0.1"},
      {"Scale", -2.5, "-2.5"},
      {"Scale", 0, "0"},
      {"Scale", 123456, "123456"},
      {"Scale", 999999999999999, "999999999999999"},
      {"Scale", 1e15, "1E15"},
      {"Scale", 1e20, "1E20"},
      {"Scale", 0.00001, "0.00001"},
      {"Scale", 1.5e-6, "1.5E-6"},
      {"Ratio", 12345678, "1.234568E7"},
  };
  for (const auto &c : cases) {
    if (SameText(c.prop, "Ratio")) o.FRatio = static_cast<float>(c.value);
    else if (SameText(c.prop, "Scale")) o.FScale = c.value;
    else o.FBig = c.value;
    EXPECT_EQ(Text(o, c.prop), c.text) << c.prop << " " << c.value;
  }
  SeparatorGuard comma(',');
  o.FScale = 2.25;
  EXPECT_EQ(Text(o, "Scale"), "2,25");
}

TEST(PropertyText, ClassPropertiesNameComponentsByOwner) {
  TComponent form(nullptr);
  form.SetName("Form1");
  TComponent other(nullptr);
  other.SetName("Other");
  auto *o = new TProps(&form);
  auto *sibling = new TComponent(&form);
  sibling->SetName("Button1");
  auto *foreign = new TComponent(&other);
  foreign->SetName("Panel2");
  TStringList items;

  EXPECT_EQ(Text(*o, "Partner"), "");
  o->FPartner = sibling;
  EXPECT_EQ(Text(*o, "Partner"), "Button1");
  o->FPartner = foreign;
  EXPECT_EQ(Text(*o, "Partner"), "Other.Panel2");
  o->FPartner = &other;  // no owner: only its own name
  EXPECT_EQ(Text(*o, "Partner"), "Other");
  o->FItems = &items;
  EXPECT_EQ(Text(*o, "Items"), "(TStringList)");
}

TEST(PropertyText, MethodsByTheirPublishedNames) {
  TProps o(nullptr), handler(nullptr);
  EXPECT_EQ(Text(o, "OnClick"), "");
  o.OnClick.Bind<&TProps::Clicked>(&handler);
  EXPECT_EQ(Text(o, "OnClick"), "Clicked");
  // A handler object whose class does not publish the routine.
  TMethod m = o.OnClick.Method();
  TOther stranger(nullptr);
  m.Data = &stranger;
  o.OnClick.SetMethod(m);
  EXPECT_EQ(Text(o, "OnClick"), "");
  m.Data = nullptr;
  o.OnClick.SetMethod(m);
  EXPECT_EQ(Text(o, "OnClick"), "");
  o.OnClick = TNotifyEvent(std::function<void(TObject *)>([](TObject *) {}));
  EXPECT_EQ(Text(o, "OnClick"), "");
}

// --- loading and saving -----------------------------------------------------

class LoadSaveTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("RIZU_REGISTRY_DIR", FDir.Path().c_str(), 1); }
  void TearDown() override { unsetenv("RIZU_REGISTRY_DIR"); }
  TempDir FDir;
  SeparatorGuard FDot{'.'};
};

TEST_F(LoadSaveTest, SavedSectionHoldsEveryPropertyText) {
  TProps o(nullptr);
  o.SetName("Obj");
  o.FSep = ' ';
  o.FFruits = 1u << 0 | 1u << 2;
  o.FScale = 0.25;
  TMemIniFile ini(FDir.File("a.ini"));
  SavePropertiesToIniFile(&o, ini, "Locale");
  TStringList idents;
  ini.ReadSection("Locale", idents);
  EXPECT_EQ(idents.CommaText(),
            "Big,Caption,Fruit,Fruits,Items,Name,OnClick,Partner,Ratio,Scale,Sep,Shade,Short,Tag,Width");
  EXPECT_EQ(ini.ReadString("Locale", "Sep", "?"), "#32");
  EXPECT_EQ(ini.ReadString("Locale", "Fruits", "?"), "[frApple,frPlum]");
  EXPECT_EQ(ini.ReadString("Locale", "Scale", "?"), "0.25");
  EXPECT_EQ(ini.ReadString("Locale", "Shade", "?"), "shRed");
  EXPECT_EQ(ini.ReadString("Locale", "Name", "?"), "Obj");
}

TEST_F(LoadSaveTest, EmptySectionTakesTheTemplatesValues) {
  TProps tmpl(nullptr), o(nullptr);
  tmpl.SetName("Tmpl");
  tmpl.FWidth = 7;
  tmpl.FShade = 255;  // saved as an identifier
  tmpl.FSep = ' ';    // saved as "#32"
  tmpl.FFruit = 2;
  tmpl.FRatio = 0.25f;
  tmpl.FScale = 1.0 / 3;
  tmpl.FBig = -1e-7;
  tmpl.FShort = "";
  tmpl.FCaption = "Template";
  o.FShort = "keep?";
  TStringList items;
  o.FItems = &items;  // class properties are not loaded
  TMemIniFile ini(FDir.File("empty.ini"));
  LoadPropertiesFromIniFile(&o, &tmpl, ini, "Nothing");
  EXPECT_EQ(o.Name(), "Tmpl");
  EXPECT_EQ(o.FWidth, 7);
  EXPECT_EQ(o.FShade, 255);
  EXPECT_EQ(o.FSep, ' ');
  EXPECT_EQ(o.FFruit, 2);
  EXPECT_FLOAT_EQ(o.FRatio, 0.25f);
  EXPECT_NEAR(o.FScale, 1.0 / 3, 1e-15);
  EXPECT_DOUBLE_EQ(o.FBig, -1e-7);
  EXPECT_EQ(o.FShort, "");  // an empty string text is assigned
  EXPECT_EQ(o.FCaption, "Template");
  EXPECT_EQ(o.FItems, &items);

  // A template of another class loads nothing at all.
  TOther wrong(nullptr);
  TProps p(nullptr);
  p.FWidth = 3;
  LoadPropertiesFromIniFile(&p, &wrong, ini, "Nothing");
  EXPECT_EQ(p.FWidth, 3);
}

TEST_F(LoadSaveTest, EntriesOverrideDefaultsAndRoundTripThroughRegistry) {
  TProps src(nullptr);
  src.SetName("Src");
  src.FWidth = -5;
  src.FShade = 1;
  src.FSep = '\t';
  src.FFruit = 0;
  src.FRatio = 0.1f;
  src.FScale = 1e20;
  src.FBig = 1.0 / 7;
  src.FShort = "xy";
  src.FCaption = "A \"quoted\" caption";
  TRegIniFile reg("Software\\Maker\\Test");
  SavePropertiesToRegistry(&src, reg, "Locale");

  TProps dst(nullptr);
  LoadPropertiesFromRegistry(&dst, nullptr, reg, "Locale");
  EXPECT_EQ(dst.Name(), "Src");
  EXPECT_EQ(dst.FWidth, -5);
  EXPECT_EQ(dst.FShade, 1);
  EXPECT_EQ(dst.FSep, '\t');
  EXPECT_EQ(dst.FFruit, 0);
  EXPECT_FLOAT_EQ(dst.FRatio, 0.1f);
  EXPECT_DOUBLE_EQ(dst.FScale, 1e20);
  EXPECT_DOUBLE_EQ(dst.FBig, 1.0 / 7);
  EXPECT_EQ(dst.FShort, "xy");
  EXPECT_EQ(dst.FCaption, "A \"quoted\" caption");

  // Hand-written entries: a char takes the first character, a short string
  // is cut to its capacity, an unknown enumeration name assigns -1.
  TMemIniFile ini(FDir.File("b.ini"));
  ini.WriteString("S", "Sep", ";x");
  ini.WriteString("S", "Short", "0123456789");
  ini.WriteString("S", "Fruit", "frBanana");
  ini.WriteString("S", "Width", "$10");
  TProps h(nullptr);
  LoadPropertiesFromIniFile(&h, nullptr, ini, "S");
  EXPECT_EQ(h.FSep, ';');
  EXPECT_EQ(h.FShort, "01234567");
  EXPECT_EQ(h.FFruit, -1);
  EXPECT_EQ(h.FWidth, 16);
}

// A channel's pen is written like any pen: colours by name where they have
// one, the style and mode by their enumeration names.
TEST_F(LoadSaveTest, AChannelsPenIsWrittenAndReadWithColourNames) {
  TChannel ch(nullptr);
  TObject *pen = GetObjectProp(&ch, *GetPropInfo(&ch, "Pen"));
  ASSERT_EQ(pen, ch.Pen());
  struct Case {
    TColor color;
    const char *text;
  } colours[] = {{clRed, "clRed"}, {clBlack, "clBlack"}, {clMaroon, "clMaroon"},
                 {clBtnFace, "clBtnFace"}, {clNone, "clNone"}, {0x123456, "1193046"}};
  for (const auto &c : colours) {
    ch.Pen()->SetColor(c.color);
    EXPECT_EQ(Text(*pen, "Color"), c.text);
  }

  ch.Pen()->SetColor(clRed);
  ch.Pen()->SetStyle(psDot);
  ch.Pen()->SetWidth(2);
  TMemIniFile ini(FDir.File("pen.ini"));
  SavePropertiesToIniFile(pen, ini, "Pen");
  EXPECT_EQ(ini.ReadString("Pen", "Color", "?"), "clRed");
  EXPECT_EQ(ini.ReadString("Pen", "Style", "?"), "psDot");
  EXPECT_EQ(ini.ReadString("Pen", "Mode", "?"), "pmCopy");
  EXPECT_EQ(ini.ReadString("Pen", "Width", "?"), "2");

  TChannel back(nullptr);
  LoadPropertiesFromIniFile(back.Pen(), nullptr, ini, "Pen");
  EXPECT_EQ(back.Pen()->Color(), clRed);
  EXPECT_EQ(back.Pen()->Style(), psDot);
  EXPECT_EQ(back.Pen()->Width(), 2);
  EXPECT_TRUE(back.Modified());  // the pen's change reached its channel

  // Names written by hand, in any case; a style that does not exist leaves
  // the pen's own.
  ini.WriteString("Hand", "Color", "CLNAVY");
  ini.WriteString("Hand", "Mode", "pmXor");
  ini.WriteString("Hand", "Style", "psWavy");
  LoadPropertiesFromIniFile(back.Pen(), nullptr, ini, "Hand");
  EXPECT_EQ(back.Pen()->Color(), clNavy);
  EXPECT_EQ(back.Pen()->Mode(), pmXor);
  EXPECT_EQ(back.Pen()->Style(), psDot);
}

TEST_F(LoadSaveTest, ConversionErrorsRaiseAndKeepEarlierEntries) {
  struct Case {
    const char *ident, *text;
    bool tagLoaded;  // Tag sorts before Width only
  } cases[] = {
      {"Scale", "abc", false},   {"Scale", "1,5", false},  // not the decimal separator
      {"Ratio", "1e999", false}, {"Shade", "shBlue", false},
      {"Width", "12x", true},    {"Width", "", true},
  };
  for (const auto &c : cases) {
    TMemIniFile ini(FDir.File("c.ini"));
    ini.Clear();
    ini.WriteString("S", "Caption", "loaded");  // sorts before every failing entry
    ini.WriteString("S", "Tag", "77");
    ini.WriteString("S", c.ident, c.text);
    TProps o(nullptr);
    EXPECT_THROW(LoadPropertiesFromIniFile(&o, nullptr, ini, "S"), EConvertError) << c.ident << "=" << c.text;
    EXPECT_EQ(o.FCaption, "loaded") << c.ident;
    EXPECT_EQ(o.Tag(), c.tagLoaded ? 77 : 0) << c.ident;
  }
  // An empty float text keeps the value.
  TMemIniFile ini(FDir.File("d.ini"));
  ini.WriteString("S", "Scale", "");
  TProps o(nullptr);
  o.FScale = 4.5;
  LoadPropertiesFromIniFile(&o, nullptr, ini, "S");
  EXPECT_DOUBLE_EQ(o.FScale, 4.5);
}

TEST(TextToFloat, ReadsTheProcessSeparatorOnly) {
  SeparatorGuard comma(',');
  EXPECT_DOUBLE_EQ(TextToFloat(" 2,5 "), 2.5);
  EXPECT_DOUBLE_EQ(TextToFloat("-1,5E-3"), -0.0015);
  EXPECT_DOUBLE_EQ(TextToFloat("7"), 7);
  for (const char *bad : {"2.5", "", "-", ",", "1e", "1,2,3", "NAN", "INF", "0x10"})
    EXPECT_THROW(TextToFloat(bad), EConvertError) << bad;
}
