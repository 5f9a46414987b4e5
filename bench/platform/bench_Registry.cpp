// Reading one value from a large hive (about 4 MB) that nobody changes: the
// time must not follow the size of the hive. The baseline in the same run is
// the least a read that notices other writers must do: stat the hive file
// and look the value up in a parsed tree.
#include "Registry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kKeys = 20000;
constexpr int kValuesPerKey = 5;

// A registry folder of its own holding a large hive, removed at the end.
class TLargeHive {
public:
  TLargeHive() {
    char tmpl[] = "/tmp/rizu-bench-registry-XXXXXX";
    FDir = mkdtemp(tmpl);
    setenv("RIZU_REGISTRY_DIR", FDir.c_str(), 1);
    std::string text = "; RIzu registry hive\r\n";
    for (int k = 0; k < kKeys; ++k) {
      text += "[Software\\Maker\\RIzu\\Settings" + std::to_string(k) + "]\r\n";
      for (int v = 0; v < kValuesPerKey; ++v)
        text += "S:Value" + std::to_string(v) + "=" + std::string(20, static_cast<char>('a' + v)) + "\r\n";
    }
    FILE *f = std::fopen(RegistryHiveFile(HKEY_CURRENT_USER).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    Bytes = text.size();
  }
  ~TLargeHive() {
    unlink(RegistryHiveFile(HKEY_CURRENT_USER).c_str());
    rmdir(FDir.c_str());
    unsetenv("RIZU_REGISTRY_DIR");
  }
  size_t Bytes = 0;

private:
  std::string FDir;
};

double ReadOnce(TRegistry &reg) {
  auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(reg.ReadString("Value3"));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadValueOfLargeHive(benchmark::State &state) {
  TLargeHive hive;
  TRegistry reg;
  reg.OpenKeyReadOnly("\\Software\\Maker\\RIzu\\Settings12345");
  for (auto _ : state) benchmark::DoNotOptimize(reg.ReadString("Value3"));
  // The baseline, in the same run: stat and a lookup in a parsed tree.
  std::map<std::string, std::string> tree;
  for (int k = 0; k < kKeys; ++k) tree["SOFTWARE\\MAKER\\RIZU\\SETTINGS" + std::to_string(k)] = "x";
  std::string file = RegistryHiveFile(HKEY_CURRENT_USER);
  const int reps = 1000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) {
    struct stat st;
    benchmark::DoNotOptimize(stat(file.c_str(), &st));
    benchmark::DoNotOptimize(tree.find("SOFTWARE\\MAKER\\RIZU\\SETTINGS12345"));
  }
  double baseline = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
  double read = 0;
  for (int i = 0; i < 5; ++i) read += ReadOnce(reg) / 5;
  state.counters["hive_MB"] = static_cast<double>(hive.Bytes) / 1e6;
  state.counters["per_baseline"] = baseline > 0 ? read / baseline : 0;
}

}  // namespace

// per_baseline: the time of one read over that of the stat and lookup.
BENCHMARK(BM_ReadValueOfLargeHive)->Unit(benchmark::kMicrosecond);
