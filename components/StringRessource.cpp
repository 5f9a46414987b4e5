#include "StringRessource.h"

namespace {
std::map<int, AnsiString> &Table() {
  static std::map<int, AnsiString> t;
  return t;
}
}  // namespace

void RegisterResourceString(int Id, const AnsiString &S) { Table()[Id] = S; }
void ClearResourceStrings() { Table().clear(); }

AnsiString LoadResourceString(int Id, int MaxLength) {
  auto it = Table().find(Id);
  if (it == Table().end()) return AnsiString();
  return it->second.substr(0, static_cast<size_t>(std::max(0, MaxLength)));
}

RIZU_DEFINE_CLASS(TStringRessource,
                  TClassBuilder<TStringRessource>("TStringRessource", &TComponent::StaticClassInfo())
                      .Custom("Strings", TStringList::StaticClassInfo().Type,
                              [](const TStringRessource &r) -> TPropValue { return static_cast<TObject *>(r.Strings()); },
                              [](TStringRessource &r, const TPropValue &v) {
                                if (auto *s = dynamic_cast<TStrings *>(std::get<TObject *>(v))) r.SetStrings(s);
                              })
                      .Prop("LoadFromRessource", TypeInfoBoolean(), &TStringRessource::LoadFromRessource,
                            &TStringRessource::SetLoadFromRessource, 0)
                      .Build())

TStringRessource::TStringRessource(TComponent *AOwner) : TComponent(AOwner), FStrings(new TStringList) {}
TStringRessource::~TStringRessource() = default;

void TStringRessource::GetString(int Id, AnsiString &S) const {
  if (FLoadFromRessource)
    S = LoadResourceString(Id, 100);
  else
    S = FStrings->Get(Id);
}
