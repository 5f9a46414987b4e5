// The readers of outside input, each fed a crafted input of two sizes (the
// shapes of the fuzz targets' "sized" seeds, larger): many evaluation lines
// loaded and cleared again, the rows of a measurement file, many sections
// of an ini file, many values of one settings-store key and a deep key
// path, a help book of many topics and keywords, many firmware records,
// many frames of the local service, a long window entry and a long status
// line. After the usual table the program prints, for each reader, the
// ratio of the larger input's processor time to the smaller's next to the
// ratio of their sizes: a linear reader shows about the same number twice
// (run with --benchmark_repetitions=5 on a busy machine: the median
// counts). Readers that keep a table entry per input entry (the
// evaluations' listeners, the values of a key) outgrow the processor's
// caches between the two sizes and show a larger time ratio; their work
// still grows with the input, as an instruction count shows:
//   valgrind --tool=callgrind build/bench_app_Readers
//     --benchmark_filter='Evaluations/20000$' --benchmark_min_time=0   (and /80000)
#include "AppWindows.h"
#include "Evaluations.h"
#include "FakeEvaluationHost.h"
#include "FirmwareTables.h"
#include "HelpBook.h"
#include "IniFiles.h"
#include "LocalIpc.h"
#include "MeasurementFile.h"
#include "RIzuSerial.h"
#include "Registry.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

AnsiString Lines(const std::vector<AnsiString> &lines) {
  AnsiString s;
  for (const AnsiString &l : lines) s += l + "\r\n";
  return s;
}

// Each reader: the input of n entries, and one reading of it.
struct TReader {
  const char *Name;
  int Small;
  std::function<std::string(int)> Input;
  std::function<void(const std::string &)> Read;
};

const char *const kEvaluationKinds[] = {"21 0 C2 0 1 0.0412 0", "22 1 C0 0 2 -3 41.3", "10 -1 C3 0 1 7",
                                        "14 0 C1 0 1 1 2 3",    "12 0 C5 0 1 4 2",      "50 0 C1 0 1 2 9"};

std::vector<TReader> Readers() {
  return {
      {"Evaluations", 20000,
       [](int n) {
         std::vector<AnsiString> l{IntToStr(n)};
         for (int i = 0; i < n; ++i) l.push_back(kEvaluationKinds[i % 6]);
         return Lines(l);
       },
       [](const std::string &text) {
         TFakeEvaluationHost host;
         TChannels channels(true);
         TChannel *x, *y;
         channels.Add(x = new TChannel(nullptr));
         channels.Add(y = new TChannel(nullptr));
         channels.Add(new TChannel(nullptr));
         host.xScale = x;
         host.yScale = y;
         host.curves.Add(new TCurve(&host, x, y));
         host.MapCurve(host.curves.Items(0));
         TEvaluations list(&host);
         TTextFile in(text);
         list.LoadFromFile(in, &channels);
         list.Clear();
       }},
      {"MeasurementRows", 20000,
       [](int n) {
         std::vector<AnsiString> l{"XR01", "Winkel", "&b", "\xB0", "4 6 1 0.1 1 0 0 1 0 0 0 0 0 0 0 1",
                                   "Wellenl\xE4nge", "n&l", "pm", "20 100 10 0 1 0 0 1 0 0 0 0 0 0 0 1", "Energie",
                                   "E", "keV", "5 40 10 0 1 0 0 0 0 0 0 0 0 0 0 1", "Z\xE4hlrate", "R", "1/s",
                                   "-0.0001 30 5 0 0 0 0 1 0 0 1 0 0 0 0 1", "2 " + IntToStr(n)};
         for (int i = 0; i < n; ++i) l.push_back(IntToStr(i) + "\t" + IntToStr(i * 3 % 1000) + "\t");
         for (const char *t : {"35 35 1 5 0.1", "0 ", "564 1 0", "2 1", "25\t50\t", "2 0", "0 1 0 1", "0.5 1 0 0.25",
                               "0 1 0 1", "0 1 0 1", "1", "5   Status line", "EVAL"})
           l.push_back(t);
         return Lines(l);
       },
       [](const std::string &text) {
         TXRayDocument doc;
         TMeasurementExtras extras;
         TTextFile in(text);
         try {
           ReadMeasurement(in, doc, extras);
         } catch (const Exception &e) {
           std::fprintf(stderr, "the measurement does not read: %s\n", e.Message().c_str());
           std::exit(1);
         }
       }},
      {"IniSections", 5000,
       [](int n) {
         std::vector<AnsiString> l;
         for (int i = 0; i < n; ++i)
           for (const AnsiString &s : {"[Section" + IntToStr(i) + "]", "Ident" + IntToStr(i) + "=1",
                                       "[SECTION" + IntToStr(i) + "]", "IDENT" + IntToStr(i) + "=2"})
             l.push_back(s);
         // And one section of many idents.
         l.push_back("[Many]");
         for (int i = 0; i < n; ++i) l.push_back("Ident" + IntToStr(i) + "=" + IntToStr(i));
         return Lines(l);
       },
       [](const std::string &text) {
         TMemIniFile ini("");
         TStringList lines, sections, idents;
         for (const std::string &l : IniFileLines(text)) lines.Add(l);
         ini.SetStrings(lines);
         ini.ReadSections(sections);
         ini.ReadSection("many", idents);
         benchmark::DoNotOptimize(sections.Count() + idents.Count());
       }},
      {"RegistryValues", 20000,
       [](int n) {
         std::vector<AnsiString> l{"[Software\\Many]"};
         for (int i = 0; i < n; ++i) l.push_back("D:Value" + IntToStr(i) + "=" + IntToStr(i));
         return Lines(l);
       },
       [](const std::string &text) { benchmark::DoNotOptimize(RegistryHiveText(text)); }},
      {"RegistryDeepKey", 2000,
       [](int n) {
         AnsiString path;
         for (int i = 0; i < n; ++i) path += (i ? "\\k" : "k") + IntToStr(i % 10);
         return Lines({"[" + path + "]", "S:Deep=1"});
       },
       [](const std::string &text) { benchmark::DoNotOptimize(RegistryHiveText(text)); }},
      {"HelpBook", 5000,
       [](int n) {
         std::string s = "<helpbook title=\"Help\">\n", many, amps;
         for (int i = 0; i < n; ++i) {
           const std::string k = std::to_string(i);
           s += "<topic id=\"t" + k + "\" context=\"" + std::to_string(100 + i) + "\" title=\"Topic " + k +
                "\" keywords=\"k" + k + "; K" + k + "\">body &amp; " + k + "</topic>\n";
           many += "kw" + k + "; ";
           amps += "a & b ";
         }
         return s + "<topic id=\"many\" title=\"Many\" keywords=\"" + many + "\">" + amps + "</topic>\n</helpbook>\n";
       },
       [](const std::string &text) {
         THelpBook book;
         book.LoadFromUtf8(QByteArray::fromStdString(text));
         benchmark::DoNotOptimize(book.Index().size());
       }},
      {"FirmwareHex", 20000,
       [](int n) {
         std::vector<AnsiString> l{"; version 7"};
         char line[64];
         for (int i = 0; i < n; ++i) {
           int body[20] = {16, (i * 16 >> 8) & 0xFF, i * 16 & 0xFF, 0};
           int sum = body[0] + body[1] + body[2];
           for (int k = 0; k < 16; ++k) sum += body[4 + k] = (i + k) & 0xFF;
           AnsiString r = ":";
           for (int b : body) {
             std::snprintf(line, sizeof line, "%02X", b);
             r += line;
           }
           std::snprintf(line, sizeof line, "%02X", -sum & 0xFF);
           l.push_back(r + line);
         }
         l.push_back(":00000001FF");
         return Lines(l);
       },
       [](const std::string &text) {
         std::vector<AnsiString> records;
         int version = -1;
         AnsiString error;
         ReadFirmwareHex(text, TFirmwareFormat::H, records, version, error);
         benchmark::DoNotOptimize(records.size());
       }},
      {"LocalFrames", 50000,
       [](int n) {
         std::string s;
         for (int i = 0; i < n; ++i) s += LocalIpc::FrameOf("EXECUTE [OPEN(/x/" + std::to_string(i) + ")]");
         return s;
       },
       [](const std::string &bytes) {
         // In pieces as a socket hands them over.
         std::string buffer, frame;
         size_t count = 0;
         for (size_t pos = 0; pos < bytes.size(); pos += 4096) {
           buffer.append(bytes, pos, 4096);
           size_t at = 0, taken = 0;
           while (LocalIpc::CutFrame(buffer.data() + at, buffer.size() - at, frame, taken) ==
                  LocalIpc::TFrameCut::Frame) {
             at += taken;
             ++count;
           }
           buffer.erase(0, at);
         }
         benchmark::DoNotOptimize(count);
       }},
      {"AppWindowEntry", 20000,
       [](int n) {
         std::string title;
         for (int i = 0; i < n; ++i) title += "%20R";
         return "class=TApplication\ntitle=" + title + "\nvisible=1\npid=1234\nstart=98765\n";
       },
       [](const std::string &text) {
         TAppWindowInfo info;
         uint64_t start = 0;
         benchmark::DoNotOptimize(ParseAppWindowEntry(text, (HWND{1234} << 24) | 1, info, start));
       }},
      {"StatusLine", 20000,
       [](int n) {
         std::string s = "RIzu2+0 ";
         for (int i = 0; i < n; ++i) s += std::to_string(i) + " ";
         return s;
       },
       [](const std::string &text) {
         TXRayStatus status;
         AnsiString id;
         benchmark::DoNotOptimize(RIzu::ParseStatusLine(text, status, id));
       }},
  };
}

// Sizes in entries and bytes of each reader's two inputs.
std::map<std::string, std::pair<double, double>> gBytes;  // name -> small, large

void RegisterReaders() {
  static const std::vector<TReader> readers = Readers();
  for (const TReader &r : readers)
    for (int n : {r.Small, 4 * r.Small})
      benchmark::RegisterBenchmark(("BM_" + std::string(r.Name) + "/" + std::to_string(n)).c_str(),
                                   [&r, n](benchmark::State &state) {
                                     const std::string input = r.Input(n);
                                     auto &bytes = gBytes[r.Name];
                                     (n == r.Small ? bytes.first : bytes.second) = static_cast<double>(input.size());
                                     for (auto _ : state) r.Read(input);
                                     state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
                                   })
          ->Unit(benchmark::kMillisecond);
}

// Prints the ratios after the table: per reader, larger time / smaller time
// and larger size / smaller size.
class TGrowthReporter : public TMedianReporter {
public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::map<std::string, std::map<int, double>> byReader;  // name -> entries -> median time
    for (const auto &[name, t] : Medians()) {
      const size_t slash = name.rfind('/');
      byReader[name.substr(3, slash - 3)][std::stoi(name.substr(slash + 1))] = t;
    }
    std::printf("\ngrowth of each reader (processor time, median of the repetitions)\n");
    std::printf("  %-18s %12s %12s\n", "reader", "time ratio", "size ratio");
    for (const auto &[name, times] : byReader) {
      if (times.size() != 2) continue;
      const double small = times.begin()->second, large = times.rbegin()->second;
      const auto &bytes = gBytes[name];
      if (small <= 0 || bytes.first <= 0) continue;
      std::printf("  %-18s %12.2f %12.2f\n", name.c_str(), large / small, bytes.second / bytes.first);
    }
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterReaders();
  TGrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
