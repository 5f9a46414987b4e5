// Numbered texts: from the component's own string list or from the
// program's string table.
#pragma once

#include "Classes.h"

#include <map>
#include <memory>

// The program's string table (entries registered at start-up by the
// program; the executable carries no resource section).
void RegisterResourceString(int Id, const AnsiString &S);
void ClearResourceStrings();
// The entry Id cut to MaxLength characters; empty when there is none.
AnsiString LoadResourceString(int Id, int MaxLength = 100);

class TStringRessource : public TComponent {
  RIZU_CLASS(TStringRessource)
public:
  explicit TStringRessource(TComponent *AOwner);
  ~TStringRessource() override;
  TStringList *Strings() const { return FStrings.get(); }
  void SetStrings(TStrings *S) { FStrings->Assign(S); }
  bool LoadFromRessource() const { return FLoadFromRessource; }
  void SetLoadFromRessource(bool B) { FLoadFromRessource = B; }
  // With LoadFromRessource the string-table entry Id (at most 100
  // characters), else Strings[Id] (EListError outside the list).
  void GetString(int Id, AnsiString &S) const;

private:
  std::unique_ptr<TStringList> FStrings;
  bool FLoadFromRessource = false;
};
