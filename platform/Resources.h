// Resources carried by a module: the program's own (compiled into it, and
// the design streams its forms write at creation) or those of a language
// library loaded at run time. A resource has a type (an integer, or a name
// that takes precedence when given) and a name; names and named types
// compare without regard to case.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

// The resource type of form streams (a form's complete design stream).
constexpr int RT_RCDATA = 10;

// The layout in which compiled resources are handed over, also by a
// language library (its exported symbol RizuResourceTable).
extern "C" {
struct TResourceEntry {
  int32_t TypeId;            // used when TypeName is nil
  const char *TypeName;      // nil: the integer type
  const char *Name;
  const unsigned char *Data;
  uint32_t Size;
};
struct TResourceTable {
  uint32_t Count;
  const TResourceEntry *Entries;
};
}
// The name of the symbol a language library exports (a TResourceTable).
constexpr const char *ResourceTableSymbol = "RizuResourceTable";

class TResourceModule {
public:
  TResourceModule() = default;
  TResourceModule(const TResourceModule &) = delete;
  TResourceModule &operator=(const TResourceModule &) = delete;
  virtual ~TResourceModule() = default;

  // The bytes of the resource, or nil. An empty typeName means the
  // integer type typeId.
  const std::string *Find(int typeId, const AnsiString &typeName, const AnsiString &name) const;
  // Adds or replaces a resource.
  void Add(int typeId, const AnsiString &typeName, const AnsiString &name, std::string bytes);
  void AddTable(const TResourceTable &table);
  size_t Count() const { return FResources.size(); }

private:
  using Key = std::tuple<int, AnsiString, AnsiString>;
  static Key MakeKey(int typeId, const AnsiString &typeName, const AnsiString &name);
  std::map<Key, std::string> FResources;
};

// The program's own module.
TResourceModule &ProgramModule();

// A shared library carrying a resource table; unloaded when freed.
class TLibraryModule : public TResourceModule {
public:
  // Raises EResNotFound when the library cannot be loaded or carries no
  // resource table.
  explicit TLibraryModule(const AnsiString &fileName);
  ~TLibraryModule() override;

private:
  void *FHandle = nullptr;
};
