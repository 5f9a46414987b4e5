#include "Resources.h"

#include "FormStreams.h"

#include <dlfcn.h>

TResourceModule::Key TResourceModule::MakeKey(int typeId, const AnsiString &typeName, const AnsiString &name) {
  return {typeName.empty() ? typeId : 0, UpperCase(typeName), UpperCase(name)};
}

const std::string *TResourceModule::Find(int typeId, const AnsiString &typeName, const AnsiString &name) const {
  auto it = FResources.find(MakeKey(typeId, typeName, name));
  return it == FResources.end() ? nullptr : &it->second;
}

void TResourceModule::Add(int typeId, const AnsiString &typeName, const AnsiString &name, std::string bytes) {
  FResources[MakeKey(typeId, typeName, name)] = std::move(bytes);
}

void TResourceModule::AddTable(const TResourceTable &table) {
  for (uint32_t i = 0; i < table.Count; ++i) {
    const TResourceEntry &e = table.Entries[i];
    if (!e.Name || (!e.Data && e.Size)) continue;
    Add(e.TypeId, e.TypeName ? e.TypeName : "", e.Name,
        std::string(reinterpret_cast<const char *>(e.Data), e.Size));
  }
}

TResourceModule &ProgramModule() {
  static TResourceModule module;
  return module;
}

TLibraryModule::TLibraryModule(const AnsiString &fileName) {
  FHandle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) throw EResNotFound("Resource " + fileName + " not found");
  const auto *table = static_cast<const TResourceTable *>(dlsym(FHandle, ResourceTableSymbol));
  if (!table) {
    dlclose(FHandle);
    FHandle = nullptr;
    throw EResNotFound("Resource " + fileName + " not found");
  }
  AddTable(*table);
}

TLibraryModule::~TLibraryModule() {
  if (FHandle) dlclose(FHandle);
}
